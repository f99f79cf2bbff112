/*
 * Turns termination signals into a flag that received() polls once install() has registered the
 * handler.
 */
#include "StopSignals.h"

#include <csignal>

namespace StopSignals
{
namespace
{
volatile std::sig_atomic_t stopRequested = 0;

constexpr int noted[] = { SIGTERM, SIGHUP, SIGINT };

void noteStopRequest (int)
{
    // A handler can interrupt any code, so it only stores a flag.
    stopRequested = 1;
}
} // namespace

void install()
{
    struct sigaction action = {};
    action.sa_handler = noteStopRequest;
    sigemptyset (&action.sa_mask);

    for (auto signalNumber : noted)
        sigaction (signalNumber, &action, nullptr);
}

bool received()
{
    return stopRequested != 0;
}
} // namespace StopSignals
