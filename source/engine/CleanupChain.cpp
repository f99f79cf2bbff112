#include "CleanupChain.h"

namespace
{
constexpr float lowCutQ = 0.707f;
constexpr float humNotchQ = 30.0f;
constexpr int sixtyHertzHumChoice = 2;
constexpr float lowCutTolerance = 0.01f; // Hz a cutoff must move before it is redesigned

constexpr float gateReleaseSeconds = 0.05f;
constexpr float gateOpeningSeconds = 0.002f;
constexpr float gateClosingSeconds = 0.08f;

// The gate's threshold runs from -80 dBFS at 0 % to -35 dBFS at 100 %.
float gateThresholdFor (float amount) noexcept
{
    return std::pow (10.0f, (45.0f * amount - 80.0f) / 20.0f);
}

// The per-sample factor of a one-pole decay with the given time constant.
float decayFactor (float seconds, float fs) noexcept
{
    return std::exp (-1.0f / (seconds * fs));
}
} // namespace

void CleanupChain::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    lowCut.reset();
    for (auto& notch : humNotches)
        notch.reset();
    designedLowCutHz = -1.0f;
    designedHumChoice = -1;

    const auto fs = (float) newSampleRate;
    gateRelease = decayFactor (gateReleaseSeconds, fs);
    gateOpening = 1.0f - decayFactor (gateOpeningSeconds, fs);
    gateClosing = 1.0f - decayFactor (gateClosingSeconds, fs);
    gateEnvelope = 0.0f;
    gateGain = 1.0f;
}

void CleanupChain::update (const Settings& settings) noexcept
{
    if (std::abs (settings.lowCutHz - designedLowCutHz) > lowCutTolerance)
    {
        designBiquad (lowCut, Biquad::Kind::highPass, sampleRate, settings.lowCutHz, lowCutQ);
        designedLowCutHz = settings.lowCutHz;
    }

    // With hum off the 50 Hz notches are designed but left out.
    if (settings.humChoice != designedHumChoice)
    {
        const double base = settings.humChoice == sixtyHertzHumChoice ? 60.0 : 50.0;
        for (size_t h = 0; h < humNotches.size(); ++h)
            designBiquad (humNotches[h], Biquad::Kind::notch, sampleRate, base * (double) (h + 1), humNotchQ);
        designedHumChoice = settings.humChoice;
    }

    on = settings.on;
    humOn = settings.humChoice != 0;

    const float amount = settings.cleanupPercent / 100.0f;
    gateOn = amount > 0.0f;
    gateThreshold = gateThresholdFor (amount);
}
