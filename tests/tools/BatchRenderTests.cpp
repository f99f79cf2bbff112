/*
 * Runs the command-line tool over a folder of generated takes and checks its exit codes, its
 * printed text and the files it leaves behind. The fixture writes the input folder for each test,
 * renderFolder runs the tool with one fixed preset, key and scale, and the tests read the outcome
 * through tableRow, outputNames or the rendered audio. A recursive run mirrors the input's
 * relative paths, so one path serves both to write a take and to find its render. The last test
 * does without the fixture, since it must signal the tool while it is still running.
 */
#include "AudioFileIO.h"
#include "PitchMeter.h"
#include "support/ScratchFolder.h"
#include "TestTakes.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

namespace
{
// A tenth of a semitone, allowed on either side of the intended note.
constexpr float onTheNoteCents = 10.0f;
const std::string brokenFileText = "these bytes are no audio file";

struct TakeFile
{
    juce::String relativePath;
    takes::Take take;
    audiofile::Kind kind;
};

// A session's takes: in the folder, in a subfolder, in three formats and at
// two rates, with a damaged file and a note that is no audio among them.
class BatchRender : public ::testing::Test
{
protected:
    // A failed assertion here makes GoogleTest skip the test body, so no test runs on a half-made
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE (input().createDirectory().wasOk());

        for (const auto& t : takeFiles)
        {
            const auto file = input().getChildFile (t.relativePath);
            // verse/held.flac needs its subfolder first. For the takes at the top this is the
            // input folder itself, and creating a folder that exists succeeds.
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (audiofile::write (file, t.take.channels, t.take.sampleRate, t.kind, 24)) << t.relativePath;
        }

        // Of these two only broken.wav is taken up, and fails; notes.txt is passed over. A
        // recursive run therefore reports on four files, not five.
        ASSERT_TRUE (input().getChildFile ("broken.wav").replaceWithText (brokenFileText));
        ASSERT_TRUE (input().getChildFile ("notes.txt").replaceWithText ("lyrics"));
    }

    juce::File input() const { return scratch.file ("takes"); }
    juce::File output() const { return scratch.file ("tuned"); }

    // Extra arguments go after the fixed ones. The output folder is not created here, so a test
    // can tell whether the tool made it.
    ToolProcess::Outcome renderFolder (std::vector<std::string> more)
    {
        std::vector<std::string> arguments { input().getFullPathName().toStdString(), "--out-dir", output().getFullPathName().toStdString(),
                                             "--preset", "Hard Tune", "--set", "key=A", "--set", "scale=Minor" };
        arguments.insert (arguments.end(), more.begin(), more.end());
        return ToolProcess::run (arguments);
    }

    // Names of everything under the output folder, hidden files included.
    juce::StringArray outputNames() const
    {
        // The two searches do not overlap: the first leaves hidden files out, the second takes
        // only names that begin with a dot. A staged file left under a hidden name would thus show
        // up as well.
        juce::StringArray names;
        for (const auto& file : output().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true, "*"))
            names.add (file.getRelativePathFrom (output()));
        for (const auto& file : output().findChildFiles (juce::File::findFiles, true, ".*"))
            names.add (file.getRelativePathFrom (output()));
        // The order of a folder search is not fixed, so the names are sorted before they are
        // compared with a literal list.
        names.sort (false);
        return names;
    }

    ScratchFolder scratch;
    const std::vector<TakeFile> takeFiles {
        { "lead.wav", takes::detunedMelody (48000.0, 1), audiofile::Kind::wav },
        { "double.aiff", takes::detunedMelody (44100.0, 2), audiofile::Kind::aiff },
        { "verse/held.flac", takes::steadyNote (59.0f, 30.0f, 1.0, 48000.0), audiofile::Kind::flac },
    };
};

// A line of the final table: the file's name first, its status last.
std::string tableRow (const std::string& out, const std::string& name)
{
    // Returns the first matching line, or an empty string when there is none. Callers that look
    // for a status in the result therefore fail on a missing row too.
    for (size_t start = 0; start < out.size();)
    {
        // The last line may lack a newline: find then gives npos, which min cuts down to the
        // text's size, and the next start lies past the end and stops the loop.
        const auto end = std::min (out.find ('\n', start), out.size());
        auto line = out.substr (start, end - start);
        // rfind from position 0 matches only at the line's start, and the added space keeps a name
        // from matching a longer one. Progress lines have a bracketed prefix before the name, so
        // they do not match.
        if (line.rfind (name + " ", 0) == 0 && (line.find (" ok") != std::string::npos || line.find ("failed:") != std::string::npos)
            && line.find ('[') != 0)
            return line;
        start = end + 1;
    }
    return {};
}

