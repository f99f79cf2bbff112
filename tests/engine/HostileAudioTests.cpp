/*
 * Feeds the whole processor with input no singer produces, such as NaN, infinities, huge and
 * denormal values, constant offsets, square waves and minutes of silence, and checks that the
 * output stays finite and bounded and that the voice comes back. Where a sung phrase is disturbed,
 * a second render without the disturbance is the reference, compared over 50 ms windows or sample
 * by sample. Several tests repeat this for each entry of configurations(), so a new stage with
 * signal memory is covered by adding an entry there.
 */
#include "support/ConfiguredHarness.h"
#include "support/SignalAnalysis.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{
constexpr double rate = 48000.0;
// One and a quarter of the longest period, 960 samples at 50 Hz, plus a margin of 4: 1200 + 4.
constexpr int latencyAt48k = 1204;
constexpr int earliestWetLeadAt48k = 960; // the longest period: half a period of mark offset and the resampled grain edge

// The comb's gain for a steady input: its output gain 0.45 over one minus its
// feedback 0.82. No other stage has a larger gain for a constant or a square.
constexpr double combSteadyGain = 0.45 / (1.0 - 0.82);

size_t samples (double seconds) { return (size_t) std::lround (seconds * rate); }

// A sung phrase in A minor without rests, every note a little off, with
// vibrato and breath; it starts at full level on the first sample.
std::vector<float> sungPhrase (double seconds, uint32_t seed = 1)
{
    voice::Style style;
    style.vibratoHz = 5.5f;
    style.vibratoCents = 25.0f;
    style.breathLevel = 0.05f;
    style.seed = seed;

    // Each entry holds note number, cents off and seconds. The notes last 2.1 s together; a longer
    // phrase repeats them with the same seed, and the result is then cut to the exact length.
    const std::vector<voice::Note> notes { { 57, 20, 0.4 }, { 60, -25, 0.35 }, { 64, 15, 0.45 }, { 62, -30, 0.4 }, { 59, 10, 0.5 } };
    std::vector<float> phrase;
    while (phrase.size() < samples (seconds))
    {
        const auto more = voice::render (voice::melodyTrack (notes, rate), style);
        phrase.insert (phrase.end(), more.begin(), more.end());
    }
    phrase.resize (samples (seconds));
    return phrase;
}

struct Configuration
{
    const char* name;
    ParameterSettings settings;
};

// Every stage that keeps signal memory, one configuration each. (A partly
// dry mix is left out: there the level swings with the relative timing of
// grains and dry signal, which any disturbance resets.)
const std::vector<Configuration>& configurations()
{
    static const std::vector<Configuration> all {
        { "defaults", {} },
        { "gentle correction", { { "correction", 70 }, { "speed", 80 }, { "noteTrans", 60 }, { "human", 40 }, { "vibrato", 20 } } },
        { "clean-up chain", { { "cleanOn", 1 }, { "lowCut", 90 }, { "hum", 1 }, { "cleanup", 60 } } },
        { "comb", { { "mechMode", 3 }, { "mechFreq", 120 }, { "mechMix", 100 } } },
        { "ring", { { "mechMode", 2 }, { "mechFreq", 300 }, { "mechMix", 100 } } },
        { "robot", { { "mechMode", 1 }, { "mechMix", 100 } } },
        { "harmonies", {
                           { "scale", 1 },
                           { "harm1Interval", 9 },
                           { "harm1Level", 80 },
                           { "harm1Pan", -70 },
                           { "harm2Interval", 11 },
                           { "harm2Level", 60 },
                           { "harm2Pan", 70 },
                           { "harm3Interval", 3 },
                           { "harm3Level", 50 },
                       } },
        { "formant moved, drive and width", { { "formant", 4 }, { "formantPreserve", 0 }, { "drive", 70 }, { "width", 200 } } },
        { "bypassed", { { "bypass", 1 } } },
    };
    return all;
}

ProcessorHarness::Channels render (const ParameterSettings& settings, const ProcessorHarness::Channels& input)
{
    // input.size() is the number of channels here, not of samples. A new harness for each call
    // keeps the state of one render out of the next.
    auto harness = preparedHarness (settings, rate, (int) input.size(), 2);
    return harness->process (input);
}

struct NonFinite
{
    size_t count = 0;
    size_t first = 0;
};

