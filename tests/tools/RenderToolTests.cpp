/*
 * Runs the command-line render tool on synthetic sung takes and judges it by its exit code, its
 * printed text and the audio it leaves on disk. A typical test writes a take into a scratch
 * folder, launches the tool on it, reads the output back and compares it with the input, either
 * sample for sample or by measured pitch. RenderFormats repeats two such checks over a table of
 * file formats, while RenderTool covers settings, latency, MIDI and the parameter table. The
 * comparison helpers see only the overlap of two signals, so lengths are checked separately.
 */
#include "AudioFileIO.h"
#include "PitchMeter.h"
#include "support/ScratchFolder.h"
#include "TestTakes.h"
#include "ToolProcess.h"

#include <plugin/VocalynxProcessor.h>

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

namespace
{
using audiofile::Kind;

// How far into and before the end of a sung note the pitch is measured:
// the correction needs a few detector hops to settle on a new note.
constexpr double settleSeconds = 0.15;
// A note sung from 1.0 s to 1.6 s is therefore measured from 1.15 s to 1.5 s. Together the two
// margins take 0.25 s, so a note has to last longer than that to leave anything to measure.
constexpr double releaseSeconds = 0.1;
constexpr float correctedToleranceCents = 10.0f;
constexpr float detunedAtLeastCents = 20.0f;
constexpr float clearDifference = 0.01f;

// The plug-in reports ceil(1.25 x ceil(rate / 50)) + 4 samples of latency.
int documentedLatency (double sampleRate)
{
    // At 48000 Hz the inner term is 960, 1.25 times that is 1200, and the result is 1204 samples.
    // At 44100 Hz it is 882, then 1102.5, which the outer ceil lifts to 1103, giving 1107.
    return (int) std::ceil (1.25 * std::ceil (sampleRate / 50.0)) + 4;
}

// Peak absolute difference over the channels and samples that both signals have. Anything past the
// shorter one is ignored and empty signals give 0, so a result of 0 does not prove equal lengths.
float largestDifference (const audiofile::Channels& a, const audiofile::Channels& b)
{
    float largest = 0.0f;

    for (size_t c = 0; c < std::min (a.size(), b.size()); ++c)
        for (size_t n = 0; n < std::min (a[c].size(), b[c].size()); ++n)
            largest = std::max (largest, std::abs (a[c][n] - b[c][n]));

    return largest;
}

// Samples that differ, counted over all channels.
int mismatches (const audiofile::Channels& a, const audiofile::Channels& b)
{
    int count = 0;

    // The comparison is exact: a difference in the last bit counts, and so does a NaN on either
    // side, which largestDifference would pass over. Only the overlap is visited here too, which
    // is why callers compare the layout or length as well.
    for (size_t c = 0; c < std::min (a.size(), b.size()); ++c)
        for (size_t n = 0; n < std::min (a[c].size(), b[c].size()); ++n)
            count += std::not_equal_to<float>() (a[c][n], b[c][n]) ? 1 : 0;

    return count;
}

void expectSameLayout (const audiofile::Contents& output, const audiofile::Contents& input)
{
    EXPECT_EQ (output.formatName, input.formatName);
    EXPECT_EQ (output.sampleRate, input.sampleRate);
    EXPECT_EQ (output.numChannels(), input.numChannels());
    EXPECT_EQ (output.bitsPerSample, input.bitsPerSample);
    EXPECT_EQ (output.usesFloatingPointData, input.usesFloatingPointData);
    EXPECT_EQ (output.length(), input.length());
}

ToolProcess::Outcome renderTool (const std::vector<std::string>& arguments)
{
    return ToolProcess::run (arguments);
}

std::vector<std::string> withArguments (std::vector<std::string> first, const std::vector<std::string>& more)
{
    first.insert (first.end(), more.begin(), more.end());
    return first;
}

// Each sung note of the take, measured in the middle of the note on one
// channel of the file, in cents from the note the singer meant.
std::vector<float> centsFromIntendedNotes (const audiofile::Contents& file, int channel, const takes::Take& take)
{
    std::vector<float> cents;

    for (const auto& note : take.notes)
    {
        const auto hz = pitchmeter::medianHz (file.channels[(size_t) channel], file.sampleRate, note.startSeconds + settleSeconds,
                                              note.endSeconds - releaseSeconds);
        // Where no pitch is found the entry becomes 1200, a whole octave and far outside the
        // corrected tolerance. Leaving the note out instead would shift the later entries, and
        // callers index this list and take.notes together.
        cents.push_back (hz > 0.0f ? pitchmeter::centsBetween (hz, pitchmeter::hzOfNote (note.intendedNote)) : 1200.0f);
    }

    return cents;
}

//==============================================================================
struct FormatCase
{
    // Becomes part of the test's name when the suite is instantiated, so it must be unique in the
    // table and use only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    double sampleRate;
    int numChannels;
    Kind kind;
    int bitsPerSample;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FormatCase. Without it a failure would print the struct's raw bytes instead of the case name.
void PrintTo (const FormatCase& format, std::ostream* stream)
{
    *stream << format.name;
}

const FormatCase formatCases[] = {
    { "Mono44k16bitWav", 44100.0, 1, Kind::wav, 16 },
    { "Stereo44k24bitWav", 44100.0, 2, Kind::wav, 24 },
    { "Mono96k24bitAiff", 96000.0, 1, Kind::aiff, 24 },
    { "Stereo96k16bitFlac", 96000.0, 2, Kind::flac, 16 },
    { "Stereo96kFloatWav", 96000.0, 2, Kind::wav, 32 },
    { "Mono48k24bitFlac", 48000.0, 1, Kind::flac, 24 },
};

class RenderFormats : public ::testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override
    {
        const auto& format = GetParam();
        take = takes::detunedMelody (format.sampleRate, format.numChannels);
        input = scratch.file ("take" + audiofile::extensionOf (format.kind));
        output = scratch.file ("out" + audiofile::extensionOf (format.kind));
        ASSERT_TRUE (audiofile::write (input, take.channels, format.sampleRate, format.kind, format.bitsPerSample));
        // The reference is the file read back, not take.channels. Writing at 16 or 24 bits rounds
        // the samples, so an exact comparison with the unrounded take would fail even for a
        // perfect bypass.
        inputContents = audiofile::read (input);
        ASSERT_EQ (inputContents.numChannels(), format.numChannels);
    }

