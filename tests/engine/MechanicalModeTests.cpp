/*
 * Checks the ring modulator, comb and robot modes by running synthetic input through a prepared
 * harness and comparing the output with values worked out in the test. Impulses, constants and
 * steady voices are chosen so that the expected result is simple to state: side bands, decaying
 * echoes or a held root note. The two tests that switch mode while running keep their own model of
 * the effect's time, which stands still during the pause. The last test leaves the harness out and
 * feeds the stage sample by sample.
 */
#include "support/ConfiguredHarness.h"
#include "support/SignalAnalysis.h"
#include "support/Tone.h"
#include <VoiceSignal.h>

#include <engine/MechanicalVoice.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double fs48k = 48000.0;
constexpr int modeOff = 0, modeRobot = 1, modeRing = 2, modeComb = 3;
constexpr float combFeedback = 0.82f;
constexpr float combOutputGain = 0.45f;

// Correction 0 % keeps the main voice at the sung pitch; later settings may
// override it.
std::unique_ptr<ProcessorHarness> preparedWith (const ParameterSettings& settings, double sampleRate = fs48k)
{
    ParameterSettings all { { "correction", 0.0f } };
    all.insert (all.end(), settings.begin(), settings.end());
    return preparedHarness (all, sampleRate);
}

std::vector<float> monoOut (ProcessorHarness& harness, const std::vector<float>& input,
                            const ProcessorHarness::BlockSizes& blocks = ProcessorHarness::fixedBlocks (512),
                            const std::function<void (int, juce::MidiBuffer&)>& onBlock = {})
{
    return harness.process (copies (input, 2), blocks, onBlock)[0];
}

std::vector<float> impulseAt (size_t position, size_t length, float amplitude)
{
    std::vector<float> x (length, 0.0f);
    x[position] = amplitude;
    return x;
}

size_t firstNonZero (const std::vector<float>& x, float above)
{
    for (size_t n = 0; n < x.size(); ++n)
        if (std::abs (x[n]) > above)
            return n;
    return x.size();
}

voice::Style vowelA()
{
    voice::Style style;
    style.vowel = voice::vowelA();
    return style;
}
} // namespace

// Multiplying by a sine carrier replaces a partial at f with two at f - 100 and f + 100. The
// voice's partials lie at 200, 400, 600 Hz and so on, so their side bands land on 100, 300, 500
// Hz, and nothing may remain on the even multiples.
TEST (RingModulator, A100HzCarrierOnA200HzVoiceLeavesOnlyOddMultiplesOf100Hz)
{
    const auto input = voice::steadyVoice (200.0f, 2.0, vowelA());
    auto plain = preparedWith ({});
    auto ring = preparedWith ({ { "mechMode", (float) modeRing }, { "mechFreq", 100.0f }, { "mechMix", 100.0f } });

    const auto dry = monoOut (*plain, input);
    const auto out = monoOut (*ring, input);
    // The first second is skipped to let the chain settle. The second that is measured holds a
    // whole number of cycles of each multiple of 100 Hz, which keeps neighbouring partials from
    // leaking into one another.
    const analysis::Span late { out, 48000, 48000 };
    const double fundamental = analysis::toneAmplitude ({ dry, 48000, 48000 }, fs48k, 200.0);

    const double at100 = analysis::toneAmplitude (late, fs48k, 100.0);
    const double at200 = analysis::toneAmplitude (late, fs48k, 200.0);
    const double at300 = analysis::toneAmplitude (late, fs48k, 300.0);
    const double at400 = analysis::toneAmplitude (late, fs48k, 400.0);
    std::printf ("ring 100 Hz on 200 Hz voice, relative to the voice's fundamental: 100 Hz %.1f dB, 200 Hz %.1f dB, 300 Hz %.1f dB, 400 Hz %.1f dB\n",
                 analysis::toDecibels (at100 / fundamental), analysis::toDecibels (at200 / fundamental),
                 analysis::toDecibels (at300 / fundamental), analysis::toDecibels (at400 / fundamental));

    // Half the fundamental moves to each side band.
    EXPECT_NEAR (analysis::toDecibels (at100 / fundamental), analysis::toDecibels (0.5), 1.0);
    // 300 Hz receives two contributions, 200 + 100 and 400 - 100, whose phases decide whether they
    // add or cancel, so only a lower bound is set. 100 Hz comes from 200 - 100 alone and can be
    // held to half the fundamental.
    EXPECT_GT (at300, 0.3 * fundamental);
    EXPECT_LT (analysis::toDecibels (at200 / fundamental), -60.0);
    EXPECT_LT (analysis::toDecibels (at400 / fundamental), -60.0);
}

