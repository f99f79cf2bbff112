/*
 * Measures what the clean-up chain (hum notches, low cut and gate) does to the level of tones and
 * voices. Some tests run the whole processor through wetOutput and levelChangeDb, which compare
 * two runs that differ in cleanOn, so the shifter's own effect on the level cancels out. Others
 * use throughChain, which drives a CleanupChain directly, sample by sample. Expected values come
 * from the filter formula in highPassDb or from the gate's threshold rule, and the measured
 * stretches begin late enough for filters and gate to have settled.
 */
#include "support/ConfiguredHarness.h"
#include "support/SignalAnalysis.h"
#include "support/Tone.h"
#include <VoiceSignal.h>

#include <engine/Biquad.h>
#include <engine/CleanupChain.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double fs48k = 48000.0;
// Delay of the processor at 48 kHz in samples, about 25 ms. The dry path test subtracts it sample
// for sample, so it has to match the processor's delay exactly.
constexpr int latencyAt48k = 1204;

float fromDecibels (double db)
{
    // Amplitude decibels, hence the divisor 20: -20 dB gives 0.1 and -60 dB gives 0.001.
    return (float) std::pow (10.0, db / 20.0);
}

// Mono output with correction 0 %, so that the wet voice keeps the input's
// pitch and its level is the level the clean-up chain leaves.
std::vector<float> wetOutput (const std::vector<float>& input, const ParameterSettings& settings,
                              const std::function<void (ProcessorHarness&, int)>& onBlock = {})
{
    ParameterSettings all { { "correction", 0.0f } };
    all.insert (all.end(), settings.begin(), settings.end());
    auto harness = preparedHarness (all);

    return harness->process (copies (input, 2), ProcessorHarness::fixedBlocks (512),
                             [&] (int start, juce::MidiBuffer&) {
                                 if (onBlock)
                                     onBlock (*harness, start);
                             })[0];
}

// Level change in dB that the settings cause over the given stretch,
// against the same input with the clean-up chain off.
double levelChangeDb (const std::vector<float>& input, const ParameterSettings& settings, size_t from, size_t length)
{
    // Both runs get the same settings and differ in cleanOn alone, so the ratio of their levels is
    // the chain's doing.
    auto cleaned = settings;
    cleaned.emplace_back ("cleanOn", 1.0f);
    auto plain = settings;
    plain.emplace_back ("cleanOn", 0.0f);

    const auto withChain = wetOutput (input, cleaned);
    const auto without = wetOutput (input, plain);
    return analysis::toDecibels (analysis::rms ({ withChain, from, length }) / analysis::rms ({ without, from, length }));
}

double highPassDb (double hz, double cutoffHz, double q)
{
    // Magnitude of an analogue second-order high-pass, with x as the frequency relative to the
    // cutoff. For 50 Hz at a 100 Hz cutoff and q 0.707, x is 0.5 and the ratio is 0.25 / 1.031 =
    // 0.243, or -12.3 dB. At the cutoff itself the ratio equals q, about -3 dB.
    const double x = hz / cutoffHz;
    return analysis::toDecibels (x * x / std::sqrt ((1.0 - x * x) * (1.0 - x * x) + (x / q) * (x / q)));
}

// The chain on its own, so that what it does to a voice is measured without
// the shifter's resynthesis in the way.
std::vector<float> throughChain (const std::vector<float>& input, const CleanupChain::Settings& settings)
{
    // The chain needs its sample rate first and its settings next, then one process call per
    // sample in order, since filters and gate carry state from one sample to the next.
    CleanupChain chain;
    chain.prepare (fs48k);
    chain.update (settings);

    std::vector<float> output (input.size());
    for (size_t n = 0; n < input.size(); ++n)
        output[n] = chain.process (input[n]);
    return output;
}

std::vector<float> added (std::vector<float> a, const std::vector<float>& b)
{
    // Runs over the length of a, so b must be at least as long. Callers make both from the same
    // number of seconds.
    for (size_t n = 0; n < a.size(); ++n)
        a[n] += b[n];
    return a;
}

voice::Style steadyVoiceStyle()
{
    voice::Style style;
    style.sampleRate = fs48k;
    // An RMS of 0.1 is -20 dBFS, far above the gate's threshold in the stage tests, which is at
    // most -57.5 dBFS.
    style.rms = 0.1f;
    return style;
}
} // namespace

