#pragma once

#include "StereoSample.h"

#include <cstddef>
#include <vector>

// The dry input delayed by the plug-in's reported latency, so that mix and
// bypass line the dry signal up with what the host expects.
class DryDelay
{
public:
    // Sizes and clears both sides for a delay of delaySamples (0 or more).
    void prepare (int delaySamples);

    // Clears both sides; the delay stays.
    void reset() noexcept;

    bool isPrepared() const noexcept { return ! left.empty(); }
    int getDelay() const noexcept { return delay; }

    // Writes one input sample and returns the one delaySamples older.
    StereoSample process (StereoSample in) noexcept
    {
        left[(size_t) writeIndex] = in.left;
        right[(size_t) writeIndex] = in.right;
        const auto readIndex = (size_t) ((writeIndex - delay) & mask);
        writeIndex = (writeIndex + 1) & mask;
        return { left[readIndex], right[readIndex] };
    }

private:
    std::vector<float> left, right;
    int delay = 0;
    int mask = 0;
    int writeIndex = 0;
};
