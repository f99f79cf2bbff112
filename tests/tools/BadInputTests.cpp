/*
 * Runs the render tool as a separate process with arguments it has to refuse, and checks its exit,
 * its message and the files around it. The table of bad cases drives two tests, one starting
 * without an output file and one with an earlier render in its place; argumentsFor turns each row
 * into real paths in the scratch folder that SetUp has filled. A further test, repeated for
 * several signals, stops a long render while it writes and checks that the earlier output
 * survives.
 */
#include "AudioFileIO.h"
#include "support/ScratchFolder.h"
#include "TestTakes.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace
{
// Plain text rather than audio, so that any render written over it shows in a simple comparison.
const juce::String existingOutputText = "an earlier render that must survive";

// Where a case asks the tool to write its output.
enum class OutputPlace
{
    plainFile,     // out.wav in the scratch folder, absent or holding an earlier render
    missingFolder, // a file in a folder that does not exist
    belowAFile,    // a "folder" that is really the input file
    existingFolder // a folder named like an audio file
};

// One row of the table. The message is searched for inside the error output, so a telling fragment
// is enough, and rows that leave out the output place get plainFile.
struct BadCase
{
    const char* name;
    std::vector<std::string> arguments; // "IN" and "OUT" stand for the input and output paths
    const char* message;
    OutputPlace output = OutputPlace::plainFile;
};

class BadInput : public ::testing::Test
{
protected:
    // Creates the files and folders that the rows refer to, afresh for each test. A failed ASSERT
    // here keeps the test body from running, so a broken setup is not mistaken for a fault of the
    // tool.
    void SetUp() override
    {
        const auto take = takes::steadyNote (57.0f, 10.0f, 0.5, 48000.0);
        ASSERT_TRUE (audiofile::write (scratch.file ("take.wav"), take.channels, take.sampleRate, audiofile::Kind::wav, 16));

        // Three copies of one valid channel, so that the channel count is the only thing wrong
        // with the file.
        const audiofile::Channels threeChannels (3, take.channels[0]);
        ASSERT_TRUE (audiofile::write (scratch.file ("surround.wav"), threeChannels, take.sampleRate, audiofile::Kind::wav, 16));

        ASSERT_TRUE (scratch.file ("notes.txt").replaceWithText ("These are words, not audio."));
        // Has the extension of an audio file but not the content, so the tool cannot pass this
        // case by looking at the name.
        ASSERT_TRUE (scratch.file ("words.wav").replaceWithText ("RIFF? No, just words in a file named like audio."));
        // Well-formed XML with a foreign root element: parsing succeeds, and the tool has to look
        // at the content to refuse it.
        ASSERT_TRUE (scratch.file ("other.vlynx").replaceWithText ("<?xml version=\"1.0\"?>\n<OTHERPLUGIN><PARAM id=\"mix\" value=\"0\"/></OTHERPLUGIN>\n"));
        ASSERT_TRUE (scratch.file ("folder.wav").createDirectory());
        ASSERT_TRUE (scratch.file ("subfolder").createDirectory());
    }

    juce::File outputFor (OutputPlace place) const
    {
        switch (place)
        {
            case OutputPlace::missingFolder: return scratch.file ("missing").getChildFile ("out.wav");
            case OutputPlace::belowAFile: return scratch.file ("take.wav").getChildFile ("out.wav");
            case OutputPlace::existingFolder: return scratch.file ("folder.wav");
            case OutputPlace::plainFile: break;
        }

        return scratch.file ("out.wav");
    }

    // Replaces the placeholders of a row: IN becomes the path of take.wav, OUT the place chosen by
    // the row, and a word such as @none.wav the path of none.wav in the scratch folder. Other
    // words, such as --set, pass through unchanged.
    std::vector<std::string> argumentsFor (const BadCase& c) const
    {
        std::vector<std::string> arguments;

        for (const auto& word : c.arguments)
        {
            if (word == "IN")
                arguments.push_back (scratch.path ("take.wav"));
            else if (word == "OUT")
                arguments.push_back (outputFor (c.output).getFullPathName().toStdString());
            else if (juce::String (word).startsWith ("@"))
                arguments.push_back (scratch.path (juce::String (word).substring (1)));
            else
                arguments.push_back (word);
        }

        return arguments;
    }

    ScratchFolder scratch;
};

// Rows with plainFile run in both table tests, the others only in the first. A name after @ either
// exists through SetUp or is missing on purpose, so a new row that needs another file needs it
// created there too.
const BadCase badCases[] = {
    { "missing input", { "@none.wav", "OUT" }, "input file not found: " },
    { "input is a folder", { "@subfolder", "OUT" }, "input is a folder, not an audio file" },
    { "input is not audio", { "@notes.txt", "OUT" }, "not a WAV, AIFF or FLAC audio file" },
    { "input named like audio but holding text", { "@words.wav", "OUT" }, "not a WAV, AIFF or FLAC audio file" },
    { "more than two channels", { "@surround.wav", "OUT" }, "has 3 channels; only mono and stereo" },
    { "unknown parameter ID", { "IN", "OUT", "--set", "fooBar=1" }, "unknown parameter ID \"fooBar\"" },
    { "parameter ID in the wrong case", { "IN", "OUT", "--set", "Speed=20" }, "(did you mean speed?)" },
    { "value above the range", { "IN", "OUT", "--set", "speed=500" }, "value 500 for speed is outside its range 0 to 400 ms" },
    { "value below the range", { "IN", "OUT", "--set", "reference=400 Hz" }, "for reference is outside its range 415 to 466 Hz" },
    { "choice index beyond the list", { "IN", "OUT", "--set", "key=12" }, "value 12 for key is outside its range" },
    { "choice index that is not whole", { "IN", "OUT", "--set", "scale=1.5" }, "for scale is outside its range" },
    { "number with a foreign unit", { "IN", "OUT", "--set", "speed=20 Hz" }, "\"20 Hz\" is not a value speed accepts: give a number in ms" },
    { "text a number parameter does not accept", { "IN", "OUT", "--set", "speed=fast" }, "\"fast\" is not a value speed accepts" },
    { "text a choice does not accept", { "IN", "OUT", "--set", "scale=Lydianish" }, "\"Lydianish\" is not a value scale accepts: one of Chromatic" },
    { "text a switch does not accept", { "IN", "OUT", "--set", "formantPreserve=maybe" }, "accepts: On or Off" },
    { "switch value other than 0 or 1", { "IN", "OUT", "--set", "bypass=2" }, "value 2 for bypass is outside its range" },
    { "empty value", { "IN", "OUT", "--set", "speed=" }, "no value given for speed" },
    { "setting without a value", { "IN", "OUT", "--set", "speed" }, "--set needs ID=VALUE" },
    { "unknown preset", { "IN", "OUT", "--preset", "Very Hard" }, "unknown preset \"Very Hard\": choose Natural, Hard Tune" },
    { "preset index beyond the programs", { "IN", "OUT", "--preset", "5" }, "unknown preset \"5\"" },
    { "missing MIDI file", { "IN", "OUT", "--midi", "@none.mid" }, "MIDI file not found" },
    { "MIDI file that is not MIDI", { "IN", "OUT", "--midi", "@notes.txt" }, "not a standard MIDI file" },
    { "MIDI file that is a folder", { "IN", "OUT", "--midi", "@subfolder" }, "cannot read MIDI file" },
    { "missing state file", { "IN", "OUT", "--state", "@none.vlynx" }, "state file not found" },
    { "state file of text", { "IN", "OUT", "--state", "@notes.txt" }, "not a preset file saved by the plug-in" },
    { "state file of another plug-in", { "IN", "OUT", "--state", "@other.vlynx" }, "not a preset file saved by the plug-in" },
    { "state file that is a folder", { "IN", "OUT", "--state", "@subfolder" }, "cannot read state file" },
    { "output in a missing folder", { "IN", "OUT" }, "cannot write ", OutputPlace::missingFolder },
    { "output below a file", { "IN", "OUT" }, "cannot write ", OutputPlace::belowAFile },
    { "output is a folder", { "IN", "OUT" }, "the output is a folder", OutputPlace::existingFolder },
    { "output named for another format", { "IN", "@out.flac" }, "needs the extension .wav" },
    { "float output not named .wav", { "IN", "@out.aiff", "--float" }, "as 32-bit float WAV (--float)" },
    { "report in a missing folder", { "IN", "OUT", "--report", "@missing/report" }, "cannot write " },
    { "block size of zero", { "IN", "OUT", "--block", "0" }, "--block needs a whole number of samples from 1 to 65536" },
    { "block size that is not a number", { "IN", "OUT", "--block", "big" }, "--block needs a whole number" },
    { "option without its value", { "IN", "OUT", "--preset" }, "--preset needs a value" },
    { "unknown option", { "IN", "OUT", "--frobnicate" }, "unknown option --frobnicate" },
    { "output missing", { "IN" }, "expected an input and an output file" },
    { "demo with two files", { "--demo", "IN", "OUT" }, "--demo takes exactly one file" },
    { "demo named like its input", { "--demo", "@demo-input.wav" }, "needs a name other than demo-input.wav" },
    { "demo output not named .wav", { "--demo", "@demo-output.flac" }, "the demo is rendered as WAV" },
};

// Recognises temporary files by "_temp" in the name. If the tool named them differently, the
// checks that expect none would pass without testing anything, but InterruptedRender would fail
// while waiting for one to appear.
bool hasTemporaryFiles (const juce::StringArray& names)
{
    for (const auto& name : names)
        if (name.contains ("_temp"))
            return true;

    return false;
}

TEST_F (BadInput, EachProblemExitsWithItsMessageAndLeavesNoOutput)
{
    for (const auto& c : badCases)
    {
        SCOPED_TRACE (c.name);
        // Taken anew for each row, so that a file left behind by one row is not reported again for
        // the next.
        const auto before = scratch.names();
        const auto run = ToolProcess::run (argumentsFor (c));

        EXPECT_NE (run.exitCode, 0);
        // A signal would mean that the tool crashed instead of refusing the arguments.
        EXPECT_EQ (run.signal, 0);
        // Exactly one line, so neither a usage text nor a second message may follow the error.
        EXPECT_EQ (run.errorLineCount(), 1) << run.err;
        EXPECT_NE (run.err.find ("vocalynx-render: "), std::string::npos) << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        EXPECT_EQ (scratch.names(), before) << "files were added or removed";
        // Also holds for the row whose output is a folder, because existsAsFile is false for
        // folders.
        EXPECT_FALSE (outputFor (c.output).existsAsFile());
    }
}

TEST_F (BadInput, AnExistingOutputIsLeftUntouched)
{
    for (const auto& c : badCases)
    {
        // The other places cannot hold an earlier render: their folder is missing, or the path is
        // itself a folder.
        if (c.output != OutputPlace::plainFile)
            continue;

        SCOPED_TRACE (c.name);
        const auto output = scratch.file ("out.wav");
        // Written again before each run, so that damage done by one row cannot make the following
        // rows fail.
        ASSERT_TRUE (output.replaceWithText (existingOutputText));
        const auto report = scratch.file ("report.png");
        ASSERT_TRUE (report.replaceWithText (existingOutputText));

        const auto run = ToolProcess::run (argumentsFor (c));

        EXPECT_NE (run.exitCode, 0);
        EXPECT_EQ (output.loadFileAsString(), existingOutputText);
        EXPECT_EQ (report.loadFileAsString(), existingOutputText);
        // The names are not compared with an earlier list here, so this is the check for temporary
        // files that a refused run leaves behind.
        EXPECT_FALSE (hasTemporaryFiles (scratch.names())) << scratch.names().joinIntoString (", ").toStdString();
    }
}

// The demo involves an input file as well as an output. Both have to be absent afterwards, so the
// settings must be refused before either is written.
TEST_F (BadInput, DemoWithBadSettingsWritesNothing)
{
    const auto run = ToolProcess::run ({ "--demo", scratch.path ("demo-output.wav"), "--set", "speed=fast" });

    EXPECT_NE (run.exitCode, 0);
    EXPECT_NE (run.err.find ("\"fast\" is not a value speed accepts"), std::string::npos) << run.err;
    EXPECT_FALSE (scratch.file ("demo-input.wav").exists());
    EXPECT_FALSE (scratch.file ("demo-output.wav").exists());
}

// Blocks of one sample keep the render of a minute of audio busy long
// enough for the signal to arrive while it writes.
class InterruptedRender : public ::testing::TestWithParam<int>
{
};

TEST_P (InterruptedRender, LeavesNeitherAPartialOutputNorItsTemporaryFile)
{
    ScratchFolder scratch;
    const auto take = takes::steadyNote (57.0f, 10.0f, 60.0, 48000.0);
    ASSERT_TRUE (audiofile::write (scratch.file ("long.wav"), take.channels, take.sampleRate, audiofile::Kind::wav, 16));

    const auto output = scratch.file ("out.wav");
    // The earlier render must outlive the interruption, which works only if the tool writes
    // elsewhere and replaces the output at the end.
    ASSERT_TRUE (output.replaceWithText (existingOutputText));

    ToolProcess render ({ scratch.path ("long.wav"), output.getFullPathName().toStdString(), "--block", "1" });
    ASSERT_TRUE (render.hasStarted());

    // The temporary output appears just before rendering begins.
    constexpr int mostLooks = 20000;
    // Looks once per millisecond and stops at the first temporary file. With 20000 looks the wait
    // lasts at least 20 seconds before it gives up, so a tool that never creates one fails the
    // test instead of hanging it.
    for (int look = 0; look < mostLooks && ! hasTemporaryFiles (scratch.names()); ++look)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // The loop also ends when its looks run out, so the condition is checked again before the
    // signal is sent.
    ASSERT_TRUE (hasTemporaryFiles (scratch.names())) << "no temporary output appeared";

    render.sendSignal (GetParam());
    const auto outcome = render.wait();

    // The process has to end by the very signal it was sent. A tool that cleaned up and then
    // exited normally would fail here, as would a render that finished too early.
    EXPECT_EQ (outcome.signal, GetParam()) << "the render ended before the signal: exit " << outcome.exitCode;
    EXPECT_EQ (output.loadFileAsString(), existingOutputText);
    EXPECT_FALSE (hasTemporaryFiles (scratch.names())) << scratch.names().joinIntoString (", ").toStdString();
}

// Besides the stops from outside, the crashes the program can still clean
// up after: a fault, and an abort such as an uncaught exception ends in.
INSTANTIATE_TEST_SUITE_P (Signals, InterruptedRender, ::testing::Values (SIGINT, SIGTERM, SIGSEGV, SIGABRT),
                          [] (const ::testing::TestParamInfo<int>& signal) {
                              // The returned word becomes part of the test's name, where
                              // GoogleTest allows only letters, digits and underscores and
                              // requires each name to be unique. A signal added to the list needs
                              // a case of its own, since the default already stands for SIGABRT.
                              switch (signal.param)
                              {
                                  case SIGINT: return "Interrupt";
                                  case SIGTERM: return "Terminate";
                                  case SIGSEGV: return "Fault";
                                  default: return "Abort";
                              }
                          });
} // namespace
