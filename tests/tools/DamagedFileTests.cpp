/*
 * Gives the render tool damaged audio, damaged MIDI, output paths that collide with files it reads
 * and a disk that fills up, and checks how it fails. The fixture writes one good file per format;
 * tests derive damaged copies from those bytes or build MIDI files by hand, then run the tool as a
 * separate process. expectRefused holds the shared contract: exit code 1, one error line, and the
 * input, the earlier output and the folder's contents unchanged. Two tests render sound files as a
 * counterweight, since a tool that refused everything would pass the refusal checks.
 */
#include "AudioFileIO.h"
#include "support/ScratchFolder.h"
#include "TestTakes.h"
#include "ToolProcess.h"

#include <plugin/VocalynxProcessor.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>

// Files damaged as disks, transfers and other programs damage them: each is
// refused with one line that names it and says what is wrong, and neither
// the input nor an earlier output is touched.
namespace
{
constexpr double sampleRate = 48000.0;
// The written files last longer than this: a message expected below gives 3.40 s, which is 163200
// samples at 48000 a second.
constexpr double takeSeconds = 3.0;
const juce::String earlierRender = "an earlier render that must survive";

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

// The view is built with an explicit size, so zero bytes in the file do not end the search. It
// gives the first match, or npos when the text is absent; callers add to the result, so the text
// must be there.
size_t offsetOf (const juce::MemoryBlock& bytes, const char* text)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const std::string_view whole (data, bytes.getSize());
    return whole.find (text);
}

// Overwrites four bytes in place, lowest first, as RIFF size fields are stored: 10 becomes 0a 00
// 00 00. The block must already reach to offset + 4.
void putLittleEndian32 (juce::MemoryBlock& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (char) (value >> (8 * i));
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& bytes, size_t count)
{
    return { bytes.getData(), count };
}

// A standard MIDI file of one track holding the given events.
juce::MemoryBlock midiFile (std::initializer_list<uint8_t> trackEvents, uint32_t trackLength = 0)
{
    // A trackLength of 0 means the true size of the events; another value makes the track header
    // lie about it.
    const std::vector<uint8_t> events (trackEvents);
    const auto length = trackLength != 0 ? trackLength : (uint32_t) events.size();
    // The header chunk says format 0, one track and 0x01e0 = 480 ticks to the quarter note. MTrk
    // starts at byte 14 and its length at byte 18, so the events begin at byte 22; the byte
    // positions in the expected messages rest on this layout.
    std::vector<uint8_t> bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 'M', 'T', 'r', 'k' };

    // MIDI stores its lengths highest byte first, the reverse of the RIFF fields above.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back ((uint8_t) (length >> shift));

    bytes.insert (bytes.end(), events.begin(), events.end());
    return { bytes.data(), bytes.size() };
}

class BadInputFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Mono at 16 bits makes a sample two bytes, and the cuts in damagedAudio count on that.
        const auto take = takes::steadyNote (57.0f, 20.0f, takeSeconds, sampleRate);

        for (auto kind : { audiofile::Kind::wav, audiofile::Kind::aiff, audiofile::Kind::flac })
            ASSERT_TRUE (audiofile::write (whole (kind), take.channels, take.sampleRate, kind, 16));
    }

    juce::File whole (audiofile::Kind kind) const { return scratch.file ("whole" + audiofile::extensionOf (kind)); }

    // Runs the tool on the file with an earlier render in the output's place
    // and checks that the run fails with the message, leaving every file as
    // it was.
    void expectRefused (const juce::File& input, std::vector<std::string> extraArguments, const std::string& message)
    {
        // The output takes the input's extension, so the requested format is never at odds with
        // the input's. A fatal check in here ends only this helper, and the calling test goes on.
        const auto output = scratch.file ("out" + input.getFileExtension());
        ASSERT_TRUE (output.replaceWithText (earlierRender));
        const auto inputBefore = bytesOf (input);
        // Taken after the earlier render is in place, so the list already holds it and a staged
        // file left behind by the run would show as an extra name.
        const auto namesBefore = scratch.names();

        std::vector<std::string> arguments { input.getFullPathName().toStdString(), output.getFullPathName().toStdString() };
        arguments.insert (arguments.end(), extraArguments.begin(), extraArguments.end());
        const auto run = ToolProcess::run (arguments);

        EXPECT_EQ (run.exitCode, 1) << run.out;
        EXPECT_EQ (run.errorLineCount(), 1) << run.err;
        EXPECT_NE (run.err.find ("vocalynx-render: "), std::string::npos) << run.err;
        EXPECT_NE (run.err.find (message), std::string::npos) << run.err;
        // The output path must still hold the old text, which shows that the failed run neither
        // replaced nor removed it.
        EXPECT_EQ (output.loadFileAsString(), earlierRender);
        EXPECT_TRUE (bytesOf (input) == inputBefore);
        EXPECT_EQ (scratch.names(), namesBefore) << "files were added or removed";
    }

    ScratchFolder scratch;
};

