/*
 * Feeds made-up sung melodies to PitchCorrection, one control update at a time, and compares each
 * recorded result with a value worked out from the settings. A test takes the default settings,
 * changes the fields it studies and hands them to a Singer, which turns notes into frequencies,
 * calls update and appends what the getters report to its trace. The correction carries state from
 * update to update, so the order of sing and rest calls within a test is part of its meaning.
 * Trace indices stand for time: after n updates, n intervals have been processed, while the last
 * entry is n - 1.
 */
#include <engine/PitchCorrection.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr float referenceHz = 440.0f;
// Test durations are converted with this interval, so it has to equal the time the correction
// advances on each update, or the expected curves drift away from the trace.
const float tickMs = controlIntervalMs (48000.0); // one update at 48 kHz

// Takes fractional notes, where 0.01 is one cent. Note 57 gives 440 * 2^(-12/12) = 220 Hz.
float hzOf (float note) { return referenceHz * std::exp2 ((note - 69.0f) / 12.0f); }

// State read back after one update. Input, output and target are note numbers, shift is in
// semitones and ratio is the frequency factor. A target of -1 means that no note is held.
struct Tick
{
    double timeMs; // time of the update since the start
    bool voiced;
    float input, output, target, shift, ratio;
};

// Drives the correction with a known pitch, one update per tick, and keeps
// what every update produced.
class Singer
{
public:
    // Keeps its own copy of the settings, so a test may go on changing its local settings for a
    // second Singer without touching this one.
    explicit Singer (const PitchCorrection::Settings& s) : settings (s) { correction.reset(); }

    using Curve = std::function<float (double msIntoSegment)>;

    // The curve's time starts at zero again with each call, while the correction and the trace
    // carry on from the previous segment. The first tick asks for the note at 0 ms.
    void sing (const Curve& note, double ms)
    {
        const int ticks = tickCount (ms);
        for (int k = 0; k < ticks; ++k)
            step (true, hzOf (note (k * (double) tickMs)));
    }

    void sing (float note, double ms)
    {
        // The lambda converts to Curve and so picks the other overload; a plain float here would
        // call this function again without end.
        sing ([note] (double) { return note; }, ms);
    }

    void rest (double ms)
    {
        const int ticks = tickCount (ms);
        for (int k = 0; k < ticks; ++k)
            step (false, 0.0f);
    }

    // Rounds to whole ticks. Entry tickCount (ms) - 1 is the state once ms have been processed,
    // and entry tickCount (ms) is the one whose age, counted from zero, is ms.
    static int tickCount (double ms) { return (int) std::lround (ms / tickMs); }

    PitchCorrection::Settings settings;
    PitchCorrection correction;
    std::vector<Tick> trace;

private:
    void step (bool voiced, float f0)
    {
        correction.update (voiced, f0, settings);
        // The size is read before the new entry goes in, so the first tick has time 0 although its
        // values already include one update.
        trace.push_back ({ (double) trace.size() * tickMs, voiced, correction.getInputNote(), correction.getOutputNote(),
                           correction.getCurrentTarget(), correction.getAppliedShift(), correction.getMainRatio() });
    }
};

// Relies on the defaults meaning full and immediate correction, which the first test below checks.
// The other tests depend on that: a default that added glide or fade would upset their expected
// curves.
PitchCorrection::Settings hardTune()
{
    return PitchCorrection::Settings {};
}

// The 150 ms average of the sung note, computed here from the ticks.
std::vector<float> slowAverage (const std::vector<Tick>& trace)
{
    std::vector<float> slow;
    const float coefficient = 1.0f - std::exp (-tickMs / 150.0f);
    // Starting from the first input rather than zero keeps the average from climbing up to the
    // voice over the first few hundred milliseconds. The trace must not be empty.
    float value = trace.front().input;
    for (const auto& t : trace)
    {
        value += coefficient * (t.input - value);
        slow.push_back (value);
    }
    return slow;
}

float fractionOfCorrection (const Tick& t)
{
    return (t.output - t.input) / (t.target - t.input);
}
} // namespace

