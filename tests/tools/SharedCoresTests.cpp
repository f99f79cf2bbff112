#include <render/SharedCores.h>
#include <render/SpareWorkers.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// Every core is back, and no more than the batch was given.
void expectEveryCoreIdle (SharedCores& cores, int numCores)
{
    for (int core = 0; core < numCores; ++core)
        EXPECT_TRUE (cores.tryTakeIdle()) << "core " << core << " was not given back";

    EXPECT_FALSE (cores.tryTakeIdle()) << "more cores than the batch was given";
}

// The take with the most work left is the one that would end the batch last.
TEST (SharedCores, AFreedCoreGoesToTheTakeWithTheMostWorkLeft)
{
    SharedCores cores (1);
    SharedCores::Turn first (cores, 1.0);
    first.begin();

    std::mutex orderMutex;
    std::vector<double> order;
    const std::vector<double> work { 1.0, 3.0, 2.0 };
    std::vector<std::thread> takes;
    takes.reserve (work.size());

    for (size_t i = 0; i < work.size(); ++i)
    {
        takes.emplace_back ([&, w = work[i]] {
            SharedCores::Turn turn (cores, w);
            turn.begin();
            const std::lock_guard<std::mutex> lock (orderMutex);
            order.push_back (w);
        });
        waitUntilWaiting (cores, (int) i + 1);
    }

    first.end();
    for (auto& take : takes)
        take.join();

    EXPECT_EQ (order, (std::vector<double> { 3.0, 2.0, 1.0 }));
    expectEveryCoreIdle (cores, 1);
}

struct Offer
{
    size_t take;
    double fractionDone;
    bool handsOver;
};

struct HandOverCase
{
    const char* name;
    int numCores;
    std::vector<double> work; // of the takes at work
    std::vector<Offer> beforeAnyWaits;
    double waitingWork;
    std::vector<Offer> whileItWaits;
};

// A waiting take gets a core only once it could not end with the others if
// it waited for one to come free (its work left is more than a core's share
// of all the work left), and only from a take with less work left.
const HandOverCase handOverCases[] {
    { "far from the end, then near it",
      2,
      { 10.0, 10.0 },
      {},
      8.0,
      {
          { 0, 0.5, false }, // 5 + 10 + 8: a core's share is 11.5
          { 0, 0.9, false }, // 1 + 10 + 8: 9.5
          { 1, 0.5, true },  // 1 + 5 + 8: 7
      } },
    { "near the end, offered by a take with more work left",
      3,
      { 10.0, 10.0, 10.0 },
      { { 0, 0.9, false }, { 1, 0.9, false } },
      8.0,
      {
          { 2, 0.1, false }, // 1 + 1 + 9 + 8: a core's share is 6.3, but 9 is more than 8
          { 0, 0.95, true }, // 0.5 + 1 + 9 + 8: 6.2
      } },
};

TEST (SharedCores, ACoreChangesHandsOnlyNearTheEndAndToATakeWithMoreWorkLeft)
{
    for (const auto& row : handOverCases)
    {
        SCOPED_TRACE (row.name);
        SharedCores cores (row.numCores);
        std::vector<std::unique_ptr<SharedCores::Turn>> atWork;
        for (const auto work : row.work)
        {
            atWork.push_back (std::make_unique<SharedCores::Turn> (cores, work));
            atWork.back()->begin();
        }

        for (const auto& offer : row.beforeAnyWaits)
            atWork[offer.take]->offer (offer.fractionDone);

        std::atomic<bool> waiterRendered { false };
        std::thread waiter ([&] {
            SharedCores::Turn turn (cores, row.waitingWork);
            turn.begin();
            waiterRendered = true;
        });
        waitUntilWaiting (cores, 1);

        for (size_t i = 0; i < row.whileItWaits.size(); ++i)
        {
            const auto& offer = row.whileItWaits[i];
            atWork[offer.take]->offer (offer.fractionDone);
            EXPECT_EQ (waiterRendered.load(), offer.handsOver) << "offer " << i;
            if (waiterRendered)
                break;
        }

        atWork.clear();
        waiter.join();
        expectEveryCoreIdle (cores, row.numCores);
    }
}

// Many takes near the end of a batch handing the cores round: never more
// of them at work than there are cores, every take ends, and every core is
// back at the end.
TEST (SharedCores, NeverMoreTakesAtWorkThanCores)
{
    constexpr int numTakes = 8;
    constexpr int turnsPerTake = 300;

    for (const auto numCores : { 1, 2, 3 })
    {
        SCOPED_TRACE (numCores);
        SharedCores cores (numCores);
        std::atomic<int> atWork { 0 }, mostAtWork { 0 }, ended { 0 };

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
                SharedCores::Turn turn (cores, 1.0);
                turn.begin();
                startWork();

                for (int i = 1; i <= turnsPerTake; ++i)
                {
                    --atWork;
                    turn.offer ((double) i / turnsPerTake);
                    startWork();
                }

                --atWork;
                turn.end();
                ++ended;
            });

        for (auto& take : takes)
            take.join();

        EXPECT_EQ (ended.load(), numTakes);
        EXPECT_LE (mostAtWork.load(), numCores);
        EXPECT_GE (mostAtWork.load(), 1);
        expectEveryCoreIdle (cores, numCores);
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

    {
        SharedCores::Turn take (cores, 1.0);
        take.begin();
        EXPECT_FALSE (spareWorkers.tryHandOver ([&ran] { ran = true; })) << "handed over while every core was taken";
    }

    // The spare thread may not be waiting yet; once it is, the work is its.
    while (! spareWorkers.tryHandOver ([&ran] { ran = true; }))
        std::this_thread::yield();

    spareWorkers.close();
    spare.join();

    EXPECT_TRUE (ran);
    expectEveryCoreIdle (cores, 1);
}
} // namespace
