/*
 * Reads Linux's per-thread counters from /proc/self/task. For each thread listed there, its name,
 * context switches and core time come from separate files read one after another, so a result is a
 * running total and not a single atomic snapshot; callers subtract two results to measure an
 * interval.
 */
#include "ThreadActivity.h"

#include <dirent.h>

#include <fstream>
#include <sstream>

namespace costhost
{
namespace
{
std::string taskFile (int threadId, const char* file)
{
    return "/proc/self/task/" + std::to_string (threadId) + "/" + file;
}

uint64_t switchesOf (int threadId)
{
    std::ifstream status (taskFile (threadId, "status"));
    uint64_t total = 0;
    for (std::string line; std::getline (status, line);)
    {
        std::istringstream fields (line);
        std::string key;
        uint64_t count = 0;
        // Lines whose second field is not a number are skipped. With 12 voluntary and 3
        // involuntary switches the total is 15; an unreadable file gives 0.
        if ((fields >> key >> count) && (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:"))
            total += count;
    }
    return total;
}
} // namespace

std::vector<ThreadActivity> threadsOfThisProcess()
{
    std::vector<ThreadActivity> threads;
    DIR* tasks = opendir ("/proc/self/task");
    if (tasks == nullptr)
        return threads;

    while (const dirent* entry = readdir (tasks))
    {
        // Skips "." and "..", on which std::stoi would throw.
        if (entry->d_name[0] == '.')
            continue;

        ThreadActivity thread;
        thread.threadId = std::stoi (entry->d_name);
        std::getline (std::ifstream (taskFile (thread.threadId, "comm")), thread.name);
        thread.contextSwitches = switchesOf (thread.threadId);
        // The first field of schedstat is the time on a core in nanoseconds.
        std::ifstream (taskFile (thread.threadId, "schedstat")) >> thread.cpuNanoseconds;
        threads.push_back (std::move (thread));
    }
    closedir (tasks);
    return threads;
}
} // namespace costhost