TEST (Correction, HardTuneLandsExactlyOnTheTarget)
{
    struct Case
    {
        const char* name;
        uint16_t mask;
        Singer::Curve note;
    };

    // Bit n stands for pitch class n counted from C. The bits set here are 0, 2, 4, 5, 7, 9 and
    // 11.
    const uint16_t cMajor = 0x0AB5;
    const Case cases[] = {
        { "steady, chromatic", allPitchClasses, [] (double) { return 60.3f; } },
        { "vibrato, chromatic", allPitchClasses, [] (double ms) { return 61.8f + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 5.5 * ms / 1000.0); } },
        { "slow glide through several notes, C major", cMajor, [] (double ms) { return 60.2f + 7.0f * (float) (ms / 1500.0); } },
    };

    for (const auto& c : cases)
    {
        auto settings = hardTune();
        settings.scaleMask = c.mask;
        Singer singer (settings);
        singer.sing (c.note, 1500.0);

        for (const auto& t : singer.trace)
        {
            // Rules out the -1 that stands for no target, so the comparisons below are made
            // against a real note.
            ASSERT_GE (t.target, 0.0f) << c.name;
            ASSERT_NEAR (t.output, t.target, 1e-4f) << c.name << " at " << t.timeMs << " ms";
            // The ratio must agree with the note distance: from 60.3 to 60 it is 2^(-0.3/12),
            // about 0.983.
            ASSERT_NEAR (t.ratio, std::exp2 ((t.target - t.input) / 12.0f), 1e-5f) << c.name;
        }
    }
}

// The shift approaches its goal exponentially: about 63.2 % of the way after one speed constant
// and 95.0 % after three.
TEST (Correction, SpeedIsTheTimeConstantOfTheShift)
{
    for (const float speed : { 10.0f, 50.0f, 100.0f, 400.0f })
    {
        auto settings = hardTune();
        settings.speedMs = speed;
        Singer singer (settings);
        singer.sing (60.4f, 4.0 * speed);

        // The first update already moves the shift, so one time constant has passed at entry
        // tickCount - 1, not at tickCount.
        const auto& atOneConstant = singer.trace[(size_t) Singer::tickCount (speed) - 1];
        const auto& atThreeConstants = singer.trace[(size_t) Singer::tickCount (3.0 * speed) - 1];
        EXPECT_NEAR (fractionOfCorrection (atOneConstant), 1.0 - std::exp (-1.0), 0.005) << speed;
        EXPECT_NEAR (fractionOfCorrection (atThreeConstants), 1.0 - std::exp (-3.0), 0.005) << speed;
    }
}

// The first note has time to settle on 60, so the glide starts from a known place. With a 100 ms
// transition the output is 60.5 after 25 ms and 61 after 50 ms.
TEST (Correction, NoteTransitionGlidesLinearlyBetweenTargets)
{
    for (const float transition : { 50.0f, 100.0f, 200.0f })
    {
        auto settings = hardTune();
        settings.noteTransitionMs = transition;
        Singer singer (settings);
        singer.sing (60.0f, 100.0);
        const auto change = singer.trace.size();
        singer.sing (62.0f, 2.0 * transition);

        double passedMidpointMs = -1.0;
        for (size_t i = change; i < singer.trace.size(); ++i)
        {
            const auto& t = singer.trace[i];
            // The update that first sees the new note already advances the glide by one interval,
            // hence the + 1.
            const double sinceChange = (double) (i - change + 1) * tickMs;
            const double expected = 60.0 + 2.0 * std::min (sinceChange / transition, 1.0);
            ASSERT_NEAR (t.output, expected, 2e-4) << transition << " ms glide at " << sinceChange;
            // Keeps the first crossing only. The small allowance accepts an output that rounding
            // leaves just under 61; if the midpoint is never reached, the -1 fails the check
            // below.
            if (passedMidpointMs < 0.0 && t.output >= 61.0f - 1e-4f)
                passedMidpointMs = sinceChange;
        }

        EXPECT_NEAR (passedMidpointMs, transition / 2.0, tickMs) << transition;
    }
}

// Halfway from 60 to 62 the target becomes 64. The new glide runs from 61 and takes the full 100
// ms again, so 50 ms later the output is 62.5, with no jump at the change.
TEST (Correction, ANewTargetMidGlideStartsWhereTheGlideStands)
{
    auto settings = hardTune();
    settings.noteTransitionMs = 100.0f;
    Singer singer (settings);
    singer.sing (60.0f, 100.0);
    singer.sing (62.0f, 50.0);
    const auto secondChange = singer.trace.size();
    const float glideStood = singer.trace[secondChange - 1].output;
    ASSERT_NEAR (glideStood, 61.0f, 1e-3f);

    singer.sing (64.0f, 150.0);
    for (size_t i = secondChange; i < singer.trace.size(); ++i)
    {
        const double sinceChange = (double) (i - secondChange + 1) * tickMs;
        const double expected = glideStood + (64.0 - glideStood) * std::min (sinceChange / 100.0, 1.0);
        ASSERT_NEAR (singer.trace[i].output, expected, 2e-4) << sinceChange << " ms after the second change";
    }
}

