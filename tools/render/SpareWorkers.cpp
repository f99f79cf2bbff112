/*
 * Passes tasks from render threads to waiting threads through a queue guarded by one mutex; with
 * shared cores, each queued task carries a core that serve() gives back after running it.
 */
#include "SpareWorkers.h"

#include "SharedCores.h"

namespace render
{
SpareWorkers::SpareWorkers (SharedCores* coresToShare)
    : cores (coresToShare)
{
}

bool SpareWorkers::tryHandOver (Task task)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // A notified thread counts as waiting until it wakes, so each queued task claims one: with
        // two waiting and one task queued, one more fits.
        if (closed || waiting <= (int) tasks.size())
            return false;

        if (cores != nullptr && ! cores->tryTakeIdle())
            return false;

        tasks.push_back (std::move (task));
    }

    wakeUp.notify_one();
    return true;
}

void SpareWorkers::serve()
{
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        ++waiting;
        wakeUp.wait (lock, [this] { return closed || ! tasks.empty(); });
        --waiting;

        if (tasks.empty())
            return;

        auto task = std::move (tasks.front());
        tasks.pop_front();
        lock.unlock();
        task();

        if (cores != nullptr)
            cores->giveBack();

        lock.lock();
    }
}

void SpareWorkers::close()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closed = true;
    }

    wakeUp.notify_all();
}
} // namespace render
