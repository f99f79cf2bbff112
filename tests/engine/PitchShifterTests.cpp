/*
 * Drives PitchShifter with generated voices, sines and noise and checks its pitch marks, grain
 * counts and output. Tests of internal state push samples into an ObservedShifter by hand, with
 * setPeriod after prepare and, where sound is needed, render after each push. Tests of the sound
 * use shifted, which takes its settings from a Drive and returns the whole output; align or the
 * analysis functions then measure it. The first test checks those analysis functions against the
 * generator, because later limits rest on them.
 */
#include "support/ObservedShifter.h"
#include "support/ShifterDrive.h"
#include "support/SignalAnalysis.h"
#include "support/Tone.h"
#include <VoiceSignal.h>

#include <engine/PitchShifter.h>
#include <engine/SameBits.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using shifterdrive::Drive;
using shifterdrive::shifted;

namespace
{
constexpr double fs48k = 48000.0;

// Collects marks by reading getLastMark after each push. The first entry is the reading after the
// first push, which is 0 while no mark has been placed, so the first spacing counts from sample 0.
// Later readings are kept only when they lie beyond the previous mark.
std::vector<double> marksFor (const std::vector<float>& input, double sampleRate, float period, bool voiced)
{
    ObservedShifter shifter;
    shifter.prepare (sampleRate);
    shifter.setPeriod (period, voiced);

    std::vector<double> marks;
    for (auto x : input)
    {
        shifter.push (x);
        if (marks.empty() || shifter.getLastMark() > marks.back())
            marks.push_back (shifter.getLastMark());
    }
    return marks;
}

// Gaussian noise with an rms of about 0.1. The seed is a parameter so that a test gets the same
// samples on each run with a given standard library.
std::vector<float> noise (double seconds, double sampleRate, uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> gauss (0.0f, 0.1f);
    std::vector<float> out ((size_t) std::lround (seconds * sampleRate));
    for (auto& x : out)
        x = gauss (random);
    return out;
}

voice::Style styleWith (voice::Vowel vowel, double sampleRate = fs48k)
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.vowel = vowel;
    return style;
}

// Result of align: the delay in samples, and how far the remaining difference lies below the
// input, where 60 dB means a millionth of its energy.
struct Alignment
{
    int delay = 0;
    double signalToErrorDb = 0.0;
};

// The delay (within the search range) at which the output best matches the
// input, and the ratio of the input's energy to the remaining difference.
Alignment align (const std::vector<float>& input, const std::vector<float>& output, size_t from, size_t length, int lowestDelay, int highestDelay)
{
    Alignment best;
    double bestCorrelation = -1.0;

    // The caller must keep from at or above highestDelay, since n - delay is unsigned and would
    // wrap. The range from + length must also fit inside both signals.
    for (int delay = lowestDelay; delay <= highestDelay; ++delay)
    {
        double correlation = 0.0;
        for (size_t n = from; n < from + length; ++n)
            correlation += (double) output[n] * input[n - (size_t) delay];

        // The strict comparison keeps the shortest delay among equals. That matters for periodic
        // input, which matches itself again one period later.
        if (correlation > bestCorrelation)
        {
            bestCorrelation = correlation;
            best.delay = delay;
        }
    }

    double signal = 0.0, error = 0.0;
    for (size_t n = from; n < from + length; ++n)
    {
        const double x = input[n - (size_t) best.delay];
        signal += x * x;
        error += (output[n] - x) * (output[n] - x);
    }

    // The floor keeps a perfect match from dividing by zero; it then gives a very large but finite
    // figure.
    best.signalToErrorDb = 10.0 * std::log10 (signal / std::max (error, 1e-300));
    return best;
}

} // namespace

