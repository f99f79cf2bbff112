#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace render
{
// The cores of a batch, shared by more takes than there are cores: a take
// renders only while it holds a core, and between its blocks it gives the
// core to a waiting take that has more work left. So the takes under way
// move on together and end close together, instead of the batch ending in a
// wave of a few takes that keep a few cores busy while the rest stand idle.
//
// The work is whatever measure the takes share (the batch uses the input's
// size in bytes); only its order matters.
class SharedCores
{
public:
    explicit SharedCores (int cores);

    // Blocks until a core is the caller's; waiting takes get cores in the
    // order of the work they have left, the most first.
    void acquire (double workLeft);

    // Gives the caller's core to the waiting take with the most work left,
    // when that is more than the caller's, and waits for a core again.
    void passOn (double workLeft);

    void release();

    // A core that no take is waiting for, for work that helps the takes
    // under way; given back with release().
    bool tryTakeIdle();

    int takesWaiting();

    // One take's hold on the cores: taken at begin(), offered to the other
    // takes at most once a turn as the render goes on, given back at end().
    class Turn
    {
    public:
        Turn (SharedCores& cores, double work);
        ~Turn();

        Turn (const Turn&) = delete;
        Turn& operator= (const Turn&) = delete;

        void begin();
        void progress (double fractionDone);
        void end();

    private:
        SharedCores& cores;
        const double work;
        bool holding = false;
        std::chrono::steady_clock::time_point turnStarted;
    };

private:
    struct Waiter
    {
        explicit Waiter (double work) : workLeft (work) {}

        double workLeft;
        bool granted = false;
        std::condition_variable wakeUp;
    };

    void waitForCore (std::unique_lock<std::mutex>& lock, double workLeft);
    void handOver (std::vector<Waiter*>::iterator waiter);
    std::vector<Waiter*>::iterator mostWorkLeft();

    std::mutex mutex;
    int idle;
    std::vector<Waiter*> waiting;
};
} // namespace render
