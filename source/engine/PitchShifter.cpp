#include "PitchShifter.h"

#include <cmath>

namespace
{
constexpr double lowestFrequency = 50.0;
} // namespace

int lookaheadFor (double sampleRate) noexcept
{
    const auto maxPeriod = (int) std::ceil (sampleRate / lowestFrequency);
    return (int) std::ceil (1.25 * maxPeriod) + 4;
}

void PitchShifter::prepare (double sampleRate)
{
    lookahead = lookaheadFor (sampleRate);
    newestSample = 0.0f;
}

void PitchShifter::push (float x) noexcept
{
    newestSample = x;
}

float PitchShifter::render (int voice, float, float) noexcept
{
    return voice == 0 ? newestSample : 0.0f;
}

void PitchShifter::setPeriod (float, bool) noexcept {}
