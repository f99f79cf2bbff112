/*
 * Checks the side of the processor that a host queries before any audio flows: its identity, bus
 * layouts, programs, bypass, saved state and editor. Each test builds its own processor and never
 * prepares it for playback, so these answers must not depend on that step. The program tests set a
 * parameter first and then select a program, to see whether the selection was applied or ignored.
 */
#include <plugin/VocalynxProcessor.h>

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with one input bus and one output bus, the same shape as the processor's own, so
// that the channel sets decide the answer.
juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST (ProcessorShell, AnswersTheHostWithItsIdentity)
{
    VocalynxProcessor processor;
    EXPECT_EQ (processor.getName(), "Vocalynx");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    // The pointers must be the same, so the host's bypass control and the tree's parameter are one
    // object and cannot drift apart.
    EXPECT_EQ (processor.getBypassParameter(), processor.apvts.getParameter ("bypass"));
}

TEST (ProcessorShell, AcceptsMonoAndStereoLayoutsOnly)
{
    struct Case
    {
        const char* name;
        Set in, out;
        bool accepted;
    };

    // Both directions need a mono or stereo bus, and a disabled bus on either side is refused as
    // well.
    const Case cases[] = {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "stereo to mono", Set::stereo(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "stereo to 5.1", Set::stereo(), Set::create5point1(), false },
        { "5.1 to stereo", Set::create5point1(), Set::stereo(), false },
        { "disabled input", Set::disabled(), Set::stereo(), false },
        { "disabled output", Set::stereo(), Set::disabled(), false },
        { "quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false },
    };

    VocalynxProcessor processor;
    // The check only asks about a layout and does not apply it, so one processor can serve all the
    // cases.
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted) << c.name;
}

TEST (ProcessorShell, StartsWithStereoBuses)
{
    VocalynxProcessor processor;
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorShell, ListsFiveFactoryPresetsAsPrograms)
{
    VocalynxProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 5);
    const char* names[] = { "Natural", "Hard Tune", "Robot Voice", "Soft Pop", "Choir Stack" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (processor.getProgramName (i), names[i]);

    // An index outside 0 to 4 gives an empty name.
    EXPECT_EQ (processor.getProgramName (7), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
    // A new processor reports program 0 without having applied it: correction starts at its
    // default of 100, while selecting program 0 sets it to 75.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (ProcessorShell, IgnoresProgramIndicesOutOfRange)
{
    VocalynxProcessor processor;
    processor.setParameterPlain ("mix", 40);
    // Program 3 is chosen so that a fall back to program 0 would show in the index.
    processor.setCurrentProgram (3);

    // Index 5 is the first one past the end. A program that was applied would reset mix to 100, so
    // finding 40 shows that nothing was loaded.
    for (int index : { 5, -1, 1000 })
    {
        processor.setParameterPlain ("mix", 40);
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 3) << index;
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), 40.0f) << index;
    }
}

TEST (ProcessorShell, ReappliesTheCurrentProgram)
{
    VocalynxProcessor processor;
    processor.setCurrentProgram (0);
    processor.setParameterPlain ("correction", 10);
    // Selecting the program that is already current must load it again and replace the edit, so
    // the setter cannot return early when the index is unchanged.
    processor.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("correction")->load(), 75.0f);
}

TEST (ProcessorShell, HostBypassDrivesTheBypassParameter)
{
    VocalynxProcessor processor;
    processor.getBypassParameter()->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("bypass")->load(), 1.0f);
}

TEST (ProcessorShell, WorksBeforePrepareToPlay)
{
    VocalynxProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The header takes 8 bytes and the closing zero 1, so more than 9 bytes means that the state
    // contains some text.
    EXPECT_GT (state.getSize(), 9u);
    EXPECT_EQ (processor.getNumPrograms(), 5);

    // The editor is declared after the processor and is therefore destroyed first, as JUCE
    // requires, because an editor refers to its processor until it is deleted.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (editor, nullptr);
}