TEST (CombFilter, ImpulseEchoesEveryPeriodOfTheFrequencyDecayingByTheLoopGain)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float mechFreq;
        int delay;
    };

    // The lowest setting (20 Hz) needs the longest delay, which still fits the
    // buffer of sampleRate / 20 + 8 samples.
    const Case cases[] = {
        { "100 Hz at 48 kHz", 48000.0, 100.0f, 480 },
        { "lowest frequency at 48 kHz", 48000.0, 20.0f, 2400 },
        { "highest frequency at 48 kHz", 48000.0, 2000.0f, 24 },
        { "441 Hz at 44.1 kHz", 44100.0, 441.0f, 100 },
    };

    for (const auto& c : cases)
    {
        // Quiet enough for the detector to call it unvoiced, so the shifter
        // passes it as a plain delay.
        const float amplitude = 0.1f;
        auto harness = preparedWith ({ { "mechMode", (float) modeComb }, { "mechFreq", c.mechFreq }, { "mechMix", 100.0f }, { "sensitivity", 0.0f } },
                                     c.sampleRate);
        // The tail leaves room for the latency and the echoes: at 20 Hz the input is 24000 + 12 *
        // 2400 = 52800 samples long.
        const auto out = monoOut (*harness, impulseAt (100, (size_t) (c.sampleRate * 0.5) + 12 * (size_t) c.delay, amplitude));

        const size_t first = firstNonZero (out, 1e-6f);
        // This also catches an output with no impulse, since first is then out.size(), and it
        // keeps the indexing below in range.
        ASSERT_LT (first + 11 * (size_t) c.delay, out.size()) << c.name;
        EXPECT_NEAR (out[first], combOutputGain * amplitude, 1e-6f) << c.name;

        for (int k = 0; k < 10; ++k)
        {
            const size_t at = first + (size_t) (k * c.delay);
            // Dividing neighbouring echoes gives the loop gain whatever the input level. The first
            // echo is 0.45 * 0.1 = 0.045 and the eleventh still about 0.0062, far above the 1e-6
            // tolerance.
            const float ratio = out[at + (size_t) c.delay] / out[at];
            EXPECT_NEAR (ratio, combFeedback, 1e-4f) << c.name << " echo " << k;

            for (size_t n = at + 1; n < at + (size_t) c.delay; ++n)
                ASSERT_NEAR (out[n], 0.0f, 1e-6f) << c.name << " between echoes " << k << " and " << k + 1 << " at " << n;
        }
    }
}

TEST (MechanicalModes, NoMixChangesNothing)
{
    voice::Style style = vowelA();
    style.vibratoHz = 5.0f;
    style.vibratoCents = 40.0f;
    const auto input = voice::render (voice::melodyTrack ({ { 57, 30, 0.5 }, { 62, -20, 0.5 } }, fs48k), style);

    for (const bool corrected : { false, true })
    {
        const float correction = corrected ? 100.0f : 0.0f;
        // Each correction value needs its own reference because the comparison is sample-exact.
        // With mix 0, Robot must not draw the pitch towards the key root in either case.
        auto off = preparedWith ({ { "mechMode", (float) modeOff }, { "mechMix", 0.0f }, { "correction", correction }, { "key", 2.0f } });
        const auto reference = monoOut (*off, input);

        for (const int mode : { modeRobot, modeRing, modeComb })
        {
            auto harness = preparedWith ({ { "mechMode", (float) mode }, { "mechMix", 0.0f }, { "correction", correction }, { "key", 2.0f } });
            EXPECT_EQ (monoOut (*harness, input), reference) << "mode " << mode << " correction " << correction;
        }
    }
}