TEST (Correction, FlexCorrectsSmallDeviationsQuadraticallyLess)
{
    struct Case
    {
        float flexCents, offsetCents, appliedFraction;
    };

    const Case cases[] = {
        { 50.0f, 20.0f, 0.16f },
        { 50.0f, -20.0f, 0.16f },
        { 50.0f, 10.0f, 0.04f },
        { 50.0f, 35.0f, 0.49f },
        { 50.0f, 49.0f, 0.9604f },
        { 50.0f, 45.0f, 0.81f },
        { 20.0f, 30.0f, 1.0f },
        { 0.0f, 5.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto settings = hardTune();
        settings.flexCents = c.flexCents;
        Singer singer (settings);
        singer.sing (60.0f + c.offsetCents / 100.0f, 50.0);

        const auto& t = singer.trace.back();
        // The offsets stay under 50 cents so that 60 remains the nearest note; the share below
        // means nothing against another target.
        ASSERT_EQ (t.target, 60.0f);
        EXPECT_NEAR (fractionOfCorrection (t), c.appliedFraction, 2e-3f) << "flex " << c.flexCents << ", off " << c.offsetCents;
    }
}

// Both notes lie 0.4 above their targets, so the share can be measured from the first tick of
// each. The new target must restart the fade at zero, not carry on from the first note's full
// correction.
TEST (Correction, OnsetFadesTheCorrectionInAfterEachNewNote)
{
    auto settings = hardTune();
    settings.onsetPercent = 50.0f; // 100 ms
    Singer singer (settings);
    singer.sing (60.4f, 200.0);
    const auto change = singer.trace.size();
    singer.sing (62.4f, 200.0);

    for (const size_t start : { (size_t) 0, change })
    {
        for (size_t k = 0; start + k < std::min (start + (size_t) Singer::tickCount (200.0), singer.trace.size()); ++k)
        {
            // Unlike the glide's time, a note's age is 0 on its first tick, so that tick is not
            // corrected at all.
            const double age = (double) k * tickMs;
            const double expected = std::min (age / 100.0, 1.0);
            ASSERT_NEAR (fractionOfCorrection (singer.trace[start + k]), expected, 1e-3) << "note from tick " << start << ", " << age << " ms";
        }
    }

    EXPECT_NEAR (fractionOfCorrection (singer.trace[(size_t) Singer::tickCount (50.0)]), 0.5, 1e-3);
}

// Builds the expected wave independently and compares it with the distance between the output and
// the note it swings around, which is the sung note without correction and the target with full
// correction.
TEST (Correction, VibratoShapesDepthDelayAndFadeAtAnyCorrectionAmount)
{
    struct Case
    {
        const char* name;
        int shape;
        float depthCents;
        float correctionPercent;
    };

    const Case cases[] = {
        { "sine", 0, 50.0f, 0.0f },
        { "sine inverted", 0, -50.0f, 0.0f },
        { "triangle", 1, 50.0f, 0.0f },
        { "square", 2, 50.0f, 0.0f },
        { "square inverted", 2, -30.0f, 0.0f },
        { "sine around the corrected note", 0, 40.0f, 100.0f },
    };

    constexpr float rateHz = 5.0f;
    constexpr float delayMs = 200.3f; // between two updates, so float rounding of the age cannot move the start

    for (const auto& c : cases)
    {
        auto settings = hardTune();
        settings.correctionPercent = c.correctionPercent;
        settings.vibratoCents = c.depthCents;
        settings.vibratoRateHz = rateHz;
        settings.vibratoDelayMs = delayMs;
        settings.vibratoShape = c.shape;
        Singer singer (settings);
        singer.sing (60.3f, 1200.0);

        int ticksPastDelay = 0;
        for (size_t k = 0; k < singer.trace.size(); ++k)
        {
            const auto& t = singer.trace[k];
            const double age = (double) k * tickMs;
            const float centre = c.correctionPercent > 0.0f ? t.target : t.input;
            const double offset = t.output - centre;

            if (age <= delayMs)
            {
                ASSERT_NEAR (offset, 0.0, 1e-5) << c.name << " before the delay, " << age << " ms";
                continue;
            }

            // Phase is counted from the end of the delay, not from the note's start. Counting
            // before use means that the first tick past the delay is already one step into the
            // wave.
            ++ticksPastDelay;
            const double phase = std::fmod (ticksPastDelay * rateHz * tickMs / 1000.0, 1.0);
            // Depth grows linearly over 250 ms after the delay, so it stands at half 125 ms after
            // the vibrato starts.
            const double fade = std::min ((age - delayMs) / 250.0, 1.0);
            // The triangle starts at its lowest point: phase 0 gives -1, 0.25 gives 0 and 0.5
            // gives +1. The square is high for the first half of the cycle, and the sine starts at
            // zero going up.
            const double wave = c.shape == 1   ? 1.0 - 4.0 * std::abs (phase - 0.5)
                                : c.shape == 2 ? (phase < 0.5 ? 1.0 : -1.0)
                                               : std::sin (juce::MathConstants<double>::twoPi * phase);
            // Right at an edge, a tiny difference in accumulated phase decides between the high
            // and the low level, so the sign is not judged there.
            const bool nearSquareEdge = c.shape == 2 && (std::abs (phase - 0.5) < 0.002 || phase < 0.002 || phase > 0.998);
            if (! nearSquareEdge)
            {
                ASSERT_NEAR (offset, wave * c.depthCents / 100.0 * fade, 2e-3) << c.name << " at " << age << " ms";
            }

            // Covers the ticks skipped above as well: on either side of an edge the size must be
            // the full depth, so a smoothed edge with values in between would fail.
            if (c.shape == 2 && fade >= 1.0)
            {
                ASSERT_NEAR (std::abs (offset), std::abs (c.depthCents) / 100.0, 1e-4) << c.name << ": only the two levels";
            }
        }
    }
}

TEST (Correction, InvertedVibratoIsTheSameWaveInOppositePhase)
{
    auto settings = hardTune();
    settings.correctionPercent = 0.0f;
    settings.vibratoCents = 50.0f;
    Singer up (settings);
    settings.vibratoCents = -50.0f;
    Singer down (settings);
    up.sing (61.2f, 1000.0);
    down.sing (61.2f, 1000.0);

    float largest = 0.0f;
    for (size_t k = 0; k < up.trace.size(); ++k)
    {
        const float upOffset = up.trace[k].output - up.trace[k].input;
        const float downOffset = down.trace[k].output - down.trace[k].input;
        ASSERT_NEAR (upOffset, -downOffset, 1e-5f) << k;
        largest = std::max (largest, upOffset);
    }
    // Without this, two singers with no vibrato at all would pass the comparison above.
    EXPECT_NEAR (largest, 0.5f, 0.01f);
}

// Human at 100 % adds the distance between the sung note and its slow average. Just after a leap
// from 40 to 80 the average is still near 41, which asks for a shift of almost 39 semitones; the
// limit cuts it to 24, a ratio of 2^(24/12) = 4.
TEST (Correction, ShiftIsLimitedToTwentyFourSemitones)
{
    struct Case
    {
        const char* name;
        float from, to;
        float limit;
    };

    for (const auto& c : { Case { "leap up", 40.0f, 80.0f, 24.0f }, Case { "leap down", 80.0f, 40.0f, -24.0f } })
    {
        auto settings = hardTune();
        settings.humanPercent = 100.0f;
        Singer singer (settings);
        singer.sing (c.from, 1000.0);
        singer.sing (c.to, 5.0);

        const auto& t = singer.trace.back();
        EXPECT_EQ (t.shift, c.limit) << c.name;
        EXPECT_FLOAT_EQ (t.output, t.input + c.limit) << c.name;
        EXPECT_FLOAT_EQ (t.ratio, c.limit > 0.0f ? 4.0f : 0.25f) << c.name;
    }
}

// The target outlives 80 ms of silence. Returning sooner finds the old target and the note's age
// still in place; returning later is like starting from nothing, with no glide and a new fade-in.
TEST (Correction, ShortGapsKeepTheTargetAndLongGapsForgetIt)
{
    struct Case
    {
        const char* name;
        double gapMs;
        float returningNote;
        bool targetKept;
    };

    const Case cases[] = {
        { "60 ms gap, next note glides from the old one", 60.0, 62.2f, true },
        { "100 ms gap, next note starts without glide", 100.0, 62.2f, false },
        { "60 ms gap, same note keeps its age", 60.0, 60.2f, true },
        { "100 ms gap, same note fades in again", 100.0, 60.2f, false },
    };

    for (const auto& c : cases)
    {
        auto settings = hardTune();
        settings.noteTransitionMs = 100.0f;
        settings.onsetPercent = 25.0f; // 50 ms fade-in
        Singer singer (settings);
        singer.sing (60.2f, 200.0);
        const auto gapStart = singer.trace.size();
        singer.rest (c.gapMs);
        const auto back = singer.trace.size();
        singer.sing (c.returningNote, 100.0);

        for (size_t i = gapStart; i < back; ++i)
        {
            const double silentMs = (double) (i - gapStart + 1) * tickMs;
            ASSERT_EQ (singer.trace[i].ratio, 1.0f) << c.name;
            // Half a tick of margin on both sides leaves the tick at 80 ms itself unjudged, since
            // rounding may put it on either side.
            if (silentMs < 80.0 - tickMs / 2.0)
            {
                ASSERT_EQ (singer.trace[i].target, 60.0f) << c.name << ", " << silentMs << " ms into the gap";
            }
            if (silentMs > 80.0 + tickMs / 2.0)
            {
                ASSERT_EQ (singer.trace[i].target, -1.0f) << c.name << ", " << silentMs << " ms into the gap";
            }
        }

        const auto& first = singer.trace[back];
        ASSERT_EQ (first.target, std::round (c.returningNote)) << c.name;

        const bool sameNote = std::abs (c.returningNote - 60.2f) < 0.5f;
        if (sameNote)
        {
            // Kept: the note's age carries on past its fade-in. Forgotten: it fades in again.
            EXPECT_NEAR (fractionOfCorrection (first), c.targetKept ? 1.0f : 0.0f, 1e-3f) << c.name;
        }
        else
        {
            // 60 ms after the return the fade-in is over; a kept target glides from 60.
            const auto& later = singer.trace[back + (size_t) Singer::tickCount (60.0) - 1];
            // After 60 of the 100 ms a kept target has glided to 60 + 2 * 0.6 = 61.2, while a
            // forgotten one is already at 62.
            EXPECT_NEAR (later.output, c.targetKept ? 60.0f + 2.0f * 0.6f : 62.0f, 1e-3f) << c.name;
        }
    }
}

// While silent, the ratio goes to 1 at once but the stored shift fades gradually, from -0.4 to
// about -0.147 in 20 ms. The next note picks up from that value.
TEST (Correction, SilenceRendersAtRatioOneAndLetsTheShiftDecay)
{
    auto settings = hardTune();
    settings.speedMs = 50.0f;
    Singer singer (settings);
    // Ten speed constants, enough for the shift to settle at the full -0.4.
    singer.sing (60.4f, 500.0);
    const float sungShift = singer.trace.back().shift;
    ASSERT_NEAR (sungShift, -0.4f, 1e-3f);

    singer.rest (20.0);
    EXPECT_EQ (singer.trace.back().ratio, 1.0f);
    EXPECT_NEAR (singer.trace.back().shift, sungShift * std::exp (-1.0f), 1e-3f) << "20 ms time constant";
    // Stepping back 31 entries reaches the last sung tick as long as 20 ms make 30 ticks; a
    // different update interval would need another index.
    EXPECT_FLOAT_EQ (singer.trace.back().output, singer.trace[singer.trace.size() - 31].output) << "the corrected note holds";

    singer.sing (60.4f, 50.0);
    const float resumedFrom = sungShift * std::exp (-1.0f);
    // 50 ms is one speed constant, so 63.2 % of the remaining way is covered: from -0.147 to about
    // -0.307.
    const float expected = resumedFrom + (1.0f - std::exp (-1.0f)) * (-0.4f - resumedFrom);
    EXPECT_NEAR (singer.trace.back().shift, expected, 2e-3f) << "the speed glide resumes from the decayed shift";
}

TEST (Correction, HumanLetsTheSingersFastMovementsThrough)
{
    for (const float human : { 0.0f, 50.0f, 100.0f })
    {
        auto settings = hardTune();
        settings.humanPercent = human;
        Singer singer (settings);
        singer.sing ([] (double ms) { return 64.1f + 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 6.0 * ms / 1000.0); }, 1000.0);

        const auto slow = slowAverage (singer.trace);
        for (size_t k = 0; k < singer.trace.size(); ++k)
        {
            const auto& t = singer.trace[k];
            // Only the movement around the slow average comes back; the average's own offset is
            // still corrected. Sung 64.5 with an average of 64.1 and human at 50 gives 64 + 0.5 *
            // 0.4 = 64.2.
            const float expected = 64.0f + human / 100.0f * (t.input - slow[k]);
            ASSERT_NEAR (t.output, expected, 1e-3f) << "human " << human << " at " << t.timeMs;
        }
    }
}