NonFinite nonFiniteSamples (const ProcessorHarness::Channels& channels)
{
    // The channels are searched one after the other, so `first` belongs to the first channel that
    // has a bad sample and need not be the earliest of them all. The count rises for non-finite
    // samples alone, because && skips the increment otherwise.
    NonFinite found;
    for (const auto& channel : channels)
        for (size_t n = 0; n < channel.size(); ++n)
            if (! std::isfinite (channel[n]) && found.count++ == 0)
                found.first = n;
    return found;
}

double peakOf (const ProcessorHarness::Channels& channels)
{
    double peak = 0.0;
    for (const auto& channel : channels)
        peak = std::max (peak, analysis::peak ({ channel, 0, channel.size() }));
    return peak;
}

// The largest level difference, in dB, between the signal and the reference
// over consecutive 50 ms windows from `from` to the end.
double worstWindowLevelDifferenceDb (const std::vector<float>& signal, const std::vector<float>& reference, size_t from)
{
    // Windows are 2400 samples long, and a shorter rest at the end is not compared. If not even
    // one window fits after `from`, the result is 0, so the callers must leave enough signal.
    const auto window = samples (0.05);
    double worst = 0.0;
    for (size_t start = from; start + window <= signal.size(); start += window)
    {
        const double level = analysis::rms ({ signal, start, window });
        const double referenceLevel = analysis::rms ({ reference, start, window });
        // A window whose level is zero or NaN fails the comparison with 0 and counts as infinitely
        // far off, so a muted output cannot pass.
        const double difference = level > 0.0 ? std::abs (analysis::toDecibels (level / referenceLevel))
                                              : std::numeric_limits<double>::infinity();
        worst = std::max (worst, difference);
    }
    return worst;
}

// The drive's gain for small signals: tanh (g x) / tanh (g) near x = 0.
double driveGainFor (const ParameterSettings& settings)
{
    for (const auto& [id, value] : settings)
        if (id == "drive")
        {
            // Drive 70 gives g = 7.3 and, with tanh (7.3) almost 1, a gain of about 7.3. Settings
            // without a drive entry fall through to 1.
            const double g = 1.0 + 9.0 * value / 100.0;
            return g / std::tanh (g);
        }
    return 1.0;
}

struct Burst
{
    const char* name;
    std::function<float (size_t n, float voiceSample)> value; // what the burst puts in place of its n-th sample
    double seconds;
    bool rightChannelOnly;
};

std::vector<Burst> bursts()
{
    using Value = std::function<float (size_t, float)>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();

    // The patterns that use these constants capture them by value, since they are called after
    // this function has returned.
    const Value alwaysNaN = [=] (size_t, float) { return nan; };
    const Value plusInf = [=] (size_t, float) { return inf; };
    const Value minusInf = [=] (size_t, float) { return -inf; };
    const Value alternatingInf = [=] (size_t n, float) { return n % 2 == 0 ? inf : -inf; };
    // The value is finite, but its square exceeds the float range, so a stage that computes energy
    // in float would overflow on it.
    const Value huge = [] (size_t, float) { return 1.0e30f; };
    const Value alternatingHuge = [] (size_t n, float) { return n % 2 == 0 ? 1.0e30f : -1.0e30f; };
    // Two neighbours of the same sign add up to infinity, so even a plain sum in float overflows.
    const Value largestFloats = [=] (size_t n, float) { return n % 3 == 0 ? -largest : largest; };
    // Between the bad samples the voice goes through unchanged, so for 0.2 s about six of seven
    // samples look normal.
    const Value everySeventhNaN = [=] (size_t n, float x) { return n % 7 == 0 ? nan : x; };

    return {
        { "NaN", alwaysNaN, 0.02, false },
        { "one NaN sample", alwaysNaN, 1.0 / rate, false },
        { "+Inf", plusInf, 0.02, false },
        { "-Inf", minusInf, 0.02, false },
        { "alternating +Inf and -Inf", alternatingInf, 0.02, false },
        { "1e30", huge, 0.02, false },
        { "alternating 1e30 and -1e30", alternatingHuge, 0.02, false },
        { "largest float", largestFloats, 0.02, false },
        { "NaN in the right channel only", alwaysNaN, 0.02, true },
        { "every seventh sample NaN", everySeventhNaN, 0.2, false },
    };
}

// The lower limit of one sample keeps a burst from rounding away to nothing; 0.02 s are 960
// samples.
size_t burstLength (const Burst& burst) { return std::max ((size_t) 1, samples (burst.seconds)); }

