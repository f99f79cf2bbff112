/*
 * Checks how a key and mode are chosen from twelve pitch-class weights, first directly on
 * histograms and then through the running engine. The direct tests feed hand-made or random
 * weights to the estimator and compare its correlation with a separate formula in double. The
 * engine tests depend on order: learning is started, audio is processed, the snapshot flags are
 * read, and only then is the result taken. Every engine case builds its own harness, so no
 * learning state carries over from one case to the next.
 */
#include "support/ProcessorHarness.h"
#include <VoiceSignal.h>

#include <engine/ControlClock.h>
#include <engine/KeyEstimation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Semitones above C, matching a MIDI note modulo 12: 69 % 12 = 9 = a. The tables write the black
// keys as bare numbers, such as 6 and 1 in the D major case.
constexpr int c = 0, d = 2, e = 4, f = 5, g = 7, a = 9, b = 11;

PitchClassHistogram histogramOf (std::initializer_list<std::pair<int, float>> weights)
{
    PitchClassHistogram histogram {};
    // Weights add up when a pitch class is listed twice. The class is used as an index unchecked,
    // so it must lie in 0 to 11.
    for (const auto& [pitchClass, weight] : weights)
        histogram[(size_t) pitchClass] += weight;
    return histogram;
}

// Pearson correlation in double, written out for the test.
double pearson (const PitchClassHistogram& profile, const PitchClassHistogram& histogram, int rotation)
{
    double mx = 0.0, my = 0.0;
    for (size_t j = 0; j < 12; ++j)
    {
        mx += profile[j] / 12.0;
        // The histogram is read from the candidate tonic upwards: at rotation 5, j = 0 reads bin 5
        // and j = 7 wraps round to bin 0.
        my += histogram[(j + (size_t) rotation) % 12] / 12.0;
    }

    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (size_t j = 0; j < 12; ++j)
    {
        const double x = profile[j] - mx;
        const double y = histogram[(j + (size_t) rotation) % 12] - my;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }
    // Equal bins would make this 0 / 0, so the helper is only called on histograms that vary.
    return sxy / std::sqrt (sxx * syy);
}

// Sings the notes in turn (equal time each, repeated) for the given time.
std::vector<float> sungNotes (const std::vector<float>& notes, double seconds, double noteSeconds = 0.25)
{
    std::vector<voice::Note> melody;
    // The melody's size doubles as the index of the next note. Time is rounded up to whole notes:
    // 5.2 s at 0.25 s each gives 21 notes, or 5.25 s, and a list of 16 notes starts over with its
    // first five.
    for (double t = 0.0; t < seconds; t += noteSeconds)
        melody.push_back ({ notes[melody.size() % notes.size()], 0.0f, noteSeconds });

    voice::Style style;
    style.vibratoHz = 5.0f;
    style.vibratoCents = 20.0f;
    return voice::render (voice::melodyTrack (melody, style.sampleRate), style);
}
} // namespace

TEST (KeyEstimation, ProposesTheBestCorrelatedKeyAndMode)
{
    struct Case
    {
        const char* name;
        PitchClassHistogram histogram;
        int key, mode;
    };

    // The last row pins the tie: weight is present but no key stands out, and the result is still
    // C major. An empty histogram, checked after the loop, must give no result instead.
    const Case cases[] = {
        { "only C", histogramOf ({ { c, 40.0f } }), c, majorMode },
        { "only G", histogramOf ({ { g, 3.0f } }), g, majorMode },
        { "the C major scale, equal time", histogramOf ({ { c, 1 }, { d, 1 }, { e, 1 }, { f, 1 }, { g, 1 }, { a, 1 }, { b, 1 } }), c, majorMode },
        { "weighted on A, E and C with the other white keys",
          histogramOf ({ { a, 9 }, { e, 6 }, { c, 5 }, { d, 2 }, { f, 2 }, { g, 2 }, { b, 2 } }), a, minorMode },
        { "D major triad with passing notes", histogramOf ({ { d, 8 }, { 6, 5 }, { a, 6 }, { e, 2 }, { g, 2 }, { b, 1 }, { 1, 1 } }), d, majorMode },
        { "all twelve bins equal: every correlation 0", histogramOf ({ { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 8, 1 }, { 9, 1 }, { 10, 1 }, { 11, 1 } }),
          c, majorMode },
    };

    for (const auto& k : cases)
    {
        const auto estimate = estimateKey (k.histogram);
        ASSERT_TRUE (estimate.has_value()) << k.name;
        EXPECT_EQ (estimate->key, k.key) << k.name;
        EXPECT_EQ (estimate->mode, k.mode) << k.name;
    }

    EXPECT_FALSE (estimateKey (PitchClassHistogram {}).has_value()) << "no weight, no result";
}

TEST (KeyEstimation, CorrelationIsPearsonsInEveryRotation)
{
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> weight (0.0f, 10.0f);

    for (int trial = 0; trial < 20; ++trial)
    {
        PitchClassHistogram histogram {};
        for (auto& bin : histogram)
            bin = weight (random);

        for (int rotation = 0; rotation < 12; ++rotation)
        {
            EXPECT_NEAR (profileCorrelation (histogram, majorKeyProfile(), rotation), pearson (majorKeyProfile(), histogram, rotation), 1e-5);
            EXPECT_NEAR (profileCorrelation (histogram, minorKeyProfile(), rotation), pearson (minorKeyProfile(), histogram, rotation), 1e-5);
        }
    }

    PitchClassHistogram rotatedProfile {};
    // Moves the minor profile up by 5 bins, so that reading at rotation 5 lines it up with itself
    // again and the correlation must be 1.
    for (size_t j = 0; j < 12; ++j)
        rotatedProfile[(j + 5) % 12] = minorKeyProfile()[j];
    EXPECT_NEAR (profileCorrelation (rotatedProfile, minorKeyProfile(), 5), 1.0f, 1e-5f);
    // The plain formula would divide zero by zero here; the function has to return exactly 0.
    EXPECT_EQ (profileCorrelation (PitchClassHistogram {}, majorKeyProfile(), 0), 0.0f) << "no variance";
}

