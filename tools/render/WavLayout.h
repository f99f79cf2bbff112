#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
// Where a WAV file's parts lie, as its chunks say, read with no trust in
// the sizes: the chunks are walked to the end of the file whatever the RIFF
// size claims, so that a damaged header can be told from a short file.
struct WavLayout
{
    static constexpr int pcmTag = 1;
    static constexpr int floatTag = 3;

    bool isRf64 = false;
    juce::int64 riffEnd = 0; // where the RIFF size says the file ends
    int formatTag = 0;       // the sub-format's tag for extensible files
    int numChannels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    juce::int64 dataStart = -1; // -1: no data chunk
    juce::int64 dataSize = 0;   // as its chunk header claims

    bool hasData() const noexcept { return dataStart >= 0; }
};

// The layout of a RIFF or RF64 WAVE file; nothing when it is not one.
std::optional<WavLayout> readWavLayout (juce::InputStream& input);
} // namespace render
