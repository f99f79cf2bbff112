#include "InterruptCleanup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace render
{
namespace
{
constexpr size_t longestPath = 4096;

// Stops from outside, and the crashes the program can still clean up after.
constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

// A crash from a stack overflow leaves no stack for the handler, so it runs
// on a stack of its own.
constexpr size_t handlerStackSize = 1 << 16;
std::array<char, handlerStackSize> handlerStack {};

// The handler may only touch plain storage and async-signal-safe calls, so
// the paths are kept as C strings, published by their flags.
std::array<std::array<char, longestPath>, (size_t) InterruptCleanup::maxFiles> paths {};
// A slot is claimed by one thread alone (several renders stage files at
// once), filled, then published for the handler.
enum SlotState : int
{
    freeSlot,
    claimedSlot,
    publishedSlot
};

std::array<std::atomic<int>, (size_t) InterruptCleanup::maxFiles> states {};

void removeFilesAndStop (int signalNumber)
{
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].load (std::memory_order_acquire) == publishedSlot)
            ::unlink (paths[i].data());

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

void InterruptCleanup::installHandlers()
{
    stack_t stack {};
    stack.ss_sp = handlerStack.data();
    stack.ss_size = handlerStack.size();
    sigaltstack (&stack, nullptr);

    struct sigaction action = {};
    action.sa_handler = removeFilesAndStop;
    action.sa_flags = SA_ONSTACK;
    sigemptyset (&action.sa_mask);

    for (auto signalNumber : handledSignals)
        sigaction (signalNumber, &action, nullptr);
}

int InterruptCleanup::add (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();

    if (path.size() >= longestPath)
        return -1;

    for (size_t i = 0; i < states.size(); ++i)
    {
        auto expected = (int) freeSlot;

        if (! states[i].compare_exchange_strong (expected, claimedSlot, std::memory_order_acquire))
            continue;

        std::memcpy (paths[i].data(), path.c_str(), path.size() + 1);
        states[i].store (publishedSlot, std::memory_order_release);
        return (int) i;
    }

    return -1;
}

void InterruptCleanup::release (int slot)
{
    if (slot >= 0 && slot < maxFiles)
        states[(size_t) slot].store (freeSlot, std::memory_order_release);
}
} // namespace render
