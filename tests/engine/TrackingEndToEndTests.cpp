#include "support/ConfiguredHarness.h"
#include "support/HardVoiceTakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

// What a listener hears of the detector: hard-tuned renders of the takes
// that trouble a pitch tracker, their output pitch measured in short windows
// against the note each stretch of the take should land on.
namespace
{
constexpr double rate = 48000.0;
constexpr int latency = 1204;
constexpr int hardTunePreset = 1;
constexpr std::size_t judgedWindow = 1200; // 25 ms
constexpr std::size_t windowHop = 96;      // 2 ms
constexpr double offCents = 50.0;
constexpr double longestAllowedStretchMs = 20.0;
constexpr double lowestMeasurableHz = 81.0; // a window of 25 ms holds two periods of this
constexpr double ambiguousCents = 15.0;     // this close to the middle between two notes, either may be the target
constexpr double octaveGuard = 0.9;         // share of the highest peak the chosen one needs

// A note's first 20 ms are the detector's to find it in; its last 30 ms fade
// out (the takes' longest release), where the level, not the pitch, is what
// a listener follows.
constexpr std::size_t judgedFromOnset = 960;
constexpr std::size_t judgedUntilEnd = 1440;

// The pitch of one short window by the normalised autocorrelation: its first
// peak within 90 % of the highest, refined by a parabola. Cents-accurate,
// which is all a 50 cent judgement needs, and quick enough for thousands of
// windows; 0 when nothing in the range is periodic.
double windowPitch (const std::vector<float>& signal, std::size_t start, std::size_t length, double lowestHz, double highestHz)
{
    const float* x = signal.data() + start;
    const int shortest = std::max (2, (int) std::floor (rate / highestHz));
    const int longest = std::min ((int) length / 2, (int) std::ceil (rate / lowestHz));

    std::vector<double> prefix (length + 1, 0.0);
    for (std::size_t n = 0; n < length; ++n)
        prefix[n + 1] = prefix[n] + (double) x[n] * x[n];

    std::vector<double> nsdf ((size_t) longest + 2, 0.0);
    for (int lag = shortest - 1; lag <= longest + 1; ++lag)
    {
        const auto terms = (int) length - lag;
        float r = 0.0f;
        for (int i = 0; i < terms; ++i)
            r += x[i] * x[i + lag];
        const double m = prefix[(size_t) terms] + (prefix[length] - prefix[(size_t) lag]);
        nsdf[(size_t) lag] = m > 0.0 ? 2.0 * r / m : 0.0;
    }

    double highest = 0.0;
    for (int lag = shortest; lag <= longest; ++lag)
        highest = std::max (highest, nsdf[(size_t) lag]);

    for (int lag = shortest; lag <= longest; ++lag)
    {
        const double a = nsdf[(size_t) lag - 1], b = nsdf[(size_t) lag], c = nsdf[(size_t) lag + 1];
        if (b > 0.0 && b >= a && b > c && b >= octaveGuard * highest)
        {
            const double den = a - 2.0 * b + c;
            const double offset = den < 0.0 ? 0.5 * (a - c) / den : 0.0;
            return rate / ((double) lag + offset);
        }
    }

    return 0.0;
}

std::vector<float> hardTuned (const std::vector<float>& input)
{
    ProcessorHarness harness;
    harness->setCurrentProgram (hardTunePreset);
    harness.set ("scale", 0.0f); // Chromatic: every note is a target
    harness->prepareToPlay (rate, 512);
    return harness.process (copies (input, 2))[0];
}

double noteOf (double hz)
{
    return 69.0 + 12.0 * std::log2 (hz / 440.0);
}

// Cents from the output pitch to the nearest note the true pitch may be
// corrected to.
double centsOffTarget (double outputHz, double trueHz)
{
    const double sung = noteOf (trueHz);
    const double nearest = std::round (sung);
    const double output = noteOf (outputHz);
    double off = std::abs (output - nearest);

    if (std::abs (std::abs (sung - nearest) - 0.5) * 100.0 < ambiguousCents)
        off = std::min (off, std::abs (output - (nearest + (sung > nearest ? 1.0 : -1.0))));

    return 100.0 * off;
}

struct Judgement
{
    int windows = 0;
    int offWindows = 0;
    double longestStretchMs = 0.0;
};

// Judges every window of the output whose input lies wholly inside a voiced
// stretch of the take, between its first 20 ms and its fade. The output trails the input by the latency and, for
// each grain, about one and a half periods.
Judgement judge (const std::vector<float>& output, const hardtakes::Take& take)
{
    Judgement j;

    for (std::size_t k = 0; k < take.onsets.size(); ++k)
    {
        int run = 0;
        for (std::size_t start = take.onsets[k] + judgedFromOnset; start + judgedWindow + judgedUntilEnd <= take.ends[k]; start += windowHop)
        {
            double trueHz = 0.0;
            for (std::size_t n = start; n < start + judgedWindow; ++n)
                trueHz += take.sung[n];
            trueHz /= (double) judgedWindow;

            const auto outputStart = start + (std::size_t) latency + (std::size_t) std::lround (1.5 * rate / trueHz);
            if (outputStart + judgedWindow > output.size())
                break;

            const double target = voice::midiToHz ((float) std::round (noteOf (trueHz)));
            const double hz = windowPitch (output, outputStart, judgedWindow, std::max (lowestMeasurableHz, 0.8 * target), 2.5 * target);
            const bool off = hz <= 0.0 || centsOffTarget (hz, trueHz) > offCents;

            ++j.windows;
            j.offWindows += off ? 1 : 0;
            run = off ? run + 1 : 0;
            if (run > 0)
                j.longestStretchMs = std::max (j.longestStretchMs, 1000.0 * (double) (run - 1) * (double) windowHop / rate);
        }
    }

    return j;
}
} // namespace

TEST (TrackingEndToEnd, HardTunedOnsetsAndALowSpeakingVoiceStayOnTheirNotes)
{
    struct Case
    {
        const char* name;
        hardtakes::Take take;
    };

    const Case cases[] = {
        { "onsets after silence", hardtakes::onsets (hardtakes::Lead::silence, 24, 82.0f, 300.0f, rate, 21) },
        { "onsets after breath noise", hardtakes::onsets (hardtakes::Lead::breath, 24, 82.0f, 300.0f, rate, 22) },
        { "onsets after a fricative-like hiss", hardtakes::onsets (hardtakes::Lead::fricative, 24, 82.0f, 300.0f, rate, 23) },
        { "low speaking voice", hardtakes::lowSpeech (15.0, {}, rate, 24) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = hardTuned (c.take.signal);
        const auto j = judge (output, c.take);

        std::cout << "[ figure   ] hard-tuned " << c.name << ": " << j.windows << " windows of 25 ms, more than 50 cents off their note "
                  << 100.0 * j.offWindows / std::max (j.windows, 1) << " %, longest such stretch " << j.longestStretchMs << " ms" << std::endl;

        ASSERT_GT (j.windows, 1000);
        EXPECT_LT (j.longestStretchMs, longestAllowedStretchMs);
    }
}