    std::vector<std::string> files() const
    {
        return { input.getFullPathName().toStdString(), output.getFullPathName().toStdString() };
    }

    ScratchFolder scratch;
    takes::Take take;
    juce::File input, output;
    audiofile::Contents inputContents;
};

TEST_P (RenderFormats, BypassGivesTheInputBackSampleForSample)
{
    const auto run = renderTool (withArguments (files(), { "--set", "bypass=On" }));
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto rendered = audiofile::read (output);
    expectSameLayout (rendered, inputContents);

    EXPECT_EQ (mismatches (rendered.channels, inputContents.channels), 0)
        << "largest difference " << largestDifference (rendered.channels, inputContents.channels);
}

TEST_P (RenderFormats, HardTuneMovesEveryNoteOntoTheScale)
{
    const auto run = renderTool (withArguments (files(), { "--preset", "Hard Tune", "--set", "key=A", "--set", "scale=Minor" }));
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto rendered = audiofile::read (output);
    expectSameLayout (rendered, inputContents);

    // The input is measured on channel 0 only but the output on every channel, so a stereo render
    // that corrected one side alone would fail.
    const auto sung = centsFromIntendedNotes (inputContents, 0, take);
    for (int channel = 0; channel < rendered.numChannels(); ++channel)
    {
        const auto corrected = centsFromIntendedNotes (rendered, channel, take);

        for (size_t i = 0; i < take.notes.size(); ++i)
        {
            // Guards the test itself: with the input at least 20 cents off and the output limit at
            // 10, a render that passed the voice through unchanged cannot succeed.
            EXPECT_GE (std::abs (sung[i]), detunedAtLeastCents) << "note " << i << " of the input";
            EXPECT_LE (std::abs (corrected[i]), correctedToleranceCents)
                << "note " << i << " on channel " << channel << " was sung " << sung[i] << " cents off";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FileFormats, RenderFormats, ::testing::ValuesIn (formatCases),
                          [] (const ::testing::TestParamInfo<FormatCase>& testCase) { return std::string (testCase.param.name); });

//==============================================================================
class RenderTool : public ::testing::Test
{
protected:
    // A mono 48 kHz 24-bit WAV take in the scratch folder.
    juce::File writeTake (const takes::Take& take, const juce::String& name = "take.wav")
    {
        auto file = scratch.file (name);
        // EXPECT rather than ASSERT, because the fatal macros contain a plain return and cannot be
        // used in a function that returns a value.
        EXPECT_TRUE (audiofile::write (file, take.channels, take.sampleRate, Kind::wav, 24));
        return file;
    }

    std::string path (const juce::String& name) const { return scratch.path (name); }

    ScratchFolder scratch;
};

TEST_F (RenderTool, KeepLatencyWritesTheRawStreamLateByTheReportedLatency)
{
    const auto take = takes::detunedMelody (48000.0, 1);
    const auto input = audiofile::read (writeTake (take));

    const auto run = renderTool ({ path ("take.wav"), path ("raw.wav"), "--keep-latency", "--set", "bypass=On" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto raw = audiofile::read (scratch.file ("raw.wav"));
    const auto latency = documentedLatency (48000.0);
    ASSERT_EQ (raw.length(), input.length() + latency);

    // The delay must be exact silence, and the first input sample must follow at index 1204.
    // ASSERT stops at the first bad sample instead of printing a failure for each one after it.
    for (int n = 0; n < latency; ++n)
        ASSERT_EQ (raw.channels[0][(size_t) n], 0.0f) << n;

    for (int n = 0; n < input.length(); ++n)
        ASSERT_EQ (raw.channels[0][(size_t) (n + latency)], input.channels[0][(size_t) n]) << n;
}

TEST_F (RenderTool, FloatOutputIsAFloatWavOfTheSameSamples)
{
    const auto take = takes::detunedMelody (44100.0, 2);
    auto input = scratch.file ("take.aiff");
    // A 16-bit AIFF goes in and a float WAV is asked for, so container and sample type both change
    // on the way. A 16-bit sample fits exactly into a 32-bit float, which is why no mismatch is
    // tolerated below.
    ASSERT_TRUE (audiofile::write (input, take.channels, take.sampleRate, Kind::aiff, 16));

    const auto run = renderTool ({ input.getFullPathName().toStdString(), path ("out.wav"), "--float", "--set", "bypass=On" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto rendered = audiofile::read (scratch.file ("out.wav"));
    const auto original = audiofile::read (input);
    EXPECT_EQ (rendered.formatName, "WAV file");
    EXPECT_TRUE (rendered.usesFloatingPointData);
    EXPECT_EQ (rendered.bitsPerSample, 32);
    EXPECT_EQ (rendered.sampleRate, 44100.0);
    ASSERT_EQ (rendered.length(), original.length());
    EXPECT_EQ (mismatches (rendered.channels, original.channels), 0)
        << "largest difference " << largestDifference (rendered.channels, original.channels);
}

// mix 0 % leaves exactly the latency-compensated dry input, so whether the
// output equals the input tells which of the settings won.
TEST_F (RenderTool, SettingsApplyPresetThenStateThenEachSet)
{
    const auto take = takes::detunedMelody (48000.0, 1);
    const auto input = audiofile::read (writeTake (take));

    const auto state = scratch.file ("dry.vlynx");
    {
        VocalynxProcessor processor;
        processor.setParameterPlain ("mix", 0.0f);
        ASSERT_TRUE (processor.savePresetFile (state));
    }
    const auto statePath = state.getFullPathName().toStdString();

    struct Case
    {
        const char* name;
        std::vector<std::string> settings;
        bool dryOnly;
    };

    // The rows with swapped order show that options rank by kind, not by position: the preset
    // first, then the state file, then each --set. The fifth row turns mix back up to 100 over a
    // state file that holds 0, so its output has to differ from the input.
    const Case cases[] = {
        { "a --set after the preset wins", { "--preset", "Hard Tune", "--set", "mix=0" }, true },
        { "the preset comes first wherever it is written", { "--set", "mix=0", "--preset", "Hard Tune" }, true },
        { "the state file overrides the preset", { "--preset", "Hard Tune", "--state", statePath }, true },
        { "the state file overrides the preset wherever it is written", { "--state", statePath, "--preset", "1" }, true },
        { "a --set overrides the state file", { "--state", statePath, "--set", "mix=100" }, false },
        { "without settings the voice is processed", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = renderTool (withArguments ({ path ("take.wav"), path ("out.wav") }, c.settings));
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto rendered = audiofile::read (scratch.file ("out.wav"));
        ASSERT_EQ (rendered.length(), input.length());

        // A dry output must match exactly. A processed one has to differ by more than 0.01
        // somewhere, far above one step of a 24-bit file, so that rounding alone cannot pass as
        // processing.
        if (c.dryOnly)
            EXPECT_EQ (mismatches (rendered.channels, input.channels), 0);
        else
            EXPECT_GT (largestDifference (rendered.channels, input.channels), clearDifference);
    }
}

//==============================================================================
// The "Current" column of --list-params for one parameter ID.
juce::String currentText (const std::string& table, const juce::String& id)
{
    juce::StringArray lines;
    lines.addLines (juce::String (table));

    const auto header = lines[0];
    // The column borders come from the header text, so the columns may change width without
    // touching this function. It relies on Range following Current and on each row being aligned
    // with the header.
    const auto currentColumn = header.indexOf ("Current");
    const auto rangeColumn = header.indexOf ("Range");

    // The whole first word must equal the ID, so speed cannot match a longer ID that starts with
    // it. An absent ID yields a text that no test expects, and the failing check then shows it.
    for (const auto& line : lines)
        if (line.upToFirstOccurrenceOf (" ", false, false) == id)
            return line.substring (currentColumn, rangeColumn).trim();

    return "(missing)";
}

TEST_F (RenderTool, ListParamsShowsTheSettingsInTheOrderTheyApply)
{
    const auto run = renderTool ({ "--list-params", "--set", "tighten=10", "--preset", "Hard Tune", "--set", "speed=20" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    EXPECT_EQ (currentText (run.out, "correction"), "100%");
    EXPECT_EQ (currentText (run.out, "noteTrans"), "0 ms");
    EXPECT_EQ (currentText (run.out, "speed"), "20 ms");
    EXPECT_EQ (currentText (run.out, "tighten"), "10%") << "a --set comes after the preset";
}

TEST_F (RenderTool, ListParamsHasEveryParameterWithDefaultAndRange)
{
    const auto run = renderTool ({ "--list-params" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    juce::StringArray lines;
    lines.addLines (juce::String (run.out));
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 1 + numParameters);
    EXPECT_TRUE (lines[0].startsWith ("ID")) << lines[0];

    VocalynxProcessor processor;
    int row = 1;
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        // Rows must come in the processor's own parameter order. The space after the ID keeps an
        // ID that is only the beginning of another from matching.
        EXPECT_TRUE (lines[row].startsWith (ranged->paramID + " ")) << lines[row];
        EXPECT_TRUE (lines[row].contains (ranged->getName (64))) << lines[row];
        ++row;
    }

    EXPECT_TRUE (lines[3].contains ("415 to 466 Hz, step 1")) << lines[3];
    EXPECT_TRUE (lines[2].contains ("Chromatic, Major, Minor")) << lines[2];
    EXPECT_EQ (currentText (run.out, "voiceType"), "Tenor");
}

TEST_F (RenderTool, SetAcceptsPlainValuesAndTheParametersOwnTexts)
{
    struct Case
    {
        const char* assignment;
        const char* id;
        const char* shown;
    };

    // The expected text is the tool's own formatting, not an echo of the argument: key=2 gives D,
    // reference=441.6 comes out as 442 Hz and vibRate=7.25 as 7.3 Hz. Several spellings of one
    // value, in lower case or with and without the unit, must end in the same text.
    const Case cases[] = {
        { "key=D", "key", "D" },
        { "key=d", "key", "D" },
        { "key=2", "key", "D" },
        { "scale=Harmonic Minor", "scale", "Harmonic Minor" },
        { "speed=20", "speed", "20 ms" },
        { "speed=20 ms", "speed", "20 ms" },
        { "speed=20ms", "speed", "20 ms" },
        { "formantPreserve=Off", "formantPreserve", "Off" },
        { "formantPreserve=0", "formantPreserve", "Off" },
        { "midiFollow=on", "midiFollow", "On" },
        { "reference=441.6", "reference", "442 Hz" },
        { "formant=+2.5 st", "formant", "+3 st" },
        { "hum=50 Hz", "hum", "50 Hz" },
        { "harm1Interval=+2 steps", "harm1Interval", "+2 steps" },
        { "harm2Pan=-100", "harm2Pan", "-100" },
        { "vibRate=7.25", "vibRate", "7.3 Hz" },
    };

    for (const auto& c : cases)
    {
        const auto run = renderTool ({ "--list-params", "--set", c.assignment });
        ASSERT_EQ (run.exitCode, 0) << c.assignment << ": " << run.err;
        EXPECT_EQ (currentText (run.out, c.id), c.shown) << c.assignment;
    }
}

//==============================================================================
// A MIDI file with a tempo of 90 beats per minute that holds C4, then D4.
juce::File writeTwoNoteMidiFile (const juce::File& file, double changeSeconds, double endSeconds)
{
    constexpr int ticksPerBeat = 960;
    constexpr double beatsPerSecond = 90.0 / 60.0;
    // At 90 beats per minute there are 1.5 beats per second, so one second is 1440 ticks and a
    // change at 1.5 s falls on tick 2160. Rounding keeps the events on whole ticks, as a MIDI file
    // stores them.
    const auto ticks = [] (double seconds) { return std::round (seconds * beatsPerSecond * ticksPerBeat); };

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::round (1.0e6 / beatsPerSecond)), 0.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), ticks (changeSeconds));
    // D4 starts on the tick at which C4 ends, and on another MIDI channel, so a reader that
    // followed a single channel would lose one of the notes.
    track.addEvent (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 100), ticks (changeSeconds));
    track.addEvent (juce::MidiMessage::noteOff (2, 62), ticks (endSeconds));
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerBeat);
    midi.addTrack (track);

    // FileOutputStream appends to a file that already exists, so an old one has to go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    midi.writeTo (stream);
    return file;
}

TEST_F (RenderTool, MidiFollowMovesTheVoiceToTheHeldNotesAtTheirTimes)
{
    // A3 sung 20 cents sharp; the held note's pitch class is taken in the
    // octave nearest the voice: C4, then D4.
    constexpr double changeSeconds = 1.5;
    const auto take = takes::steadyNote (57.0f, 20.0f, 3.0, 48000.0);
    writeTake (take);
    // MIDI time runs from the start of the file while changeSeconds counts from the start of the
    // sung note, so the note's own start is added.
    writeTwoNoteMidiFile (scratch.file ("notes.mid"), take.notes[0].startSeconds + changeSeconds, take.seconds());

    const auto run = renderTool ({ path ("take.wav"), path ("out.wav"), "--set", "midiFollow=On", "--midi", path ("notes.mid") });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto rendered = audiofile::read (scratch.file ("out.wav"));
    const auto start = take.notes[0].startSeconds;

    struct Stretch
    {
        const char* name;
        double from, to;
        float note;
    };

    // At 120 beats per minute (the tempo a reader would assume without the
    // tempo map) the change would come at 1.125 s, inside the second stretch.
    const Stretch stretches[] = {
        { "C4 held", start + 0.3, start + 1.0, 60.0f },
        { "C4 still held just before the change", start + 1.2, start + 1.4, 60.0f },
        { "D4 held", start + 1.7, start + 2.8, 62.0f },
    };

    // The voice sits at note 57.2. C4 at 60 is 2.8 semitones away and C3 at 48 is 9.2, so C4 is
    // expected; likewise D4 at 62 is 4.8 away and D3 at 50 is 7.2.
    for (const auto& s : stretches)
    {
        const auto hz = pitchmeter::medianHz (rendered.channels[0], rendered.sampleRate, s.from, s.to);
        EXPECT_NEAR (pitchmeter::centsBetween (hz, pitchmeter::hzOfNote (s.note)), 0.0f, correctedToleranceCents)
            << s.name << ": " << hz << " Hz";
    }
}

TEST_F (RenderTool, MidiFollowWithoutHeldNotesUsesTheScale)
{
    const auto take = takes::steadyNote (57.0f, 20.0f, 1.5, 48000.0);
    writeTake (take);

    // midiFollow is on but no MIDI file is given. The correction then has to fall back to the
    // scale, where the sung 57.2 moves to 57, instead of leaving the voice as it was.
    const auto run = renderTool ({ path ("take.wav"), path ("out.wav"), "--set", "midiFollow=On" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto rendered = audiofile::read (scratch.file ("out.wav"));
    const auto hz = pitchmeter::medianHz (rendered.channels[0], rendered.sampleRate, take.notes[0].startSeconds + 0.3,
                                          take.notes[0].endSeconds - 0.2);
    EXPECT_NEAR (pitchmeter::centsBetween (hz, pitchmeter::hzOfNote (57.0f)), 0.0f, correctedToleranceCents) << hz << " Hz";
}

TEST_F (RenderTool, ReportingDoesNotChangeTheAudio)
{
    const auto take = takes::steadyNote (57.0f, 20.0f, 3.0, 48000.0);
    writeTake (take);
    writeTwoNoteMidiFile (scratch.file ("notes.mid"), 1.5, take.seconds());

    struct Case
    {
        const char* name;
        std::vector<std::string> settings;
    };

    // Neither 100 nor 700 is a multiple of 32, the update interval the report tests use, so block
    // borders fall between correction updates in both cases.
    const Case cases[] = {
        { "hard tune, blocks of 100", { "--preset", "Hard Tune", "--block", "100" } },
        { "MIDI follow, blocks of 700", { "--set", "midiFollow=On", "--midi", path ("notes.mid"), "--block", "700" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto plain = renderTool (withArguments ({ path ("take.wav"), path ("plain.wav") }, c.settings));
        const auto reported = renderTool (withArguments ({ path ("take.wav"), path ("reported.wav"), "--report", path ("report") }, c.settings));
        ASSERT_EQ (plain.exitCode, 0) << plain.err;
        ASSERT_EQ (reported.exitCode, 0) << reported.err;

        const auto a = audiofile::read (scratch.file ("plain.wav"));
        const auto b = audiofile::read (scratch.file ("reported.wav"));
        ASSERT_EQ (a.length(), b.length());
        EXPECT_EQ (mismatches (a.channels, b.channels), 0);
    }
}

TEST_F (RenderTool, PrintsAOneLineSummaryWithTheRealTimeFactor)
{
    writeTake (takes::steadyNote (57.0f, 0.0f, 1.0, 48000.0));
    const auto run = renderTool ({ path ("take.wav"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    juce::StringArray lines;
    lines.addLines (juce::String (run.out));
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 1) << run.out;
    EXPECT_TRUE (lines[0].contains ("1.40 s of 48000 Hz mono audio")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("real-time factor")) << lines[0];
    EXPECT_TRUE (run.err.empty()) << "no progress bar when stderr is not a terminal: " << run.err;
}
} // namespace