TEST (SignalAnalysis, MeasuresTheGeneratorsOwnPitchAndFormants)
{
    struct Case
    {
        const char* name;
        float hz;
        voice::Vowel vowel;
    };

    for (const auto& c : { Case { "A at 200 Hz", 200.0f, voice::vowelA() }, Case { "O at 146.83 Hz", 146.83f, voice::vowelO() },
                           Case { "E at 311.1 Hz", 311.1f, voice::vowelE() } })
    {
        const auto x = voice::steadyVoice (c.hz, 1.0, styleWith (c.vowel));
        // Skips the first 4800 samples and searches from 0.7 to 1.4 times the expected pitch. That
        // leaves out half and double the frequency, so the estimate cannot settle on an octave.
        const auto estimate = analysis::fundamental ({ x, 4800, 24000 }, fs48k, 0.7 * c.hz, 1.4 * c.hz);
        EXPECT_NEAR (analysis::centsBetween (estimate.hz, c.hz), 0.0, 0.05) << c.name;
        EXPECT_GT (estimate.clarity, 0.95) << c.name;
    }

    // The generator's vowel E has its first two formants at 530 and 1840 Hz.
    for (const float hz : { 65.41f, 82.41f, 110.0f })
    {
        const auto vowelE = voice::steadyVoice (hz, 2.0, styleWith (voice::vowelE()));
        // Smoothing over 150 Hz is wider than the harmonic spacing of these voices, at most 110
        // Hz, so the envelope follows the formants instead of single harmonics.
        const auto envelope = analysis::spectralEnvelope ({ vowelE, 0, vowelE.size() }, fs48k, 150.0);
        EXPECT_NEAR (analysis::envelopePeakHz (envelope, 300, 900) / 530.0, 1.0, 0.04) << hz << " Hz";
        EXPECT_NEAR (analysis::envelopePeakHz (envelope, 1300, 2300) / 1840.0, 1.0, 0.03) << hz << " Hz";
    }

    const auto silence = std::vector<float> (24000, 0.0f);
    EXPECT_EQ (analysis::fundamental ({ silence, 0, silence.size() }, fs48k, 100.0, 400.0).hz, 0.0) << "no pitch in silence";
}

// The longest period is a fiftieth of a second and the default a two-hundredth, rounded to whole
// samples. The lookahead equals one and a quarter longest periods, rounded up, plus 4: at 22050
// Hz, 441 * 1.25 = 551.25 becomes 552 and then 556. The free function lookaheadFor has to agree,
// because other tests use it as the expected latency.
TEST (PitchShifter, SizesFollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int maxPeriod, defaultPeriod, lookahead;
    };

    for (const auto& c : { Case { 44100.0, 882, 221, 1107 }, Case { 48000.0, 960, 240, 1204 }, Case { 96000.0, 1920, 480, 2404 },
                           Case { 22050.0, 441, 110, 556 } })
    {
        ObservedShifter shifter;
        shifter.prepare (c.sampleRate);
        EXPECT_EQ (shifter.getMaxPeriod(), c.maxPeriod) << c.sampleRate;
        EXPECT_EQ (shifter.getDefaultPeriod(), c.defaultPeriod) << c.sampleRate;
        EXPECT_EQ (shifter.getLookahead(), c.lookahead) << c.sampleRate;
        EXPECT_EQ (lookaheadFor (c.sampleRate), c.lookahead) << c.sampleRate;
    }
}

TEST (PitchShifter, FirstMarkAfterPrepareComesOnceItsSearchWindowHasArrived)
{
    // Marks are placed as far ahead as their search window allows: a quarter
    // period and the one sample the peak refinement reads behind the newest.
    ObservedShifter shifter;
    shifter.prepare (fs48k);
    const int defaultPeriod = shifter.getDefaultPeriod();
    // At 48 kHz this is 240 + 60 + 1 = 301. After 301 pushes the newest sample has index 300, one
    // short of what the mark at 240 needs, so the mark appears with the next push.
    const int firstMarkArrives = defaultPeriod + defaultPeriod / 4 + 1;

    for (int n = 0; n < firstMarkArrives; ++n)
        shifter.push (0.0f);
    EXPECT_EQ (shifter.getLastMark(), 0.0);

    shifter.push (0.0f);
    EXPECT_EQ (shifter.getLastMark(), (double) defaultPeriod);

    // From then on a mark needs one more period of input, so 240 further pushes bring the mark at
    // 480.
    for (int n = 0; n < defaultPeriod; ++n)
        shifter.push (0.0f);
    EXPECT_EQ (shifter.getLastMark(), 2.0 * defaultPeriod);
}

