/*
 * Reshapes a frequency track, one value in Hz per sample, by scaling a copy, and supplies the
 * formants of one vowel.
 */
#include "SungVoice.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <random>

namespace voice
{
namespace
{
constexpr double driftHz[] = { 0.37, 0.83 };
} // namespace

Track withJitter (const Track& track, double sampleRate, double share, uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss (0.0, share);
    Track out (track);
    // The phase counts cycles of the altered track, so a new factor is drawn only when a cycle
    // ends. Values of 0 or below are kept and leave the phase where it is.
    double phase = 0.0, factor = 1.0 + gauss (random);

    for (auto& hz : out)
    {
        if (hz <= 0.0f)
            continue;
        hz = (float) (hz * factor);
        phase += hz / sampleRate;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            factor = 1.0 + gauss (random);
        }
    }

    return out;
}

Track withDrift (const Track& track, double sampleRate, double cents)
{
    Track out (track);
    for (size_t n = 0; n < out.size(); ++n)
    {
        const double t = (double) n / sampleRate;
        // Each sine swings by half of cents, so their sum stays within the bound.
        const double wander = 0.5 * cents * (std::sin (juce::MathConstants<double>::twoPi * driftHz[0] * t) + std::sin (juce::MathConstants<double>::twoPi * driftHz[1] * t + 1.3));
        out[n] = (float) (out[n] * std::exp2 (wander / 1200.0));
    }
    return out;
}

Vowel vowelU() { return { { 320.0f, 800.0f, 2400.0f, 3400.0f }, { 70.0f, 90.0f, 160.0f, 250.0f } }; }
} // namespace voice
