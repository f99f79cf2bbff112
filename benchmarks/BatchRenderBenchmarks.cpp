// How much faster the renderer corrects a folder of takes with a job per
// core than with one job: each iteration renders the same folder both ways,
// one after the other, so that both runs meet the same load on a shared
// machine. The time shown is the many jobs' run; the figures to read are the
// counters: one job s (the seconds of the one-job run), speed-up (one job's
// time over the many jobs' time), per core (the speed-up over the jobs),
// cpu ratio (the processor time the many jobs took over the one job's: above
// 1 where the cores slow each other down, as through shared caches and
// memory) and others' cores (how many cores the rest of the system kept busy
// during the many jobs' run: figures taken while other work keeps cores busy
// say little about the renderer). For example:
//   build/benchmarks/VocalynxBenchmarks --benchmark_filter=BatchRender --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The case: a folder of 32 takes, each the renderer's own 7.6 s demo
// take (a sung phrase with vibrato and slides).
constexpr int takesInFolder = 32;
const juce::String renderer = VOCALYNX_RENDER_EXECUTABLE;

// A folder of takes that no other process can claim, removed at the end.
class TakeFolder
{
public:
    TakeFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vocalynx-batch-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
            return;

        root = juce::File (pattern);
        const auto demoOutput = root.getChildFile ("demo-output.wav");

        if (run ({ renderer, "--demo", demoOutput.getFullPathName() }) != 0)
            return;

        const auto demoInput = root.getChildFile ("demo-input.wav");
        takes().createDirectory();

        for (int i = 0; i < takesInFolder; ++i)
            if (! demoInput.copyFileTo (takes().getChildFile ("take" + juce::String (i + 1).paddedLeft ('0', 2) + ".wav")))
                return;

        ready = true;
    }

    ~TakeFolder() { root.deleteRecursively(); }

    TakeFolder (const TakeFolder&) = delete;
    TakeFolder& operator= (const TakeFolder&) = delete;

    bool isReady() const { return ready; }
    juce::File takes() const { return root.getChildFile ("takes"); }
    juce::File output() const { return root.getChildFile ("tuned"); }

    // The renderer's exit code (-1 when it could not be run or did not exit)
    // and, when asked, the processor time of all its threads. The wait
    // returns the moment the renderer exits, so the timing is not rounded up
    // to a polling interval.
    static int run (const juce::StringArray& arguments, double* processorSeconds = nullptr)
    {
        std::vector<std::string> strings;
        strings.reserve ((size_t) arguments.size());
        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());

        std::vector<char*> argv;
        argv.reserve (strings.size() + 1);
        for (auto& string : strings)
            argv.push_back (string.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t quiet;
        ::posix_spawn_file_actions_init (&quiet);
        ::posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen (&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const auto spawned = ::posix_spawn (&child, argv[0], &quiet, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy (&quiet);

        if (spawned != 0)
            return -1;

        int status = 0;
        rusage usage {};

        if (::wait4 (child, &status, 0, &usage) != child || ! WIFEXITED (status))
            return -1;

        if (processorSeconds != nullptr)
            *processorSeconds = secondsOf (usage.ru_utime) + secondsOf (usage.ru_stime);

        return WEXITSTATUS (status);
    }

    static double secondsOf (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; }

private:
    juce::File root;
    bool ready = false;
};

// Ticks of the whole system's processor time since boot: all, and idle.
struct SystemTicks
{
    double total = 0.0, idle = 0.0;
};

SystemTicks systemTicks()
{
    std::ifstream stat ("/proc/stat");
    std::string cpu;
    stat >> cpu;
    SystemTicks ticks;

    for (int field = 0; field < 8; ++field)
    {
        double value = 0.0;
        stat >> value;
        ticks.total += value;
        if (field == 3 || field == 4) // idle, waiting for input or output
            ticks.idle += value;
    }

    return ticks;
}

struct FolderRun
{
    double seconds = -1.0;         // negative when the renderer failed
    double processorSeconds = 0.0; // the renderer's, all its threads
    double othersBusyCores = 0.0;  // cores the rest of the system kept busy meanwhile
};

FolderRun renderFolder (const TakeFolder& folder, int jobs)
{
    folder.output().deleteRecursively();
    const auto cores = (double) juce::SystemStats::getNumCpus();
    const auto ticksBefore = systemTicks();
    double processorSeconds = 0.0;
    const auto start = std::chrono::steady_clock::now();
    const auto exitCode = TakeFolder::run ({ renderer, folder.takes().getFullPathName(), "--out-dir", folder.output().getFullPathName(),
                                             "--jobs", juce::String (jobs) },
                                           &processorSeconds);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const auto ticksAfter = systemTicks();

    FolderRun run;
    if (exitCode != 0)
        return run;

    run.seconds = elapsed.count();
    run.processorSeconds = processorSeconds;
    const auto allTicks = ticksAfter.total - ticksBefore.total;
    const auto busyShare = allTicks > 0.0 ? 1.0 - (ticksAfter.idle - ticksBefore.idle) / allTicks : 0.0;
    run.othersBusyCores = std::max (0.0, busyShare * cores - run.processorSeconds / run.seconds);
    return run;
}

void BatchRender_JobPerCoreAgainstOneJob (benchmark::State& state)
{
    static const TakeFolder folder;
    const auto cores = juce::SystemStats::getNumCpus();

    if (! folder.isReady())
    {
        state.SkipWithError ("the take folder could not be made with the renderer's demo take");
        return;
    }

    double speedUps = 0.0, oneJobSeconds = 0.0, processorRatios = 0.0, othersBusyCores = 0.0;

    for (auto _ : state)
    {
        const auto oneJob = renderFolder (folder, 1);
        const auto manyJobs = renderFolder (folder, cores);

        if (oneJob.seconds <= 0.0 || manyJobs.seconds <= 0.0)
        {
            state.SkipWithError ("the renderer failed on the take folder");
            return;
        }

        state.SetIterationTime (manyJobs.seconds);
        speedUps += oneJob.seconds / manyJobs.seconds;
        oneJobSeconds += oneJob.seconds;
        processorRatios += manyJobs.processorSeconds / oneJob.processorSeconds;
        othersBusyCores += manyJobs.othersBusyCores;
    }

    const auto iterations = (double) state.iterations();
    state.counters["jobs"] = cores;
    state.counters["one job s"] = oneJobSeconds / iterations;
    state.counters["speed-up"] = speedUps / iterations;
    state.counters["per core"] = speedUps / iterations / cores;
    state.counters["cpu ratio"] = processorRatios / iterations;
    state.counters["others' cores"] = othersBusyCores / iterations;
}
} // namespace

BENCHMARK (BatchRender_JobPerCoreAgainstOneJob)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
