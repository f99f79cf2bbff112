#include "support/SungVoice.h"
#include "support/VoiceQuality.h"
#include "support/VoiceSignal.h"

#include <engine/PitchShifter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int controlInterval = 32;
constexpr double judgedFrom = 0.25;    // seconds: the shifter has settled
constexpr double centsPerOctave = 1200.0;

struct Drive
{
    double sampleRate = 48000.0;
    double period = 240.0;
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
    shifter.setPeriod ((float) drive.period, drive.voiced);
    std::vector<float> out (input.size());

    for (size_t n = 0; n < input.size(); ++n)
    {
        shifter.push (input[n]);
        if ((n + 1) % controlInterval == 0)
            shifter.setPeriod ((float) drive.period, drive.voiced);
        out[n] = shifter.render (0, drive.ratio, drive.formantRate);
    }

    return out;
}

double centsOff (double hz, double referenceHz)
{
    return centsPerOctave * std::log2 (hz / referenceHz);
}

struct PitchFigures
{
    std::vector<double> cents;   // per frame, signed, against the wanted pitch
    int subharmonicFrames = 0;
    int unpitchedFrames = 0;
};

PitchFigures pitchAgainst (const std::vector<float>& signal, size_t from, size_t to, double sampleRate, double wantedHz)
{
    PitchFigures figures;
    for (const auto& frame : quality::pitchTrack (signal, from, to, sampleRate, wantedHz / 3.2, wantedHz * 1.5))
    {
        if (frame.hz <= 0.0)
            ++figures.unpitchedFrames;
        else if (frame.hz < 0.75 * wantedHz)
            ++figures.subharmonicFrames;
        else
            figures.cents.push_back (centsOff (frame.hz, wantedHz));
    }
    return figures;
}

voice::Style styleAt (double sampleRate, voice::Vowel vowel, float breath)
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.vowel = vowel;
    style.breathLevel = breath;
    return style;
}
} // namespace

TEST (ShifterQuality, Survey)
{
    const double JIT = std::atof (std::getenv ("JIT")); const double notes[] = { 110.0, 130.81, 220.0, 349.23, 466.16, 523.25, 880.0 };
    for (const double sampleRate : { 44100.0, 48000.0 })
        for (const double target : notes)
        {
            const double sung = target * std::exp2 (-30.0 / centsPerOctave);
            const auto clean = voice::render (voice::steadyTrack ((float) sung, 1.2, sampleRate), styleAt (sampleRate, voice::vowelA(), 0.0f));
            const auto natural = voice::render (voice::withJitter (voice::steadyTrack ((float) sung, 1.2, sampleRate), sampleRate, JIT, 7),
                                                styleAt (sampleRate, voice::vowelA(), 0.02f));

            Drive drive;
            drive.sampleRate = sampleRate;
            drive.period = sampleRate / sung;
            drive.ratio = (float) (target / sung); if (std::getenv ("RATIO")) drive.ratio = (float) std::atof (std::getenv ("RATIO"));
            const auto out = shifted (clean, drive);
            const auto outNatural = shifted (natural, drive);
            const auto from = (size_t) (judgedFrom * sampleRate);

            const auto in = pitchAgainst (clean, from, clean.size(), sampleRate, sung);
            const auto p = pitchAgainst (out, from, out.size(), sampleRate, target);
            const double jIn = quality::localJitter (quality::cycleLengths (natural, from, natural.size(), drive.period));
            const double jOut = quality::localJitter (quality::cycleLengths (outNatural, from, outNatural.size(), sampleRate / target));
            const double hIn = quality::harmonicsToNoiseDb (natural, from, natural.size() - from, sampleRate, sung);
            const double hOut = quality::harmonicsToNoiseDb (outNatural, from, outNatural.size() - from, sampleRate, target);
            std::printf ("%5.0f %7.2f: in sd %.3f med %.3f | out sd %.3f med %.3f p95 %.2f sub %d | jitter %.3f%% -> %.3f%% | HNR %.1f -> %.1f\n",
                         sampleRate, target, quality::standardDeviation (in.cents), quality::percentile (in.cents, 0.5),
                         quality::standardDeviation (p.cents), quality::percentile (p.cents, 0.5),
                         quality::percentile ([&] { auto a = p.cents; for (auto& c : a) c = std::abs (c); return a; }(), 0.95),
                         p.subharmonicFrames, 100 * jIn, 100 * jOut, hIn, hOut);
        }
}
TEST (ShifterQuality, DebugVibrato)
{
    const double sampleRate = 48000.0, target = 261.63;
    const double lagSeconds = std::atof (std::getenv ("LAG"));
    voice::Style style = styleAt (sampleRate, voice::vowelA(), 0.0f);
    style.vibratoHz = 5.5f;
    style.vibratoCents = 30.0f;
    const auto track = voice::steadyTrack ((float) (target * std::exp2 (15.0 / 1200.0)), 2.0, sampleRate);
    const auto sung = voice::withVibrato (track, style);
    const auto x = voice::render (track, style);
    PitchShifter shifter;
    shifter.prepare (sampleRate);
    std::vector<float> out (x.size());
    const auto lag = (size_t) (lagSeconds * sampleRate);
    float ratio = 1.0f;
    for (size_t n = 0; n < x.size(); ++n)
    {
        shifter.push (x[n]);
        if (n % 32 == 31)
        {
            const double f = sung[n > lag ? n - lag : 0];
            shifter.setPeriod ((float) (sampleRate / f), true);
            ratio = (float) (target / f);
        }
        out[n] = shifter.render (0, ratio, 1.0f);
    }
    auto p = pitchAgainst (out, 24000, out.size(), sampleRate, target);
    auto mags = p.cents; for (auto& c : mags) c = std::abs (c);
    std::printf ("lag %.3f: median %.3f p95 %.3f sd %.3f\n", lagSeconds, quality::percentile (mags, 0.5), quality::percentile (mags, 0.95), quality::standardDeviation (p.cents));
}
