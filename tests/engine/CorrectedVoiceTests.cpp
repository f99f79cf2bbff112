/*
 * Sings synthetic melodies into the whole processor and measures how closely the output keeps to
 * the wanted pitch and to the reported latency. sing renders a take, process runs it through a
 * fresh processor, and heldFrames tracks the pitch of the output and turns it into errors in
 * cents, either against the target notes or against the input. report prints the figures, and the
 * tests then set limits on their spread. Every comparison between input and output has to shift
 * one of them by lookaheadFor, because the output lags by that much.
 */
#include "support/ConfiguredHarness.h"
#include "support/DetunedTakes.h"
#include "support/SignalAnalysis.h"
#include "support/SungVoice.h"
#include "support/VoiceQuality.h"
#include <VoiceSignal.h>

#include <engine/PitchShifter.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <random>

// The corrected voice through the whole processor, judged as a musician
// hears it: pitch in 25 ms windows every 2 ms on held notes.
namespace
{
constexpr double fs48k = 48000.0;
constexpr double settleSeconds = 0.03; // each note's first 30 ms are not judged
constexpr double edgeSeconds = 0.02;   // nor its last 20 ms
// 25 ms is 1200 samples at 48 kHz, several periods of the notes sung here.
constexpr double windowSeconds = 0.025;
constexpr int hardTunePreset = 1;

// Both melodies close on the B below middle C.
std::vector<voice::Note> detunedMelody()
{
    return detunedtakes::detunedMelody ({ 59, -20, 0.8 });
}

std::vector<voice::Note> melodyForVibrato()
{
    return detunedtakes::melodyForVibrato ({ 59, -15, 0.8 });
}

struct Take
{
    voice::Track sung; // the sung frequency of every sample
    std::vector<float> audio;
};

// A take with a slow +/- 3 cent drift on every note, breath, and optionally vibrato.
Take sing (const std::vector<voice::Note>& notes, float vibratoCents)
{
    const auto style = detunedtakes::singingStyle (vibratoCents);
    const auto track = voice::withDrift (voice::melodyTrack (notes, fs48k), fs48k, 3.0);
    // The two get different tracks: the stored one has the vibrato added, while render takes the
    // plain track and the style that describes the vibrato.
    return { voice::withVibrato (track, style), voice::render (track, style) };
}

ProcessorHarness::Channels process (const std::vector<float>& input, const ParameterSettings& settings)
{
    ProcessorHarness harness;
    // The program is loaded first and the single settings after it, since a program loaded later
    // could overwrite them. prepareToPlay follows, before any audio.
    harness->setCurrentProgram (hardTunePreset);
    for (const auto& [id, value] : settings)
        harness.set (id, value);
    harness->prepareToPlay (fs48k, 512);
    return harness.process (copies (input, 2));
}

// For each judged frame of each held note: the frame's output pitch in cents
// against the note's target, or, when against the input, against the
// input's pitch measured the same way one latency earlier.
struct HeldFrames
{
    // Signed errors. The sign is needed for the standard deviation; magnitudes() removes it for
    // the percentiles.
    std::vector<double> cents;
    // Frames without a usable pitch in the output or in the reference. They are left out of cents,
    // so a test that looks at cents alone would not notice them.
    int unpitched = 0;
};

HeldFrames heldFrames (const std::vector<float>& output,
                       const std::vector<float>& input,
                       const std::vector<voice::Note>& notes,
                       bool againstInput,
                       const std::vector<float>& targetNotes = {})
{
    const auto latency = (size_t) lookaheadFor (fs48k);
    const auto window = (size_t) std::lround (windowSeconds * fs48k);
    HeldFrames frames;
    double noteStart = 0.0;

    for (size_t index = 0; index < notes.size(); ++index)
    {
        const auto& note = notes[index];
        const double noteEnd = noteStart + note.seconds;
        if (! note.rest)
        {
            // targetNotes runs parallel to notes, with rests included, so it needs an entry for a
            // rest too, although that value is never read.
            const double targetHz = voice::midiToHz (targetNotes.empty() ? note.midiNote : targetNotes[index]);
            // Rounding up here and down at the end keeps the stretch inside the judged part. A 0.8
            // s note starting at 0 s is judged from sample 1440 to 37440.
            const auto first = (size_t) std::ceil ((noteStart + settleSeconds) * fs48k);
            const auto last = (size_t) std::floor ((noteEnd - edgeSeconds) * fs48k);
            // The output is read one latency later than the input, so out[i] and in[i] belong to
            // the same moment of singing. The search covers a factor of 1.3 either way, about 4.5
            // semitones, which leaves an octave above or below out of range.
            const auto out = quality::pitchTrack (output, first + latency, last + latency, fs48k, targetHz / 1.3, targetHz * 1.3, windowSeconds);
            const auto in = againstInput ? quality::pitchTrack (input, first, last, fs48k, targetHz / 1.3, targetHz * 1.3, windowSeconds)
                                         : out;

            for (size_t i = 0; i < out.size(); ++i)
            {
                // Stops at the first frame whose window would reach beyond the judged part and
                // pick up the next note.
                if (out[i].centre + window / 2 > last + latency)
                    break;
                const double reference = againstInput ? in[i].hz : targetHz;
                if (out[i].hz <= 0.0 || reference <= 0.0)
                    ++frames.unpitched;
                else
                    frames.cents.push_back (1200.0 * std::log2 (out[i].hz / reference));
            }
        }
        // Advances over rests as well, otherwise every later note would be looked for too early.
        noteStart = noteEnd;
    }

    return frames;
}

std::vector<double> magnitudes (std::vector<double> values)
{
    for (auto& v : values)
        v = std::abs (v);
    return values;
}

double shareWithin (const std::vector<double>& cents, double bound)
{
    const auto within = std::count_if (cents.begin(), cents.end(), [bound] (double c) { return std::abs (c) <= bound; });
    // With no frames the share is 0, which avoids dividing by zero and makes the lower limits in
    // the tests fail instead of pass.
    return cents.empty() ? 0.0 : (double) within / (double) cents.size();
}

void report (const char* what, const HeldFrames& frames)
{
    const auto size = magnitudes (frames.cents);
    std::printf ("%s: %zu frames, median |error| %.3f cents, p95 %.2f, %.2f %% within 5 cents, sd %.3f, unpitched %d\n", what, size.size(),
                 quality::percentile (size, 0.5), quality::percentile (size, 0.95), 100.0 * shareWithin (frames.cents, 5.0),
                 quality::standardDeviation (frames.cents), frames.unpitched);
}
} // namespace

