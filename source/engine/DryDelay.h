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
        const int readIndex = (writeIndex - delay) & mask;
        copyFromRing (left, readIndex, outLeft, fromRing);
        copyFromRing (right, readIndex, outRight, fromRing);
        std::copy (inLeft, inLeft + (count - fromRing), outLeft + fromRing);
        std::copy (inRight, inRight + (count - fromRing), outRight + fromRing);

        copyToRing (left, writeIndex, inLeft, count);
        copyToRing (right, writeIndex, inRight, count);
        writeIndex = (writeIndex + count) & mask;
    }

private:
    // Both copies go round the ring's end as often as count asks.
    static void copyFromRing (const std::vector<float>& ring, int index, float* out, int count) noexcept
    {
        while (count > 0)
        {
            const int piece = std::min (count, (int) ring.size() - index);
            std::copy_n (ring.data() + index, piece, out);
            out += piece;
            count -= piece;
            index = 0;
        }
    }

    static void copyToRing (std::vector<float>& ring, int index, const float* in, int count) noexcept
    {
        while (count > 0)
        {
            const int piece = std::min (count, (int) ring.size() - index);
            std::copy_n (in, piece, ring.data() + index);
            in += piece;
            count -= piece;
            index = 0;
        }
    }

    std::vector<float> left, right;
    int delay = 0;
    int mask = 0;
    int writeIndex = 0;
};
