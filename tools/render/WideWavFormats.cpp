/*
 * Writes 32-bit integer PCM WAV and reads 64-bit float WAV through JUCE's reader and writer base
 * classes. The writer puts down a header with zero sizes first, appends interleaved frames while
 * counting them, and on destruction goes back to fill in the real sizes. The reader is built only
 * after the parsed layout has passed the factory's checks, then seeks to the requested frame on
 * each call and narrows doubles to float. Both hand their stream to the base class, which deletes
 * it.
 */
#include "WideWavFormats.h"

#include "WavLayout.h"

namespace render
{
namespace
{
constexpr int int32Bits = 32;
constexpr int float64Bits = 64;
constexpr int formatChunkSize = 16;
constexpr juce::int64 headerSize = 44; // RIFF, format and data chunk headers
constexpr juce::int64 largestRiffData = 0xffffffffLL - headerSize;

const juce::String wavFormatName = juce::WavAudioFormat().getFormatName();

class Int32WavWriter final : public juce::AudioFormatWriter
{
public:
    Int32WavWriter (juce::OutputStream* stream, double rate, int channels)
        : AudioFormatWriter (stream, wavFormatName, rate, (unsigned int) channels, (unsigned int) int32Bits)
    {
        // Members are already initialised here, so framesWritten is 0 and this header only
        // reserves the 44 bytes that the samples follow.
        writeHeader();
    }

    ~Int32WavWriter() override
    {
        // The base class deletes output after this body runs, so the stream is still usable. If it
        // cannot seek, the header keeps its zero sizes.
        if (output->setPosition (0))
            writeHeader();
    }

    bool write (const int** samples, int numSamples) override
    {
        const auto bytesPerFrame = (juce::int64) numChannels * (int32Bits / 8);

        // Checked before anything is written, so a refused block leaves the file and the count
        // unchanged. The sizes in the header are 32-bit: in stereo, at 8 bytes a frame, the limit
        // is 536870900 frames.
        if (headerSize + (framesWritten + numSamples) * bytesPerFrame > largestRiffData)
            return false;

        interleaved.ensureSize ((size_t) (numSamples * bytesPerFrame));
        auto* bytes = static_cast<char*> (interleaved.getData());

        for (int i = 0; i < numSamples; ++i)
            for (unsigned int channel = 0; channel < numChannels; ++channel)
            {
                // A null channel pointer is written as silence, keeping the interleaving intact.
                const auto value = samples[channel] != nullptr ? samples[channel][i] : 0;
                const auto littleEndian = juce::ByteOrder::swapIfBigEndian ((uint32_t) value);
                std::memcpy (bytes, &littleEndian, sizeof (littleEndian));
                bytes += sizeof (littleEndian);
            }

        framesWritten += numSamples;
        return output->write (interleaved.getData(), (size_t) (numSamples * bytesPerFrame));
    }

private:
    void writeHeader()
    {
        const auto bytesPerFrame = (int) numChannels * (int32Bits / 8);
        // Past 2 GiB this int turns negative, but its 32 bits are still the right unsigned size
        // when written out.
        const auto dataSize = (int) (framesWritten * bytesPerFrame);

        output->writeInt ((int) juce::ByteOrder::littleEndianInt ("RIFF"));
        // The RIFF size leaves out its own first 8 bytes, so it is 36 plus the data size.
        output->writeInt ((int) (headerSize - 8 + dataSize));
        output->writeInt ((int) juce::ByteOrder::littleEndianInt ("WAVE"));
        output->writeInt ((int) juce::ByteOrder::littleEndianInt ("fmt "));
        output->writeInt (formatChunkSize);
        output->writeShort ((short) WavLayout::pcmTag);
        output->writeShort ((short) numChannels);
        output->writeInt ((int) sampleRate);
        output->writeInt ((int) sampleRate * bytesPerFrame);
        output->writeShort ((short) bytesPerFrame);
        output->writeShort ((short) int32Bits);
        output->writeInt ((int) juce::ByteOrder::littleEndianInt ("data"));
        output->writeInt (dataSize);
    }

    juce::int64 framesWritten = 0;
    juce::MemoryBlock interleaved;
};

class Float64WavReader final : public juce::AudioFormatReader
{
public:
    Float64WavReader (juce::InputStream* stream, const WavLayout& layout)
        : AudioFormatReader (stream, wavFormatName), dataStart (layout.dataStart)
    {
        sampleRate = layout.sampleRate;
        numChannels = (unsigned int) layout.numChannels;
        bitsPerSample = (unsigned int) float64Bits;
        usesFloatingPointData = true;
        // Needs numChannels set above. Division drops a partial last frame: 100 bytes of stereo
        // give 6 frames of 16 bytes.
        lengthInSamples = layout.dataSize / bytesPerFrame();
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        // Zeroes what lies past the end and reduces numSamples to what is available, which can be
        // negative when the start is beyond the end.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                           lengthInSamples);

        if (numSamples <= 0)
            return true;

        const auto frameBytes = bytesPerFrame();
        frames.ensureSize ((size_t) (numSamples * frameBytes));
        input->setPosition (dataStart + startSampleInFile * frameBytes);
        // A failed read may return a negative count, treated here as nothing read. With 40 bytes
        // of stereo, framesRead is 2 and the remaining frames become silence.
        const auto bytesRead = juce::jmax (0, input->read (frames.getData(), (int) (numSamples * frameBytes)));
        const auto framesRead = (int) (bytesRead / frameBytes);
        const auto* samples = static_cast<const char*> (frames.getData());

        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            if (destChannels[channel] == nullptr)
                continue;

            // The int pointers really hold floats, because usesFloatingPointData is set.
            auto* destination = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;

            for (int i = 0; i < numSamples; ++i)
                destination[i] = i < framesRead && channel < (int) numChannels ? sampleAt (samples, i, channel) : 0.0f;
        }

        return true;
    }

private:
    juce::int64 bytesPerFrame() const { return (juce::int64) numChannels * (float64Bits / 8); }

    float sampleAt (const char* samples, int frame, int channel) const
    {
        uint64_t bits = 0;
        // Copying bytes avoids alignment and aliasing trouble. Frame 3, channel 1 in stereo starts
        // at (3 * 2 + 1) * 8 = 56.
        std::memcpy (&bits, samples + ((juce::int64) frame * numChannels + channel) * (float64Bits / 8), sizeof (bits));
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        double value = 0.0;
        std::memcpy (&value, &bits, sizeof (value));
        return (float) value;
    }

    juce::int64 dataStart;
    juce::MemoryBlock frames;
};
} // namespace

std::unique_ptr<juce::AudioFormatWriter> createInt32WavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate,
                                                               int numChannels)
{
    // The stream must not be null, since the constructor writes to it at once.
    return std::make_unique<Int32WavWriter> (stream.release(), sampleRate, numChannels);
}

std::unique_ptr<juce::AudioFormatReader> createFloat64WavReader (std::unique_ptr<juce::InputStream> stream)
{
    const auto layout = readWavLayout (*stream);

    // Rejecting zero channels also keeps the reader from dividing by a zero frame size. On
    // rejection the stream is destroyed with the parameter.
    if (! layout.has_value() || ! layout->hasData() || layout->formatTag != WavLayout::floatTag || layout->bitsPerSample != float64Bits
        || layout->numChannels <= 0 || layout->sampleRate <= 0.0)
        return nullptr;

    return std::make_unique<Float64WavReader> (stream.release(), *layout);
}
} // namespace render