TEST (CorrectedVoice, HardTuneHoldsADriftingTakeOnItsNotes)
{
    const auto take = sing (detunedMelody(), 0.0f);
    const auto frames = heldFrames (process (take.audio, { { "key", 0 }, { "scale", 1 } })[0], take.audio, detunedMelody(), false);
    report ("hard tune, drifting take", frames);

    // Makes sure there is enough to judge before the shares mean anything. With 2000 frames, 99.5
    // % within 5 cents allows 10 outliers.
    ASSERT_GT (frames.cents.size(), 2000u);
    EXPECT_EQ (frames.unpitched, 0);
    EXPECT_GE (shareWithin (frames.cents, 5.0), 0.995);
    EXPECT_LE (quality::percentile (magnitudes (frames.cents), 0.5), 0.2);
}

TEST (CorrectedVoice, HardTuneHoldsAVibratoTakeOnItsNotes)
{
    const auto take = sing (melodyForVibrato(), 30.0f);
    const auto frames = heldFrames (process (take.audio, { { "key", 0 }, { "scale", 1 } })[0], take.audio, melodyForVibrato(), false);
    report ("hard tune, 30 cent vibrato", frames);

    ASSERT_GT (frames.cents.size(), 2000u);
    EXPECT_GE (shareWithin (frames.cents, 5.0), 0.99);
}