TEST (HumNotches, RemoveTheMainsFrequencyAndItsHarmonicsOnly)
{
    struct Case
    {
        const char* name;
        int humChoice;
        double toneHz;
        bool removed;
    };

    const Case cases[] = {
        { "50 Hz set, 50 Hz", 1, 50.0, true },
        { "50 Hz set, 100 Hz", 1, 100.0, true },
        { "50 Hz set, 150 Hz", 1, 150.0, true },
        { "50 Hz set, 55 Hz", 1, 55.0, false },
        { "50 Hz set, 60 Hz", 1, 60.0, false },
        { "60 Hz set, 60 Hz", 2, 60.0, true },
        { "60 Hz set, 120 Hz", 2, 120.0, true },
        { "60 Hz set, 180 Hz", 2, 180.0, true },
        { "60 Hz set, 50 Hz", 2, 50.0, false },
        { "off, 50 Hz", 0, 50.0, false },
    };

    // Quiet tones: below the detector's level gate at sensitivity 0 the
    // shifter passes them as a plain delay.
    for (const auto& c : cases)
    {
        const auto input = tone::sine (tone::Frequency { c.toneHz }, tone::Peak { 0.01f }, tone::Duration { 2.5 });
        // Measures the last second of 2.5 s, after the notches have stopped ringing.
        const double change = levelChangeDb (input, { { "hum", (float) c.humChoice }, { "sensitivity", 0.0f } }, 72000, 48000);
        // Even a tone that no notch touches loses a little to the low cut: 50 Hz against 20 Hz
        // gives x = 2.5 and about -0.11 dB. Expecting this value instead of 0 leaves the tolerance
        // to the notches, which must hardly affect 55 Hz while removing 50 Hz.
        const double lowCutLoss = highPassDb (c.toneHz, 20.0, 0.707);

        // Notch coefficients held in float place the zero a few hundredths of
        // a hertz off the mains frequency, which limits the depth to about 32 dB.
        if (c.removed)
            EXPECT_LT (change, -30.0) << c.name;
        else
            EXPECT_NEAR (change, lowCutLoss, 0.3) << c.name << ": only the 20 Hz low cut should act";
    }
}

TEST (LowCut, IsASecondOrderHighPassAtItsFrequency)
{
    struct Case
    {
        double cutoffHz, toneHz;
    };

    // The 100 Hz cases cover the slope, the corner and the passband: about -24 dB at 25 Hz, -12 dB
    // at 50 Hz, -3 dB at 100 Hz and almost nothing at 400 Hz. The other two show that the curve
    // moves with the cutoff.
    for (const auto& c : { Case { 100.0, 50.0 }, Case { 100.0, 25.0 }, Case { 100.0, 100.0 }, Case { 100.0, 400.0 }, Case { 400.0, 200.0 },
                           Case { 20.0, 30.0 } })
    {
        const auto input = tone::sine (tone::Frequency { c.toneHz }, tone::Peak { 0.01f }, tone::Duration { 2.0 });
        const double change = levelChangeDb (input, { { "lowCut", (float) c.cutoffHz }, { "sensitivity", 0.0f } }, 48000, 48000);
        EXPECT_NEAR (change, highPassDb (c.toneHz, c.cutoffHz, 0.707), 0.3) << c.cutoffHz << " Hz cut, " << c.toneHz << " Hz tone";
    }

    // Repeats one case against a plain number, so that an error in highPassDb cannot hide one in
    // the filter.
    const auto fifty = tone::sine (tone::Frequency { 50.0 }, tone::Peak { 0.01f }, tone::Duration { 2.0 });
    const double at50 = levelChangeDb (fifty, { { "lowCut", 100.0f }, { "sensitivity", 0.0f } }, 48000, 48000);
    EXPECT_NEAR (at50, -12.0, 0.5) << "a 100 Hz low cut takes about 12 dB off 50 Hz";
}

