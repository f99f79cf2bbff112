/*
 * Turns the silence and glide times into sample counts and sets the starting state.
 */
#include "InputFeed.h"

#include <cmath>

void InputFeed::prepare (double sampleRate) noexcept
{
    absentAfter = std::max (1, (int) std::lround (absentSeconds * sampleRate));
    glideSteps = std::max (1, (int) std::lround (glideSeconds * sampleRate));
    reset();
}

void InputFeed::reset() noexcept
{
    // Starting at the limit counts both channels as absent, so the first sound sets the weights
    // without a glide.
    leftSilence = absentAfter;
    rightSilence = absentAfter;
    position = 0;
    target = 0;
}