TEST (CorrectedVoice, NoCorrectionFollowsTheSungPitch)
{
    for (const float vibrato : { 0.0f, 30.0f })
    {
        // Either function returns a temporary, and binding it to a const reference keeps it alive
        // until the end of this pass of the loop.
        const auto& notes = vibrato > 0.0f ? melodyForVibrato() : detunedMelody();
        const auto take = sing (notes, vibrato);
        const auto frames = heldFrames (process (take.audio, { { "key", 0 }, { "scale", 1 }, { "correction", 0 } })[0], take.audio, notes, true);
        report (vibrato > 0.0f ? "correction 0 %, vibrato, output against input" : "correction 0 %, output against input", frames);

        ASSERT_GT (frames.cents.size(), 2000u) << vibrato;
        // The standard deviation ignores a constant offset, so this limits how much the output
        // wavers around the sung pitch.
        EXPECT_LE (quality::standardDeviation (frames.cents), 1.0) << vibrato;
    }
}

// What the host is told is what it gets: isolated clicks, a note's onset and
// a burst of noise leave the wet path at the reported latency, and a
// half-wet mix does not comb-filter against the dry path.
TEST (CorrectedVoice, WetPathKeepsTheReportedLatency)
{
    const int latency = lookaheadFor (fs48k);
    // 48000 / 200 is a period of 240 samples, so the tolerance is 60 samples.
    const double quarterOfDefaultPeriod = 0.25 * fs48k / 200.0;

    std::vector<float> clicks ((size_t) fs48k, 0.0f);
    // Clicks lie 9000 samples apart, while the delay search spans only 600 either way, so the
    // correlation cannot match a click with its neighbour.
    for (size_t n = 4000; n < clicks.size(); n += 9000)
        clicks[n] = 0.8f;

    std::mt19937 random (11);
    std::normal_distribution<float> gauss (0.0f, 0.1f);
    std::vector<float> noiseBurst ((size_t) fs48k, 0.0f);
    // Half a sine over 12000 samples fades the noise in and out, so the burst has no hard edge of
    // its own.
    for (size_t n = 12000; n < 24000; ++n)
        noiseBurst[n] = gauss (random) * (float) std::sin (juce::MathConstants<double>::pi * (double) (n - 12000) / 12000.0);

    const auto take = sing (detunedMelody(), 0.0f);
    const std::vector<float> onset (take.audio.begin(), take.audio.begin() + (std::ptrdiff_t) fs48k);

    struct Case
    {
        const char* name;
        const std::vector<float>& input;
        size_t from, length;
        double tolerance;
    };

    for (const auto& c : { Case { "click train", clicks, 2000, 40000, quarterOfDefaultPeriod },
                           Case { "noise burst", noiseBurst, 12000, 14000, quarterOfDefaultPeriod } })
    {
        const auto out = process (c.input, { { "key", 0 }, { "scale", 1 } })[0];
        // The start is given in output time, hence the added latency.
        const double delay = quality::delayByCorrelation (c.input, out, c.from + (size_t) latency, c.length, latency - 600, latency + 600);
        std::printf ("%s: wet delay %.2f samples, latency %d\n", c.name, delay, latency);
        EXPECT_NEAR (delay, latency, c.tolerance) << c.name;
    }

    // A note's onset, by where its level first reaches a third of the held
    // level (1 ms windows).
    const auto onsetOf = [] (const std::vector<float>& x, size_t from) {
        const size_t window = 48;
        // The held level is taken from 100 ms of sound that starts 0.25 s after the search begins.
        const double held = analysis::rms ({ x, from + 12000, 4800 });
        for (size_t n = from; n + window < x.size(); ++n)
            if (analysis::rms ({ x, n, window }) >= held / 3.0)
                return (double) n;
        // Returned when the level is never reached.
        return -1.0;
    };
    std::vector<float> afterSilence (9600, 0.0f);
    afterSilence.insert (afterSilence.end(), onset.begin(), onset.end());
    const auto onsetOut = process (afterSilence, { { "key", 0 }, { "scale", 1 } })[0];
    // The output is searched from the end of the leading silence, sample 9600, and the input from
    // its beginning. Both results count from the start of their signal, so the difference is the
    // delay.
    const double onsetDelay = onsetOf (onsetOut, 9600) - onsetOf (afterSilence, 0);
    std::printf ("note onset: wet delay %.1f samples, latency %d\n", onsetDelay, latency);
    // A quarter of a period at note 60.25: about 265 Hz, 181 samples, so 45 samples either way.
    EXPECT_NEAR (onsetDelay, latency, 0.25 * fs48k / voice::midiToHz (60.25f));

    // Correction 0 %: the voice at ratio 1, half wet against all wet.
    const std::vector<double> edges { 100, 500, 1000, 2000, 4000, 8000, 12000, 14000, 16000 };
    const ParameterSettings unchanged { { "key", 0 }, { "scale", 1 }, { "correction", 0 } };
    auto halfWet = unchanged;
    // Equal parts of wet and dry would show a delay error as a dip in some band. If they were 3
    // samples apart, they would cancel at 48000 / 6 = 8000 Hz.
    halfWet.push_back ({ "mix", 50 });
    const auto wet = process (take.audio, unchanged)[0];
    const auto mixed = process (take.audio, halfWet)[0];
    const auto wetBands = quality::bandLevelsDb (wet, 24000, wet.size() - 24000, fs48k, edges);
    const auto mixedBands = quality::bandLevelsDb (mixed, 24000, mixed.size() - 24000, fs48k, edges);
    // Each band runs from edges[b] to edges[b + 1], so nine edges give eight bands.
    for (size_t b = 0; b < wetBands.size(); ++b)
        EXPECT_NEAR (mixedBands[b], wetBands[b], 1.0) << "mix 50 %, band from " << edges[b] << " Hz";
}