// A period of 300 samples is requested but the input is reported unvoiced, so the marks must
// ignore it and keep the default spacing, 240 samples at 48 kHz. Equality is exact because these
// marks fall on whole samples.
TEST (PitchShifter, UnvoicedMarksTickAtTheDefaultPeriod)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const int defaultPeriod = (int) std::lround (sampleRate / 200.0);
        const auto marks = marksFor (noise (1.0, sampleRate, 5), sampleRate, 300.0f, false);

        ASSERT_GT (marks.size(), 100u);
        for (size_t i = 1; i < marks.size(); ++i)
            ASSERT_EQ (marks[i] - marks[i - 1], (double) defaultPeriod) << sampleRate << " mark " << i;
    }
}

TEST (PitchShifter, VoicedMarksFollowTheMainPeakOncePerPeriodBetweenSamples)
{
    struct Case
    {
        const char* name;
        std::vector<float> input;
        float requestedPeriod;
        double spacing;
    };

    // The last two rows request periods outside the limits. At 48 kHz 5 must act as 16 and 5000 as
    // 960, and the sines of 3000 and 50 Hz have exactly those periods, so the marks still have a
    // peak to follow.
    const Case cases[] = {
        { "voice at 200 Hz", voice::steadyVoice (200.0f, 1.0, styleWith (voice::vowelA())), 240.0f, 240.0 },
        { "voice at 220 Hz, fractional period", voice::steadyVoice (220.0f, 1.0, styleWith (voice::vowelO())), (float) (fs48k / 220.0), fs48k / 220.0 },
        { "voice at 100 Hz", voice::steadyVoice (100.0f, 1.0, styleWith (voice::vowelO())), 480.0f, 480.0 },
        { "sine at the shortest period", tone::sine (tone::Frequency { 3000.0 }, tone::Peak { 0.5f }, tone::Duration { 0.5 }, tone::SampleRate { fs48k }), 16.0f, 16.0 },
        { "period below the shortest", tone::sine (tone::Frequency { 3000.0 }, tone::Peak { 0.5f }, tone::Duration { 0.5 }, tone::SampleRate { fs48k }), 5.0f, 16.0 },
        { "period above the longest", tone::sine (tone::Frequency { 50.0 }, tone::Peak { 0.5f }, tone::Duration { 1.0 }, tone::SampleRate { fs48k }), 5000.0f, 960.0 },
    };

    // Marks one period apart to a small fraction of a sample, each within a
    // sample of its period's highest sample.
    constexpr double spacingTolerance = 0.02;
    constexpr double peakTolerance = 1.0;

    for (const auto& c : cases)
    {
        const auto marks = marksFor (c.input, fs48k, c.requestedPeriod, true);
        size_t checked = 0;

        // Skips the first quarter of the marks, where the tracking may still be moving onto the
        // main peak. The bound leaves room for mark i + 1.
        for (size_t i = marks.size() / 4; i + 1 < marks.size(); ++i)
        {
            ASSERT_NEAR (marks[i + 1] - marks[i], c.spacing, spacingTolerance) << c.name << " mark " << i;

            // Looks for the highest sample in one period centred on the mark. The mark can lie
            // between samples while the highest sample has a whole index, which is why the
            // tolerance is a full sample.
            const auto m = (size_t) std::lround (marks[i]);
            const auto half = (size_t) (c.spacing / 2);
            const auto periodStart = c.input.begin() + (std::ptrdiff_t) (m - half);
            const auto highest = std::max_element (periodStart, periodStart + (std::ptrdiff_t) c.spacing);
            ASSERT_NEAR ((double) (highest - c.input.begin()), marks[i], peakTolerance) << c.name << " mark " << i << " is not on the period's main peak";
            ++checked;
        }

        EXPECT_GT (checked, 10u) << c.name;
    }
}

