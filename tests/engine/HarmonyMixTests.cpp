/*
 * Checks what the harmony voices add to a sung note: their pitch, their panning and their silence
 * once the lead stops. The first three tests run the whole processor twice on the same input, with
 * the first harmony on and with every harmony off, and judge the sample-by-sample difference. The
 * last test wires detector, shifter, formant stage and harmony mix together by hand and reads the
 * grain counts of the shifter's voices, which show whether a voice is rendered at all.
 */
#include "support/ConfiguredHarness.h"
#include "support/ObservedShifter.h"
#include "support/SignalAnalysis.h"
#include <VoiceSignal.h>
#include <engine/ControlClock.h>
#include <engine/FormantShift.h>
#include <engine/HarmonyMix.h>
#include <engine/PitchDetector.h>
#include <engine/PitchShifter.h>
#include <engine/TargetNotes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace
{
constexpr double fs48k = 48000.0;
// The interval parameter has its off position in the middle: seven steps down is 0, two steps up
// is 9 and seven steps up is 14.
constexpr float harmonyOff = 7.0f;
constexpr int rampSamples = 2400; // 50 ms at 48 kHz
constexpr int scaleChromatic = 0, scaleMajor = 1, scaleMinor = 2, scalePentatonicMajor = 7;

float intervalChoice (int steps)
{
    return harmonyOff + (float) steps;
}

std::vector<float> sungNote (float midiNote, float centsOff, double seconds)
{
    voice::Style style;
    style.vowel = voice::vowelA();
    return voice::render (voice::steadyTrack (voice::midiToHz (midiNote + centsOff / 100.0f), seconds, fs48k), style);
}

// The sung input with the first harmony voice at full level, against the
// same input with every harmony off. The difference of the two outputs is
// what the harmony voice adds, per channel.
struct HarmonyRun
{
    ProcessorHarness::Channels with, without;

    std::vector<float> added (size_t channel) const
    {
        std::vector<float> d (with[channel].size());
        // The lead is the same in both runs and cancels here, which holds as long as the runs
        // share their input and their settings apart from the harmony.
        for (size_t n = 0; n < d.size(); ++n)
            d[n] = with[channel][n] - without[channel][n];
        return d;
    }
};

HarmonyRun renderHarmony (const std::vector<float>& input, const ParameterSettings& context, int steps, float pan,
                          const ProcessorHarness::BlockSizes& blocks = ProcessorHarness::fixedBlocks (512))
{
    auto settingsWith = [&] (float interval) {
        // The context is copied for each run, and level and pan are set in the harmony-off run
        // too, so the two runs differ in the interval alone.
        auto s = context;
        s.insert (s.end(), { { "harm1Interval", interval }, { "harm1Level", 100.0f }, { "harm1Pan", pan } });
        return s;
    };

    HarmonyRun run;
    run.with = preparedHarness (settingsWith (intervalChoice (steps)))->process (copies (input, 2), blocks);
    run.without = preparedHarness (settingsWith (harmonyOff))->process (copies (input, 2), blocks);
    return run;
}

double energy (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t n = from; n < x.size(); ++n)
        sum += (double) x[n] * x[n];
    return sum;
}
} // namespace

TEST (HarmonyVoices, SingTheScaleStepsAboveAndBelowTheTarget)
{
    struct Case
    {
        const char* name;
        int scale, key;
        float sung, centsOff;
        int steps;
        float harmonyNote;
    };

    const Case cases[] = {
        { "C major, E, +2 steps is G", scaleMajor, 0, 64, 20, 2, 67 },
        { "C major, E, +1 step is F", scaleMajor, 0, 64, 20, 1, 65 },
        { "C major, E, -2 steps is C", scaleMajor, 0, 64, -25, -2, 60 },
        { "C major, E, +7 steps is the octave", scaleMajor, 0, 64, 20, 7, 76 },
        { "C major, E, -7 steps is the octave below", scaleMajor, 0, 64, 20, -7, 52 },
        { "chromatic, D, +3 steps is three semitones", scaleChromatic, 0, 62, 30, 3, 65 },
        { "chromatic, D, -5 steps is five semitones", scaleChromatic, 0, 62, 30, -5, 57 },
        { "C pentatonic major, C, +1 step is D", scalePentatonicMajor, 0, 60, 15, 1, 62 },
        { "C pentatonic major, C, +3 steps is G", scalePentatonicMajor, 0, 60, 15, 3, 67 },
        { "A minor, A, +2 steps is C", scaleMinor, 9, 57, -20, 2, 60 },
    };

    for (const auto& c : cases)
    {
        const auto input = sungNote (c.sung, c.centsOff, 1.5);
        // Pan -100 sends the whole harmony to the left, so channel 0 alone holds it at full
        // strength.
        const auto run = renderHarmony (input, { { "scale", (float) c.scale }, { "key", (float) c.key }, { "speed", 0.0f } }, c.steps, -100.0f);
        const auto harmony = run.added (0);

        // The expected note is counted from the corrected note, not from the sung pitch: E sung at
        // 64.2 with +2 steps must give 67.0, and a harmony that kept the 20 cents would miss the
        // tolerance of 5.
        const double expectedHz = voice::midiToHz (c.harmonyNote);
        // The last half second is measured, well after the onset. The search range of 0.8 to 1.25
        // times the expected pitch, just under four semitones either way, keeps the estimate from
        // landing an octave off.
        const auto estimate = analysis::fundamental ({ harmony, 48000, 24000 }, fs48k, expectedHz * 0.8, expectedHz * 1.25);
        const double cents = analysis::centsBetween (estimate.hz, expectedHz);
        std::printf ("harmony %s: %.2f cents from the note\n", c.name, cents);
        EXPECT_NEAR (cents, 0.0, 5.0) << c.name;
    }
}

