#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace render
{
// The cores of a batch, shared by more takes than there are cores: a take
// renders only while it holds a core, and a freed core goes to the waiting
// take with the most work left. Takes keep their cores until the batch nears
// its end, that is until the waiting take with the most work left has more
// of it than each core's share of all the work left: from then on it
// could not end with the others if it waited for a core to come free, so the
// takes hand the cores round by turns, the most work left first. So the
// takes end together instead of in a wave of a few takes that keep a few
// cores busy while the rest stand idle, and until the end no take is moved
// from core to core. One core never changes hands before its take is
// rendered: the batch ends at the same moment whichever take goes first.
//
// The work is whatever measure the takes share (the batch uses the input's
// size in bytes); only its proportions matter.
class SharedCores
{
public:
    explicit SharedCores (int cores);

    // One take under way, from its construction to its destruction, and its
    // hold on a core, from begin() to end().
    class Turn
    {
    public:
        Turn (SharedCores& cores, double work);
        ~Turn();

        Turn (const Turn&) = delete;
        Turn& operator= (const Turn&) = delete;

        // Blocks until a core is this take's.
        void begin();

        // As the render goes on: offers the core once a turn is up.
        void progress (double fractionDone);

        // Near the end of the batch, hands the core to the waiting take with
        // the most work left, if it has more than this one, and waits for a
        // core again.
        void offer (double fractionDone);

        void end();

    private:
        friend class SharedCores;

        SharedCores& cores;
        const double work;
        bool holding = false;
        std::chrono::steady_clock::time_point turnStarted;

        // Guarded by the cores' mutex.
        double workLeft;
        bool waiting = false;
        bool granted = false;
        std::condition_variable wakeUp;
    };

    // A core that no take is waiting for, for work that helps the takes
    // under way; given back with giveBack().
    bool tryTakeIdle();
    void giveBack();

    int takesWaiting();

private:
    void acquire (Turn& take);
    void offer (Turn& take, double workLeft);
    void waitForCore (std::unique_lock<std::mutex>& lock, Turn& take);
    void handOver (Turn& next);
    Turn* waitingWithMostWorkLeft() const;
    bool isNearTheEnd (const Turn& waitingTake) const;

    const int numCores;
    std::mutex mutex;
    int idle;
    std::vector<Turn*> underWay;
};
} // namespace render
