#include <plugin/MessageThreadSlack.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <sys/prctl.h>

namespace
{
unsigned long currentSlack()
{
    return (unsigned long) prctl (PR_GET_TIMERSLACK, 0, 0, 0, 0);
}

// A thread the framework starts that takes over the message thread, as the
// plug-in wrappers' polling thread does, and records the slack it sleeps
// with at each step.
class FrameworkMessageThread : public juce::Thread
{
public:
    FrameworkMessageThread()
        : juce::Thread ("slack probe")
    {
    }

    unsigned long usual = 0, idle = 0, withEditor = 0, afterEditor = 0;

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        usual = currentSlack();

        messageThreadSlack::relaxNowIfIdle();
        idle = currentSlack();
        {
            const messageThreadSlack::EditorShown editor;
            withEditor = currentSlack();
            messageThreadSlack::relaxNowIfIdle();
            EXPECT_EQ (currentSlack(), withEditor) << "widened while an editor is shown";
        }
        messageThreadSlack::relaxNowIfIdle();
        afterEditor = currentSlack();
    }
};

// The wrappers' own message thread sleeps with the wide slack while no
// editor is shown, and with the slack it had while one is, so the editor's
// refresh and the mouse are served on time.
TEST (MessageThreadSlack, TheFrameworksMessageThreadSleepsWideOnlyWhileNoEditorIsShown)
{
    FrameworkMessageThread thread;
    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (10000));
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    EXPECT_NE (thread.usual, messageThreadSlack::idleSlackNanoseconds);
    EXPECT_EQ (thread.idle, messageThreadSlack::idleSlackNanoseconds);
    EXPECT_EQ (thread.withEditor, thread.usual);
    EXPECT_EQ (thread.afterEditor, messageThreadSlack::idleSlackNanoseconds);
}

// A host's thread or a program's main thread keeps its slack.
TEST (MessageThreadSlack, AThreadTheFrameworkDidNotStartKeepsItsSlack)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto before = currentSlack();

    messageThreadSlack::relaxNowIfIdle();
    EXPECT_EQ (currentSlack(), before);
}
} // namespace