// damage receives the bytes of the whole file and returns a changed block, so the good file on
// disk can serve the next case.
struct DamagedAudio
{
    const char* name;
    audiofile::Kind kind;
    std::function<juce::MemoryBlock (const juce::MemoryBlock&)> damage;
    // A part of the error line, matched anywhere in it. For the first cut, 8 bytes of chunk name
    // and size plus 333 * 2 bytes of samples are kept after the start of "data", and 333 / 48000
    // rounds to the 0.01 s in the message.
    const char* message;
};

// The framework's readers pad a short file with silence to the length its
// header gives, take a size field at its word and decode a damaged FLAC
// frame as silence.
const DamagedAudio damagedAudio[] = {
    { "a WAV cut to 333 samples", audiofile::Kind::wav,
      [] (const juce::MemoryBlock& bytes) { return firstBytes (bytes, offsetOf (bytes, "data") + 8 + 333 * 2); },
      "the header gives 3.40 s (163200 samples) of audio but the file holds 0.01 s (333 samples)" },
    { "a WAV cut by one sample", audiofile::Kind::wav, [] (const juce::MemoryBlock& bytes) { return firstBytes (bytes, bytes.getSize() - 2); },
      "but the file holds 3.40 s (163199 samples)" },
    { "a WAV whose data size is 0xFFFFFFF0", audiofile::Kind::wav,
      [] (const juce::MemoryBlock& whole) {
          auto bytes = whole;
          // The size field follows the four letters of the chunk name. The new value claims almost
          // 4 GiB, far more than the file holds.
          putLittleEndian32 (bytes, offsetOf (bytes, "data") + 4, 0xfffffff0u);
          return bytes;
      },
      "is cut short or its header is damaged" },
    { "a WAV whose RIFF size is 10", audiofile::Kind::wav,
      [] (const juce::MemoryBlock& whole) {
          auto bytes = whole;
          // The RIFF size sits at byte 4 and counts what follows the first 8 bytes, so 10 puts the
          // file's end at byte 8 + 10 = 18.
          putLittleEndian32 (bytes, 4, 10);
          return bytes;
      },
      "has a damaged WAV header: its RIFF size ends the file at byte 18" },
    { "an AIFF cut short", audiofile::Kind::aiff, [] (const juce::MemoryBlock& bytes) { return firstBytes (bytes, bytes.getSize() / 3); },
      "is cut short or its header is damaged" },
    { "a FLAC cut short", audiofile::Kind::flac, [] (const juce::MemoryBlock& bytes) { return firstBytes (bytes, bytes.getSize() / 3); },
      "is cut short or its header is damaged" },
    { "a FLAC with 50 flipped bytes", audiofile::Kind::flac,
      [] (const juce::MemoryBlock& whole) {
          auto bytes = whole;
          // A fixed seed keeps the damage the same from run to run, so a failure can be repeated.
          std::mt19937 random (19);
          // The first quarter is left alone, which keeps the start of the file, with the FLAC
          // stream header, readable and puts the damage among the audio frames.
          std::uniform_int_distribution<size_t> place (bytes.getSize() / 4, bytes.getSize() - 1);
          // Each draw inverts all eight bits of one byte. A place drawn twice gets its old value
          // back, so 50 is the most that can differ.
          for (int i = 0; i < 50; ++i)
              bytes[place (random)] ^= (char) 0xff;
          return bytes;
      },
      "is damaged: it holds " },
};