// At ratio 1 overlapping grains should add up to the delayed input. With a whole-sample period of
// 240 the error must stay 100 dB down; with a fractional one such as 48000 / 220 = 218.18 the
// limit is 30 dB.
TEST (PitchShifter, RatioOneReproducesASteadyVoice)
{
    struct Case
    {
        const char* name;
        float hz;
        voice::Vowel vowel;
        double lowestSignalToErrorDb;
    };

    for (const auto& c : { Case { "200 Hz, whole-sample period", 200.0f, voice::vowelA(), 100.0 },
                           Case { "220 Hz, fractional period", 220.0f, voice::vowelO(), 30.0 },
                           Case { "130.81 Hz, fractional period", 130.81f, voice::vowelE(), 30.0 } })
    {
        const auto input = voice::steadyVoice (c.hz, 1.5, styleWith (c.vowel));
        Drive drive;
        drive.period = (float) (fs48k / c.hz);
        const auto output = shifted (input, drive);

        const int lookahead = lookaheadFor (fs48k);
        // Searches up to three periods past the lookahead, as a steady voice also matches at later
        // periods. Measuring from sample 24000 keeps the start-up out of the figure and n - delay
        // positive.
        const auto fit = align (input, output, 24000, 36000, lookahead, lookahead + 3 * (int) drive.period);
        std::printf ("ratio 1, %s: signal-to-error %.1f dB at delay %d\n", c.name, fit.signalToErrorDb, fit.delay);
        EXPECT_GT (fit.signalToErrorDb, c.lowestSignalToErrorDb) << c.name;
    }
}

TEST (PitchShifter, OutputFundamentalIsTheInputTimesTheRatio)
{
    struct Input
    {
        const char* name;
        float hz;
        voice::Vowel vowel;
    };

    const double ratios[] = { 0.5, 0.63, 0.8409, 0.9439, 1.0595, 1.3348, 1.5, 1.7818, 2.0 };
    double worstCents = 0.0;

    for (const auto& in : { Input { "200 Hz A", 200.0f, voice::vowelA() }, Input { "146.83 Hz O", 146.83f, voice::vowelO() } })
    {
        const auto input = voice::steadyVoice (in.hz, 1.5, styleWith (in.vowel));

        for (const double ratio : ratios)
        {
            // Each ratio runs twice: a formant rate of 1 keeps the formants, and one equal to the
            // ratio moves them with the pitch. The fundamental has to come out the same both ways.
            for (const bool preserve : { true, false })
            {
                Drive drive;
                drive.period = (float) (fs48k / in.hz);
                drive.ratio = (float) ratio;
                drive.formantRate = preserve ? 1.0f : (float) ratio;
                const auto output = shifted (input, drive);

                const double expected = in.hz * ratio;
                // The search range is centred on the shifted pitch, so output left at the input's
                // pitch falls outside it for large ratios. At ratio 2 on 200 Hz it covers 280 to
                // 560 Hz.
                const auto estimate = analysis::fundamental ({ output, 24000, 36000 }, fs48k, 0.7 * expected, 1.4 * expected);
                const double cents = analysis::centsBetween (estimate.hz, expected);
                worstCents = std::max (worstCents, std::abs (cents));
                EXPECT_NEAR (cents, 0.0, 3.0) << in.name << " ratio " << ratio << (preserve ? " formants kept" : " formants moved");
            }
        }
    }

    std::printf ("fundamental at ratios 0.5 to 2: worst error %.3f cents\n", worstCents);
}

