/*
 * Opens input audio, picks an encoding for the output and creates the matching writer. A reader
 * from openForReading feeds chooseEncoding, which looks up the input's format by name among the
 * registered ones, and createWriter then acts on the encoding chosen. Formats in an encoding are
 * pointers into the manager, so an encoding must not outlive this object. Failures come back as a
 * Result with a message for the user.
 */
#include "AudioFileFormats.h"
#include "AudioWriter.h"
#include "InputChecks.h"
#include "WideWavFormats.h"

namespace render
{
namespace
{
// The FLAC encoder's own default compression level.
constexpr int flacQualityIndex = 5;

juce::String shortName (const juce::AudioFormat& format)
{
    // "FLAC file" becomes "FLAC", for use in messages.
    return format.getFormatName().upToLastOccurrenceOf (" file", false, true);
}

// Picks the smallest depth that holds the wanted one, or the deepest there is. With 16 and 24 on
// offer, 20 gives 24, and so does 32.
int supportedBitDepth (juce::AudioFormat& format, int wanted)
{
    auto depths = format.getPossibleBitDepths();
    depths.sort();

    for (auto depth : depths)
        if (depth >= wanted)
            return depth;

    return depths.getLast();
}

bool hasExtensionOf (const juce::File& file, juce::AudioFormat& format)
{
    // The comparison ignores case, so .WAV passes as .wav.
    return format.getFileExtensions().contains (file.getFileExtension(), true);
}

// The framework writes 32-bit WAV as float only.
bool needsInt32Wav (const OutputEncoding& encoding)
{
    return encoding.integerSamples && encoding.bitsPerSample == floatBitDepth
           && encoding.format->getFormatName() == juce::WavAudioFormat().getFormatName();
}
} // namespace

AudioFileFormats::AudioFileFormats()
{
    // WAV must be registered first, because wav() returns the format at index 0. The manager owns
    // the formats.
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
}

juce::Result AudioFileFormats::openForReading (const juce::File& file, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    const auto& path = file.getFullPathName();

    if (! file.exists())
        return juce::Result::fail ("input file not found: " + path);

    if (file.isDirectory())
        return juce::Result::fail ("input is a folder, not an audio file: " + path);

    // This stream shows whether the file can be opened and is kept for the 64-bit float fallback.
    // The manager gets a stream of its own below, since it takes ownership and a failed attempt
    // would leave nothing to read from.
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return juce::Result::fail ("cannot read input file: " + path);

    reader.reset (manager.createReaderFor (std::make_unique<juce::FileInputStream> (file)));

    if (reader == nullptr)
        reader = createFloat64WavReader (std::move (stream));

    if (reader == nullptr)
    {
        // A more exact complaint about a damaged file goes before the general message.
        if (auto damaged = checkUnreadableInput (file); damaged.failed())
            return damaged;

        return juce::Result::fail ("not a WAV, AIFF or FLAC audio file: " + path);
    }

    // From here on a failure leaves the reader set, so callers must go by the Result and not by
    // the pointer.
    if (reader->numChannels != 1 && reader->numChannels != 2)
        return juce::Result::fail (path + " has " + juce::String (reader->numChannels)
                                   + " channels; only mono and stereo files can be rendered");

    if (reader->sampleRate < lowestSampleRate || reader->sampleRate > highestSampleRate)
        return juce::Result::fail (path + " has a sample rate of " + juce::String (reader->sampleRate) + " Hz; supported rates are "
                                   + juce::String (lowestSampleRate) + " to " + juce::String (highestSampleRate) + " Hz");

    return checkWholeInput (file, *reader);
}

juce::Result AudioFileFormats::chooseEncoding (const juce::AudioFormatReader& input, bool floatOutput, const juce::File& output,
                                               OutputEncoding& encoding)
{
    // The float choice ignores the input's format and depth. Otherwise both follow the input: a
    // 24-bit integer WAV gives 24-bit integer WAV.
    if (floatOutput)
        encoding = { &wav(), floatBitDepth, false };
    else if (auto* format = formatNamed (input.getFormatName()))
        encoding = { format, supportedBitDepth (*format, (int) input.bitsPerSample), ! input.usesFloatingPointData };
    else
        return juce::Result::fail ("cannot write the input's format " + input.getFormatName());

    // The encoding is already filled in when this check fails. A FLAC input with an output named
    // .wav is refused, not converted.
    if (! hasExtensionOf (output, *encoding.format))
    {
        const auto why = floatOutput ? juce::String ("as 32-bit float WAV (--float)") : "as " + shortName (*encoding.format) + " like the input";
        return juce::Result::fail ("the output is written " + why + ", so " + output.getFileName() + " needs the extension "
                                   + encoding.format->getFileExtensions().joinIntoString (" or "));
    }

    return juce::Result::ok();
}

juce::Result AudioFileFormats::createWriter (const OutputEncoding& encoding, std::unique_ptr<juce::OutputStream> stream,
                                             double sampleRate, int numChannels, std::unique_ptr<juce::AudioFormatWriter>& writer)
{
    // Formats without quality options get index 0; of the registered ones, only FLAC has a list to
    // index.
    const auto quality = encoding.format->getQualityOptions().isEmpty() ? 0 : flacQualityIndex;

    // Either branch takes the stream away from the caller, even when no writer results.
    if (needsInt32Wav (encoding))
        writer = createInt32WavWriter (std::move (stream), sampleRate, numChannels);
    else
        writer = createAudioWriter (*encoding.format, std::move (stream), sampleRate, numChannels, encoding.bitsPerSample, quality);

    if (writer == nullptr)
        return juce::Result::fail ("cannot encode " + juce::String (encoding.bitsPerSample) + "-bit "
                                   + shortName (*encoding.format));

    return juce::Result::ok();
}

juce::AudioFormat* AudioFileFormats::formatNamed (const juce::String& formatName) const
{
    // Names must match exactly. The result still belongs to the manager, and null means that no
    // registered format has this name.
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
        if (manager.getKnownFormat (i)->getFormatName() == formatName)
            return manager.getKnownFormat (i);

    return nullptr;
}
} // namespace render