TEST (Correction, AmountScalesTheCorrection)
{
    for (const float amount : { 0.0f, 25.0f, 50.0f, 100.0f })
    {
        auto settings = hardTune();
        settings.correctionPercent = amount;
        Singer singer (settings);
        singer.sing (60.4f, 30.0);
        // At 25 % the note moves 0.1 of the 0.4 semitones, from 60.4 to 60.3.
        EXPECT_NEAR (singer.trace.back().output, 60.4f - 0.4f * amount / 100.0f, 1e-4f) << amount;
    }
}

// The voice climbs from 60 to 70 between the Ds at 62 and 74, whose midpoint is 68. The switch
// follows the 150 ms average, which lags this climb by about half a semitone, so it comes later
// than the sung pitch's own crossing.
TEST (Correction, RobotHoldsTheKeyRootNearestTheAveragedPitch)
{
    auto settings = hardTune();
    settings.robot = true;
    settings.keyPitchClass = 2; // D
    settings.robotMixPercent = 100.0f;
    Singer singer (settings);
    singer.sing ([] (double ms) { return 60.0f + 10.0f * (float) (ms / 3000.0); }, 3000.0);

    const auto slow = slowAverage (singer.trace);
    for (size_t k = 0; k < singer.trace.size(); ++k)
    {
        const float expected = slow[k] < 68.0f ? 62.0f : 74.0f;
        // This close to the midpoint, rounding can favour either D.
        if (std::abs (slow[k] - 68.0f) < 1e-3f)
            continue;
        ASSERT_NEAR (singer.trace[k].output, expected, 1e-4f) << "averaged pitch " << slow[k];
    }
    // Shows that the climb went past the switch, so both roots were covered.
    EXPECT_EQ (singer.trace.back().output, 74.0f);
}

