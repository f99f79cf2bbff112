#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace render
{
class SharedCores;

// The threads of a batch that have no take left to render. Their cores help
// the renders still running with work that can go elsewhere (the output's
// pitch analysis), so that the last takes of a batch do not keep most of the
// cores idle while they finish.
//
// Work is only handed over when a spare thread is waiting for it; otherwise
// the render does the work itself, as it would without spare threads. So no
// work piles up, and a batch that keeps every thread busy runs as before.
class SpareWorkers
{
public:
    using Task = std::function<void()>;

    // With the batch's shared cores, work is only handed over when one of
    // them is idle, and the spare thread holds that core while at work; so
    // the spare threads never crowd out a take.
    explicit SpareWorkers (SharedCores* cores = nullptr);

    // From a render's thread: true when a waiting spare thread takes the
    // task, false when the caller has to run it itself.
    bool tryHandOver (Task task);

    // Run by each spare thread: runs what is handed over until close().
    void serve();

    // Once every render is finished: the spare threads return from serve().
    void close();

private:
    SharedCores* const cores;
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<Task> tasks;
    int waiting = 0;
    bool closed = false;
};
} // namespace render
