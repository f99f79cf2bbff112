#pragma once

#include "Availability.h"

#include <cstddef>
#include <string>
#include <vector>

// The peer corrector: x42 fat1, the free LV2 corrector (Debian package
// x42-plugins), loaded through lilv and set for a hard C major tune. Its
// output comes back lined up with the input: output[i] is what it made of
// input[i], the reported latency already taken off. HardTuneRender.h gives
// the same for Vocalynx. Nothing here uses the framework, so the LV2 headers
// are the system's, as lilv's are.
namespace peer
{
inline constexpr const char* fat1Uri = "http://gareus.org/oss/lv2/fat1";
inline constexpr const char* fat1Bundle = "/usr/lib/lv2/fat1.lv2";
inline constexpr int blockSize = 512;

struct Render : Availability
{
    std::vector<float> output; // as long as the input, lined up with it
    int latency = -1;          // what the corrector reported, in samples
};

// fat1's controls for a hard C major correction: automatic note choice at
// 440 Hz, the full correction with the fastest smoothing, and only the seven
// notes of C major enabled. The other controls keep their defaults.
struct Fat1Settings
{
    float filter = 0.02f;    // "Fast"
    float correction = 1.0f; // all of the pitch error
    float bias = 0.5f;       // the default preference for the current note
    bool fastMode = false;   // the low-latency mode lets uncorrected sound through at onsets
    int scaleMask = 0xAB5;   // bit n enables pitch class n (0 = C): C D E F G A B
};

Render fat1 (const std::vector<float>& input, double sampleRate, const Fat1Settings& settings = {});

// Room for any latency a corrector may report, streamed after the take so
// that its end comes out too.
inline constexpr int tailSamples = 16384;

// The take followed by tailSamples of silence, and a corrector's output of
// it lined up with the take.
std::vector<float> withTail (const std::vector<float>& input);
std::vector<float> linedUp (const std::vector<float>& output, int latency, std::size_t length);
} // namespace peer
