#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Voice-like test signals: a band-limited glottal source (harmonics falling
// at 12 dB per octave) shaped by the response of four vowel formant
// resonators, with optional vibrato and breath noise. The fundamental follows
// a per-sample frequency track, so the true pitch of every sample is known.
namespace voice
{
struct Vowel
{
    std::array<float, 4> formantHz;
    std::array<float, 4> bandwidthHz;
};

Vowel vowelA();
Vowel vowelE();
Vowel vowelO();

struct Style
{
    double sampleRate = 48000.0;
    float rms = 0.1f; // level of the voiced sound
    Vowel vowel = vowelA();
    float vibratoHz = 0.0f;
    float vibratoCents = 0.0f; // peak deviation
    float breathLevel = 0.0f;  // noise rms relative to the voice rms
    uint32_t seed = 1;
};

// Frequency track in Hz, one value per sample; 0 means silence.
using Track = std::vector<float>;

struct Note
{
    float midiNote; // the intended note
    float centsOff; // how far the singer misses it
    double seconds;
    bool rest = false; // a gap instead of a note
};

float midiToHz (float midiNote, float referenceHz = 440.0f);

Track steadyTrack (float hz, double seconds, double sampleRate);
Track melodyTrack (const std::vector<Note>& notes, double sampleRate, double glideSeconds = 0.03);

// The sung frequency of every sample, vibrato included.
Track withVibrato (const Track& track, const Style& style);

std::vector<float> render (const Track& track, const Style& style);
std::vector<float> steadyVoice (float hz, double seconds, const Style& style);
} // namespace voice