TEST (KeyLearning, FiveSecondsOfSingingGiveOneResult)
{
    struct Case
    {
        const char* name;
        std::vector<float> notes;
        int key, mode;
    };

    // Note numbers are MIDI. In the last tune A sounds 6 times out of 16 (57 five times, 69 once),
    // E 4 times and C twice, which pulls the estimate to A minor rather than C major, though both
    // use the same white keys.
    const Case cases[] = {
        { "a held C", { 60.0f }, c, majorMode },
        { "the C major scale", { 60, 62, 64, 65, 67, 69, 71, 72 }, c, majorMode },
        { "a tune around A, E and C", { 57, 64, 60, 57, 62, 64, 57, 60, 65, 64, 57, 67, 69, 71, 57, 64 }, a, minorMode },
    };

    for (const auto& k : cases)
    {
        ProcessorHarness harness;
        harness->getEngine().startKeyLearn();
        // The flag must be up as soon as learning starts, before any audio is processed.
        EXPECT_TRUE (harness->getEngine().snapshot().keyLearnActive.load()) << k.name;

        harness.process (copies (sungNotes (k.notes, 5.2), 2));

        EXPECT_FALSE (harness->getEngine().snapshot().keyLearnActive.load()) << k.name;
        // No valid key or mode is -1, so the second take below can show that a failed call leaves
        // its arguments alone.
        int key = -1, mode = -1;
        ASSERT_TRUE (harness->getEngine().takeKeyResult (key, mode)) << k.name;
        EXPECT_EQ (key, k.key) << k.name;
        EXPECT_EQ (mode, k.mode) << k.name;

        int again = -1, againMode = -1;
        EXPECT_FALSE (harness->getEngine().takeKeyResult (again, againMode)) << k.name << ": a result is taken once";
        EXPECT_EQ (again, -1);
        EXPECT_EQ (againMode, -1);

        // Only the A minor case is telling for the key: its result is 9, while the other two
        // results are 0, the same as the parameter.
        EXPECT_EQ (harness.get ("key"), 0.0f) << "the engine does not apply the result";
        EXPECT_EQ (harness.get ("scale"), 0.0f);
    }
}

TEST (KeyLearning, ListensForExactlyFiveSecondsOfProcessedAudio)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        ProcessorHarness harness (rate);
        harness->getEngine().startKeyLearn();

        const auto listening = (int) (rate * 5.0);
        // The largest multiple of the control interval strictly below five seconds. With an
        // interval of 64, for example, 240000 samples at 48 kHz give 239999 / 64 * 64 = 239936.
        // Without the - 1 an exact multiple would give 240000 itself, where listening is already
        // over.
        const int lastUpdateBefore = (listening - 1) / controlInterval * controlInterval;
        harness.process (copies (std::vector<float> ((size_t) lastUpdateBefore, 0.0f), 2));
        EXPECT_TRUE (harness->getEngine().snapshot().keyLearnActive.load()) << rate;

        // One more interval reaches or passes the five seconds, so listening must end at this
        // update.
        harness.process (copies (std::vector<float> ((size_t) controlInterval, 0.0f), 2));
        EXPECT_FALSE (harness->getEngine().snapshot().keyLearnActive.load()) << rate;
    }
}

TEST (KeyLearning, SilenceEndsListeningWithoutAResult)
{
    ProcessorHarness harness;
    harness->getEngine().startKeyLearn();
    // The 512 extra samples carry the run past the end of listening.
    harness.process (copies (std::vector<float> (48000 * 5 + 512, 0.0f), 2));

    EXPECT_FALSE (harness->getEngine().snapshot().keyLearnActive.load());
    EXPECT_FALSE (harness->getEngine().snapshot().keyResultReady.load());
    int key = -1, mode = -1;
    EXPECT_FALSE (harness->getEngine().takeKeyResult (key, mode));
    EXPECT_EQ (key, -1);
    EXPECT_EQ (mode, -1);
}

TEST (KeyLearning, RestartingWhileListeningStartsAnEmptyHistogram)
{
    ProcessorHarness harness;
    harness->getEngine().startKeyLearn();
    // Three seconds is short of the listening time, so the second start arrives while the first is
    // still running.
    harness.process (copies (sungNotes ({ 67.0f }, 3.0), 2)); // G, would give G major

    harness->getEngine().startKeyLearn();
    // Long enough for a full five seconds counted from the restart, and the result must reflect
    // these notes alone.
    harness.process (copies (sungNotes ({ 62.0f }, 5.1), 2)); // D only

    int key = -1, mode = -1;
    ASSERT_TRUE (harness->getEngine().takeKeyResult (key, mode));
    EXPECT_EQ (key, d);
    EXPECT_EQ (mode, majorMode);
}

TEST (KeyLearning, NothingHappensWithoutStarting)
{
    ProcessorHarness harness;
    // Longer than the listening time, so learning that ran unasked would have had time to finish
    // and leave a result.
    harness.process (copies (sungNotes ({ 60.0f }, 5.5), 2));
    EXPECT_FALSE (harness->getEngine().snapshot().keyLearnActive.load());
    int key = -1, mode = -1;
    EXPECT_FALSE (harness->getEngine().takeKeyResult (key, mode));
}
