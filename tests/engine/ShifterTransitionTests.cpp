#include "support/ShifterDrive.h"
#include "support/VoiceQuality.h"
#include <VoiceSignal.h>

#include <engine/PitchShifter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

// The shifter moving between the untouched input and a shift, and holding a
// shift, on a voice whose period is a fraction of a sample off a whole one.
namespace
{
constexpr double fs48k = 48000.0;
constexpr size_t controlInterval = 32;
constexpr double centsPerOctave = 1200.0;

double ratioOfCents (double cents)
{
    return std::exp2 (cents / centsPerOctave);
}

// The shifter fed as the pipeline feeds it, with the pitch ratio of each
// output sample given by ratioAt (seconds).
std::vector<float> shiftedWith (const std::vector<float>& input, double period, const std::function<double (double)>& ratioAt)
{
    PitchShifter shifter;
    shifter.prepare (fs48k);
    shifter.setPeriod ((float) period, true);
    std::vector<float> out (input.size());

    for (size_t n = 0; n < input.size(); ++n)
    {
        shifter.push (input[n]);
        if ((n + 1) % controlInterval == 0)
            shifter.setPeriod ((float) period, true);
        out[n] = shifter.render (0, (float) ratioAt ((double) n / fs48k), 1.0f);
    }
    return out;
}

std::vector<float> vowelAt (double hz, double seconds)
{
    voice::Style style;
    style.sampleRate = fs48k;
    style.vowel = voice::vowelO();
    return voice::steadyVoice ((float) hz, seconds, style);
}

// The largest second difference: a step or a kink in the waveform stands
// out against the smooth curve of a band-limited voice.
double largestCurvature (const std::vector<float>& x, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t n = std::max (from, (size_t) 2); n < to; ++n)
        largest = std::max (largest, std::abs ((double) x[n] - 2.0 * x[n - 1] + x[n - 2]));
    return largest;
}
} // namespace

// A correction of 30 cents starts and ends in the middle of a held vowel:
// the output never bends further than the correction, shows no click, and
// ends up the input at the latency again.
TEST (ShifterTransitions, ACorrectionEndsBackAtTheUntouchedInputWithoutAClick)
{
    constexpr double seconds = 4.0;
    constexpr double correctionFrom = 0.5, correctionTo = 1.2;
    constexpr double correctionCents = 30.0;
    constexpr double identityAfter = 3.5; // the delay has found the latency again
    // On its way back the delay bends the pitch by 3 cents, and onto the
    // epochs by a tenth of the shift.
    constexpr double returnBendCents = 3.0;
    constexpr double epochBendShare = 0.1;
    constexpr double frameToleranceCents = 0.5;
    const int latency = lookaheadFor (fs48k);

    for (const double hz : { 220.0, 146.83, 440.0 })
    {
        const auto input = vowelAt (hz, seconds);
        const auto output = shiftedWith (input, fs48k / hz, [&] (double t) {
            return t >= correctionFrom && t < correctionTo ? ratioOfCents (correctionCents) : 1.0;
        });
        const auto label = std::to_string (hz) + " Hz";

        const auto out = quality::pitchTrack (output, (size_t) (0.3 * fs48k), output.size(), fs48k, hz / 1.3, hz * 1.3);
        double lowest = 0.0, highest = 0.0;
        for (const auto& frame : out)
        {
            ASSERT_GT (frame.hz, 0.0) << label;
            const double cents = centsPerOctave * std::log2 (frame.hz / hz);
            lowest = std::min (lowest, cents);
            highest = std::max (highest, cents);
        }

        // A click is a kink sharper than anything the steady sound holds,
        // untouched or shifted.
        const auto steadyShiftFrom = (size_t) ((correctionFrom + 0.2) * fs48k) + (size_t) latency;
        const auto steadyShiftTo = (size_t) (correctionTo * fs48k);
        const double steadyCurvature = std::max (largestCurvature (input, 0, input.size()), largestCurvature (output, steadyShiftFrom, steadyShiftTo));
        const double outputCurvature = largestCurvature (output, (size_t) latency + 2, output.size());
        const auto identityFrom = (size_t) (identityAfter * fs48k);
        const double nullDb = quality::signalToErrorDb (input, output, identityFrom, output.size() - identityFrom, latency);

        std::printf ("%s: output pitch %+.2f .. %+.2f cents, curvature %.4f against the steady sound's %.4f, null after %.1f s %.1f dB\n",
                     label.c_str(), lowest, highest, outputCurvature, steadyCurvature, identityAfter, nullDb);

        EXPECT_GE (lowest, -returnBendCents - frameToleranceCents) << label;
        EXPECT_LE (highest, (1.0 + epochBendShare) * correctionCents + frameToleranceCents) << label;
        EXPECT_LE (outputCurvature, 1.2 * steadyCurvature) << label;
        EXPECT_GE (nullDb, 40.0) << label;
    }
}

// A steady ratio gives a steady output: whatever the shift, every 25 ms
// frame holds the shifted pitch, with no bend where the delay drops a period.
TEST (ShifterTransitions, ASteadyRatioHoldsItsPitchInEveryFrame)
{
    constexpr double seconds = 2.5;

    for (const double hz : { 220.0, 146.83, 440.0 })
    {
        const auto input = vowelAt (hz, seconds);
        for (const double cents : { 2.0, -5.0, 30.0, -45.0 })
        {
            const double ratio = ratioOfCents (cents);
            const auto output = shiftedWith (input, fs48k / hz, [&] (double) { return ratio; });
            const double wanted = hz * ratio;
            double worst = 0.0;
            for (const auto& frame : quality::pitchTrack (output, (size_t) (0.2 * fs48k), output.size(), fs48k, wanted / 1.3, wanted * 1.3))
                worst = std::max (worst, frame.hz > 0.0 ? std::abs (centsPerOctave * std::log2 (frame.hz / wanted)) : centsPerOctave);

            std::printf ("%.2f Hz shifted %+.0f cents: worst frame %.3f cents off\n", hz, cents, worst);
            EXPECT_LE (worst, 1.0) << hz << " Hz, " << cents << " cents";
        }
    }
}