TEST (HarmonyVoices, PanWithEqualPower)
{
    const auto input = sungNote (64, 20, 1.0);
    const ParameterSettings context { { "scale", (float) scaleMajor } };
    const size_t settled = 12000;

    struct Case
    {
        float pan;
        double leftShare; // of the harmony's power
    };

    // The first case sets the reference, so the other two pan positions are compared with the
    // power at hard left. In the centre each channel must carry half the power, which is an
    // amplitude factor of about 0.707 rather than 0.5.
    double referencePower = 0.0;

    for (const auto& c : { Case { -100.0f, 1.0 }, Case { 0.0f, 0.5 }, Case { 100.0f, 0.0 } })
    {
        const auto run = renderHarmony (input, context, 2, c.pan);
        const double left = energy (run.added (0), settled);
        const double right = energy (run.added (1), settled);
        const double total = left + right;
        ASSERT_GT (total, 0.0) << "pan " << c.pan;

        if (referencePower <= 0.0)
            referencePower = total;

        EXPECT_NEAR (left / total, c.leftShare, 1e-6) << "pan " << c.pan;
        EXPECT_NEAR (total / referencePower, 1.0, 1e-5) << "the harmony's power does not depend on its pan (" << c.pan << ")";
    }
}

TEST (HarmonyVoices, FallSilentFiftyMillisecondsAfterTheLeadStops)
{
    // The lead sings, then only breath remains: the detector calls it
    // unvoiced, the harmony ramps out while it still has sound to render.
    auto input = sungNote (64, 20, 0.8);
    std::mt19937 random (3);
    std::normal_distribution<float> breath (0.0f, 0.05f);
    for (int n = 0; n < 24000; ++n)
        input.push_back (breath (random));

    const int blockSize = 32; // the correction update ends every block
    auto harness = preparedHarness ({ { "scale", (float) scaleMajor }, { "harm1Interval", intervalChoice (2) }, { "harm1Level", 100.0f }, { "harm1Pan", 0.0f } });
    auto reference = preparedHarness ({ { "scale", (float) scaleMajor } });

    int lastVoicedUpdate = -1, firstUnvoicedUpdate = -1;
    const auto with = harness->process (copies (input, 2), ProcessorHarness::fixedBlocks (blockSize),
                                        [&] (int start, juce::MidiBuffer&) {
                                            // The callback runs before a block is processed, so
                                            // the snapshot tells how the previous block ended, at
                                            // sample start - 1. Before the first block there is
                                            // nothing to read.
                                            if (start == 0)
                                                return;
                                            const bool voiced = (*harness)->getEngine().snapshot().voiced.load();
                                            // Unvoiced updates before the first voiced one are
                                            // ignored. lastVoicedUpdate keeps moving to the end of
                                            // the run, so a voiced update after the note would
                                            // push it past firstUnvoicedUpdate and fail the check
                                            // below.
                                            if (voiced)
                                                lastVoicedUpdate = start - 1;
                                            else if (lastVoicedUpdate >= 0 && firstUnvoicedUpdate < 0)
                                                firstUnvoicedUpdate = start - 1;
                                        });
    const auto without = reference->process (copies (input, 2), ProcessorHarness::fixedBlocks (blockSize));

    // The note ends at sample 38400 (0.8 s). An earlier value means the detector dropped out
    // during the note, and -1 means that no change to unvoiced was seen.
    ASSERT_GT (firstUnvoicedUpdate, 38400) << "the detector hears the end of the note";
    ASSERT_LT (lastVoicedUpdate, firstUnvoicedUpdate) << "and no voice after it";

    double duringRamp = 0.0;
    for (int n = firstUnvoicedUpdate + 1; n < (int) input.size(); ++n)
    {
        const float added = with[0][(size_t) n] - without[0][(size_t) n];
        // The peak is taken over the first 2160 samples of the ramp (45 ms). The last 240 are not
        // judged either way, and from sample 2401 on the difference must be exactly zero.
        if (n <= firstUnvoicedUpdate + rampSamples - 240)
        {
            duringRamp = std::max (duringRamp, (double) std::abs (added));
        }
        else if (n > firstUnvoicedUpdate + rampSamples)
        {
            ASSERT_EQ (added, 0.0f) << "harmony still sounds " << n - firstUnvoicedUpdate << " samples after the lead stopped";
        }
    }

    EXPECT_GT (duringRamp, 1e-3) << "the harmony fades out rather than stopping at once";
}

