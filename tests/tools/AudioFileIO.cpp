/*
 * Moves float channels to and from audio files through the framework's codecs. Writing picks the
 * codec by Kind, while reading lets the registered formats recognise the file.
 */
#include "AudioFileIO.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace audiofile
{
namespace
{
std::unique_ptr<juce::AudioFormat> formatFor (Kind kind)
{
    switch (kind)
    {
        case Kind::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case Kind::flac: return std::make_unique<juce::FlacAudioFormat>();
        case Kind::wav: break;
    }

    // WAV is handled after the switch, so that every path returns a format.
    return std::make_unique<juce::WavAudioFormat>();
}
} // namespace

juce::String extensionOf (Kind kind)
{
    switch (kind)
    {
        case Kind::aiff: return ".aiff";
        case Kind::flac: return ".flac";
        case Kind::wav: break;
    }

    return ".wav";
}

bool write (const juce::File& file, const Channels& channels, double sampleRate, Kind kind, int bitsPerSample)
{
    // An output stream on an existing file would continue at its end, so the old file goes first.
    file.deleteFile();
    auto format = formatFor (kind);
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (stream->failedToOpen())
        return false;

    // The stream keeps its owner until a writer exists. If the format refuses the settings, the
    // stream is still closed here; releasing it only on success prevents a double delete.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels.size(),
                                                                              bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    (void) stream.release(); // the writer owns the stream now

    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());

    // The first channel sets the length for all, so no channel may be shorter.
    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), channels.empty() ? 0 : (int) channels[0].size());
}

Contents read (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    Contents contents;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // Contents without channels tell the caller that no codec could open the file.
    if (reader == nullptr)
        return contents;

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, 0, true, true);

    // Copies the samples, as the buffer ends with this function.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        contents.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);

    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = (int) reader->bitsPerSample;
    contents.usesFloatingPointData = reader->usesFloatingPointData;
    contents.formatName = reader->getFormatName();
    return contents;
}
} // namespace audiofile
