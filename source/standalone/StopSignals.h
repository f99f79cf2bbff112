#pragma once

// SIGTERM and SIGHUP (a session ending, a service manager stopping the
// program) are noted instead of ending the program at once, so that the
// message thread can save and quit as when the window is closed.
namespace StopSignals
{
void install();

// Whether one of the signals has arrived since install().
bool received();
} // namespace StopSignals
