#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What each thread of this process has done so far, as the kernel counts it:
// how often it was switched out (every wake-up after a sleep is one
// voluntary switch, every preemption one involuntary) and its time on a core.
namespace costhost
{
struct ThreadActivity
{
    int threadId = 0;
    std::string name;
    uint64_t contextSwitches = 0;
    uint64_t cpuNanoseconds = 0;
};

std::vector<ThreadActivity> threadsOfThisProcess();
} // namespace costhost
