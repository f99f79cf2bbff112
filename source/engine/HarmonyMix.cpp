/*
 * Sets each harmony voice's on state, pitch ratio and pan gains, which mixInto then reads for
 * every sample.
 */
#include "HarmonyMix.h"

#include "HarmonyWalk.h"

#include <cmath>

namespace
{
constexpr double levelRampSeconds = 0.05;
} // namespace

void HarmonyMix::prepare (double sampleRate)
{
    enabled.fill (false);

    for (auto& level : levels)
    {
        level.reset (sampleRate, levelRampSeconds);
        level.setCurrentAndTargetValue (0.0f);
    }
}

void HarmonyMix::reset() noexcept
{
    enabled.fill (false);

    for (auto& level : levels)
        level.setCurrentAndTargetValue (0.0f);
}

void HarmonyMix::update (const Settings& settings) noexcept
{
    for (size_t k = 0; k < (size_t) numVoices; ++k)
    {
        // Maps -100 ... +100 to an angle of 0 ... pi/2. The centre gives pi/4, about 0.707 on each
        // side, and the squared gains sum to 1 at every position.
        const double theta = (settings.panPercent[k] / 100.0 + 1.0) * juce::MathConstants<double>::pi / 4.0;
        panLeft[k] = (float) std::cos (theta);
        panRight[k] = (float) std::sin (theta);
    }
}

void HarmonyMix::followMainVoice (const std::array<int, numVoices>& steps,
                                  float target,
                                  float outputNote,
                                  float inputNote,
                                  uint16_t scaleMask) noexcept
{
    for (size_t k = 0; k < (size_t) numVoices; ++k)
    {
        enabled[k] = steps[k] != 0;

        // A voice switched off keeps its last ratio, because mixInto still renders it at that
        // pitch while its level fades out.
        if (enabled[k])
            ratios[k] = harmonyRatio (harmonyNote ((int) target, steps[k], scaleMask), target, outputNote, inputNote);
    }
}
