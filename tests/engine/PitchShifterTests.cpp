#include "support/SignalAnalysis.h"
#include "support/Tone.h"
#include <VoiceSignal.h>

#include <engine/PitchShifter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace
{
constexpr double fs48k = 48000.0;
constexpr int controlInterval = 32;
constexpr double twoPi = 6.283185307179586476925286766559;

struct Drive
{
    double sampleRate = fs48k;
    float period = 240.0f;
    bool voiced = true;
    float ratio = 1.0f;
    float formantRate = 1.0f;
};

// Feeds the shifter as the pipeline does: push, the period every 32 samples,
// then one rendered sample of voice 0.
std::vector<float> shifted (const std::vector<float>& input, const Drive& drive)
{
    PitchShifter shifter;
    shifter.prepare (drive.sampleRate);
    std::vector<float> out (input.size());

    for (size_t n = 0; n < input.size(); ++n)
    {
        shifter.push (input[n]);
        if ((n + 1) % controlInterval == 0)
            shifter.setPeriod (drive.period, drive.voiced);
        out[n] = shifter.render (0, drive.ratio, drive.formantRate);
    }

    return out;
}

std::vector<int64_t> marksFor (const std::vector<float>& input, double sampleRate, float period, bool voiced)
{
    PitchShifter shifter;
    shifter.prepare (sampleRate);
    shifter.setPeriod (period, voiced);

    std::vector<int64_t> marks;
    for (auto x : input)
    {
        shifter.push (x);
        if (marks.empty() || shifter.getLastMark() != marks.back())
            marks.push_back (shifter.getLastMark());
    }
    return marks;
}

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

    for (int delay = lowestDelay; delay <= highestDelay; ++delay)
    {
        double correlation = 0.0;
        for (size_t n = from; n < from + length; ++n)
            correlation += (double) output[n] * input[n - (size_t) delay];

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

    best.signalToErrorDb = 10.0 * std::log10 (signal / std::max (error, 1e-300));
    return best;
}

// A plain transcription of the grain algorithm with the window's cosine
// evaluated directly for every sample and the read position computed as
// start + rate x age, to check the shifter's incremental forms against.
class DirectCosineShifter
{
public:
    explicit DirectCosineShifter (double sampleRate)
    {
        maxPeriod = (int) std::ceil (sampleRate / 50.0);
        defaultPeriod = (int) std::lround (sampleRate / 200.0);
        lookahead = (int) std::ceil (1.25 * maxPeriod) + 4;
        ring.assign (32768, 0.0f);
        period = (float) defaultPeriod;
    }

    void setPeriod (float p, bool v)
    {
        voiced = v;
        period = v ? std::clamp (p, 16.0f, (float) maxPeriod) : (float) defaultPeriod;
    }

    void push (float x)
    {
        ring[(size_t) (writeCount & 32767)] = x;
        ++writeCount;
        const int64_t a = writeCount - lookahead - 1;
        const int64_t p = std::max<int64_t> (16, std::lround (period));

        if (a - lastMark > 4 * maxPeriod || lastMark > a + p)
            lastMark = a - p;

        while (a - lastMark >= p)
        {
            int64_t m = lastMark + p;
            if (voiced)
            {
                const int64_t predicted = m;
                m = predicted - p / 4;
                for (int64_t i = m + 1; i <= predicted + p / 4; ++i)
                    if (ring[(size_t) (i & 32767)] > ring[(size_t) (m & 32767)])
                        m = i;
            }
            lastMark = std::max (m, lastMark + p / 2);
        }
    }

    float render (int v, float ratio, float formantRate)
    {
        auto& voice = voices[(size_t) v];
        voice.nextOnset -= 1.0;
        if (voice.nextOnset <= 0.0)
        {
            const float d = voiced ? std::clamp (ratio, 0.25f, 4.0f) : 1.0f;
            const float r = std::clamp (formantRate, 0.25f, 4.0f);
            const float g = period;
            for (auto& grain : voice.grains)
            {
                if (grain.active)
                    continue;
                const long t = std::lround (2.0 * (double) g / (double) r);
                grain = { true, (double) lastMark - (double) g, r, std::clamp (r / d, 0.2f, 2.0f),
                          (int) (t > 8L * maxPeriod ? 8L * maxPeriod : std::max (t, 8L)), 0 };
                break;
            }
            voice.nextOnset += std::max ((double) g / (double) d, 1.0);
        }

        float sum = 0.0f;
        for (auto& grain : voice.grains)
        {
            if (! grain.active)
                continue;
            const double u = grain.start + (double) grain.rate * (double) grain.age;
            const double i = std::floor (u);
            const auto index = (int64_t) i;
            const float s0 = ring[(size_t) (index & 32767)], s1 = ring[(size_t) ((index + 1) & 32767)];
            const float s = s0 + (s1 - s0) * (float) (u - i);
            const auto w = (float) (0.5 - 0.5 * std::cos (twoPi * ((double) grain.age + 0.5) / (double) grain.length));
            sum += w * s * grain.gain;
            if (++grain.age >= grain.length)
                grain.active = false;
        }
        return sum;
    }

private:
    struct Grain
    {
        bool active = false;
        double start = 0.0;
        float rate = 1.0f, gain = 1.0f;
        int length = 0, age = 0;
    };

    struct Voice
    {
        std::array<Grain, 16> grains {};
        double nextOnset = 0.0;
    };

    int maxPeriod = 0, defaultPeriod = 0, lookahead = 0;
    std::vector<float> ring;
    int64_t writeCount = 0, lastMark = 0;
    float period = 0.0f;
    bool voiced = false;
    std::array<Voice, 4> voices {};
};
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
        const auto estimate = analysis::fundamental ({ x, 4800, 24000 }, fs48k, 0.7 * c.hz, 1.4 * c.hz);
        EXPECT_NEAR (analysis::centsBetween (estimate.hz, c.hz), 0.0, 0.05) << c.name;
        EXPECT_GT (estimate.clarity, 0.95) << c.name;
    }

    // The generator's vowel E has its first two formants at 530 and 1840 Hz.
    for (const float hz : { 65.41f, 82.41f, 110.0f })
    {
        const auto vowelE = voice::steadyVoice (hz, 2.0, styleWith (voice::vowelE()));
        const auto envelope = analysis::spectralEnvelope ({ vowelE, 0, vowelE.size() }, fs48k, 150.0);
        EXPECT_NEAR (analysis::envelopePeakHz (envelope, 300, 900) / 530.0, 1.0, 0.04) << hz << " Hz";
        EXPECT_NEAR (analysis::envelopePeakHz (envelope, 1300, 2300) / 1840.0, 1.0, 0.03) << hz << " Hz";
    }

    const auto silence = std::vector<float> (24000, 0.0f);
    EXPECT_EQ (analysis::fundamental ({ silence, 0, silence.size() }, fs48k, 100.0, 400.0).hz, 0.0) << "no pitch in silence";
}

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
        PitchShifter shifter;
        shifter.prepare (c.sampleRate);
        EXPECT_EQ (shifter.getMaxPeriod(), c.maxPeriod) << c.sampleRate;
        EXPECT_EQ (shifter.getDefaultPeriod(), c.defaultPeriod) << c.sampleRate;
        EXPECT_EQ (shifter.getLookahead(), c.lookahead) << c.sampleRate;
        EXPECT_EQ (lookaheadFor (c.sampleRate), c.lookahead) << c.sampleRate;
    }
}