// A harmony voice a third above in C major and the formant knob hold the
// main voice's precision. The harmony is panned hard left, so it is the
// difference of the two channels.
TEST (CorrectedVoice, HarmonyVoicesAndTheFormantKnobHoldThePrecision)
{
    const auto take = sing (detunedMelody(), 0.0f);
    // One target for each melody note, with 0 in the place of the rest. The steps follow the
    // scale, so thirds are major or minor: the closing B, 59, gets D, 62.
    const std::vector<float> thirdsAbove { 64, 65, 67, 69, 71, 0, 72, 74, 76, 71, 67, 65, 62 };

    const auto harmony = process (take.audio, { { "key", 0 }, { "scale", 1 }, { "harm1Interval", 9 }, { "harm1Level", 100 }, { "harm1Pan", -100 } });
    std::vector<float> harmonyAlone (harmony[0].size());
    // The main voice is equal in both channels and drops out of the difference. The right channel
    // alone is the main voice without the harmony.
    for (size_t n = 0; n < harmonyAlone.size(); ++n)
        harmonyAlone[n] = harmony[0][n] - harmony[1][n];

    struct Case
    {
        const char* name;
        std::vector<float> output;
        std::vector<float> targets;
    };

    const Case cases[] = {
        { "harmony +2 steps", harmonyAlone, thirdsAbove },
        { "main voice beside the harmony", harmony[1], {} },
        { "formant +3 semitones", process (take.audio, { { "key", 0 }, { "scale", 1 }, { "formant", 3 } })[0], {} },
        { "formant -3 semitones, formants moving with the pitch", process (take.audio, { { "key", 0 }, { "scale", 1 }, { "formant", -3 }, { "formantPreserve", 0 } })[0], {} },
    };

    for (const auto& c : cases)
    {
        // Cases with an empty target list are judged against the melody's own notes. The formant
        // cases belong there, since moving the formants must not move the pitch.
        const auto frames = heldFrames (c.output, take.audio, detunedMelody(), false, c.targets);
        report (c.name, frames);
        ASSERT_GT (frames.cents.size(), 2000u) << c.name;
        EXPECT_GE (shareWithin (frames.cents, 5.0), 0.995) << c.name;
        EXPECT_LE (quality::percentile (magnitudes (frames.cents), 0.5), 0.2) << c.name;
    }
}
