#include "InputFeed.h"

#include <cmath>

void InputFeed::prepare (double sampleRate) noexcept
{
    absentAfter = std::max (1, (int) std::lround (absentSeconds * sampleRate));
    glideStep = (float) (evenShare / std::max (1.0, glideSeconds * sampleRate));
    reset();
}

void InputFeed::reset() noexcept
{
    leftSilence = absentAfter;
    rightSilence = absentAfter;
    rightShare = evenShare;
    targetShare = evenShare;
}
