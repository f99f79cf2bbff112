/*
 * Runs the tool on synthesised takes and checks the MIDI melody it writes beside the audio. The
 * fixture writes a take into a scratch folder and starts the tool, then readMelody turns the file
 * into notes and bends in seconds, which the tests pair by index with the notes sung. The last
 * three tests cover refused runs: the exit code, the error text and what is left in the folder.
 */
#include "support/ScratchFolder.h"
#include "TestTakes.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double onsetTolerance = 0.02;
constexpr double releaseTolerance = 0.05;
// readMelody takes full wheel deflection as this many semitones and reads no range from the file,
// so the value has to agree with the one the tool scales its bends by.
constexpr int bendRangeSemitones = 2;
constexpr float centsPerSemitone = 100.0f;

struct PlayedNote
{
    double start = 0.0, end = 0.0;
    int note = 0;
    int velocity = 0;
};

struct Bend
{
    double seconds;
    float semitones;
};

struct Melody
{
    std::vector<PlayedNote> notes;
    std::vector<Bend> bends;
    // Tells a file that could not be read from one that was read but holds no notes.
    bool loaded = false;
};

// Reads the file as a DAW would: every track, times in seconds from the
// file's own tempo map.
Melody readMelody (const juce::File& file)
{
    Melody melody;
    juce::FileInputStream stream (file);
    juce::MidiFile midi;

    if (! stream.openedOk() || ! midi.readFrom (stream))
        return melody;

    melody.loaded = true;
    // Has to come before the events are read: until then their time stamps are ticks, and the
    // tests compare seconds.
    midi.convertTimestampTicksToSeconds();

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto& track = *midi.getTrack (t);

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& message = track.getEventPointer (i)->message;

            if (message.isNoteOn())
            {
                const auto offIndex = track.getIndexOfMatchingKeyUp (i);
                // A note-on without a matching note-off gets an end of -1, which no sung note's
                // end can come near, so a hanging note fails the release check.
                const auto end = offIndex >= 0 ? track.getEventTime (offIndex) : -1.0;
                melody.notes.push_back ({ message.getTimeStamp(), end, message.getNoteNumber(), message.getVelocity() });
            }
            else if (message.isPitchWheel())
            {
                // The 14-bit wheel rests at 8192. A value of 10240 gives 2048 / 8192 = 0.25, which
                // over a range of 2 is half a semitone up.
                const auto proportion = (float) (message.getPitchWheelValue() - 8192) / 8192.0f;
                melody.bends.push_back ({ message.getTimeStamp(), proportion * bendRangeSemitones });
            }
        }
    }

    // Notes are gathered track by track, while the tests match them to the sung notes by index, so
    // they need to be in order of onset. The bends stay in the order they were read.
    std::sort (melody.notes.begin(), melody.notes.end(), [] (auto& a, auto& b) { return a.start < b.start; });
    return melody;
}

class MidiOut : public ::testing::Test
{
protected:
    ToolProcess::Outcome render (const takes::Take& take, std::vector<std::string> more)
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns an outcome.
        EXPECT_TRUE (audiofile::write (scratch.file ("take.wav"), take.channels, take.sampleRate, audiofile::Kind::wav, 24));
        // Key and scale are fixed so that the correction has known target notes. The file names
        // are the same on each call, so a test has to read a melody before it renders again.
        std::vector<std::string> arguments { scratch.path ("take.wav"), scratch.path ("out.wav"), "--set", "key=A", "--set",
                                             "scale=Minor", "--midi-out", scratch.path ("melody.mid") };
        arguments.insert (arguments.end(), more.begin(), more.end());
        return ToolProcess::run (arguments);
    }

    ScratchFolder scratch;
};

TEST_F (MidiOut, HoldsOneNotePerSungNoteAtItsTimesAndPitch)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        int numChannels;
    };

    const Case cases[] = { { "48 kHz mono", 48000.0, 1 }, { "44.1 kHz stereo", 44100.0, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = takes::detunedMelody (c.sampleRate, c.numChannels);
        const auto run = render (take, { "--preset", "Hard Tune" });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto melody = readMelody (scratch.file ("melody.mid"));
        ASSERT_TRUE (melody.loaded);
        // Equal counts are asserted first because the loop below indexes both lists together.
        ASSERT_EQ (melody.notes.size(), take.notes.size());
        EXPECT_TRUE (melody.bends.empty()) << "bends were not asked for";

        for (size_t i = 0; i < take.notes.size(); ++i)
        {
            const auto& sung = take.notes[i];
            const auto& played = melody.notes[i];
            SCOPED_TRACE ("note " + std::to_string (i));
            EXPECT_EQ (played.note, juce::roundToInt (sung.intendedNote));
            EXPECT_NEAR (played.start, sung.startSeconds, onsetTolerance);
            EXPECT_NEAR (played.end, sung.endSeconds, releaseTolerance);
            EXPECT_GT (played.velocity, 0);
        }
    }
}