TEST (Gate, HoldsQuietInputAt34dBDownAndPassesLouderInput)
{
    struct Case
    {
        float cleanupPercent;
        double peakDbfs;
        double expectedDb;
    };

    // Threshold: 45 x amount - 80 dBFS.
    const Case cases[] = {
        { 100.0f, -40.0, -34.0 },
        { 100.0f, -30.0, 0.0 },
        { 50.0f, -40.0, 0.0 },
        { 50.0f, -62.0, -34.0 },
        { 0.0f, -62.0, 0.0 },
    };

    // At 100 % the threshold is -35 dBFS, so -40 is held down and -30 passes. At 50 % it is -57.5,
    // so -40 passes and -62 is held. At 0 % it is -80 and even -62 passes.
    for (const auto& c : cases)
    {
        const auto input = tone::sine (tone::Frequency { 200.0 }, tone::Peak { fromDecibels (c.peakDbfs) }, tone::Duration { 1.5 });
        const double change = levelChangeDb (input, { { "cleanup", c.cleanupPercent } }, 36000, 24000);
        EXPECT_NEAR (change, c.expectedDb, 0.3) << "cleanup " << c.cleanupPercent << " %, input peak " << c.peakDbfs << " dBFS";
    }
}

TEST (Gate, OpensWithinAFewMillisecondsOfLoudInput)
{
    auto input = tone::sine (tone::Frequency { 200.0 }, tone::Peak { fromDecibels (-60.0) }, tone::Duration { 1.0 });
    const auto loud = tone::sine (tone::Frequency { 200.0 }, tone::Peak { fromDecibels (-20.0) }, tone::Duration { 0.5 });
    // The quiet part at -60 dBFS is below the -35 dBFS threshold of the 100 % run, and the loud
    // part at -20 is above it. Both are above the -80 dBFS threshold of the 0 % run, which serves
    // as the open reference.
    const size_t onset = input.size();
    input.insert (input.end(), loud.begin(), loud.end());

    const auto gated = wetOutput (input, { { "cleanOn", 1.0f }, { "cleanup", 100.0f } });
    const auto open = wetOutput (input, { { "cleanOn", 1.0f }, { "cleanup", 0.0f } });

    // The wet signal trails the input by the look-ahead plus one to two periods.
    const size_t arrives = onset + latencyAt48k + 2 * 240;
    // Opening time allowed to the gate. It happens to equal one period of the 200 Hz tone, but the
    // two uses of 240 are independent.
    const size_t fiveMs = 240;
    const analysis::Span gatedAfter { gated, arrives + fiveMs, 2400 };
    const analysis::Span openAfter { open, arrives + fiveMs, 2400 };
    EXPECT_NEAR (analysis::toDecibels (analysis::rms (gatedAfter) / analysis::rms (openAfter)), 0.0, 0.5);

    // The last 100 ms before the loud input begins. The output still holds the quiet tone here,
    // since the loud part arrives only after the latency.
    const analysis::Span gatedBefore { gated, onset - 4800, 4800 };
    const analysis::Span openBefore { open, onset - 4800, 4800 };
    EXPECT_NEAR (analysis::toDecibels (analysis::rms (gatedBefore) / analysis::rms (openBefore)), -34.0, 0.5);
}

TEST (CleanupChain, SettingsChangeTheFiltersAtTheNextBlock)
{
    const auto input = tone::sine (tone::Frequency { 50.0 }, tone::Peak { 0.01f }, tone::Duration { 3.5 });
    // Must be a multiple of the 512 sample block, because the callback compares block starts for
    // equality: 512 x 94 = 48128.
    const int switchAt = 512 * 94; // about 1 s

    const auto out = wetOutput (input, { { "cleanOn", 1.0f }, { "hum", 2.0f }, { "sensitivity", 0.0f } },
                                [switchAt] (ProcessorHarness& harness, int start) {
                                    if (start == switchAt)
                                        harness.set ("hum", 1.0f);
                                });

    // Ends at sample 43200, before the switch. The second stretch starts a full second after it,
    // when the new notches have settled, and ends inside the 3.5 s input.
    const double before = analysis::rms ({ out, 24000, 19200 });
    const double after = analysis::rms ({ out, (size_t) switchAt + 48000, 48000 });
    // A sine with a peak of 0.01 has an RMS of 0.01 / sqrt (2), so an unchanged tone gives 0 dB
    // here.
    EXPECT_NEAR (analysis::toDecibels (before / 0.01 * std::sqrt (2.0)), 0.0, 0.3) << "the 60 Hz set passes 50 Hz";
    EXPECT_LT (analysis::toDecibels (after / before), -30.0) << "the 50 Hz set designed at the switch removes it";
}

