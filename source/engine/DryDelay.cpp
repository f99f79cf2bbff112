/*
 * Sizes and clears the two rings of the dry delay.
 */
#include "DryDelay.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace
{
constexpr int spareSamples = 8;
} // namespace

void DryDelay::reset() noexcept
{
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    writeIndex = 0;
}

void DryDelay::prepare (int delaySamples)
{
    delay = delaySamples;

    // A power of two lets the mask wrap any index, negative ones included: a delay of 100 needs
    // 108 slots, gets 128, and the mask is 127.
    const auto length = juce::nextPowerOfTwo (delaySamples + spareSamples);
    left.assign ((size_t) length, 0.0f);
    right.assign ((size_t) length, 0.0f);
    mask = length - 1;
    writeIndex = 0;
}
