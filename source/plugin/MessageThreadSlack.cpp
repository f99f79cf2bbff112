#include "MessageThreadSlack.h"

#include <juce_events/juce_events.h>

#include <atomic>

#if JUCE_LINUX
 #include <sys/prctl.h>
#endif

namespace messageThreadSlack
{
namespace
{
// Touched on the message thread, which a wrapper may hand from one thread
// to another; atomics keep every hand-over well defined.
std::atomic<int> editorsShown { 0 };
std::atomic<unsigned long> usualSlackNanoseconds { 0 }; // 0 until the slack is first widened

// The wrappers' polling thread is the only message thread the framework
// starts itself; a host's thread or a program's main thread is not a
// framework thread.
bool onFrameworkMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread() && juce::Thread::getCurrentThread() != nullptr;
}

#if JUCE_LINUX
unsigned long currentSlack()
{
    return (unsigned long) prctl (PR_GET_TIMERSLACK, 0, 0, 0, 0);
}

void setSlack (unsigned long nanoseconds)
{
    prctl (PR_SET_TIMERSLACK, nanoseconds, 0, 0, 0);
}
#else
unsigned long currentSlack()
{
    return 0;
}

void setSlack (unsigned long) {}
#endif

} // namespace

void relaxNowIfIdle()
{
    if (editorsShown > 0 || ! onFrameworkMessageThread() || currentSlack() == idleSlackNanoseconds)
        return;

    usualSlackNanoseconds = currentSlack();
    setSlack (idleSlackNanoseconds);
}

void relaxWhenIdle()
{
    juce::MessageManager::callAsync ([] { relaxNowIfIdle(); });
}

EditorShown::EditorShown()
{
    ++editorsShown;
    if (onFrameworkMessageThread() && usualSlackNanoseconds != 0 && currentSlack() == idleSlackNanoseconds)
        setSlack (usualSlackNanoseconds);
}

// A wrapper may start its polling thread anew once the host's loop lets go
// of the last editor, so the request goes through the queue to whichever
// thread runs it next.
EditorShown::~EditorShown()
{
    --editorsShown;
    relaxWhenIdle();
}
} // namespace messageThreadSlack