TEST (PitchShifter, FirstPushPlacesAMarkAtTheAnalysisPoint)
{
    PitchShifter shifter;
    shifter.prepare (fs48k);
    shifter.push (0.0f);
    EXPECT_EQ (shifter.getLastMark(), -(int64_t) shifter.getLookahead());

    for (int n = 0; n < 239; ++n)
        shifter.push (0.0f);
    EXPECT_EQ (shifter.getLastMark(), -(int64_t) shifter.getLookahead());
    shifter.push (0.0f);
    EXPECT_EQ (shifter.getLastMark(), -(int64_t) shifter.getLookahead() + 240);
}

TEST (PitchShifter, UnvoicedMarksTickAtTheDefaultPeriod)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const int defaultPeriod = (int) std::lround (sampleRate / 200.0);
        const auto marks = marksFor (noise (1.0, sampleRate, 5), sampleRate, 300.0f, false);

        ASSERT_GT (marks.size(), 100u);
        for (size_t i = 1; i < marks.size(); ++i)
            ASSERT_EQ (marks[i] - marks[i - 1], defaultPeriod) << sampleRate << " mark " << i;
    }
}

TEST (PitchShifter, VoicedMarksFollowTheMainPeakOncePerPeriod)
{
    struct Case
    {
        const char* name;
        std::vector<float> input;
        float requestedPeriod;
        int spacing;
    };

    const Case cases[] = {
        { "voice at 200 Hz", voice::steadyVoice (200.0f, 1.0, styleWith (voice::vowelA())), 240.0f, 240 },
        { "voice at 100 Hz", voice::steadyVoice (100.0f, 1.0, styleWith (voice::vowelO())), 480.0f, 480 },
        { "sine at the shortest period", tone::sine (tone::Frequency { 3000.0 }, tone::Peak { 0.5f }, tone::Duration { 0.5 }, tone::SampleRate { fs48k }), 16.0f, 16 },
        { "period below the shortest", tone::sine (tone::Frequency { 3000.0 }, tone::Peak { 0.5f }, tone::Duration { 0.5 }, tone::SampleRate { fs48k }), 5.0f, 16 },
        { "period above the longest", tone::sine (tone::Frequency { 50.0 }, tone::Peak { 0.5f }, tone::Duration { 1.0 }, tone::SampleRate { fs48k }), 5000.0f, 960 },
    };

    for (const auto& c : cases)
    {
        const auto marks = marksFor (c.input, fs48k, c.requestedPeriod, true);
        size_t checked = 0;

        for (size_t i = marks.size() / 4; i + 1 < marks.size(); ++i)
        {
            ASSERT_EQ (marks[i + 1] - marks[i], c.spacing) << c.name << " mark " << i;

            const auto m = (size_t) marks[i];
            const auto half = (size_t) c.spacing / 2;
            const auto periodStart = c.input.begin() + (std::ptrdiff_t) (m - half);
            const auto highest = std::max_element (periodStart, periodStart + c.spacing);
            ASSERT_EQ (*highest, c.input[m]) << c.name << " mark " << i << " is not on the period's main peak";
            ++checked;
        }

        EXPECT_GT (checked, 10u) << c.name;
    }
}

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
            for (const bool preserve : { true, false })
            {
                Drive drive;
                drive.period = (float) (fs48k / in.hz);
                drive.ratio = (float) ratio;
                drive.formantRate = preserve ? 1.0f : (float) ratio;
                const auto output = shifted (input, drive);

                const double expected = in.hz * ratio;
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

            const double expectedMove = preserve ? 1.0 : ratio;
            for (size_t f = 0; f < std::size (inputPeaks); ++f)
            {
                const double expected = inputPeaks[f] * expectedMove;
                const double found = analysis::envelopePeakHz (envelope, 0.75 * expected, 1.33 * expected);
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

TEST (PitchShifter, SixteenGrainCapSkipsOnsetsWithoutError)
{
    const auto input = voice::steadyVoice (200.0f, 1.0, styleWith (voice::vowelA()));
    const float inputPeak = (float) analysis::peak ({ input, 0, input.size() });

    PitchShifter shifter;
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

    PitchShifter shifter;
    shifter.prepare (fs48k);
    shifter.setPeriod (drive.period, true);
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

TEST (PitchShifter, IncrementalWindowAndReadPositionMatchTheDirectFormulas)
{
    voice::Style style = styleWith (voice::vowelA());
    style.vibratoHz = 5.5f;
    style.vibratoCents = 60.0f;
    style.breathLevel = 0.1f;
    const auto track = voice::melodyTrack ({ { 48, 20, 0.6 }, { 55, -30, 0.5 }, { 0, 0, 0.2, true }, { 62, 10, 0.7 } }, fs48k);
    const auto input = voice::render (track, style);

    PitchShifter shifter;
    shifter.prepare (fs48k);
    DirectCosineShifter direct (fs48k);

    double worst = 0.0, level = 0.0;
    for (size_t n = 0; n < input.size(); ++n)
    {
        shifter.push (input[n]);
        direct.push (input[n]);

        if ((n + 1) % controlInterval == 0)
        {
            const bool voiced = track[n] > 0.0f;
            const float period = voiced ? (float) (fs48k / track[n]) : 0.0f;
            shifter.setPeriod (period, voiced);
            direct.setPeriod (period, voiced);
        }

        // Ratios and formant rates sweep across and beyond their limits.
        const double t = (double) n / fs48k;
        const auto ratio = (float) std::exp2 (2.4 * std::sin (twoPi * 0.4 * t));
        const auto formant = (float) std::exp2 (2.2 * std::sin (twoPi * 0.27 * t + 1.0));

        for (int v = 0; v < PitchShifter::numVoices; ++v)
        {
            if (v > 0 && (n / 4000) % (size_t) (v + 1) == 0)
                continue;

            const float a = shifter.render (v, v == 0 ? ratio : ratio * (float) v * 0.5f, formant);
            const float b = direct.render (v, v == 0 ? ratio : ratio * (float) v * 0.5f, formant);
            worst = std::max (worst, (double) std::abs (a - b));
            level = std::max (level, (double) std::abs (b));
        }
    }

    std::printf ("incremental window and position against the direct formulas: largest difference %.3g at output peak %.3g\n", worst, level);
    ASSERT_GT (level, 0.05);
    EXPECT_LT (worst, 1e-6 * level);
}

TEST (PitchShifter, AVoiceThatIsNotRenderedStandsStill)
{
    const auto input = voice::steadyVoice (200.0f, 0.5, styleWith (voice::vowelA()));
    PitchShifter shifter;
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
    drive.ratio = 1.5f;   // ignored while unvoiced: grains keep their spacing
    const auto output = shifted (input, drive);

    const double inputLevel = analysis::rms ({ input, 12000, 24000 });
    const double outputLevel = analysis::rms ({ output, 12000, 24000 });
    EXPECT_NEAR (analysis::toDecibels (outputLevel / inputLevel), 0.0, 1.0);

    const int lookahead = lookaheadFor (fs48k);
    const auto fit = align (input, output, 12000, 24000, lookahead, lookahead + 720);
    EXPECT_GT (fit.signalToErrorDb, 60.0) << "overlapping Hann windows at a whole-sample spacing sum to one";
}

TEST (PitchShifter, PrepareDiscardsGrainsAndTheRing)
{
    const auto input = voice::steadyVoice (200.0f, 0.3, styleWith (voice::vowelA()));
    PitchShifter shifter;
    shifter.prepare (fs48k);
    shifter.setPeriod (240.0f, true);
    for (auto x : input)
    {
        shifter.push (x);
        shifter.render (0, 1.3f, 1.0f);
    }
    ASSERT_GT (shifter.getActiveGrainCount (0), 0);

    shifter.prepare (44100.0);
    EXPECT_EQ (shifter.getActiveGrainCount (0), 0);

    float largest = 0.0f;
    for (int n = 0; n < 20000; ++n)
    {
        shifter.push (0.0f);
        largest = std::max (largest, std::abs (shifter.render (0, 1.3f, 1.0f)));
    }
    EXPECT_EQ (largest, 0.0f);
}