TEST_F (BadInputFiles, DamagedAudioIsRefused)
{
    for (const auto& c : damagedAudio)
    {
        SCOPED_TRACE (c.name);
        const auto input = scratch.file ("damaged" + audiofile::extensionOf (c.kind));
        // Cases of one format share this file name, and each replaces the one before.
        ASSERT_TRUE (writeBytes (input, c.damage (bytesOf (whole (c.kind)))));
        // expectRefused looks for one text at a time, so the tool runs twice per case: once for
        // the full path in the error line, once for the reason.
        expectRefused (input, {}, input.getFullPathName().toStdString() + " ");
        expectRefused (input, {}, c.message);
    }
}

TEST_F (BadInputFiles, WholeFilesOfEachFormatStillRender)
{
    for (auto kind : { audiofile::Kind::wav, audiofile::Kind::aiff, audiofile::Kind::flac })
    {
        SCOPED_TRACE (audiofile::extensionOf (kind).toStdString());
        const auto output = scratch.file ("rendered" + audiofile::extensionOf (kind));
        const auto run = ToolProcess::run ({ whole (kind).getFullPathName().toStdString(), output.getFullPathName().toStdString() });

        EXPECT_EQ (run.exitCode, 0) << run.err;
        // Compared in samples, so a render that dropped or added even one at the end would fail.
        EXPECT_EQ (audiofile::read (output).length(), audiofile::read (whole (kind)).length());
    }
}

struct DamagedMidi
{
    const char* name;
    juce::MemoryBlock bytes;
    const char* message;
};

