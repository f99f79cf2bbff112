#include <render/SharedCores.h>
#include <render/SpareWorkers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using render::SharedCores;

void waitUntilWaiting (SharedCores& cores, int count)
{
    while (cores.takesWaiting() < count)
        std::this_thread::yield();
}

// The take with the most work left is the one that would end the batch last.
TEST (SharedCores, AReleasedCoreGoesToTheTakeWithTheMostWorkLeft)
{
    SharedCores cores (1);
    cores.acquire (1.0);

    std::mutex orderMutex;
    std::vector<double> order;
    std::vector<std::thread> takes;
    const std::vector<double> work { 1.0, 3.0, 2.0 };
    takes.reserve (work.size());

    for (size_t i = 0; i < work.size(); ++i)
    {
        takes.emplace_back ([&, w = work[i]] {
            cores.acquire (w);
            {
                const std::lock_guard<std::mutex> lock (orderMutex);
                order.push_back (w);
            }
            cores.release();
        });
        waitUntilWaiting (cores, (int) i + 1);
    }

    cores.release();
    for (auto& take : takes)
        take.join();

    EXPECT_EQ (order, (std::vector<double> { 3.0, 2.0, 1.0 }));
    EXPECT_TRUE (cores.tryTakeIdle()) << "the core was not given back";
    EXPECT_FALSE (cores.tryTakeIdle()) << "one core became two";
}

TEST (SharedCores, ACoreIsPassedOnOnlyToATakeWithMoreWorkLeft)
{
    SharedCores cores (1);
    cores.acquire (10.0);

    std::atomic<bool> waiterRan { false };
    std::thread waiter ([&] {
        cores.acquire (5.0);
        waiterRan = true;
        cores.release();
    });
    waitUntilWaiting (cores, 1);

    cores.passOn (6.0);
    EXPECT_FALSE (waiterRan) << "the core went to a take with less work left";
    EXPECT_EQ (cores.takesWaiting(), 1);

    cores.passOn (4.0);
    EXPECT_TRUE (waiterRan) << "the take with more work left did not get the core";

    cores.release();
    waiter.join();
    EXPECT_TRUE (cores.tryTakeIdle());
}

// Many takes passing the cores around as a batch does: never more of them
// at work than there are cores, and every core back at the end.
TEST (SharedCores, NeverMoreTakesAtWorkThanCores)
{
    constexpr int numTakes = 8;
    constexpr int turnsPerTake = 300;

    for (const auto numCores : { 1, 2, 3 })
    {
        SCOPED_TRACE (numCores);
        SharedCores cores (numCores);
        std::atomic<int> atWork { 0 }, mostAtWork { 0 };

        const auto startWork = [&] {
            const auto now = ++atWork;
            auto most = mostAtWork.load();
            while (now > most && ! mostAtWork.compare_exchange_weak (most, now))
                ;
        };

        std::vector<std::thread> takes;
        takes.reserve (numTakes);
        for (int t = 0; t < numTakes; ++t)
            takes.emplace_back ([&] {
                cores.acquire (turnsPerTake);
                startWork();

                for (int turn = 1; turn <= turnsPerTake; ++turn)
                {
                    --atWork;
                    cores.passOn (turnsPerTake - turn);
                    startWork();
                }

                --atWork;
                cores.release();
            });

        for (auto& take : takes)
            take.join();

        EXPECT_LE (mostAtWork.load(), numCores);
        EXPECT_GE (mostAtWork.load(), 1);

        for (int core = 0; core < numCores; ++core)
            EXPECT_TRUE (cores.tryTakeIdle()) << "core " << core << " was not given back";
        EXPECT_FALSE (cores.tryTakeIdle());
    }
}

// A spare thread works on an idle core only, so that it never crowds out a
// take, and gives the core back when done.
TEST (SharedCores, SpareThreadsWorkOnlyOnAnIdleCore)
{
    SharedCores cores (1);
    render::SpareWorkers spareWorkers (&cores);
    std::thread spare ([&spareWorkers] { spareWorkers.serve(); });
    std::atomic<bool> ran { false };

    cores.acquire (1.0);
    EXPECT_FALSE (spareWorkers.tryHandOver ([&ran] { ran = true; })) << "handed over while every core was taken";
    cores.release();

    // The spare thread may not be waiting yet; once it is, the work is its.
    while (! spareWorkers.tryHandOver ([&ran] { ran = true; }))
        std::this_thread::yield();

    spareWorkers.close();
    spare.join();

    EXPECT_TRUE (ran);
    EXPECT_TRUE (cores.tryTakeIdle()) << "the spare thread kept the core";
}
} // namespace
