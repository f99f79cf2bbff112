#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace render
{
// The built-in demo: a voice-like melody in A minor, sung a little off every
// note, with vibrato, breath and one slow slide between two notes.
class DemoTake
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int bitsPerSample = 24;
    static constexpr const char* fileName = "demo-input.wav";

    // The key and scale the melody is in, as settings for the processor.
    static juce::StringArray musicalContext();

    static std::vector<float> synthesise();

    // Writes the take as a mono WAV file.
    static juce::Result write (const juce::File& file);
};
} // namespace render