// The mix moves the goal from the scale note towards the root and shortens the speed by the same
// share: at 25 % the goal is 64 - 0.25 * 4 = 63 and the constant 100 * 0.75 = 75 ms.
TEST (Correction, RobotMixPullsPartwayAndShortensTheSpeed)
{
    struct Case
    {
        float mix;
        float settled;        // C major target 64, root C nearest at 60
        float timeConstantMs; // speed 100 ms shortened by the mix
    };

    for (const auto& c : { Case { 50.0f, 62.0f, 50.0f }, Case { 0.0f, 64.0f, 100.0f }, Case { 25.0f, 63.0f, 75.0f } })
    {
        auto settings = hardTune();
        settings.scaleMask = 0x0AB5;
        settings.speedMs = 100.0f;
        settings.robot = true;
        settings.keyPitchClass = 0;
        settings.robotMixPercent = c.mix;
        Singer singer (settings);
        singer.sing (64.3f, 800.0);

        EXPECT_NEAR (singer.trace.back().output, c.settled, 1e-3f) << "mix " << c.mix;
        const auto& atConstant = singer.trace[(size_t) Singer::tickCount (c.timeConstantMs) - 1];
        // Measured against the note where the output settles, since a partial mix lands between
        // the scale note and the root.
        const float fraction = (atConstant.output - atConstant.input) / (c.settled - atConstant.input);
        EXPECT_NEAR (fraction, 1.0f - std::exp (-1.0f), 0.01f) << "mix " << c.mix;
    }
}

// The held key gives the pitch class and the voice picks the octave: with 61 held, the choice
// between 61 and 73 changes at 67. C sharp is not in the C major mask set here, so the held note
// must win over the scale.
TEST (Correction, MidiFollowTargetsTheHeldNotesPitchClass)
{
    struct Case
    {
        int held;
        float sung, target;
    };

    for (const auto& c : { Case { 61, 66.9f, 61.0f }, Case { 61, 67.1f, 73.0f }, Case { 72, 59.0f, 60.0f } })
    {
        auto settings = hardTune();
        settings.followedNote = c.held;
        settings.scaleMask = 0x0AB5;
        Singer singer (settings);
        singer.sing (c.sung, 10.0);
        EXPECT_EQ (singer.trace.back().target, c.target) << c.held << " " << c.sung;
        EXPECT_NEAR (singer.trace.back().output, c.target, 1e-4f);
    }
}
