#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{
// A writer for one audio file that takes ownership of the stream, or null
// when the format cannot encode these settings (the stream is then closed).
// JUCE 8 describes a writer with an options object where older versions take
// the settings one by one; this is the only place that knows the difference.
inline std::unique_ptr<juce::AudioFormatWriter> createAudioWriter (juce::AudioFormat& format,
                                                                   std::unique_ptr<juce::OutputStream> stream,
                                                                   double sampleRate,
                                                                   int numChannels,
                                                                   int bitsPerSample,
                                                                   int qualityOptionIndex)
{
#if JUCE_MAJOR_VERSION >= 8
    const auto options = juce::AudioFormatWriterOptions {}
                             .withSampleRate (sampleRate)
                             .withNumChannels (numChannels)
                             .withBitsPerSample (bitsPerSample)
                             .withQualityOptionIndex (qualityOptionIndex);
    return format.createWriterFor (stream, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, qualityOptionIndex));
    if (writer != nullptr)
        (void) stream.release();
    return writer;
#endif
}
} // namespace render
