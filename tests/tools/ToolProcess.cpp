/*
 * Starts the renderer as a child process, sends its output to two temporary files and turns its
 * end into an Outcome. The constructor spawns, wait() reaps the child and then reads the files,
 * and the destructor kills a child nobody waited for. The pid and the finished flag decide which
 * of these steps may still touch the process.
 */
#include "ToolProcess.h"

#include <fcntl.h>
#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace
{
std::string readWhole (const juce::File& file)
{
    return file.existsAsFile() ? file.loadFileAsString().toStdString() : std::string();
}
} // namespace

int ToolProcess::Outcome::errorLineCount() const
{
    // Counts newlines, so a last line without one is not counted.
    return (int) std::count (err.begin(), err.end(), '\n');
}

ToolProcess::Outcome ToolProcess::run (const std::vector<std::string>& arguments)
{
    ToolProcess process (arguments);
    return process.wait();
}

ToolProcess::Outcome ToolProcess::runOnAFullingDisk (const std::vector<std::string>& arguments, juce::int64 largestFileBytes)
{
    // The child takes over the limit and the ignored SIGXFSZ, which would
    // otherwise end it at the first write beyond the limit.
    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    auto limited = saved;
    // Only the soft limit is lowered; the hard limit stays, which lets this process raise its own
    // limit back afterwards.
    limited.rlim_cur = (rlim_t) largestFileBytes;

    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    ::setrlimit (RLIMIT_FSIZE, &limited);
    // The spawn has to happen between setting and restoring, since the child inherits both at that
    // moment. Waiting comes after the restore, so the limit does not hold in this process while
    // the tool runs.
    ToolProcess process (arguments);
    ::setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    return process.wait();
}

ToolProcess::ToolProcess (const std::vector<std::string>& arguments)
    : outFile (".txt"), errFile (".txt")
{
    std::vector<std::string> words { VOCALYNX_RENDER_EXECUTABLE };
    words.insert (words.end(), arguments.begin(), arguments.end());

    // These pointers refer to the strings in words, which must stay unchanged until the spawn. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    argv.reserve (words.size() + 1);
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    const auto outPath = outFile.getFile().getFullPathName().toStdString();
    const auto errPath = errFile.getFile().getFullPathName().toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
}

ToolProcess::~ToolProcess()
{
    // A child that was already reaped is left alone, because the system may have given its pid to
    // another process. Waiting after the kill keeps it from staying behind as a zombie.
    if (hasStarted() && ! finished)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}

void ToolProcess::sendSignal (int signalNumber) const
{
    if (hasStarted() && ! finished)
        ::kill (pid, signalNumber);
}

ToolProcess::Outcome ToolProcess::wait()
{
    Outcome outcome;

    // A failed start or a second call gives the default Outcome: exit code -1, signal 0 and empty
    // texts.
    if (! hasStarted() || finished)
        return outcome;

    int status = 0;
    rusage usage {};
    ::wait4 (pid, &status, 0, &usage);
    finished = true;
    outcome.peakMemoryKiB = usage.ru_maxrss;

    if (WIFEXITED (status))
        outcome.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        outcome.signal = WTERMSIG (status);

    // Read only after the child has ended, when all it wrote is in the files.
    outcome.out = readWhole (outFile.getFile());
    outcome.err = readWhole (errFile.getFile());
    return outcome;
}