TEST_F (BatchRender, RendersEveryTakeAndReportsTheDamagedOneWithoutStopping)
{
    // An earlier render's output for the damaged take must survive.
    ASSERT_TRUE (output().createDirectory().wasOk());
    ASSERT_TRUE (output().getChildFile ("broken.wav").replaceWithText ("an earlier render"));

    // One bad file is enough for exit code 1, though the other three are rendered in full.
    const auto run = renderFolder ({ "--recursive", "--jobs", "2" });
    EXPECT_EQ (run.exitCode, 1) << run.out << run.err;
    EXPECT_NE (run.err.find ("1 of 4 files failed"), std::string::npos) << run.err;

    for (const auto& t : takeFiles)
    {
        SCOPED_TRACE (t.relativePath.toStdString());
        const auto row = tableRow (run.out, t.relativePath.toStdString());
        EXPECT_NE (row.find (" ok"), std::string::npos) << run.out;
        EXPECT_NE (row.find ("A Minor"), std::string::npos) << row;
        EXPECT_NE (row.find (juce::String (t.take.seconds(), 2).toStdString() + " s"), std::string::npos) << row;

        const auto rendered = audiofile::read (output().getChildFile (t.relativePath));
        // These two are fatal checks because the pitch loop below reads channels[0] at times taken
        // from the original take.
        ASSERT_EQ (rendered.numChannels(), (int) t.take.channels.size());
        ASSERT_EQ (rendered.length(), (int) t.take.channels[0].size());
        EXPECT_EQ (rendered.sampleRate, t.take.sampleRate);

        for (const auto& note : t.take.notes)
        {
            // Pitch is measured over the middle 0.2 s, away from the note's start and end: a note
            // from 1.0 to 2.0 s is read from 1.4 to 1.6 s.
            const auto middle = 0.5 * (note.startSeconds + note.endSeconds);
            const auto hz = pitchmeter::medianHz (rendered.channels[0], rendered.sampleRate, middle - 0.1, middle + 0.1);
            // The target is the intended note, so the render is judged on being corrected, not on
            // matching its input.
            EXPECT_NEAR (pitchmeter::centsBetween (hz, pitchmeter::hzOfNote (note.intendedNote)), 0.0f, onTheNoteCents)
                << "note at " << note.startSeconds << " s";
        }
    }

    EXPECT_NE (tableRow (run.out, "broken.wav").find ("failed: "), std::string::npos) << run.out;
    EXPECT_EQ (output().getChildFile ("broken.wav").loadFileAsString(), "an earlier render");
    EXPECT_EQ (outputNames(), juce::StringArray ({ "broken.wav", "double.aiff", "lead.wav", "verse", "verse/held.flac" }))
        << "only the finished outputs, nothing staged left behind";
}

TEST_F (BatchRender, WithoutRecursiveTheSubfoldersAreLeftAlone)
{
    // The exit code is still 1, since broken.wav lies in the top folder and is tried.
    const auto run = renderFolder ({});
    EXPECT_EQ (run.exitCode, 1) << run.err;
    EXPECT_EQ (outputNames(), juce::StringArray ({ "double.aiff", "lead.wav" }));
    EXPECT_TRUE (tableRow (run.out, "verse/held.flac").empty()) << run.out;
}

TEST_F (BatchRender, EachTakeSoundsAsWhenRenderedAloneWhateverTheJobs)
{
    // The options must match those in renderFolder, or the bytes would differ for reasons that
    // have nothing to do with batching.
    ASSERT_EQ (ToolProcess::run ({ input().getChildFile ("lead.wav").getFullPathName().toStdString(), scratch.path ("alone.wav"), "--preset",
                                   "Hard Tune", "--set", "key=A", "--set", "scale=Minor" })
                   .exitCode,
               0);
    juce::MemoryBlock alone;
    ASSERT_TRUE (scratch.file ("alone.wav").loadFileAsData (alone));

    for (const auto* jobs : { "1", "2", "3" })
    {
        SCOPED_TRACE (std::string ("--jobs ") + jobs);
        // A lead.wav left from the previous pass would match even if this run wrote nothing. On
        // the first pass there is no folder yet, and JUCE counts deleting a missing one as
        // success.
        ASSERT_TRUE (output().deleteRecursively());
        const auto run = renderFolder ({ "--recursive", "--jobs", jobs });
        EXPECT_EQ (run.exitCode, 1) << run.err;

        juce::MemoryBlock batched;
        ASSERT_TRUE (output().getChildFile ("lead.wav").loadFileAsData (batched));
        // Whole files are compared, header included, so the samples must be identical and not
        // merely close.
        EXPECT_TRUE (batched == alone) << "the batch changed the sound";
    }
}