TEST (PitchShifter, FormantsStayWhenPreservedAndMoveWithThePitchWhenNot)
{
    // A low voice (C2), so that even at ratio 2 the output's harmonics sample
    // the envelope densely enough to place its peaks.
    const float inputHz = 65.41f;
    const double smoothingHz = 150.0;
    const double keptTolerance = 0.03;
    const double movedTolerance = 0.10;

    const auto input = voice::steadyVoice (inputHz, 2.0, styleWith (voice::vowelE()));
    const auto envelopeOf = [&] (const std::vector<float>& x) { return analysis::spectralEnvelope ({ x, 24000, 72000 }, fs48k, smoothingHz); };

    const auto inputEnvelope = envelopeOf (input);
    // Output peaks are compared with the input's measured peaks instead of the generator's nominal
    // 530 and 1840 Hz, so an offset of the measurement common to both largely cancels.
    const double inputPeaks[] = { analysis::envelopePeakHz (inputEnvelope, 350, 900), analysis::envelopePeakHz (inputEnvelope, 1400, 2400) };
    ASSERT_NEAR (inputPeaks[0], 530.0, 30.0);
    ASSERT_NEAR (inputPeaks[1], 1840.0, 50.0);

    double worstKept = 0.0, worstMoved = 0.0;

    for (const double ratio : { 0.5, 0.7071, 0.8409, 1.1892, 1.4142, 2.0 })
    {
        for (const bool preserve : { true, false })
        {
            Drive drive;
            drive.period = (float) (fs48k / inputHz);
            drive.ratio = (float) ratio;
            drive.formantRate = preserve ? 1.0f : (float) ratio;
            const auto envelope = envelopeOf (shifted (input, drive));

            // With formants kept the peaks should stay put; otherwise they scale with the ratio.
            // At ratio 2 the second formant is then expected near 3680 Hz.
            const double expectedMove = preserve ? 1.0 : ratio;
            for (size_t f = 0; f < std::size (inputPeaks); ++f)
            {
                const double expected = inputPeaks[f] * expectedMove;
                const double found = analysis::envelopePeakHz (envelope, 0.75 * expected, 1.33 * expected);
                // A reference, so the update below lands in the figure for the matching mode.
                auto& worst = preserve ? worstKept : worstMoved;
                worst = std::max (worst, std::abs (found / expected - 1.0));
                EXPECT_NEAR (found / expected, 1.0, preserve ? keptTolerance : movedTolerance)
                    << "ratio " << ratio << (preserve ? " formants kept" : " formants moved") << " F" << f + 1 << " found at " << found << " Hz";
            }
        }
    }

    std::printf ("formant peaks at ratios 0.5 to 2: kept within %.1f %% of the input's, moved within %.1f %% of input x ratio\n",
                 100.0 * worstKept, 100.0 * worstMoved);
}

// At ratio 4 grains start every 240 / 4 = 60 samples, and at formant rate 0.25 each lasts 1920
// samples, so 32 would overlap. The voice must stop at grainsPerVoice, skip the onsets beyond it
// and still give finite, audible output.
TEST (PitchShifter, SixteenGrainCapSkipsOnsetsWithoutError)
{
    const auto input = voice::steadyVoice (200.0f, 1.0, styleWith (voice::vowelA()));
    const float inputPeak = (float) analysis::peak ({ input, 0, input.size() });

    ObservedShifter shifter;
    shifter.prepare (fs48k);
    shifter.setPeriod (240.0f, true);

    int mostActive = 0;
    float outputPeak = 0.0f;
    bool finite = true;

    for (size_t n = 0; n < input.size(); ++n)
    {
        shifter.push (input[n]);
        const float y = shifter.render (0, 4.0f, 0.25f);
        finite = finite && std::isfinite (y);
        outputPeak = std::max (outputPeak, std::abs (y));
        mostActive = std::max (mostActive, shifter.getActiveGrainCount (0));
    }

    // 32 grains of 8 periods would overlap at a spacing of a quarter period.
    EXPECT_EQ (mostActive, PitchShifter::grainsPerVoice);
    EXPECT_TRUE (finite);
    EXPECT_GT (outputPeak, 0.1f * inputPeak);
    EXPECT_LE (outputPeak, PitchShifter::grainsPerVoice * 0.2f * inputPeak);
}

TEST (PitchShifter, ShortestPeriodGivesShortGrainsThatStillReproduceTheInput)
{
    const auto input = tone::sine (tone::Frequency { 3000.0 }, tone::Peak { 0.5f }, tone::Duration { 0.5 }, tone::SampleRate { fs48k });
    Drive drive;
    drive.period = 16.0f;

    // Counts grains in a separate run, because shifted returns only the audio and not the
    // shifter's state.
    ObservedShifter shifter;
    shifter.prepare (fs48k);
    shifter.setPeriod ((float) drive.period, true);
    int mostActive = 0;
    for (size_t n = 0; n < input.size(); ++n)
    {
        shifter.push (input[n]);
        shifter.render (0, 1.0f, 1.0f);
        mostActive = std::max (mostActive, shifter.getActiveGrainCount (0));
    }
    EXPECT_EQ (mostActive, 2) << "grains of 32 samples starting every 16";

    const auto output = shifted (input, drive);
    const int lookahead = lookaheadFor (fs48k);
    const auto fit = align (input, output, 4800, 12000, lookahead, lookahead + 64);
    EXPECT_GT (fit.signalToErrorDb, 60.0);
}