// The framework's MIDI reader takes these quietly, and MIDI follow then
// follows nothing.
TEST_F (BadInputFiles, DamagedMidiIsRefused)
{
    // Positions can be checked from byte 22, where the events start. In the first case that byte
    // is the delta time 0x00 and byte 23 is 0x3c, whose top bit is clear, so it is data with no
    // status before it. In the length case six bytes of 0xff each announce another to follow,
    // while MIDI allows four bytes at most.
    const DamagedMidi cases[] = {
        { "running status without a status byte", midiFile ({ 0x00, 0x3c, 0x40, 0x60, 0x3c, 0x00, 0x00, 0xff, 0x2f, 0x00 }),
          "a data byte with no status byte before it for running status in track 1 at byte 23" },
        { "a tempo of zero", midiFile ({ 0x00, 0xff, 0x51, 0x03, 0x00, 0x00, 0x00, 0x00, 0x90, 0x3c, 0x40, 0x00, 0xff, 0x2f, 0x00 }),
          "a tempo of zero in track 1" },
        { "a length field that never ends", midiFile ({ 0x00, 0xff, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f }),
          "a length or time field that never ends in track 1" },
        { "a track longer than the file", midiFile ({ 0x00, 0x90, 0x3c, 0x40 }, 0x7fffffffu), "a chunk length of 2147483647 bytes at byte 14, past the end of the file" },
        { "an event longer than its track", midiFile ({ 0x00, 0xff, 0x01, 0x40, 'a', 'b' }), "an event of 64 bytes that runs past the end of the track in track 1 at byte 26" },
        { "a missing track", [] {
             auto bytes = midiFile ({ 0x00, 0xff, 0x2f, 0x00 });
             // Byte 11 is the low byte of the header's track count, so the file now promises two
             // tracks and holds one.
             bytes[11] = 2;
             return bytes;
         }(),
          "the header gives 2 tracks but the file holds 1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto midi = scratch.file ("damaged.mid");
        ASSERT_TRUE (writeBytes (midi, c.bytes));
        // The audio input is sound here, so the refusal can come only from the MIDI file. The
        // message must name that file, not the take.
        expectRefused (whole (audiofile::Kind::wav), { "--midi", midi.getFullPathName().toStdString() },
                       "damaged MIDI file " + midi.getFullPathName().toStdString() + ": " + c.message);
    }
}

TEST_F (BadInputFiles, SoundMidiStillRenders)
{
    const auto midi = scratch.file ("sound.mid");
    // The tempo 07 a1 20 is 500000 microseconds to the quarter, and the delta 83 60 is 3 * 128 +
    // 96 = 480 ticks, one quarter. Note 0x39 ends through running status with velocity 0: the data
    // byte without a status that is refused above is legal here, after a 0x90.
    ASSERT_TRUE (writeBytes (midi, midiFile ({ 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0x90, 0x39, 0x40, 0x83, 0x60, 0x39, 0x00,
                                               0x00, 0xff, 0x2f, 0x00 })));
    const auto run = ToolProcess::run ({ whole (audiofile::Kind::wav).getFullPathName().toStdString(), scratch.path ("out.wav"),
                                         "--midi", midi.getFullPathName().toStdString(), "--set", "midiFollow=On" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
}

// Writing the output over the input would destroy the take, however the
// two paths are spelt.
TEST_F (BadInputFiles, TheInputIsNeverItsOwnOutput)
{
    const auto input = whole (audiofile::Kind::wav);
    // The folder has to exist for the path through sub/.. to lead back to the input.
    ASSERT_TRUE (scratch.file ("sub").createDirectory());
    ASSERT_TRUE (input.createSymbolicLink (scratch.file ("link.wav"), true));

    // The paths are kept as strings so that the tool receives each spelling as it stands.
    const std::pair<const char*, juce::String> outputs[] = {
        { "the same path", input.getFullPathName() },
        { "another path", scratch.file ("sub").getFullPathName() + "/../" + input.getFileName() },
        { "a symbolic link", scratch.file ("link.wav").getFullPathName() },
    };

    for (const auto& [name, output] : outputs)
        for (const std::vector<std::string>& extra : { std::vector<std::string> {}, std::vector<std::string> { "--float" } })
        {
            SCOPED_TRACE (name);
            const auto before = bytesOf (input);
            std::vector<std::string> arguments { input.getFullPathName().toStdString(), output.toStdString() };
            arguments.insert (arguments.end(), extra.begin(), extra.end());
            const auto run = ToolProcess::run (arguments);

            EXPECT_EQ (run.exitCode, 1);
            EXPECT_EQ (run.errorLineCount(), 1) << run.err;
            EXPECT_NE (run.err.find ("would overwrite the input " + input.getFullPathName().toStdString()), std::string::npos) << run.err;
            EXPECT_TRUE (bytesOf (input) == before);
            // Writing beside the link and renaming over it would spare the input's bytes but turn
            // the link into a plain file, so the link is checked on its own.
            EXPECT_TRUE (scratch.file ("link.wav").isSymbolicLink());
        }

    // The report path is the input's without its extension. A shared stem is not the same file,
    // and the check must not refuse it.
    const auto report = ToolProcess::run ({ input.getFullPathName().toStdString(), scratch.path ("out.wav"), "--report",
                                            input.getFullPathName().upToLastOccurrenceOf (".", false, false).toStdString() });
    EXPECT_EQ (report.exitCode, 0) << "a report beside the input is no danger to it: " << report.err;
}

// The saved state and the MIDI part a render reads are the user's files
// too: no output may land on them, whatever their names.
TEST_F (BadInputFiles, NoOutputLandsOnTheStateOrTheMidiFileItReads)
{
    const auto input = whole (audiofile::Kind::wav);
    // The .wav ending makes the state file a plausible audio output, so the refusal has to come
    // from the path being in use and not from its name.
    const auto state = scratch.file ("state-kept-as.wav");
    {
        // The inner scope destroys the processor once the state is saved, before the tool runs.
        VocalynxProcessor processor;
        ASSERT_TRUE (processor.savePresetFile (state));
    }
    const auto midi = scratch.file ("part.mid");
    ASSERT_TRUE (writeBytes (midi, midiFile ({ 0x00, 0x90, 0x39, 0x40, 0x83, 0x60, 0x39, 0x00, 0x00, 0xff, 0x2f, 0x00 })));

    // kept is the file that must survive, and role is how the error line has to describe it just
    // before its path.
    struct Case
    {
        const char* name;
        juce::File kept;
        std::string role;
        std::vector<std::string> arguments;
    };

    const auto in = input.getFullPathName().toStdString();
    const Case cases[] = {
        { "the output on the state file", state, "the state file", { in, state.getFullPathName().toStdString(), "--state", state.getFullPathName().toStdString() } },
        { "the melody on the MIDI file", midi, "the MIDI file", { in, scratch.path ("out.wav"), "--midi", midi.getFullPathName().toStdString(), "--midi-out", midi.getFullPathName().toStdString() } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = bytesOf (c.kept);
        const auto run = ToolProcess::run (c.arguments);

        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.errorLineCount(), 1) << run.err;
        EXPECT_NE (run.err.find ("would overwrite " + c.role + " " + c.kept.getFullPathName().toStdString()), std::string::npos) << run.err;
        EXPECT_TRUE (bytesOf (c.kept) == before);
        // In the MIDI case the audio path collides with nothing, yet no audio may appear there:
        // one bad output refuses the whole run.
        EXPECT_FALSE (scratch.file ("out.wav").exists());
    }
}

// A disk that fills up while the output is written, up to the very last
// bytes: the failed write is reported and the earlier render stays.
TEST_F (BadInputFiles, AFullDiskLeavesTheEarlierOutput)
{
    const auto input = whole (audiofile::Kind::wav);
    const auto output = scratch.file ("out.wav");
    // A full render first, to learn how many bytes the output takes; the limits below are counted
    // back from that size.
    const auto complete = ToolProcess::run ({ input.getFullPathName().toStdString(), output.getFullPathName().toStdString() });
    ASSERT_EQ (complete.exitCode, 0) << complete.err;
    const auto fullSize = output.getSize();

    // One byte short lets all but the very end succeed, so a failure seen only at the last write
    // must be caught too. Half the size fails well before that.
    for (const juce::int64 missing : { (juce::int64) 1, (juce::int64) 100, fullSize / 2 })
    {
        SCOPED_TRACE ("the disk fills " + std::to_string (missing) + " bytes short of the output");
        // Needed on the first pass as well, where the path still holds the complete render from
        // above.
        ASSERT_TRUE (output.replaceWithText (earlierRender));
        const auto namesBefore = scratch.names();

        const auto run = ToolProcess::runOnAFullingDisk ({ input.getFullPathName().toStdString(), output.getFullPathName().toStdString() },
                                                         fullSize - missing);

        EXPECT_EQ (run.exitCode, 1) << run.out;
        EXPECT_EQ (run.errorLineCount(), 1) << run.err;
        // The text in brackets is the system's wording for EFBIG, a file grown past an allowed
        // size.
        EXPECT_NE (run.err.find ("cannot write " + output.getFullPathName().toStdString() + ": writing failed (File too large)"),
                   std::string::npos)
            << run.err;
        EXPECT_EQ (output.loadFileAsString(), earlierRender);
        EXPECT_EQ (scratch.names(), namesBefore) << "files were added or removed";
    }
}
} // namespace