TEST_F (BatchRender, AllGoodInputsExitCleanlyAndFilesCanBeNamedOneByOne)
{
    ASSERT_TRUE (input().getChildFile ("broken.wav").deleteFile());
    const auto folderRun = renderFolder ({ "--recursive" });
    EXPECT_EQ (folderRun.exitCode, 0) << folderRun.err;

    const auto named = ToolProcess::run ({ input().getChildFile ("lead.wav").getFullPathName().toStdString(),
                                           input().getChildFile ("verse/held.flac").getFullPathName().toStdString(), "--out-dir",
                                           scratch.path ("named") });
    EXPECT_EQ (named.exitCode, 0) << named.err;
    EXPECT_TRUE (scratch.file ("named").getChildFile ("lead.wav").existsAsFile());
    // A file named on its own lands directly in the output folder: verse/held.flac becomes
    // held.flac, without the subfolder that a recursive run keeps.
    EXPECT_TRUE (scratch.file ("named").getChildFile ("held.flac").existsAsFile());
}

// A long take started last would finish long after the rest, so one job
// takes them from the largest file down, whatever their names.
TEST_F (BatchRender, TheLargestTakesStartFirst)
{
    const auto run = renderFolder ({ "--recursive", "--jobs", "1" });
    EXPECT_EQ (run.exitCode, 1) << run.err;

    // double.aiff has two channels of 24 bits, 44100 * 2 * 3 = 264600 bytes a second, against
    // 48000 * 3 = 144000 for lead.wav. By name broken.wav would come first; its 29 bytes put it
    // last.
    const std::vector<std::string> bySize { "double.aiff", "lead.wav", "verse/held.flac", "broken.wav" };
    size_t previous = 0;

    for (const auto& name : bySize)
    {
        // The closing bracket and the colon pick out a take's progress line, not its table row.
        // Its position in the text must not fall from one name to the next.
        const auto line = run.out.find ("] " + name + ": ");
        ASSERT_NE (line, std::string::npos) << name << " has no line in\n"
                                            << run.out;
        EXPECT_GE (line, previous) << name << " started before a larger take:\n"
                                   << run.out;
        previous = line;
    }
}

// Exit code 2 marks arguments the tool will not accept, as against 1 for files that failed. One
// report or melody path cannot serve several takes, and a job count must be a number above zero.
TEST_F (BatchRender, OptionsThatNameOneFileAreRefused)
{
    const std::vector<std::vector<std::string>> refused {
        { "--report", scratch.path ("r") },
        { "--midi-out", scratch.path ("m.mid") },
        { "--jobs", "0" },
        { "--jobs", "many" }
    };

    for (const auto& more : refused)
    {
        SCOPED_TRACE (more[0] + " " + more[1]);
        const auto run = renderFolder (more);
        EXPECT_EQ (run.exitCode, 2) << run.err;
        // The refusal has to leave nothing behind, not even an empty output folder.
        EXPECT_FALSE (output().exists());
    }
}
// More takes at once than a handful, stopped while they all write: the
// staged outputs of every one of them must go, whichever thread made them.
TEST (InterruptedBatch, LeavesNoStagedFileOfAnyTakeBehind)
{
    // Also passed as the job count, so no take waits for a free job and all twelve can have a
    // staged file at the same moment.
    constexpr int takesAtOnce = 12;
    // A cap on the polling: 20000 looks with a 1 ms sleep after each give the tool at least 20 s
    // before the test fails instead of hanging.
    constexpr int mostLooks = 20000;
    ScratchFolder scratch;
    const auto take = takes::steadyNote (57.0f, 10.0f, 20.0, 48000.0);
    ASSERT_TRUE (scratch.file ("takes").createDirectory().wasOk());

    for (int i = 0; i < takesAtOnce; ++i)
        ASSERT_TRUE (audiofile::write (scratch.file ("takes").getChildFile ("take" + juce::String (i) + ".wav"), take.channels,
                                       take.sampleRate, audiofile::Kind::wav, 16));

    const auto output = scratch.file ("tuned");
    ToolProcess render ({ scratch.path ("takes"), "--out-dir", output.getFullPathName().toStdString(), "--jobs",
                          std::to_string (takesAtOnce), "--block", "1" });
    ASSERT_TRUE (render.hasStarted());

    // Staged files are known by _temp in their names. Hidden ones count too, as this search does
    // not ask to skip them.
    const auto stagedCount = [&output] {
        int count = 0;
        for (const auto& file : output.findChildFiles (juce::File::findFiles, false, "*"))
            count += file.getFileName().contains ("_temp") ? 1 : 0;
        return count;
    };

    for (int look = 0; look < mostLooks && stagedCount() < takesAtOnce; ++look)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_EQ (stagedCount(), takesAtOnce) << "the takes were not all being written at once";

    render.sendSignal (SIGTERM);
    const auto outcome = render.wait();

    // The process must be seen to end by the signal itself, not with an exit code of its own, even
    // though its staged files have to be gone by then.
    EXPECT_EQ (outcome.signal, SIGTERM) << "the batch ended before the signal: exit " << outcome.exitCode;
    // Visible and hidden entries are counted apart and must both be none. A finished render would
    // count as well, so the signal has to arrive before any take is done.
    EXPECT_EQ (output.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*")
                   + output.getNumberOfChildFiles (juce::File::findFiles, ".*"),
               0);
}
} // namespace
