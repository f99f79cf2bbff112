/*
 * Gathers sung weight per pitch class while a sample countdown runs, then copies the atomic bins
 * into a plain histogram for estimateKey.
 */
#include "KeyLearning.h"

#include <cmath>

namespace
{
constexpr double listeningSeconds = 5.0;
} // namespace

void KeyLearning::start (double sampleRate) noexcept
{
    for (auto& bin : histogram)
        bin.store (0.0f, std::memory_order_relaxed);

    samplesToGo.store ((int32_t) (sampleRate * listeningSeconds), std::memory_order_relaxed);
}

void KeyLearning::add (float note, float weight) noexcept
{
    auto& bin = histogram[(size_t) pitchClassOf ((int) std::round (note))];
    bin.store (bin.load (std::memory_order_relaxed) + weight, std::memory_order_relaxed);
}

bool KeyLearning::advance (int samples) noexcept
{
    // fetch_sub returns the count before the subtraction, hence the second subtraction. At 48 kHz
    // the countdown starts at 240000 samples.
    return samplesToGo.fetch_sub (samples, std::memory_order_relaxed) - samples <= 0;
}

std::optional<KeyEstimate> KeyLearning::estimate() const noexcept
{
    PitchClassHistogram counts {};
    for (size_t p = 0; p < counts.size(); ++p)
        counts[p] = histogram[p].load (std::memory_order_relaxed);

    return estimateKey (counts);
}
