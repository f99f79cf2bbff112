#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while an instance is
// alive. The test binary that links AllocationCounter.cpp replaces the global
// operator new, so every allocation path (containers, strings, the framework)
// is seen.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t allocations() const;

private:
    std::size_t startCount;
    bool wasCounting;
};
