#include "SharedCores.h"

#include <algorithm>

namespace render
{
namespace
{
// How long a take renders before it offers its core to the others. Short
// enough that the takes of a batch end within a few turns of each other,
// long enough that moving a take's working set to another core costs
// little beside the turn.
constexpr std::chrono::milliseconds turnLength { 5 };
} // namespace

SharedCores::SharedCores (int cores)
    : idle (cores)
{
}

void SharedCores::acquire (double workLeft)
{
    std::unique_lock<std::mutex> lock (mutex);

    if (idle > 0)
    {
        --idle;
        return;
    }

    waitForCore (lock, workLeft);
}

void SharedCores::passOn (double workLeft)
{
    std::unique_lock<std::mutex> lock (mutex);
    const auto next = mostWorkLeft();

    if (next == waiting.end() || (*next)->workLeft <= workLeft)
        return;

    handOver (next);
    waitForCore (lock, workLeft);
}

void SharedCores::release()
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto next = mostWorkLeft();

    if (next == waiting.end())
        ++idle;
    else
        handOver (next);
}

bool SharedCores::tryTakeIdle()
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (idle == 0)
        return false;

    --idle;
    return true;
}

int SharedCores::takesWaiting()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) waiting.size();
}

// A core is never idle while a take waits: a released core goes straight to
// the next take, so the waiter is woken holding it.
void SharedCores::waitForCore (std::unique_lock<std::mutex>& lock, double workLeft)
{
    Waiter self (workLeft);
    waiting.push_back (&self);
    self.wakeUp.wait (lock, [&self] { return self.granted; });
}

void SharedCores::handOver (std::vector<Waiter*>::iterator waiter)
{
    auto* next = *waiter;
    waiting.erase (waiter);
    next->granted = true;
    next->wakeUp.notify_one();
}

std::vector<SharedCores::Waiter*>::iterator SharedCores::mostWorkLeft()
{
    return std::max_element (waiting.begin(), waiting.end(), [] (const Waiter* a, const Waiter* b) { return a->workLeft < b->workLeft; });
}

SharedCores::Turn::Turn (SharedCores& coresToShare, double workOfTake)
    : cores (coresToShare), work (workOfTake)
{
}

SharedCores::Turn::~Turn()
{
    end();
}

void SharedCores::Turn::begin()
{
    if (holding)
        return;

    cores.acquire (work);
    holding = true;
    turnStarted = std::chrono::steady_clock::now();
}

void SharedCores::Turn::progress (double fractionDone)
{
    if (! holding)
        return;

    const auto now = std::chrono::steady_clock::now();

    if (now - turnStarted < turnLength)
        return;

    cores.passOn (work * (1.0 - fractionDone));
    turnStarted = std::chrono::steady_clock::now();
}

void SharedCores::Turn::end()
{
    if (! holding)
        return;

    cores.release();
    holding = false;
}
} // namespace render