// The voice on both channels with the burst written over it from `start`.
ProcessorHarness::Channels withBurst (const std::vector<float>& voice, const Burst& burst, size_t start)
{
    ProcessorHarness::Channels input { voice, voice };
    // With rightChannelOnly the loop starts at channel 1 and the left keeps the voice. start plus
    // the burst's length must lie within the voice, since the index is not checked.
    for (size_t c = burst.rightChannelOnly ? 1 : 0; c < 2; ++c)
        for (size_t n = 0; n < burstLength (burst); ++n)
            input[c][start + n] = burst.value (n, voice[start + n]);
    return input;
}
} // namespace

TEST (HostileAudio, BurstsNeverReachTheOutputAndTheVoiceReturnsWithinATenthOfASecond)
{
    const auto voice = sungPhrase (1.6);
    const auto burstStart = samples (0.6);
    const auto recovered = samples (0.1);
    constexpr double levelToleranceDb = 1.5;

    for (const auto& configuration : configurations())
    {
        const auto reference = render (configuration.settings, { voice, voice });
        // The comparison in decibels needs a reference that sounds, so a configuration that
        // rendered near silence is rejected first.
        ASSERT_GT (analysis::rms ({ reference[0], burstStart, samples (0.5) }), 0.01) << configuration.name;

        for (const auto& burst : bursts())
        {
            const auto out = render (configuration.settings, withBurst (voice, burst, burstStart));
            const auto label = std::string (configuration.name) + ", " + burst.name;

            const auto bad = nonFiniteSamples (out);
            EXPECT_EQ (bad.count, 0u) << label << ": first at sample " << bad.first;

            // For a burst of 960 samples this is 28800 + 960 + 4800 = 34560, which leaves 17
            // windows of the 1.6 s. The count is in output samples, so the processor's latency
            // uses up part of the tenth of a second.
            const auto from = burstStart + burstLength (burst) + recovered;
            for (size_t c = 0; c < 2; ++c)
                EXPECT_LT (worstWindowLevelDifferenceDb (out[c], reference[c], from), levelToleranceDb) << label << ", channel " << c;
        }
    }
}

TEST (HostileAudio, LoudFloatingPointInputIsProcessedExactlyLikeNormalLevels)
{
    // Scaling by a power of two changes no rounding, and with the drive and
    // the gate (the only level-dependent stages apart from the detector's
    // level gate, which a voice starting at full level always passes) off,
    // the whole chain is linear: the output must scale exactly.
    const auto voice = sungPhrase (1.0);
    const ParameterSettings settings {
        { "scale", 1 },
        { "harm1Interval", 9 },
        { "harm1Level", 80 },
        { "harm1Pan", -50 },
        { "mechMode", 3 },
        { "mechMix", 50 },
        { "cleanOn", 1 },
        { "hum", 2 },
        { "formant", -3 },
        { "width", 160 },
        { "mix", 80 },
    };
    const auto normal = render (settings, { voice, voice });

    // Gains of 256 and 65536 lift the voice far beyond full scale and still leave it far below the
    // end of the float range.
    for (const int exponent : { 8, 16 })
    {
        const float gain = std::ldexp (1.0f, exponent);
        auto loud = voice;
        for (auto& x : loud)
            x *= gain;

        const auto out = render (settings, { loud, loud });
        ASSERT_GT (peakOf ({ loud }), 10.0) << exponent;

        for (size_t c = 0; c < 2; ++c)
            for (size_t n = 0; n < out[c].size(); ++n)
                ASSERT_EQ (out[c][n], normal[c][n] * gain) << "2^" << exponent << ", channel " << c << ", sample " << n;
    }
}