TEST (CleanupChain, SwitchedOffItLeavesTheVoiceAlone)
{
    voice::Style style;
    style.breathLevel = 0.1f;
    const auto input = voice::steadyVoice (140.0f, 1.0, style);

    const auto reference = wetOutput (input, {});
    const auto withSettings = wetOutput (input, { { "cleanOn", 0.0f }, { "lowCut", 400.0f }, { "hum", 1.0f }, { "cleanup", 100.0f } });
    // Compares every sample exactly: with the chain off, its other settings must not even change
    // the rounding.
    EXPECT_EQ (withSettings, reference);

    // The same settings with the chain on have to change the output. Without this, the equality
    // above would also pass if the settings never reached the chain.
    const auto cleaned = wetOutput (input, { { "cleanOn", 1.0f }, { "lowCut", 400.0f }, { "hum", 1.0f }, { "cleanup", 100.0f } });
    EXPECT_NE (cleaned, reference);
}

TEST (CleanupChain, NeverTouchesTheDryPath)
{
    // Each channel would suffer from the chain: the hum notch and the 400 Hz low cut would take
    // the 50 Hz tone, and the gate at -35 dBFS would hold down a voice with an RMS of about -50
    // dBFS. Different signals left and right also show that the channels are not mixed.
    const auto left = tone::sine (tone::Frequency { 50.0 }, tone::Peak { 0.01f }, tone::Duration { 1.0 });
    voice::Style style;
    style.rms = 0.003f;
    const auto right = voice::steadyVoice (120.0f, 1.0, style);

    for (const bool bypassed : { false, true })
    {
        const char* path = bypassed ? "bypass" : "mix 0 %";
        // The bypass run keeps mix at 100 %, so it is the bypass and not the mix that brings the
        // dry signal.
        auto harness = preparedHarness ({ { "cleanOn", 1.0f }, { "lowCut", 400.0f }, { "hum", 1.0f }, { "cleanup", 100.0f }, { "mix", bypassed ? 100.0f : 0.0f }, { "bypass", bypassed ? 1.0f : 0.0f } });
        const auto out = harness->process ({ left, right });

        // Bypass cross-fades as L + (dry - L) x 1, exact up to the rounding of L.
        for (size_t n = latencyAt48k; n < left.size(); ++n)
        {
            ASSERT_NEAR (out[0][n], left[n - latencyAt48k], 1e-8f) << path << " " << n;
            ASSERT_NEAR (out[1][n], right[n - latencyAt48k], 1e-8f) << path << " " << n;
        }
    }
}

TEST (FilterDesign, KeepsTheFrequencyBetween5HzAndJustBelowNyquist)
{
    struct Case
    {
        const char* name;
        double sampleRate, requestedHz, usedHz;
    };

    const Case cases[] = {
        { "above 0.49 fs at 48 kHz", 48000.0, 30000.0, 0.49 * 48000.0 },
        { "above 0.49 fs at 8 kHz", 8000.0, 4500.0, 0.49 * 8000.0 },
        { "below 5 Hz", 48000.0, 1.0, 5.0 },
    };

    // Limits are 23520 Hz at 48 kHz and 3920 Hz at 8 kHz. A request beyond a limit must give bit
    // for bit the coefficients of a request at the limit, for all three filter kinds.
    for (const auto kind : { Biquad::Kind::highPass, Biquad::Kind::lowPass, Biquad::Kind::notch })
    {
        for (const auto& c : cases)
        {
            Biquad requested, used;
            designBiquad (requested, kind, c.sampleRate, c.requestedHz, 0.707);
            designBiquad (used, kind, c.sampleRate, c.usedHz, 0.707);
            EXPECT_EQ (requested.b0, used.b0) << c.name;
            EXPECT_EQ (requested.b1, used.b1) << c.name;
            EXPECT_EQ (requested.b2, used.b2) << c.name;
            EXPECT_EQ (requested.a1, used.a1) << c.name;
            EXPECT_EQ (requested.a2, used.a2) << c.name;
            // The magnitude of a2 is the product of the two pole radii, so it has to be below 1
            // for both poles to lie inside the unit circle.
            EXPECT_LT (std::abs (requested.a2), 1.0f) << c.name << ": the limited design stays stable";
        }
    }
}