TEST (RingModulator, PhaseAdvancesOnlyWhileRingIsSelected)
{
    // A constant input is unvoiced and leaves the shifter unchanged, so the
    // output shows the carrier itself.
    const float level = 0.5f;
    const float mechFreq = 130.0f;
    const int blockSize = 480;
    const int ringBlocks = 10, offBlocks = 7;

    auto harness = preparedWith ({ { "mechMode", (float) modeRing }, { "mechFreq", mechFreq }, { "mechMix", 100.0f } });
    const float increment = harness->get ("mechFreq") / (float) fs48k;

    const std::vector<float> input ((size_t) (blockSize * (2 * ringBlocks + offBlocks)), level);
    const auto out = monoOut (*harness, input, ProcessorHarness::fixedBlocks (blockSize),
                              [&] (int start, juce::MidiBuffer&) {
                                  const int block = start / blockSize;
                                  // The mode changes only at block starts: blocks 0 to 9 ring, 10
                                  // to 16 are off and 17 to 26 ring again, which puts the pause at
                                  // samples 4800 to 8159.
                                  harness->set ("mechMode", (float) (block >= ringBlocks && block < ringBlocks + offBlocks ? modeOff : modeRing));
                              });

    double phase = 0.0;
    const int settled = 2 * lookaheadFor (fs48k);
    int checked = 0;

    for (int n = 0; n < (int) input.size(); ++n)
    {
        const int block = n / blockSize;
        const bool ringOn = block < ringBlocks || block >= ringBlocks + offBlocks;

        if (ringOn)
        {
            // The phase is advanced before it is used, so sample 0 already carries one increment.
            // The unsettled start has to be stepped through as well, or all later expectations
            // would be shifted.
            phase += (double) increment;
            phase -= std::floor (phase);
        }

        if (n < settled)
            continue;

        // n needs no latency offset: the input is constant, and the carrier is applied in output
        // time.
        const float expected = ringOn ? level * (float) std::sin (juce::MathConstants<double>::twoPi * phase) : level;
        ASSERT_NEAR (out[(size_t) n], expected, 1e-5f) << "sample " << n << (ringOn ? " ring" : " off");
        ++checked;
    }

    EXPECT_GT (checked, 8000);
}

TEST (CombFilter, BufferStandsStillWhileAnotherModeIsSelected)
{
    const int blockSize = 100;
    const int delay = 480;
    const float amplitude = 0.1f;
    // Both limits are multiples of blockSize, so the switch falls exactly there. The pause of 1700
    // samples leaves 260 over after three delays of 480; a buffer that kept running would
    // therefore put its echoes 260 samples off.
    const int combUntil = 3000, combAgainFrom = 4700; // the pause is not a whole number of delays

    auto harness = preparedWith ({ { "mechMode", (float) modeComb }, { "mechFreq", 100.0f }, { "mechMix", 100.0f }, { "sensitivity", 0.0f } });
    const auto out = monoOut (*harness, impulseAt (100, 9000, amplitude), ProcessorHarness::fixedBlocks (blockSize),
                              [&] (int start, juce::MidiBuffer&) { harness->set ("mechMode", (float) (start >= combUntil && start < combAgainFrom ? modeOff : modeComb)); });

    const size_t first = firstNonZero (out, 1e-6f);
    // The impulse has to be in the comb before the pause, otherwise there would be no echo to
    // freeze. This also keeps sinceImpulse positive in the loop below.
    ASSERT_LT (first, (size_t) combUntil);

    // Time as the comb sees it: only samples processed in Comb mode count.
    auto combTime = [&] (int n) { return n < combUntil ? n : n < combAgainFrom ? combUntil
                                                                               : n - (combAgainFrom - combUntil); };

    int echoesAfterThePause = 0;
    for (int n = combAgainFrom; n < (int) out.size(); ++n)
    {
        // With first at 1304, for example, sample 4700 has comb time 3000 and sinceImpulse 1696.
        // The next echo is number 4, at sinceImpulse 1920 and sample 4924, with level 0.045 *
        // 0.82^4, about 0.020.
        const int sinceImpulse = combTime (n) - (int) first;
        const bool onEcho = sinceImpulse % delay == 0;
        const int echo = sinceImpulse / delay;
        const float expected = onEcho ? combOutputGain * amplitude * std::pow (combFeedback, (float) echo) : 0.0f;
        ASSERT_NEAR (out[(size_t) n], expected, 1e-6f) << "sample " << n;
        echoesAfterThePause += onEcho ? 1 : 0;
    }

    for (int n = combUntil; n < combAgainFrom; ++n)
        ASSERT_EQ (out[(size_t) n], 0.0f) << "the comb is silent while Off is selected, sample " << n;

    EXPECT_GE (echoesAfterThePause, 8);
}