TEST_F (MidiOut, VelocityFollowsTheVoicesLevel)
{
    auto loud = takes::detunedMelody (48000.0, 1);
    auto soft = loud;
    // A factor of 0.125 lowers the level by about 18 dB and leaves pitch and timing alone, so a
    // change in velocity can only come from the level.
    for (auto& channel : soft.channels)
        for (auto& sample : channel)
            sample *= 0.125f;

    ASSERT_EQ (render (loud, {}).exitCode, 0);
    const auto loudMelody = readMelody (scratch.file ("melody.mid"));
    ASSERT_EQ (render (soft, {}).exitCode, 0);
    const auto softMelody = readMelody (scratch.file ("melody.mid"));

    ASSERT_EQ (loudMelody.notes.size(), loud.notes.size());
    ASSERT_EQ (softMelody.notes.size(), loud.notes.size());

    for (size_t i = 0; i < loud.notes.size(); ++i)
    {
        SCOPED_TRACE ("note " + std::to_string (i));
        // The gap must exceed ten velocity steps: a soft note at 60 needs its loud twin at 71 or
        // more.
        EXPECT_LT (softMelody.notes[i].velocity + 10, loudMelody.notes[i].velocity);
        EXPECT_LT (loudMelody.notes[i].velocity, 127) << "a voice below full scale is not the loudest velocity";
    }
}

// With the correction at half strength the output stays part of the way off
// each note, on the side the singer missed it; at full strength it sits on it.
TEST_F (MidiOut, BendsFollowTheOutputsDeviationFromTheNote)
{
    struct Case
    {
        const char* name;
        const char* correction;
        bool halfWay;
    };

    const Case cases[] = { { "half correction", "50", true }, { "full correction", "100", false } };
    const auto take = takes::detunedMelody (48000.0, 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = render (take, { "--set", juce::String ("correction=" + juce::String (c.correction)).toStdString(),
                                         "--set", "speed=0", "--midi-bends" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto melody = readMelody (scratch.file ("melody.mid"));
        ASSERT_EQ (melody.notes.size(), take.notes.size());

        for (size_t i = 0; i < take.notes.size(); ++i)
        {
            const auto& sung = take.notes[i];
            SCOPED_TRACE ("note " + std::to_string (i));
            // The middle is the point farthest from both ends, where bends belonging to the
            // neighbouring notes matter least.
            const auto middle = 0.5 * (sung.startSeconds + sung.endSeconds);

            // The bend in force at the middle of the note.
            float bendCents = 0.0f;
            // The last bend read at or before the middle wins. With none so early the value stays
            // 0, the wheel at rest.
            for (const auto& bend : melody.bends)
                if (bend.seconds <= middle)
                    bendCents = bend.semitones * centsPerSemitone;

            if (c.halfWay)
            {
                // The product is positive only if bend and singer's error have the same sign, so a
                // bend of zero fails too. For a note sung 30 cents sharp, a bend of 15 passes both
                // checks: 450 is above 0, and 15 is below 30 - 5 = 25.
                EXPECT_GT (bendCents * sung.centsOff, 0.0f) << bendCents << " cents";
                EXPECT_LT (std::abs (bendCents), std::abs (sung.centsOff) - 5.0f) << bendCents << " cents";
            }
            else
            {
                EXPECT_LT (std::abs (bendCents), 3.0f) << bendCents << " cents";
            }
        }
    }
}

TEST_F (MidiOut, ABendsSwitchWithoutAMelodyFileIsRefused)
{
    // The take is written here instead of through render(), which would add the --midi-out option
    // whose absence is being tested.
    const auto take = takes::steadyNote (57.0f, 20.0f, 0.5, 48000.0);
    ASSERT_TRUE (audiofile::write (scratch.file ("take.wav"), take.channels, take.sampleRate, audiofile::Kind::wav, 24));
    const auto run = ToolProcess::run ({ scratch.path ("take.wav"), scratch.path ("out.wav"), "--midi-bends" });
    // A switch that lacks its companion option exits with 2, whereas the two file refusals below
    // exit with 1.
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_NE (run.err.find ("--midi-out"), std::string::npos) << run.err;
    EXPECT_FALSE (scratch.file ("out.wav").exists());
}

TEST_F (MidiOut, AMelodyFileOverTheInputIsRefusedAndTheTakeKept)
{
    const auto take = takes::steadyNote (57.0f, 20.0f, 0.5, 48000.0);
    ASSERT_TRUE (audiofile::write (scratch.file ("take.wav"), take.channels, take.sampleRate, audiofile::Kind::wav, 24));
    // The whole file is compared byte for byte, so even a rewritten header would show.
    juce::MemoryBlock before, after;
    scratch.file ("take.wav").loadFileAsData (before);
    const auto run = ToolProcess::run ({ scratch.path ("take.wav"), scratch.path ("out.wav"), "--midi-out", scratch.path ("take.wav") });
    EXPECT_EQ (run.exitCode, 1);
    scratch.file ("take.wav").loadFileAsData (after);
    EXPECT_TRUE (after == before);
    EXPECT_FALSE (scratch.file ("out.wav").exists());
}
TEST_F (MidiOut, AnUnwritableMelodyFileStopsTheRunBeforeAnyOutput)
{
    const auto take = takes::steadyNote (57.0f, 20.0f, 0.5, 48000.0);
    ASSERT_TRUE (audiofile::write (scratch.file ("take.wav"), take.channels, take.sampleRate, audiofile::Kind::wav, 24));
    // Nothing creates the "missing" folder, so the melody has nowhere to go. The report is
    // requested as well, to show that it is not written either.
    const auto run = ToolProcess::run ({ scratch.path ("take.wav"), scratch.path ("out.wav"), "--report", scratch.path ("report"),
                                         "--midi-out", scratch.path ("missing/melody.mid") });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("missing/melody.mid"), std::string::npos) << run.err;
    // Comparing the full folder listing also catches leftovers under names the test does not know.
    EXPECT_EQ (scratch.names(), juce::StringArray ({ "take.wav" })) << "no output, report or staged file is left";
}
} // namespace
