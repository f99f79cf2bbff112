#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

namespace
{
std::vector<float> sung (float midiNote, double seconds, float vibratoCents)
{
    voice::Style style;
    style.breathLevel = 0.04f;
    style.vibratoHz = 5.5f;
    style.vibratoCents = vibratoCents;
    return voice::steadyVoice (voice::midiToHz (midiNote), seconds, style);
}

// Settings under which every stage keeps state: the correction glides and
// vibrates, the harmonies and the comb ring, the gate follows, the output
// drives and widens.
void everyStageBusy (ProcessorHarness& harness)
{
    harness.set ("speed", 120);
    harness.set ("human", 40);
    harness.set ("vibrato", 30);
    harness.set ("harm1Interval", 9);
    harness.set ("mechMode", 3);
    harness.set ("mechMix", 40);
    harness.set ("cleanup", 30);
    harness.set ("drive", 20);
    harness.set ("width", 150);
}
} // namespace

// What a host's export does before it renders (pre-roll, flush, reset)
// leaves the same bounce as a freshly prepared instance: reset forgets the
// signal heard before, the held MIDI notes and the glides.
TEST (ProcessorReset, AfterResetABounceIsBitIdenticalToAFreshOne)
{
    const auto before = sung (62.3f, 1.5, 40.0f);
    const auto bounce = sung (57.4f, 1.5, 0.0f);

    ProcessorHarness fresh, used;
    everyStageBusy (fresh);
    everyStageBusy (used);
    fresh->prepareToPlay (48000.0, 512);
    used->prepareToPlay (48000.0, 512);

    used.process (copies (before, 2), ProcessorHarness::fixedBlocks (512), [] (int start, juce::MidiBuffer& midi) {
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    });
    used->getEngine().startKeyLearn();
    used->reset();

    EXPECT_FALSE (used->getEngine().snapshot().keyLearnActive.load()) << "key learning is cancelled";
    const auto fromUsed = used.process (copies (bounce, 2), ProcessorHarness::fixedBlocks (333));
    EXPECT_EQ (used->getEngine().snapshot().heldNote.load(), -1) << "held notes are released";
    const auto fromFresh = fresh.process (copies (bounce, 2), ProcessorHarness::fixedBlocks (333));

    ASSERT_EQ (fromUsed.size(), fromFresh.size());
    for (size_t channel = 0; channel < fromUsed.size(); ++channel)
        EXPECT_EQ (fromUsed[channel], fromFresh[channel]) << "channel " << channel;
}

TEST (ProcessorReset, AllocatesNothingOncePrepared)
{
    ProcessorHarness harness;
    harness.process (copies (sung (60.2f, 0.5, 0.0f), 2));

    const ScopedAllocationCounter counter;
    harness->reset();
    EXPECT_EQ (counter.allocations(), 0u);
}

// An offline bounce starts from a fresh state (the LV2 wrapper passes on no
// reset, only the host's freewheeling); blocks inside the bounce carry on.
TEST (ProcessorReset, StartingAnOfflineBounceResetsOnlyOnce)
{
    const auto before = sung (62.3f, 1.0, 40.0f);
    const auto bounce = sung (57.4f, 1.0, 0.0f);

    ProcessorHarness fresh, used;
    fresh->prepareToPlay (48000.0, 512);
    used->prepareToPlay (48000.0, 512);
    used.process (copies (before, 2));

    used->setNonRealtime (true);
    fresh->setNonRealtime (true);
    const auto fromUsed = used.process (copies (bounce, 2), ProcessorHarness::fixedBlocks (512), [&used] (int, juce::MidiBuffer&) {
        used->setNonRealtime (true);
    });
    const auto fromFresh = fresh.process (copies (bounce, 2));

    ASSERT_EQ (fromUsed.size(), fromFresh.size());
    for (size_t channel = 0; channel < fromUsed.size(); ++channel)
        EXPECT_EQ (fromUsed[channel], fromFresh[channel]) << "channel " << channel;
}
