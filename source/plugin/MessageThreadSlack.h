#pragma once

// On Linux, while no host event loop drives it, the plug-in wrappers run the
// framework's messages on a thread of their own that looks for work and then
// sleeps for one millisecond, over and over: close to a thousand wake-ups a
// second in a session where the plug-in does nothing. Given a wide timer
// slack, the kernel lets each of those sleeps run on until other work wakes
// the core anyway, so the thread wakes a few dozen times a second instead;
// a message then waits up to the slack before it runs, which matters only to
// an editor shown on that thread, and while one is, the usual slack holds.
// Host threads, the stand-alone program's main thread and the tests' threads
// are never touched.
namespace messageThreadSlack
{
// The slack the message thread sleeps with while no editor is shown on it.
inline constexpr unsigned long idleSlackNanoseconds = 20'000'000; // 1 ms of sleep plus this: under 50 wake-ups a second

// Asks, through the message queue, that the message thread sleep with the
// idle slack. May be called on any thread but the audio thread.
void relaxWhenIdle();

// What that request does once it runs on the message thread.
void relaxNowIfIdle();

// Held by each editor for its lifetime, on the message thread.
class EditorShown
{
public:
    EditorShown();
    ~EditorShown();
    EditorShown (const EditorShown&) = delete;
    EditorShown& operator= (const EditorShown&) = delete;
};
} // namespace messageThreadSlack
