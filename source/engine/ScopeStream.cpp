/*
 * Moves samples between callers and the ring; a transfer that wraps past the ring's end is split
 * into two contiguous runs.
 */
#include "ScopeStream.h"

#include <algorithm>

void ScopeStream::push (const float* source, int count) noexcept
{
    // Only as much as fits is granted, and the samples become readable when this object is
    // destroyed, after both copies.
    const auto scope = fifo.write (count);
    std::copy (source, source + scope.blockSize1, samples.data() + scope.startIndex1);
    std::copy (source + scope.blockSize1, source + scope.blockSize1 + scope.blockSize2, samples.data() + scope.startIndex2);
}

int ScopeStream::read (float* destination, int maximumCount) noexcept
{
    const auto scope = fifo.read (maximumCount);
    std::copy_n (samples.data() + scope.startIndex1, scope.blockSize1, destination);
    std::copy_n (samples.data() + scope.startIndex2, scope.blockSize2, destination + scope.blockSize1);
    return scope.blockSize1 + scope.blockSize2;
}
