#pragma once

#include "StereoSample.h"

#include <algorithm>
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

    // The same for a run of samples: the delayed input goes to the out
    // arrays, which must not be the in arrays. The first delaySamples of the
    // run come from the ring, the rest straight from the run itself; the ring
    // is read before the run overwrites any of it.
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count) noexcept
    {
        const int fromRing = std::min (delay, count);
        readRing (left, outLeft, fromRing);
        readRing (right, outRight, fromRing);
        std::copy (inLeft, inLeft + (count - fromRing), outLeft + fromRing);
        std::copy (inRight, inRight + (count - fromRing), outRight + fromRing);

        writeRing (left, inLeft, count);
        writeRing (right, inRight, count);
        writeIndex = (writeIndex + count) & mask;
    }

private:
    void readRing (const std::vector<float>& ring, float* out, int count) const noexcept
    {
        for (int n = 0; n < count; ++n)
            out[n] = ring[(size_t) ((writeIndex + n - delay) & mask)];
    }

    void writeRing (std::vector<float>& ring, const float* in, int count) const noexcept
    {
        for (int n = 0; n < count; ++n)
            ring[(size_t) ((writeIndex + n) & mask)] = in[n];
    }

    std::vector<float> left, right;
    int delay = 0;
    int mask = 0;
    int writeIndex = 0;
};
