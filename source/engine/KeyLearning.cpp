#include "../plugin/VocalynxProcessor.h"

#include "KeyEstimation.h"
#include "TargetNotes.h"

#include <cmath>

namespace
{
constexpr double listeningSeconds = 5.0;
} // namespace

void VocalynxProcessor::startKeyLearn() noexcept
{
    for (auto& bin : keyHistogram)
        bin.store (0.0f, std::memory_order_relaxed);

    learnCountdown.store ((int32_t) (sampleRate.load (std::memory_order_relaxed) * listeningSeconds), std::memory_order_relaxed);
    keyResultReady.store (false);
    keyLearnActive.store (true);
}

bool VocalynxProcessor::takeKeyResult (int& key, int& mode) noexcept
{
    if (! keyResultReady.exchange (false))
        return false;

    key = learnedKey.load();
    mode = learnedMode.load();
    return true;
}

void VocalynxProcessor::addToKeyHistogram (float note, float weight) noexcept
{
    // Only the audio thread adds; a restart racing with this addition may lose it.
    auto& bin = keyHistogram[(size_t) pitchClassOf ((int) std::round (note))];
    bin.store (bin.load (std::memory_order_relaxed) + weight, std::memory_order_relaxed);
}

void VocalynxProcessor::advanceKeyLearning() noexcept
{
    if (! keyLearnActive.load())
        return;

    if (learnCountdown.fetch_sub (controlInterval, std::memory_order_relaxed) - controlInterval > 0)
        return;

    keyLearnActive.exchange (false);

    PitchClassHistogram histogram {};
    for (size_t p = 0; p < histogram.size(); ++p)
        histogram[p] = keyHistogram[p].load (std::memory_order_relaxed);

    if (const auto estimate = estimateKey (histogram))
    {
        learnedKey.exchange (estimate->key);
        learnedMode.exchange (estimate->mode);
        keyResultReady.store (true);
    }
}
