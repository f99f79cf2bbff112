#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>
#include <vector>

// Runs the built vocalynx-render executable as a user would, with its
// standard output and error captured in files.
class ToolProcess
{
public:
    struct Outcome
    {
        int exitCode = -1; // -1 when the process was ended by a signal
        int signal = 0;    // the ending signal, 0 for a normal exit
        std::string out;
        std::string err;
        long peakMemoryKiB = 0; // the largest resident set the tool had

        int errorLineCount() const;
    };

    // Runs to the end.
    static Outcome run (const std::vector<std::string>& arguments);

    // Runs to the end with the files it writes limited to the given size, as
    // on a disk that fills up: a write beyond the limit fails with EFBIG.
    static Outcome runOnAFullingDisk (const std::vector<std::string>& arguments, juce::int64 largestFileBytes);

    // Starts the tool and returns at once; finish with wait().
    explicit ToolProcess (const std::vector<std::string>& arguments);
    ~ToolProcess();

    bool hasStarted() const noexcept { return pid > 0; }
    void sendSignal (int signalNumber) const;
    Outcome wait();

    ToolProcess (const ToolProcess&) = delete;
    ToolProcess& operator= (const ToolProcess&) = delete;

private:
    juce::TemporaryFile outFile, errFile;
    pid_t pid = -1;
    bool finished = false;
};
