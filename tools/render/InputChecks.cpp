/*
 * Finds input files that hold less audio than their header promises, or damaged audio, and says in
 * the message what is wrong. checkWholeInput picks a check by the reader's format: WAV and AIFF
 * compare the header's length with the bytes from the first sample on, while FLAC, whose
 * compressed size does not tell its length, is decoded to the end. checkUnreadableInput takes no
 * reader and looks only at the RIFF size. The checks open the file themselves and take only the
 * format and length details from the reader.
 */
#include "InputChecks.h"

#include "WavLayout.h"

#include <FLAC/stream_decoder.h>
#include <dlfcn.h>

namespace render
{
namespace
{
constexpr int aiffChunkHeaderSize = 8;
constexpr int aiffFormHeaderSize = 12;
constexpr int aiffSoundHeaderSize = 8; // offset and block size in front of the samples

juce::String duration (juce::int64 samples, double sampleRate)
{
    return juce::String ((double) samples / sampleRate, 2) + " s (" + juce::String (samples) + " samples)";
}

// Counts the whole frames that fit between dataStart and the file's end. A stereo 24-bit take has
// 6 bytes per frame, so 600044 bytes with audio from byte 44 hold 100000 frames, and a header
// giving 120000 fails. A start beyond the end counts as no audio, and a frame size of 0 avoids the
// division.
juce::Result checkLengthHeld (const juce::File& file, const juce::AudioFormatReader& reader, juce::int64 dataStart)
{
    const auto bytesPerFrame = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8);
    const auto held = bytesPerFrame > 0 ? juce::jmax ((juce::int64) 0, file.getSize() - dataStart) / bytesPerFrame : 0;

    if (reader.lengthInSamples <= held)
        return juce::Result::ok();

    return juce::Result::fail (file.getFullPathName() + " is cut short or its header is damaged: the header gives "
                               + duration (reader.lengthInSamples, reader.sampleRate) + " of audio but the file holds "
                               + duration (held, reader.sampleRate));
}

juce::Result checkRiffSize (const juce::File& file, const WavLayout& layout)
{
    // RF64 passes because it keeps its real size outside the 32-bit RIFF field. Without a data
    // chunk there is no start to compare with; checkWav reports that case before calling here.
    if (layout.isRf64 || ! layout.hasData() || layout.riffEnd > layout.dataStart)
        return juce::Result::ok();

    return juce::Result::fail (file.getFullPathName() + " has a damaged WAV header: its RIFF size ends the file at byte "
                               + juce::String (layout.riffEnd) + ", before its audio starts at byte " + juce::String (layout.dataStart));
}

juce::Result checkWav (const juce::File& file, const juce::AudioFormatReader& reader)
{
    juce::FileInputStream input (file);
    const auto layout = readWavLayout (input);

    if (! layout.has_value() || ! layout->hasData())
        return juce::Result::fail (file.getFullPathName() + " has a damaged WAV header: no audio data chunk was found");

    if (auto result = checkRiffSize (file, *layout); result.failed())
        return result;

    return checkLengthHeld (file, reader, layout->dataStart);
}

// The first byte of the samples in an AIFF file, or -1 without a sound chunk.
juce::int64 aiffSoundStart (juce::InputStream& input)
{
    const auto fileSize = input.getTotalLength();

    for (juce::int64 position = aiffFormHeaderSize; position + aiffChunkHeaderSize <= fileSize;)
    {
        input.setPosition (position);
        const auto id = (uint32_t) input.readIntBigEndian();
        // Read as unsigned, so a size of 2 GB or more stays positive and every step moves forward,
        // which ends the loop on a damaged file too.
        const auto size = (juce::int64) (uint32_t) input.readIntBigEndian();

        // The next four bytes are the chunk's offset field, which moves the samples further on: a
        // chunk at byte 38 with offset 0 has its first sample at 38 + 8 + 8 = 54.
        if (id == juce::ByteOrder::bigEndianInt ("SSND"))
            return position + aiffChunkHeaderSize + aiffSoundHeaderSize + (juce::int64) (uint32_t) input.readIntBigEndian();

        // Chunks are padded to an even length that their size leaves out: a size of 5 advances 8 +
        // 5 + 1 = 14 bytes.
        position += aiffChunkHeaderSize + size + (size & 1);
    }

    return -1;
}

juce::Result checkAiff (const juce::File& file, const juce::AudioFormatReader& reader)
{
    juce::FileInputStream input (file);
    const auto soundStart = aiffSoundStart (input);

    // An AIFF file without audio may leave the sound chunk out, so its absence is damage only when
    // the header gives a length.
    if (soundStart < 0)
        return reader.lengthInSamples == 0 ? juce::Result::ok()
                                           : juce::Result::fail (file.getFullPathName() + " has a damaged AIFF header: no sound chunk was found");

    return checkLengthHeld (file, reader, soundStart);
}

// A FLAC file decoded once through, counting what comes out and noting the
// first frame the decoder found damaged; the decoder also compares the
// audio with the checksum the file carries.
struct FlacVerification
{
    // Counted per channel, as a frame's blocksize is, so it compares directly with the reader's
    // lengthInSamples.
    juce::int64 decodedSamples = 0;
    juce::int64 firstDamageAt = -1;
    FLAC__StreamDecoderErrorStatus firstDamage {};

    static FLAC__StreamDecoderWriteStatus countFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* self)
    {
        static_cast<FlacVerification*> (self)->decodedSamples += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void noteDamage (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
    {
        auto& verification = *static_cast<FlacVerification*> (self);

        if (verification.firstDamageAt < 0)
        {
            verification.firstDamageAt = verification.decodedSamples;
            verification.firstDamage = status;
        }
    }
};

juce::String describe (FLAC__StreamDecoderErrorStatus status)
{
    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC)
        return "data that is no FLAC frame";

    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER)
        return "a damaged frame header";

    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
        return "a frame whose checksum does not match";