// The root is picked by distance from the sung pitch: 66.15 goes to 62, which is 4.15 away against
// 7.85 to 74, while 68.9 goes to 74. At half mix the target moves half the way, so 70 with root 74
// gives 72.
TEST (Robot, HoldsTheKeyRootInTheOctaveNearestTheSinger)
{
    struct Case
    {
        const char* name;
        float mixPercent;
        std::vector<voice::Note> sung;
        std::vector<float> heard; // per sung note, once the averaged pitch has settled
    };

    // Key D: the root sits at 62 or 74; half the mix lands between the
    // chromatic target and the root.
    const Case cases[] = {
        { "full mix", 100.0f, { { 60, 10, 0.8 }, { 64, -20, 0.8 }, { 66, 15, 0.8 }, { 69, -10, 0.8 }, { 71, 20, 0.8 } }, { 62, 62, 62, 74, 74 } },
        { "half mix", 50.0f, { { 60, 10, 0.8 }, { 66, -5, 0.8 }, { 70, 5, 0.8 } }, { 61, 64, 72 } },
    };

    for (const auto& c : cases)
    {
        const auto input = voice::render (voice::melodyTrack (c.sung, fs48k), vowelA());
        // preparedHarness is called directly, because preparedWith would set correction to 0 and
        // keep the voice at its sung pitch.
        auto harness = preparedHarness ({ { "key", 2.0f }, { "mechMode", (float) modeRobot }, { "mechMix", c.mixPercent } });
        const auto out = monoOut (*harness, input);

        double noteStart = 0.0;
        for (size_t i = 0; i < c.sung.size(); ++i)
        {
            const double noteEnd = noteStart + c.sung[i].seconds;
            const double wantedHz = voice::midiToHz (c.heard[i]);
            // Measuring starts halfway through the 0.8 s note and is shifted by the look-ahead to
            // output time. 12000 samples are 0.25 s, so the window closes 0.15 s before the next
            // note arrives.
            const auto from = (size_t) ((noteEnd - 0.4) * fs48k) + (size_t) lookaheadFor (fs48k);
            const auto estimate = analysis::fundamental ({ out, from, 12000 }, fs48k, wantedHz * 0.8, wantedHz * 1.25);
            EXPECT_NEAR (analysis::centsBetween (estimate.hz, wantedHz), 0.0, 5.0) << c.name << ", sung note " << i;
            noteStart = noteEnd;
        }
    }
}

// The mechanical voice on its own: a mix automated from 0 to 100 % fades the
// ring modulation in over 30 ms, so the switch cannot click.
TEST (MechanicalVoiceStage, AMixChangeFadesTheRingInWithoutAClick)
{
    constexpr double toneHz = 200.3;
    constexpr float ringHz = 97.0f;
    constexpr int switchAt = 9600;   // 200 ms in
    constexpr int rampLength = 1440; // 30 ms
    const auto input = tone::sine (tone::Frequency { toneHz }, tone::Peak { 0.5f }, tone::Duration { 0.6 });

    MechanicalVoice mechanical;
    const MechanicalVoice::Settings dry { mechRing, ringHz, 0.0f };
    const MechanicalVoice::Settings ring { mechRing, ringHz, 100.0f };
    mechanical.prepare (fs48k, dry);
    mechanical.update (dry);

    std::vector<float> output (input.size());
    for (size_t n = 0; n < input.size(); ++n)
    {
        if (n == (size_t) switchAt)
            mechanical.update (ring);
        output[n] = mechanical.process (input[n]);
    }

    auto largestStep = [&] (size_t from, size_t to) {
        float largest = 0.0f;
        for (size_t n = from + 1; n < to; ++n)
            largest = std::max (largest, std::abs (output[n] - output[n - 1]));
        return largest;
    };

    const size_t rampEnd = (size_t) (switchAt + rampLength);
    // The settled ring is a fair yardstick: the dry tone moves by at most 0.5 * 2 pi * 200.3 /
    // 48000, about 0.0131 per sample, and the two half-level side bands at 103.3 and 297.3 Hz
    // together have the same bound. The range checked starts 480 samples early so that the jump at
    // switchAt itself is included.
    const float steadyRingStep = largestStep (rampEnd, output.size());
    EXPECT_LE (largestStep ((size_t) switchAt - 480, rampEnd), 1.1f * steadyRingStep) << "the switch clicks";
    EXPECT_NEAR (analysis::toneAmplitude ({ output, 0, (size_t) switchAt }, fs48k, toneHz), 0.5, 0.01) << "before the switch";

    // Fully mixed, the tone gives way to its two sidebands at half its level each.
    const analysis::Span settled { output, rampEnd, output.size() - rampEnd };
    EXPECT_LT (analysis::toneAmplitude (settled, fs48k, toneHz), 0.005);
    EXPECT_NEAR (analysis::toneAmplitude (settled, fs48k, toneHz - ringHz), 0.25, 0.01);
    EXPECT_NEAR (analysis::toneAmplitude (settled, fs48k, toneHz + ringHz), 0.25, 0.01);
}
