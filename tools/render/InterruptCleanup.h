#pragma once

#include <juce_core/juce_core.h>

namespace render
{
// Files that must not survive an interrupted run. When the program is
// stopped by SIGINT, SIGTERM or SIGHUP, or crashes (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT), every registered file is removed before the signal
// takes its usual effect. Files may be added and released from any thread.
class InterruptCleanup
{
public:
    // Enough for the most takes a batch renders at once, each with its files.
    static constexpr int maxFiles = 1024;

    // Installs the signal handlers. Called once from the main thread before
    // any worker starts: the stack the crash handler runs on is given to the
    // calling thread alone, and a worker's would go with the worker.
    static void installHandlers();

    // Returns a slot to release later, or -1 when every slot is taken.
    static int add (const juce::File& file);
    static void release (int slot);
};
} // namespace render