namespace
{
// The shifter and the harmonies as the engine runs them, with the main voice
// unshifted: every control interval the harmonies follow the detected voice.
struct HarmonisedVoice
{
    PitchDetector detector;
    ObservedShifter shifter;
    FormantShift formant;
    HarmonyMix harmonies;
    ControlClock clock;

    HarmonisedVoice()
    {
        detector.prepare (fs48k);
        shifter.prepare (fs48k);
        formant.prepare (fs48k, {});
        harmonies.prepare (fs48k);
        harmonies.update ({});
    }

    void process (float x, const std::array<int, HarmonyMix::numVoices>& steps)
    {
        // The sample goes into detector and shifter before the control update, so both hold the
        // newest input when the period is set. The wet sum is dropped, since the test reads grain
        // counts.
        detector.push (x);
        shifter.push (x);

        if (clock.advance())
            followDetector (steps);

        formant.advance();
        shifter.render (0, 1.0f, formant.grainRateFor (1.0f));
        StereoSample wet { 0.0f, 0.0f };
        // This gate is what the test below is about: once it closes, voices 1 to 3 of the shifter
        // are no longer rendered and their grain counts freeze.
        if (harmonies.mayBeAudible())
            harmonies.mixInto (wet, shifter, formant, [] (size_t) { return 80.0f; });
    }

    void followDetector (const std::array<int, HarmonyMix::numVoices>& steps)
    {
        if (! detector.isVoiced())
        {
            harmonies.silence();
            shifter.setPeriod (0.0f, false);
            return;
        }

        const float sung = noteFromFrequency (detector.getF0(), 440.0f);
        // The nearest semitone serves as the target: 61.8 gives 62, and three steps up in C major
        // (E, F, G) lead to 67.
        const float target = std::round (sung);
        harmonies.followMainVoice (steps, target, target, sung, scaleMaskFor (scaleMajor, 0, allPitchClasses));
        shifter.setPeriod ((float) (fs48k / detector.getF0()), true);
    }
};
} // namespace

TEST (HarmonyVoices, AreNotRenderedOnceTheirRampsHaveEnded)
{
    const auto input = sungNote (62, -20, 1.5);
    const int blockSize = 64;
    const int switchOff = 64 * 450; // 0.6 s

    HarmonisedVoice harmonised;
    std::vector<std::array<int, 4>> grains;

    for (size_t n = 0; n < input.size(); ++n)
    {
        if (n % (size_t) blockSize == 0)
            grains.push_back ({ harmonised.shifter.getActiveGrainCount (0), harmonised.shifter.getActiveGrainCount (1),
                                harmonised.shifter.getActiveGrainCount (2), harmonised.shifter.getActiveGrainCount (3) });

        const int harmonySteps = (int) n < switchOff ? 3 : 0;
        harmonised.process (input[n], { harmonySteps, 0, 0 });
    }

    const size_t switchBlock = (size_t) switchOff / blockSize;
    // 450 + 37 + 2 = 489: the integer division drops half a block of the ramp, and the two extra
    // blocks cover that and the wait for the next control update.
    const size_t rampsOver = switchBlock + (size_t) (rampSamples / blockSize) + 2;
    ASSERT_LT (rampsOver + 100, grains.size());

    // Counts how often a voice's grain count differs between neighbouring blocks. A voice that is
    // not rendered keeps its last count, which need not be 0, so standing still is tested by
    // change and not by value.
    auto changes = [&] (size_t voice, size_t from, size_t to) {
        int count = 0;
        for (size_t b = from + 1; b < to; ++b)
            count += grains[b][voice] != grains[b - 1][voice] ? 1 : 0;
        return count;
    };

    EXPECT_GT (changes (1, 0, switchBlock), 10) << "harmony 1 renders while it is on";
    EXPECT_EQ (changes (1, rampsOver, grains.size()), 0) << "harmony 1 stands still after its ramp";
    const auto mainVoicePlays = std::all_of (grains.begin() + (std::ptrdiff_t) rampsOver, grains.end(), [] (const auto& counts) { return counts[0] > 0; });
    EXPECT_TRUE (mainVoicePlays) << "the main voice goes on";
    // A positive count alone could belong to a frozen voice, so the count must also change.
    EXPECT_GT (changes (0, rampsOver, grains.size()), 0) << "the main voice goes on";

    for (size_t voice : { 2u, 3u })
        for (size_t b = 0; b < grains.size(); ++b)
            ASSERT_EQ (grains[b][voice], 0) << "harmony " << voice << " is off and never starts a grain (block " << b << ")";
}
