/*
 * Prepares the state that the per-sample process reads. prepare comes first, as it sizes the
 * buffer that update limits the delay against. update leaves the ring phase and the comb's
 * contents alone, so a running effect continues across blocks.
 */
#include "MechanicalVoice.h"

#include <algorithm>

namespace
{
constexpr double mixRampSeconds = 0.03;
constexpr double lowestCombHz = 20.0;
constexpr int combGuardSamples = 8;
} // namespace

void MechanicalVoice::prepare (double newSampleRate, const Settings& initial)
{
    sampleRate = newSampleRate;

    combBuffer.assign ((size_t) (std::floor (newSampleRate / lowestCombHz) + combGuardSamples), 0.0f);
    combIndex = 0;
    ringPhase = 0.0;

    mixSmooth.reset (newSampleRate, mixRampSeconds);
    mixSmooth.setCurrentAndTargetValue (initial.mixPercent / 100.0f);
}

void MechanicalVoice::reset (const Settings& settings) noexcept
{
    std::fill (combBuffer.begin(), combBuffer.end(), 0.0f);
    combIndex = 0;
    ringPhase = 0.0;
    mixSmooth.setCurrentAndTargetValue (settings.mixPercent / 100.0f);
}

void MechanicalVoice::update (const Settings& settings) noexcept
{
    mode = settings.mode;
    mixSmooth.setTargetValue (settings.mixPercent / 100.0f);

    const auto fs = (float) sampleRate;
    ringIncrement = settings.frequencyHz / fs;

    // One period of the frequency, within what the buffer holds.
    const auto delay = (int) std::lround ((double) fs / settings.frequencyHz);
    // At 48 kHz and 110 Hz the delay is 436 samples. Staying below the buffer size means one wrap
    // always brings the read index back into range.
    combDelay = delay < 1 ? 1 : std::min (delay, (int) combBuffer.size() - 1);
}