TEST (HostileAudio, DenormalInputActsAsSilence)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> mantissa (-1.0f, 1.0f);
    std::vector<float> denormals (samples (0.5));
    // The products stay below half the smallest normal float, so each is subnormal or zero.
    for (auto& x : denormals)
        x = mantissa (random) * std::numeric_limits<float>::min() * 0.5f;
    // If the test thread flushed denormals, the input would be plain zeros and the comparison
    // would prove nothing, so one sample is checked.
    ASSERT_EQ (std::fpclassify (denormals[1]), FP_SUBNORMAL);

    const auto voice = sungPhrase (0.8);
    auto afterDenormals = denormals;
    afterDenormals.insert (afterDenormals.end(), voice.begin(), voice.end());
    // The zeros have the same length as the denormals, so the voice begins at the same sample in
    // both inputs and the outputs can be compared exactly.
    auto afterZeros = std::vector<float> (denormals.size(), 0.0f);
    afterZeros.insert (afterZeros.end(), voice.begin(), voice.end());

    for (const auto& configuration : configurations())
    {
        const auto out = render (configuration.settings, { afterDenormals, afterDenormals });
        const auto expected = render (configuration.settings, { afterZeros, afterZeros });

        for (size_t c = 0; c < 2; ++c)
        {
            const auto isSubnormal = [] (float y) { return std::fpclassify (y) == FP_SUBNORMAL; };
            const auto subnormal = std::count_if (out[c].begin(), out[c].end(), isSubnormal);
            EXPECT_EQ (subnormal, 0) << configuration.name;
            // Equality over the whole length also covers the voice after the quiet part, where a
            // state disturbed by the denormals would show.
            EXPECT_EQ (out[c], expected[c]) << configuration.name << ", channel " << c;
        }
    }
}

TEST (HostileAudio, DirectCurrentStaysBoundedAndTheVoiceFollowsUnharmed)
{
    // Beyond the comb's gain times the drive's small-signal gain g / tanh (g)
    // and the small ripple of the overlap-add, a stage is running away.
    constexpr double ripple = 1.1;
    constexpr double levelToleranceDb = 3.0;
    const auto dcLength = samples (1.5);
    const auto voice = sungPhrase (1.0);

    auto afterSilence = std::vector<float> (dcLength, 0.0f);
    afterSilence.insert (afterSilence.end(), voice.begin(), voice.end());

    for (const auto& configuration : configurations())
    {
        const auto reference = render (configuration.settings, { afterSilence, afterSilence });

        for (const float level : { 1.0f, -0.5f, 0.001f })
        {
            auto input = afterSilence;
            // The first 1.5 s are overwritten and nothing else; the voice keeps its place at
            // sample 72000, where the reference has it after silence.
            std::fill_n (input.begin(), dcLength, level);

            const auto label = std::string (configuration.name) + ", DC " + std::to_string (level);
            const auto out = render (configuration.settings, { input, input });
            ASSERT_EQ (nonFiniteSamples (out).count, 0u) << label;

            // The wet voice is centred on the latency, and its grains reach
            // up to a grain's half-length and half a period earlier.
            const auto dcPart = dcLength + (size_t) latencyAt48k - (size_t) earliestWetLeadAt48k;
            // dcPart is 72000 + 1204 - 960 = 72244 here; later samples can already contain the
            // voice, which would raise the peak for another reason.
            double dcPeak = 0.0;
            for (const auto& channel : out)
                dcPeak = std::max (dcPeak, analysis::peak ({ channel, 0, dcPart }));
            // At level 1 the limit is 1.1 * 2.5 = 2.75 without drive and about 20.1 with drive at
            // 70. It scales with the level, so an offset of 0.001 is held to a limit just as
            // strict.
            EXPECT_LT (dcPeak, ripple * combSteadyGain * driveGainFor (configuration.settings) * std::abs (level)) << label;

            // The output gets 0.2 s to settle after the change from the constant to the voice, so
            // the windows start at sample 81600.
            for (size_t c = 0; c < 2; ++c)
                EXPECT_LT (worstWindowLevelDifferenceDb (out[c], reference[c], dcLength + samples (0.2)), levelToleranceDb)
                    << label << ", channel " << c;
        }
    }
}

TEST (HostileAudio, LowCutRemovesDirectCurrentFromTheWetVoice)
{
    const std::vector<float> input (samples (2.0), 0.5f);
    const auto out = render ({ { "cleanOn", 1 }, { "lowCut", 20 } }, { input, input });

    const auto settled = samples (1.0);
    double mean = 0.0;
    // The mean over the last second separates the offset from any ripple around it. 0.5 must fall
    // below 0.005, a reduction of more than 40 dB.
    for (size_t n = settled; n < out[0].size(); ++n)
        mean += out[0][n];
    mean /= (double) (out[0].size() - settled);
    EXPECT_LT (std::abs (mean), 0.005);
}

