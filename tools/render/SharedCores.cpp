#include "SharedCores.h"

#include <algorithm>

namespace render
{
namespace
{
// How long a take renders, near the end of a batch, before it offers its
// core to the others: short enough that the takes end within a turn or so
// of each other, long enough that moving a take's working set to another
// core costs little beside the turn.
constexpr std::chrono::milliseconds turnLength { 5 };
} // namespace

SharedCores::SharedCores (int cores)
    : numCores (cores), idle (cores)
{
}

bool SharedCores::tryTakeIdle()
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (idle == 0)
        return false;

    --idle;
    return true;
}

// A core is never idle while a take waits: a freed core goes straight to the
// next take, which is woken holding it.
void SharedCores::giveBack()
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (auto* next = waitingWithMostWorkLeft())
        handOver (*next);
    else
        ++idle;
}

int SharedCores::takesWaiting()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) std::count_if (underWay.begin(), underWay.end(), [] (const Turn* take) { return take->waiting; });
}

void SharedCores::acquire (Turn& take)
{
    std::unique_lock<std::mutex> lock (mutex);

    if (idle > 0)
    {
        --idle;
        return;
    }

    waitForCore (lock, take);
}

void SharedCores::offer (Turn& take, double workLeft)
{
    std::unique_lock<std::mutex> lock (mutex);
    take.workLeft = workLeft;
    auto* next = waitingWithMostWorkLeft();

    if (next == nullptr || next->workLeft <= workLeft || ! isNearTheEnd (*next))
        return;

    handOver (*next);
    waitForCore (lock, take);
}

void SharedCores::waitForCore (std::unique_lock<std::mutex>& lock, Turn& take)
{
    take.waiting = true;
    take.granted = false;
    take.wakeUp.wait (lock, [&take] { return take.granted; });
}

void SharedCores::handOver (Turn& next)
{
    next.waiting = false;
    next.granted = true;
    next.wakeUp.notify_one();
}

SharedCores::Turn* SharedCores::waitingWithMostWorkLeft() const
{
    Turn* most = nullptr;

    for (auto* take : underWay)
        if (take->waiting && (most == nullptr || take->workLeft > most->workLeft))
            most = take;

    return most;
}

bool SharedCores::isNearTheEnd (const Turn& waitingTake) const
{
    double allWorkLeft = 0.0;
    for (const auto* take : underWay)
        allWorkLeft += take->workLeft;

    return waitingTake.workLeft * numCores > allWorkLeft;
}

SharedCores::Turn::Turn (SharedCores& coresToShare, double workOfTake)
    : cores (coresToShare), work (workOfTake), workLeft (workOfTake)
{
    const std::lock_guard<std::mutex> lock (cores.mutex);
    cores.underWay.push_back (this);
}

SharedCores::Turn::~Turn()
{
    end();
    const std::lock_guard<std::mutex> lock (cores.mutex);
    cores.underWay.erase (std::find (cores.underWay.begin(), cores.underWay.end(), this));
}

void SharedCores::Turn::begin()
{
    if (holding)
        return;

    cores.acquire (*this);
    holding = true;
    turnStarted = std::chrono::steady_clock::now();
}

void SharedCores::Turn::progress (double fractionDone)
{
    if (holding && std::chrono::steady_clock::now() - turnStarted >= turnLength)
        offer (fractionDone);
}

void SharedCores::Turn::offer (double fractionDone)
{
    if (! holding)
        return;

    cores.offer (*this, work * (1.0 - fractionDone));
    turnStarted = std::chrono::steady_clock::now();
}

void SharedCores::Turn::end()
{
    if (! holding)
        return;

    {
        const std::lock_guard<std::mutex> lock (cores.mutex);
        workLeft = 0.0;
    }

    cores.giveBack();
    holding = false;
}
} // namespace render
