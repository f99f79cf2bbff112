#include "support/ConfiguredHarness.h"
#include "support/HardTuneRender.h"
#include "support/Tone.h"
#include "support/VoiceQuality.h"
#include <VoiceSignal.h>

#include <engine/PitchShifter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// A note that is already in tune goes through Hard Tune untouched: the wet
// path is the input at the reported latency, frame by frame and sample by
// sample, however the detector's reading wobbles by a fraction of a cent.
namespace
{
constexpr double fs48k = 48000.0;
constexpr double seconds = 2.0;
constexpr double settledAfter = 0.3; // the detector has locked on

struct InTuneCase
{
    std::string name;
    double hz;
    std::vector<float> input;
};

std::vector<InTuneCase> inTuneCases()
{
    // A4, A3, E5 and A5: every period a fraction of a sample off a whole one.
    std::vector<InTuneCase> cases;
    for (const double hz : { 440.0, 220.0, (double) voice::midiToHz (76.0f), 880.0 })
    {
        cases.push_back ({ "sine at " + std::to_string (hz) + " Hz", hz, tone::sine (tone::Frequency { hz }, tone::Peak { 0.3f }, tone::Duration { seconds }) });

        voice::Style style;
        style.sampleRate = fs48k;
        cases.push_back ({ "vowel at " + std::to_string (hz) + " Hz", hz, voice::steadyVoice ((float) hz, seconds, style) });
    }
    return cases;
}
} // namespace

TEST (InTuneIdentity, HardTuneLeavesAnInTuneNoteAsItIs)
{
    const int latency = lookaheadFor (fs48k);
    const auto from = (size_t) (settledAfter * fs48k);

    for (const auto& c : inTuneCases())
    {
        const auto output = peer::hardTuneInCMajor (c.input, fs48k);

        // Output frames of 25 ms against the input's frames one latency earlier.
        const auto to = output.size();
        const auto out = quality::pitchTrack (output, from + (size_t) latency, to, fs48k, c.hz / 1.3, c.hz * 1.3);
        const auto in = quality::pitchTrack (c.input, from, to - (size_t) latency, fs48k, c.hz / 1.3, c.hz * 1.3);
        ASSERT_EQ (out.size(), in.size()) << c.name;

        int framesOff = 0;
        double worstCents = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const double cents = out[i].hz > 0.0 && in[i].hz > 0.0 ? 1200.0 * std::log2 (out[i].hz / in[i].hz) : 1200.0;
            worstCents = std::max (worstCents, std::abs (cents));
            framesOff += std::abs (cents) > 1.0 ? 1 : 0;
        }

        const double nullDb = quality::signalToErrorDb (c.input, output, from + (size_t) latency, to - from - (size_t) latency, latency);
        std::printf ("%s: %d of %zu frames more than 1 cent off, worst %.3f cents; null at the latency %.1f dB\n", c.name.c_str(), framesOff,
                     out.size(), worstCents, nullDb);

        ASSERT_GT (out.size(), 500u) << c.name;
        EXPECT_EQ (framesOff, 0) << c.name << ", worst " << worstCents << " cents";
        EXPECT_GE (nullDb, 40.0) << c.name;
    }
}