TEST (HostileAudio, FullScaleSquareWavesStayBoundedAndKeepTheirPitch)
{
    struct Case
    {
        const char* name;
        ParameterSettings settings;
        double largestPeak;
        bool keepsThePitch;
    };

    // Overlapping grains of a square add Gibbs-like edges but no more than
    // the square's own level again; the low cut turns every edge into a step
    // of twice the level; the drive is normalised to full scale.
    const Case cases[] = {
        { "defaults", {}, 2.0, true },
        { "gentle correction", { { "correction", 70 }, { "speed", 80 } }, 2.0, true },
        { "full drive", { { "drive", 100 } }, 1.0 / std::tanh (10.0) + 1.0e-6, true },
        { "comb", { { "mechMode", 3 }, { "mechFreq", 500 }, { "mechMix", 100 } }, combSteadyGain, false },
        { "clean-up chain", { { "cleanOn", 1 }, { "lowCut", 100 }, { "hum", 2 }, { "cleanup", 100 } }, 3.0, true },
    };

    // A notes, so that correction has nothing to move.
    for (const double hz : { 110.0, 220.0, 440.0, 880.0 })
    {
        std::vector<float> square (samples (1.0));
        // The sign follows from the phase, so a period that is not a whole number of samples,
        // 436.36 at 110 Hz, stays right on average.
        for (size_t n = 0; n < square.size(); ++n)
            square[n] = std::fmod ((double) n * hz / rate, 1.0) < 0.5 ? 1.0f : -1.0f;

        for (const auto& c : cases)
        {
            const auto label = std::string (c.name) + ", " + std::to_string ((int) hz) + " Hz";
            const auto out = render (c.settings, { square, square });
            ASSERT_EQ (nonFiniteSamples (out).count, 0u) << label;
            EXPECT_LE (peakOf (out), c.largestPeak) << label;

            if (c.keepsThePitch)
            {
                // The search runs from 60 to 1200 Hz for each note, so a drop by an octave, 440 Hz
                // found for 880, would show as an error of 1200 cents.
                const auto pitch = analysis::fundamental ({ out[0], samples (0.5), samples (0.4) }, rate, 60.0, 1200.0);
                EXPECT_NEAR (analysis::centsBetween (pitch.hz, hz), 0.0, 5.0) << label;
            }
        }
    }
}

TEST (HostileAudio, MinutesOfSilenceStaySilentAndLeaveTheEngineAsFresh)
{
    const ParameterSettings everythingOn {
        { "scale", 1 },
        { "harm1Interval", 9 },
        { "harm1Level", 60 },
        { "harm2Interval", 4 },
        { "harm2Level", 50 },
        { "mechMode", 3 },
        { "mechMix", 50 },
        { "cleanOn", 1 },
        { "hum", 1 },
        { "cleanup", 50 },
        { "vibrato", 30 },
        { "drive", 30 },
        { "width", 140 },
    };
    const auto voice = sungPhrase (1.0);

    for (const auto& settings : { ParameterSettings {}, everythingOn })
    {
        auto harness = preparedHarness (settings, rate);
        const std::vector<float> silence (samples (120.0), 0.0f);
        const auto quiet = harness->process ({ silence, silence }, ProcessorHarness::fixedBlocks (4096));
        EXPECT_EQ (peakOf (quiet), 0.0);
        EXPECT_FALSE ((*harness)->getEngine().snapshot().voiced.load());

        // The same harness goes on without being prepared again, so this render reveals whatever
        // the silence has left in filters, detector and grains.
        const auto afterSilence = harness->process ({ voice, voice });
        const auto fresh = render (settings, { voice, voice });

        // Level is measured from sample 6004 on, after the latency of 1204 samples and a further
        // tenth of a second.
        const auto from = (size_t) latencyAt48k + samples (0.1);
        for (size_t c = 0; c < 2; ++c)
        {
            const double level = analysis::rms ({ afterSilence[c], from, voice.size() - from });
            const double freshLevel = analysis::rms ({ fresh[c], from, voice.size() - from });
            EXPECT_NEAR (analysis::toDecibels (level / freshLevel), 0.0, 0.1) << settings.size() << " settings, channel " << c;

            // The stretch from 0.1 s to 0.35 s lies inside the first note, which lasts 0.4 s and
            // comes out about 25 ms late.
            const auto pitch = analysis::fundamental ({ afterSilence[c], samples (0.1), samples (0.25) }, rate, 100.0, 600.0);
            const auto freshPitch = analysis::fundamental ({ fresh[c], samples (0.1), samples (0.25) }, rate, 100.0, 600.0);
            EXPECT_NEAR (analysis::centsBetween (pitch.hz, freshPitch.hz), 0.0, 1.0) << settings.size() << " settings, channel " << c;
        }
    }
}