TEST (PitchShifter, IncrementalWindowAndReadPositionStayExactOverALongRun)
{
    // Window rotations and fixed-point read positions are advanced sample by
    // sample; after a minute of audio at a fractional period the overlap-add
    // at ratio 1 must still give back the input exactly at the latency.
    const double hz = 219.7;
    const auto input = voice::steadyVoice ((float) hz, 60.0, styleWith (voice::vowelA()));
    Drive drive;
    drive.period = (float) (fs48k / hz);
    const auto output = shifted (input, drive);

    const int lookahead = lookaheadFor (fs48k);
    const auto lastSecond = input.size() - 48000;
    // Passes the same value for both ends of the search, so the delay is fixed at the lookahead.
    // Drift of even a sample shows up as error instead of being absorbed by a new alignment. The
    // 47000 samples measured stay inside the final second.
    const auto fit = align (input, output, lastSecond, 47000, lookahead, lookahead);
    EXPECT_GT (fit.signalToErrorDb, 100.0);
}

// push feeds the input that the voices share, while render moves the grains of one voice. Voice 1
// is rendered for 0.25 s and then left out, so its grain count must hold still while input keeps
// arriving.
TEST (PitchShifter, AVoiceThatIsNotRenderedStandsStill)
{
    const auto input = voice::steadyVoice (200.0f, 0.5, styleWith (voice::vowelA()));
    ObservedShifter shifter;
    shifter.prepare (fs48k);
    shifter.setPeriod (240.0f, true);

    for (size_t n = 0; n < 12000; ++n)
    {
        shifter.push (input[n]);
        shifter.render (0, 1.0f, 1.0f);
        shifter.render (1, 1.26f, 1.0f);
    }

    const int frozen = shifter.getActiveGrainCount (1);
    ASSERT_GT (frozen, 0);

    bool mainVoiceMoved = false;
    for (size_t n = 12000; n < input.size(); ++n)
    {
        const int before = shifter.getActiveGrainCount (0);
        shifter.push (input[n]);
        shifter.render (0, 1.0f, 1.0f);
        // Voice 0 must change its grain count at some point, which shows that the shifter kept
        // running while voice 1 stood still.
        mainVoiceMoved = mainVoiceMoved || shifter.getActiveGrainCount (0) != before;
        ASSERT_EQ (shifter.getActiveGrainCount (1), frozen) << n;
    }

    EXPECT_TRUE (mainVoiceMoved);
}

TEST (PitchShifter, UnvoicedInputPassesNearlyUnchanged)
{
    const auto input = noise (1.0, fs48k, 9);
    Drive drive;
    drive.voiced = false;
    drive.ratio = 1.5f; // ignored while unvoiced: grains keep their spacing
    const auto output = shifted (input, drive);

    const double inputLevel = analysis::rms ({ input, 12000, 24000 });
    const double outputLevel = analysis::rms ({ output, 12000, 24000 });
    EXPECT_NEAR (analysis::toDecibels (outputLevel / inputLevel), 0.0, 1.0);

    const int lookahead = lookaheadFor (fs48k);
    // Noise does not repeat, so only the true delay aligns well. The search reaches 720 samples
    // past the lookahead, three default periods at 48 kHz.
    const auto fit = align (input, output, 12000, 24000, lookahead, lookahead + 720);
    EXPECT_GT (fit.signalToErrorDb, 60.0) << "overlapping Hann windows at a whole-sample spacing sum to one";
}