    return "data the decoder cannot read";
}

// The system's FLAC decoder, reached through its own library. The framework
// may carry its own copy of the codec, compiled into the program under the
// same C names but with other structures, so the names are looked up in the
// system library alone.
class SystemFlac
{
public:
    static const SystemFlac& get()
    {
        static const SystemFlac library;
        return library;
    }

    // One function not found makes the whole library count as missing, so checkFlac can call the
    // pointers without testing them.
    bool isLoaded() const noexcept { return handle != nullptr && newDecoder != nullptr && deleteDecoder != nullptr && setMd5Checking != nullptr && initFile != nullptr && processToEnd != nullptr && finish != nullptr; }

    // decltype takes only the types from the FLAC header and refers to no function, so calls must
    // go through these pointers to reach the system library.
    decltype (&FLAC__stream_decoder_new) newDecoder = nullptr;
    decltype (&FLAC__stream_decoder_delete) deleteDecoder = nullptr;
    decltype (&FLAC__stream_decoder_set_md5_checking) setMd5Checking = nullptr;
    decltype (&FLAC__stream_decoder_init_file) initFile = nullptr;
    decltype (&FLAC__stream_decoder_process_until_end_of_stream) processToEnd = nullptr;
    decltype (&FLAC__stream_decoder_finish) finish = nullptr;

    static constexpr const char* libraryNames[] = { "libFLAC.so.12", "libFLAC.so.8", "libFLAC.so" };

private:
    SystemFlac()
    {
        for (const auto* name : libraryNames)
            if (handle == nullptr)
                handle = ::dlopen (name, RTLD_NOW | RTLD_LOCAL);

        // A null handle must not reach dlsym: with glibc it equals RTLD_DEFAULT, which searches
        // the program's own symbols and could find the framework's copy.
        if (handle == nullptr)
            return;

        find (newDecoder, "FLAC__stream_decoder_new");
        find (deleteDecoder, "FLAC__stream_decoder_delete");
        find (setMd5Checking, "FLAC__stream_decoder_set_md5_checking");
        find (initFile, "FLAC__stream_decoder_init_file");
        find (processToEnd, "FLAC__stream_decoder_process_until_end_of_stream");
        find (finish, "FLAC__stream_decoder_finish");
    }

    template <typename Function>
    void find (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (::dlsym (handle, name));
    }

    void* handle = nullptr;
};

juce::Result checkFlac (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto& path = file.getFullPathName();
    const auto& flac = SystemFlac::get();

    if (! flac.isLoaded())
        return juce::Result::fail ("cannot check " + path + ": the system's FLAC library (" + SystemFlac::libraryNames[0] + ") is missing");

    FlacVerification verification;
    std::unique_ptr<FLAC__StreamDecoder, decltype (flac.deleteDecoder)> decoder (flac.newDecoder(), flac.deleteDecoder);

    if (decoder == nullptr)
        return juce::Result::fail ("cannot check " + path + ": no FLAC decoder");

    // Checksum comparison is off by default and can only be switched on before the decoder is
    // initialised.
    flac.setMd5Checking (decoder.get(), true);

    if (flac.initFile (decoder.get(), path.toRawUTF8(), FlacVerification::countFrame, nullptr, FlacVerification::noteDamage, &verification)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return juce::Result::fail ("cannot read input file: " + path);

    // The return value is not needed: the callbacks note what was decoded or damaged, and finish,
    // which must come after the last frame, gives the checksum's verdict.
    flac.processToEnd (decoder.get());
    const auto checksumMatches = flac.finish (decoder.get()) != 0;

    // Damage where the decoded audio ends is the file's end cut off.
    const auto cutShort = verification.decodedSamples < reader.lengthInSamples
                          && (verification.firstDamageAt < 0 || verification.firstDamageAt >= verification.decodedSamples);

    // With 480000 samples in the header and 300000 decoded, a first damage at 300000 means cut
    // short, but one at 100000 is reported here as damage inside. So is damage after all 480000,
    // as nothing is missing then.
    if (verification.firstDamageAt >= 0 && ! cutShort)
        return juce::Result::fail (path + " is damaged: it holds " + describe (verification.firstDamage) + " after "
                                   + duration (verification.firstDamageAt, reader.sampleRate));

    if (cutShort)
        return juce::Result::fail (path + " is cut short or its header is damaged: the header gives "
                                   + duration (reader.lengthInSamples, reader.sampleRate) + " of audio but the file holds "
                                   + duration (verification.decodedSamples, reader.sampleRate));

    // Comes last because missing or damaged audio upsets the checksum too, and the messages above
    // say more.
    if (! checksumMatches)
        return juce::Result::fail (path + " is damaged: its audio does not match the checksum the file carries");

    return juce::Result::ok();
}
} // namespace

juce::Result checkUnreadableInput (const juce::File& file)
{
    juce::FileInputStream input (file);
    const auto layout = input.openedOk() ? readWavLayout (input) : std::nullopt;
    // An ok result means only that no wrong RIFF size was found, not that the file is sound.
    return layout.has_value() ? checkRiffSize (file, *layout) : juce::Result::ok();
}

juce::Result checkWholeInput (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto& format = reader.getFormatName();

    // The names come from the format classes themselves, so no spelling is repeated here. A format
    // outside these three passes without a check.
    if (format == juce::WavAudioFormat().getFormatName())
        return checkWav (file, reader);

    if (format == juce::AiffAudioFormat().getFormatName())
        return checkAiff (file, reader);

    if (format == juce::FlacAudioFormat().getFormatName())
        return checkFlac (file, reader);

    return juce::Result::ok();
}
} // namespace render
