#pragma once

// SIGTERM, SIGHUP and SIGINT (a session ending, a service manager stopping
// the program, Ctrl-C in its terminal) are noted instead of ending the
// program at once, so that the message thread can save and quit as when the
// window is closed. The framework's own SIGINT handler quits without saving
// the plug-in's state; this one takes its place.
namespace StopSignals
{
void install();

// Whether one of the signals has arrived since install().
bool received();
} // namespace StopSignals