// The detector doubts for a frame or two at the edges of voiced stretches
// and at quiet voiced consonants. A short unvoiced report inside a voiced
// stretch is bridged: the shifting voice keeps its period, marks and ratio,
// and comes out exactly as if the report had not come.
TEST (PitchShifter, AShortUnvoicedReportInsideAVoicedStretchChangesNothing)
{
    constexpr double hz = 196.7; // a period of 244.03 samples
    const auto input = voice::steadyVoice ((float) hz, 1.0, styleWith (voice::vowelO()));
    Drive drive;
    drive.period = fs48k / hz;
    drive.ratio = 1.04f;
    // Rendered before the gap fields are set, so this is the reference without the unvoiced
    // report. Period and ratio must stay the same for both runs.
    const auto steady = shifted (input, drive);

    // Gaps run from 96 samples, less than one period, to 2640 samples, nearly eleven periods. The
    // bridge must therefore last at least 55 ms.
    for (const double gapSeconds : { 0.002, 0.01, 0.03, 0.055 })
    {
        drive.gapStartSeconds = 0.5;
        drive.gapSeconds = gapSeconds;
        const auto bridged = shifted (input, drive);

        // The lambda carries its own index and advances it with each sample, which pairs every
        // output sample with the same position in the steady run. Comparing bits lets no rounding
        // difference through.
        const auto differing = std::count_if (bridged.begin(), bridged.end(), [&, n = size_t { 0 }] (float y) mutable { return ! sameBits (y, steady[n++]); });
        EXPECT_EQ (differing, 0) << gapSeconds * 1000.0 << " ms unvoiced";
    }
}

// A stretch reported unvoiced for longer than a doubt lasts is a consonant
// or a breath: once the bridge is over it passes untouched at the latency.
TEST (PitchShifter, ALongUnvoicedStretchPassesUntouchedOnceTheBridgeIsOver)
{
    constexpr double hz = 196.7;
    constexpr double gapStartSeconds = 0.5, gapSeconds = 0.4;
    constexpr double bridgeAndGrainsSeconds = 0.1;
    const auto input = voice::steadyVoice ((float) hz, 1.2, styleWith (voice::vowelO()));
    Drive drive;
    drive.period = fs48k / hz;
    drive.ratio = 1.04f;
    drive.gapStartSeconds = gapStartSeconds;
    drive.gapSeconds = gapSeconds;
    const auto output = shifted (input, drive);

    // Output samples from grains cut once the bridge is over, up to the
    // first grain cut after the voice is back.
    const int lookahead = lookaheadFor (fs48k);
    // Starts 0.1 s into the gap, at 0.6 s or sample 28800, when the bridge and the grains cut
    // during it have run out. The 14400 samples measured end at 0.9 s, where the input is reported
    // voiced again.
    const auto from = (size_t) ((gapStartSeconds + bridgeAndGrainsSeconds) * fs48k);
    const auto length = (size_t) ((gapSeconds - bridgeAndGrainsSeconds) * fs48k);
    // The search reaches 240 samples to either side, just under the voice's period of 244.03. A
    // match shifted by a whole period is thus out of reach, and the delay must equal the lookahead
    // exactly.
    const auto fit = align (input, output, from, length, lookahead - 240, lookahead + 240);
    EXPECT_EQ (fit.delay, lookahead);
    EXPECT_GT (fit.signalToErrorDb, 60.0);
}

TEST (PitchShifter, PrepareDiscardsGrainsAndTheRing)
{
    const auto input = voice::steadyVoice (200.0f, 0.3, styleWith (voice::vowelA()));
    ObservedShifter shifter;
    shifter.prepare (fs48k);
    shifter.setPeriod (240.0f, true);
    for (auto x : input)
    {
        shifter.push (x);
        shifter.render (0, 1.3f, 1.0f);
    }
    ASSERT_GT (shifter.getActiveGrainCount (0), 0);

    // Prepares again in the middle of a sounding voice and at another rate, so that grains as well
    // as buffered input would be left behind if prepare only changed the sizes.
    shifter.prepare (44100.0);
    EXPECT_EQ (shifter.getActiveGrainCount (0), 0);

    float largest = 0.0f;
    // 20000 samples are many times the lookahead of 1107 at this rate, long enough for old input
    // still in the ring to reach the output. With silence going in, the result must be exactly
    // zero.
    for (int n = 0; n < 20000; ++n)
    {
        shifter.push (0.0f);
        largest = std::max (largest, std::abs (shifter.render (0, 1.3f, 1.0f)));
    }
    EXPECT_EQ (largest, 0.0f);
}