TEST (CleanupChainStage, TakesHumAndRumbleOutOfAVoiceAndKeepsItsHarmonics)
{
    struct Case
    {
        const char* name;
        int humChoice;
        double mainsHz;
    };

    // Keeps the voice's harmonics clear of the notches: 196.7 Hz is nearly 17 Hz above the closest
    // one, 180 Hz, and the higher harmonics are further away.
    constexpr double voiceHz = 196.7;
    constexpr double rumbleHz = 23.3;
    constexpr double seconds = 3.0;

    for (const auto& c : { Case { "50 Hz mains", 1, 50.0 }, Case { "60 Hz mains", 2, 60.0 } })
    {
        auto input = voice::steadyVoice ((float) voiceHz, seconds, steadyVoiceStyle());
        for (int h = 1; h <= 3; ++h)
            input = added (input, tone::sine (tone::Frequency { c.mainsHz * h }, tone::Peak { 0.02f / (float) h }, tone::Duration { seconds }));
        input = added (input, tone::sine (tone::Frequency { rumbleHz }, tone::Peak { 0.03f }, tone::Duration { seconds }));

        // In order: chain on, low cut at 90 Hz, the hum set, clean-up at 0 % so that the gate
        // stays open. By the high-pass formula this cut takes about 23.5 dB off the rumble at 23.3
        // Hz but only 0.2 dB off the voice's fundamental, which fits the limits below.
        const CleanupChain::Settings settings { true, 90.0f, c.humChoice, 0.0f };
        const auto output = throughChain (input, settings);

        // The notches ring for about 0.2 s; the second half is settled.
        const size_t from = (size_t) (1.5 * fs48k);
        const size_t length = input.size() - from;
        // Compares one frequency at a time before and after, so hum, rumble and voice can sound
        // together and still be judged apart.
        auto changeDb = [&] (double hz) {
            return analysis::toDecibels (analysis::toneAmplitude ({ output, from, length }, fs48k, hz)
                                         / analysis::toneAmplitude ({ input, from, length }, fs48k, hz));
        };

        for (int h = 1; h <= 3; ++h)
            EXPECT_LT (changeDb (c.mainsHz * h), -30.0) << c.name << ": hum harmonic " << h;

        EXPECT_LT (changeDb (rumbleHz), -20.0) << c.name << ": rumble";

        for (int k = 1; k <= 6; ++k)
            EXPECT_NEAR (changeDb (voiceHz * k), 0.0, 0.5) << c.name << ": voice harmonic " << k;
    }
}

TEST (CleanupChainStage, GatesTheNoiseBetweenPhrasesAndLeavesThePhrasesAlone)
{
    constexpr double phraseSeconds = 0.8;
    constexpr double restSeconds = 1.0;
    constexpr float noiseRms = 1.0e-4f; // -80 dBFS, below the gate's threshold at 50 %

    const auto phrase = voice::steadyVoice (203.1f, phraseSeconds, steadyVoiceStyle());
    std::vector<float> input (phrase);
    // The rest is digital silence until the noise is added to the whole input, so afterwards it
    // holds noise alone.
    input.resize (input.size() + (size_t) (restSeconds * fs48k), 0.0f);
    input.insert (input.end(), phrase.begin(), phrase.end());

    // A fixed seed repeats the same noise on each run.
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, noiseRms);
    for (auto& x : input)
        x += noise (random);

    const auto output = throughChain (input, { true, 20.0f, 0, 50.0f });
    auto changeDb = [&] (double startSeconds, double seconds) {
        const analysis::Span in { input, (size_t) (startSeconds * fs48k), (size_t) (seconds * fs48k) };
        // Reads the same positions as the input span, which works because throughChain returns one
        // sample for each sample it is given.
        const analysis::Span out { output, in.start, in.length };
        return analysis::toDecibels (analysis::rms (out) / analysis::rms (in));
    };

    EXPECT_NEAR (changeDb (0.0, phraseSeconds), 0.0, 0.1) << "first phrase";
    // Skips the first 20 ms of the phrase, while the gate is still opening.
    EXPECT_NEAR (changeDb (phraseSeconds + restSeconds + 0.02, phraseSeconds - 0.02), 0.0, 0.1) << "second phrase, once open";

    // The envelope lets go within about 250 ms and the gain closes in 80 ms
    // steps toward -34 dB, not toward silence.
    const double restLevelDb = changeDb (phraseSeconds + 0.75, 0.2);
    EXPECT_LT (restLevelDb, -30.0) << "rest";
    EXPECT_GT (restLevelDb, -36.0) << "rest";
}
