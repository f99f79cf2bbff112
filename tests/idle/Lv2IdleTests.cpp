#include "ThreadActivity.h"
#include "lv2/Lv2Host.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double mostWakeUpsPerSecond = 100.0;

// The framework's threads settle after they start; the count begins then.
constexpr auto settleTime = std::chrono::milliseconds (500);
constexpr auto watchTime = std::chrono::seconds (3);

struct IdleCase
{
    const char* name;
    double secondsProcessedFirst; // before the host stops calling the plug-in
};

void PrintTo (const IdleCase& idleCase, std::ostream* out)
{
    *out << idleCase.name;
}

class Lv2Idle : public ::testing::TestWithParam<IdleCase>
{
};

bool existedBefore (const costhost::ThreadActivity& thread, const std::vector<costhost::ThreadActivity>& before)
{
    for (const auto& earlier : before)
        if (earlier.threadId == thread.threadId)
            return true;
    return false;
}

const costhost::ThreadActivity* find (const std::vector<costhost::ThreadActivity>& threads, int threadId)
{
    for (const auto& thread : threads)
        if (thread.threadId == threadId)
            return &thread;
    return nullptr;
}

// A host that loads the plug-in and then has nothing for it to do (a session
// open, transport stopped, or the track disarmed) must not pay for it: none
// of the threads the plug-in starts may wake more than 100 times a second.
TEST_P (Lv2Idle, NoThreadOfThePluginWakesMoreThanAHundredTimesASecond)
{
    const auto threadsOfTheHost = costhost::threadsOfThisProcess();
    lv2host::Bundle bundle (VOCALYNX_LV2_BUNDLE);
    const LilvPlugin* plugin = bundle.plugin (VOCALYNX_LV2_URI);
    ASSERT_NE (plugin, nullptr);
    lv2host::Instance instance (bundle, *plugin, rate);
    ASSERT_TRUE (instance.isValid());

    if (GetParam().secondsProcessedFirst > 0.0)
        instance.process (voice::steadyVoice (221.3f, GetParam().secondsProcessedFirst, voice::Style {}), blockSize);

    std::this_thread::sleep_for (settleTime);
    const auto start = costhost::threadsOfThisProcess();
    const auto watchStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (watchTime);
    const auto end = costhost::threadsOfThisProcess();
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - watchStart).count();

    int pluginThreads = 0;
    for (const auto& thread : end)
    {
        const auto* atStart = find (start, thread.threadId);
        if (existedBefore (thread, threadsOfTheHost) || atStart == nullptr)
            continue;

        ++pluginThreads;
        const double wakeUpsPerSecond = (double) (thread.contextSwitches - atStart->contextSwitches) / seconds;
        const double cpuShare = 1.0e-9 * (double) (thread.cpuNanoseconds - atStart->cpuNanoseconds) / seconds;
        std::printf ("thread %s (%d): %.1f wake-ups per second, %.3f %% of a core\n", thread.name.c_str(), thread.threadId,
                     wakeUpsPerSecond, 100.0 * cpuShare);
        EXPECT_LT (wakeUpsPerSecond, mostWakeUpsPerSecond) << "thread " << thread.name << " (" << thread.threadId << ")";
    }

    // The framework runs its messages and timers on threads of its own; if
    // it ever stops doing so, this test no longer watches anything.
    EXPECT_GT (pluginThreads, 0);
}

INSTANTIATE_TEST_SUITE_P (HostStates, Lv2Idle,
                          ::testing::Values (IdleCase { "RightAfterActivation", 0.0 }, IdleCase { "AfterATakeWasProcessed", 2.0 }),
                          [] (const ::testing::TestParamInfo<IdleCase>& testCase) { return std::string (testCase.param.name); });
} // namespace
