#include "support/CorrectionFigures.h"
#include "support/SignalAnalysis.h"
#include "support/Tone.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <random>

// The figures that judge a corrected take, each on a small made-up track
// whose answer follows from what the figure means.
namespace
{
constexpr double rate = 48000.0;
constexpr double a3Hz = 220.0;

double centsAbove (double hz, double cents)
{
    return hz * std::pow (2.0, cents / 1200.0);
}

reference::Track steadyTrack (std::size_t frames, double hz)
{
    reference::Track track;
    track.hz.assign (frames, hz);
    track.hnrDb.assign (frames, 20.0);
    return track;
}

TEST (CorrectionFigures, VoicedKeptCountsOnlyTheInputsVoicedFrames)
{
    auto input = steadyTrack (20, a3Hz);
    auto output = steadyTrack (20, a3Hz);
    for (std::size_t k = 10; k < 20; ++k)
        input.hz[k] = 0.0; // the output stays voiced there, which neither helps nor hurts
    for (std::size_t k : { 2U, 5U, 7U })
        output.hz[k] = 0.0;

    EXPECT_DOUBLE_EQ (figures::voicedKept (input, output), 7.0 / 10.0);
    EXPECT_TRUE (std::isnan (figures::voicedKept (steadyTrack (5, 0.0), output)));
}

// The 90 ms running median follows a glide and ignores one stray frame, so a
// glide shows almost no warble, a stray frame exactly its own share, and
// pitch that scatters from frame to frame by up to 50 cents most of its spread.
TEST (CorrectionFigures, WarbleIsTheSpreadAroundTheRunningMedian)
{
    constexpr std::size_t frames = 100;
    EXPECT_DOUBLE_EQ (figures::warbleCents (steadyTrack (frames, a3Hz)), 0.0);

    auto stray = steadyTrack (frames, a3Hz);
    stray.hz[50] = centsAbove (a3Hz, 100.0);
    EXPECT_NEAR (figures::warbleCents (stray), 100.0 / std::sqrt ((double) frames), 1e-6);

    auto glide = steadyTrack (frames, a3Hz);
    auto scatter = steadyTrack (frames, a3Hz);
    std::mt19937 random (5);
    std::uniform_real_distribution<double> cents (-50.0, 50.0);
    for (std::size_t k = 0; k < frames; ++k)
    {
        glide.hz[k] = centsAbove (a3Hz, 2.0 * (double) k);
        scatter.hz[k] = centsAbove (a3Hz, cents (random));
    }
    EXPECT_LT (figures::warbleCents (glide), 2.0);
    const double spread = 50.0 / std::sqrt (3.0); // the scatter's own RMS
    EXPECT_GT (figures::warbleCents (scatter), 0.8 * spread);

    // Stretches shorter than the median's 90 ms are not judged.
    auto shortStretches = steadyTrack (frames, a3Hz);
    for (std::size_t k = 0; k < frames; k += (std::size_t) figures::warbleMedianFrames)
        shortStretches.hz[k] = 0.0;
    EXPECT_TRUE (std::isnan (figures::warbleCents (shortStretches)));
}

TEST (CorrectionFigures, OffNoteShareJudgesOnlyVoicedFramesWithANote)
{
    auto output = steadyTrack (6, a3Hz);
    output.hz[0] = centsAbove (a3Hz, 49.0);
    output.hz[1] = centsAbove (a3Hz, 51.0);
    output.hz[2] = centsAbove (a3Hz, -51.0);
    output.hz[3] = 0.0;                      // unvoiced: not judged
    output.hz[4] = centsAbove (a3Hz, 300.0); // no note expected: not judged
    const std::vector<int> notes { 57, 57, 57, 57, -1, 57 };

    EXPECT_DOUBLE_EQ (figures::offNoteShare (output, notes), 2.0 / 4.0);
}

// A frame glitches when its HNR falls at least 10 dB under the input's, or
// when it falls silent where the input was voiced; frames where the input
// has no measured HNR are not judged.
TEST (CorrectionFigures, GlitchFramesAreTheFramesThatLoseTenDecibelsOfHarmonicity)
{
    auto input = steadyTrack (6, a3Hz);
    auto output = steadyTrack (6, a3Hz);
    output.hnrDb = { 10.5, 10.0, reference::silentHnrDb, 20.0, reference::silentHnrDb, reference::silentHnrDb };
    input.hz[4] = 0.0;
    input.hnrDb[5] = reference::silentHnrDb;

    EXPECT_EQ (figures::glitchFrames (input, output), (std::vector<std::size_t> { 1, 2 }));
}

TEST (CorrectionFigures, NearestScaleNotesComeFromTheKeyAfterEachStretchSettles)
{
    const auto settle = (std::size_t) std::lround (figures::settleSeconds / reference::frameSeconds);
    const std::size_t frames = settle + 3;
    const double middleC = 261.6256;

    // C sharp leans to C when 30 cents flat, F sharp to F when 10 cents flat, E stays E when 40 cents sharp.
    struct Row
    {
        double hz;
        int note;
    };
    for (const Row row : { Row { centsAbove (middleC, 70.0), 60 }, Row { centsAbove (middleC, 590.0), 65 }, Row { centsAbove (middleC, 440.0), 64 } })
    {
        const auto notes = figures::nearestScaleNotes (steadyTrack (frames, row.hz));
        for (std::size_t k = 0; k < frames; ++k)
            EXPECT_EQ (notes[k], k < settle ? -1 : row.note) << row.hz << " Hz, frame " << k;
    }
}

TEST (CorrectionFigures, ScoreNotesLeaveOutEachNotesFirstFiftyMilliseconds)
{
    const auto notes = figures::scoreNotes ({ { 64, 1.0, 2.0 } }, 300);
    const auto settled = (std::size_t) std::ceil ((1.0 + figures::settleSeconds) / reference::frameSeconds);
    for (std::size_t k = 0; k < notes.size(); ++k)
        EXPECT_EQ (notes[k], k >= settled && k < 200 ? 64 : -1) << "frame " << k;
}

// Halving the level shows as 6 dB less in every band the input holds; a band
// above the input's bandwidth (a recording made at 16 kHz) shows no figure.
TEST (CorrectionFigures, BandChangesFollowTheLevelAndSkipEmptyBands)
{
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    std::vector<float> broadband (48000);
    for (auto& x : broadband)
        x = noise (random);
    auto quieter = broadband;
    for (auto& x : quieter)
        x *= 0.5f;

    const auto track = steadyTrack (100, a3Hz);
    const auto halved = figures::measure (broadband, track, quieter, track, rate, {}, 0.5 * rate);
    EXPECT_NEAR (halved.band4to8Db, -6.02, 0.01);
    EXPECT_NEAR (halved.band8to16Db, -6.02, 0.01);

    const auto recordedAt16k = figures::measure (broadband, track, quieter, track, rate, {}, 8000.0);
    EXPECT_NEAR (recordedAt16k.band4to8Db, -6.02, 0.01);
    EXPECT_TRUE (std::isnan (recordedAt16k.band8to16Db));
    EXPECT_TRUE (std::isnan (figures::measure (broadband, track, quieter, track, rate, {}, 3000.0).band4to8Db));
}
// A step from A3 to B3 at 1 s: the output, a quiet copy of the input, takes
// four frames to reach the new note, loses its voice for one of them, is
// 12 dB noisier in another and 6 dB lower for one more.
TEST (CorrectionFigures, LegatoStepsReportArrivalVoicingNoiseAndLevel)
{
    constexpr std::size_t frames = 200;
    constexpr std::size_t step = 100;
    const double b3Hz = centsAbove (a3Hz, 200.0);
    const std::vector<recorded::ScoreNote> score { { 57, 0.0, 1.0 }, { 59, 1.0, 2.0 } };

    auto inputTrack = steadyTrack (frames, a3Hz);
    for (auto k = step; k < frames; ++k)
        inputTrack.hz[k] = b3Hz;
    auto outputTrack = inputTrack;
    for (auto k = step; k < step + 4; ++k)
        outputTrack.hz[k] = centsAbove (a3Hz, 120.0);
    outputTrack.hz[step + 1] = 0.0;
    outputTrack.hnrDb[step + 2] = inputTrack.hnrDb[step + 2] - 12.0;

    const auto input = tone::sine (tone::Frequency { a3Hz }, tone::Peak { 0.5f }, tone::Length { (int) frames * 480 });
    auto output = input;
    for (auto& x : output)
        x *= 0.5f;
    for (std::size_t i = (step + 3) * 480; i < (step + 4) * 480; ++i)
        output[i] *= 0.5f;

    const auto steps = figures::legatoSteps (score, input, inputTrack, output, outputTrack, rate);
    ASSERT_EQ (steps.size(), 1U);
    EXPECT_EQ (steps[0].fromNote, 57);
    EXPECT_EQ (steps[0].toNote, 59);
    EXPECT_NEAR (steps[0].arrivalSeconds, 0.045, 1e-9);
    EXPECT_EQ (steps[0].unvoicedFrames, 1);
    EXPECT_NEAR (steps[0].worstHnrDropDb, 12.0, 1e-9);
    EXPECT_NEAR (steps[0].levelDipDb, -6.02, 0.01);

    // With a rest between the notes there is no legato step.
    EXPECT_TRUE (figures::legatoSteps ({ { 57, 0.0, 0.9 }, { 59, 1.0, 2.0 } }, input, inputTrack, output, outputTrack, rate).empty());
}
// An output an octave above its input jumps; one a semitone above does not
// (a hard tune moves that far). Voicing that flickers while the input stays
// voiced counts every change, per voiced second of input.
TEST (CorrectionFigures, JumpsAndVoicingTogglesCountAgainstTheInput)
{
    constexpr std::size_t frames = 100;
    const auto input = steadyTrack (frames, a3Hz);
    auto output = steadyTrack (frames, centsAbove (a3Hz, 100.0));
    for (std::size_t k = 0; k < 10; ++k)
        output.hz[k] = 2.0 * a3Hz;
    EXPECT_DOUBLE_EQ (figures::jumpShare (input, output), 10.0 / (double) frames);

    for (std::size_t k : { 50U, 52U, 54U })
        output.hz[k] = 0.0;
    EXPECT_DOUBLE_EQ (figures::togglesPerSecond (input, output), 6.0 / ((double) frames * reference::frameSeconds));
    EXPECT_DOUBLE_EQ (figures::togglesPerSecond (input, input), 0.0);
}

// A voice whose second harmonic stands 20 dB over its fundamental, at a
// pitch whose period is not a whole number of samples.
TEST (CorrectionFigures, WeakFundamentalIsTheLeadOfTheStrongestUpperHarmonic)
{
    constexpr double f0 = 113.7;
    const std::vector<double> harmonicLevels { 0.01, 0.1, 0.05, 0.03, 0.02 };
    std::vector<float> signal (48000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        for (std::size_t h = 0; h < harmonicLevels.size(); ++h)
            signal[i] += (float) (harmonicLevels[h] * std::sin (juce::MathConstants<double>::twoPi * f0 * (double) (h + 1) * (double) i / rate + (double) h));

    auto track = steadyTrack (100, f0);
    track.hz[40] = 0.0;
    const auto weakness = figures::weakFundamentalDb (signal, track, rate);
    ASSERT_EQ (weakness.size(), track.frames());
    EXPECT_TRUE (std::isnan (weakness[0]));  // its window would start before the signal
    EXPECT_TRUE (std::isnan (weakness[40])); // unvoiced
    for (std::size_t k = 10; k < 90; ++k)
    {
        if (k != 40)
        {
            EXPECT_NEAR (weakness[k], 20.0, 0.2) << "frame " << k;
        }
    }
}
// Successive periods of a steady tone match; noise matches nothing; grains
// that flip from one period to the next match with the wrong sign.
TEST (CorrectionFigures, PeriodicityComparesEachPeriodWithTheNext)
{
    constexpr double f0 = 187.3;
    const double period = rate / f0;
    std::vector<float> steady (24000), flipping (24000), noise (24000);
    std::mt19937 random (11);
    std::normal_distribution<float> gaussian (0.0f, 0.1f);
    for (std::size_t i = 0; i < steady.size(); ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * f0 * (double) i / rate;
        steady[i] = (float) (0.3 * std::sin (phase) + 0.1 * std::sin (2.0 * phase + 1.0));
        flipping[i] = (std::fmod ((double) i / period, 2.0) < 1.0 ? 1.0f : -1.0f) * steady[i];
        noise[i] = gaussian (random);
    }

    const auto track = steadyTrack (50, f0);
    auto median = [&] (const std::vector<float>& signal) {
        std::vector<double> values;
        for (const double p : figures::periodicityAtPitch (signal, track, rate))
            if (! std::isnan (p))
                values.push_back (p);
        EXPECT_GT (values.size(), 40U);
        return analysis::median (values);
    };
    EXPECT_GT (median (steady), 0.999);
    EXPECT_LT (std::abs (median (noise)), 0.2);
    EXPECT_LT (median (flipping), -0.5);
}
} // namespace
