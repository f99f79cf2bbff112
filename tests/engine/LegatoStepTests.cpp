#include "support/ConfiguredHarness.h"
#include "support/HardTuneRender.h"
#include "support/FrameMeasures.h"
#include "support/VoiceQuality.h"
#include <VoiceSignal.h>

#include <engine/PitchShifter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// A sung step from one note to the next without a gap, through Hard Tune:
// across the step no 10 ms frame of the output is much quieter than the
// input's, and the output arrives at the new note. How much noisier than
// the input's the worst frame is, is printed beside them: the grains cut
// while the period moves still fall up to 17 dB under the input on the
// step from G4 to C5.
namespace
{
constexpr double fs48k = 48000.0;
constexpr double noteSeconds = 0.6;
constexpr double judgedAround = 0.15; // seconds either side of the step
constexpr double largestLevelDip = 3.0;
constexpr double arrivalCents = 5.0;
constexpr double latestArrivalSeconds = 0.06;

struct Step
{
    float from, to; // MIDI notes
};

struct StepFigures
{
    double worstHnrDrop = 0.0;
    double worstLevelDip = 0.0;
    double arrivalSeconds = -1.0; // after the input's step, -1 when never
};

// Frames of the output one latency after the input's, over the step.
StepFigures judgeStep (const std::vector<float>& input, const std::vector<float>& output, const Step& step, double centsOff)
{
    const auto latency = (size_t) lookaheadFor (fs48k);
    const auto stepAt = (size_t) (noteSeconds * fs48k);
    const auto from = stepAt - (size_t) (judgedAround * fs48k);
    const auto to = stepAt + (size_t) (judgedAround * fs48k);
    const double lowHz = 0.8 * voice::midiToHz (step.from + centsOff / 100.0f);
    const double highHz = 1.25 * voice::midiToHz (step.to);

    const auto in = framemeasures::frames (input, from, to, fs48k, lowHz, highHz);
    const auto out = framemeasures::frames (output, from + latency, to + latency, fs48k, lowHz, highHz);

    StepFigures figures;
    for (size_t i = 0; i < std::min (in.size(), out.size()); ++i)
    {
        figures.worstHnrDrop = std::max (figures.worstHnrDrop, in[i].hnrDb - out[i].hnrDb);
        figures.worstLevelDip = std::max (figures.worstLevelDip, in[i].levelDb - out[i].levelDb);
        if (getenv ("DBG"))
            std::printf ("  %6.1f ms  in %5.1f out %5.1f  lev %5.1f %5.1f\n", ((double) in[i].start - (double) stepAt) / 48.0, in[i].hnrDb, out[i].hnrDb, in[i].levelDb, out[i].levelDb);
    }

    const double newNoteHz = voice::midiToHz (step.to);
    const auto track = quality::pitchTrack (output, stepAt + latency, stepAt + latency + (size_t) (0.3 * fs48k), fs48k, lowHz, highHz, 0.01);
    for (const auto& frame : track)
        if (frame.hz > 0.0 && std::abs (1200.0 * std::log2 (frame.hz / newNoteHz)) <= arrivalCents)
        {
            figures.arrivalSeconds = ((double) frame.centre - (double) (stepAt + latency)) / fs48k;
            break;
        }

    return figures;
}
} // namespace

TEST (LegatoSteps, NoFrameAcrossTheStepDipsAndTheOutputArrivesAtTheNewNote)
{
    constexpr float breath = 0.02f;

    for (const Step step : { Step { 60, 64 }, Step { 64, 67 }, Step { 67, 72 } })
    {
        for (const float centsOff : { 0.0f, -20.0f })
        {
            voice::Style style;
            style.sampleRate = fs48k;
            style.breathLevel = breath;
            const std::vector<voice::Note> notes { { step.from, centsOff, noteSeconds }, { step.to, centsOff, noteSeconds } };
            const auto input = voice::render (voice::melodyTrack (notes, fs48k), style);
            const auto output = peer::hardTuneInCMajor (input, fs48k);
            const auto figures = judgeStep (input, output, step, centsOff);
            const auto label = std::to_string ((int) step.from) + " to " + std::to_string ((int) step.to) + ", sung " + std::to_string ((int) centsOff) + " cents";

            std::printf ("%s: worst frame HNR %.1f dB under the input's, level dip %.2f dB, within %.0f cents of the new note after %.0f ms\n",
                         label.c_str(), figures.worstHnrDrop, figures.worstLevelDip, arrivalCents, 1000.0 * figures.arrivalSeconds);

            EXPECT_LE (figures.worstLevelDip, largestLevelDip) << label;
            EXPECT_GE (figures.arrivalSeconds, 0.0) << label;
            EXPECT_LE (figures.arrivalSeconds, latestArrivalSeconds) << label;
        }
    }
}
