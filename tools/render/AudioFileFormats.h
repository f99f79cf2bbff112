#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
inline constexpr double lowestSampleRate = 8000.0;
inline constexpr double highestSampleRate = 384000.0;
inline constexpr int floatBitDepth = 32;

// How the output is encoded: the input's format, bit depth and kind of
// samples, or 32-bit float WAV when asked for.
struct OutputEncoding
{
    juce::AudioFormat* format = nullptr;
    int bitsPerSample = 0;
    bool integerSamples = true;
};

// The audio file formats the renderer reads and writes: WAV, AIFF and FLAC.
// Files are recognised by their content, not by their names.
class AudioFileFormats
{
public:
    AudioFileFormats();

    // Opens a mono or stereo file at a supported sample rate, and checks that
    // it holds all the audio its header promises.
    juce::Result openForReading (const juce::File& file, std::unique_ptr<juce::AudioFormatReader>& reader);

    // The output's encoding for this input; fails when the output's file
    // name does not carry an extension of that format.
    juce::Result chooseEncoding (const juce::AudioFormatReader& input, bool floatOutput, const juce::File& output,
                                 OutputEncoding& encoding);

    // A writer into the given stream, which the writer then owns and closes.
    juce::Result createWriter (const OutputEncoding& encoding, std::unique_ptr<juce::OutputStream> stream, double sampleRate,
                               int numChannels, std::unique_ptr<juce::AudioFormatWriter>& writer);

    juce::AudioFormat& wav() { return *manager.getKnownFormat (0); }

private:
    juce::AudioFormat* formatNamed (const juce::String& formatName) const;

    juce::AudioFormatManager manager;
};
} // namespace render
