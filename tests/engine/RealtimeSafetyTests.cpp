/*
 * Plays a synthetic melody through the complete plugin processor in blocks of 512 samples and
 * counts the memory allocations made inside processBlock. Preparation, MIDI filling and parameter
 * changes happen outside the counted scope, so only the audio callback is measured. A separate
 * test first proves that the counter registers allocations, since a counter stuck at zero would
 * make the main test pass without meaning.
 */
#include "support/AllocationCounter.h"
#include <VoiceSignal.h>

#include <plugin/VocalynxProcessor.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
// Keeps the test allocations observable so the compiler cannot elide them.
const float* volatile allocationSink = nullptr;

// Moves every parameter to a random legal value, as automation would.
void automateEverything (VocalynxProcessor& processor, std::mt19937& random)
{
    // Hosts address parameters on a normalised scale from 0 to 1, so one distribution suits them
    // all whatever their own units.
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (unit (random));
}

std::size_t allocationsWhileProcessing (int numInputs, int numOutputs, double sampleRate)
{
    VocalynxProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (numInputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (numOutputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    // The layout has to be in place before prepareToPlay, which is where a processor sizes its
    // resources for the channels and rate.
    processor.setBusesLayout (layout);
    processor.prepareToPlay (sampleRate, 512);

    voice::Style style;
    style.sampleRate = sampleRate;
    style.vibratoHz = 5.0f;
    style.vibratoCents = 30.0f;
    const auto take = voice::render (voice::melodyTrack ({ { 57, 20, 0.4 }, { 60, -30, 0.4 }, { 0, 0, 0.1, true }, { 64, 10, 0.5 } },
                                                         sampleRate),
                                     style);

    // The fixed seed repeats the same automation on each run, so a failure can be reproduced.
    std::mt19937 random (42);
    // Input and output share this buffer, so it needs the larger channel count. With mono input
    // only channel 0 is refilled, and channel 1 still holds what the previous block left there.
    juce::AudioBuffer<float> buffer (std::max (numInputs, numOutputs), 512);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    std::size_t allocations = 0;

    // Only whole blocks are played; a remainder shorter than 512 samples is dropped.
    for (int start = 0, block = 0; start + 512 <= (int) take.size(); start += 512, ++block)
    {
        for (int c = 0; c < numInputs; ++c)
            buffer.copyFrom (c, 0, take.data() + start, 512);

        midi.clear();
        // The sample position moves on with the block number, and the remainder keeps it within 0
        // to 511.
        if (block % 7 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8) 90), block % 512);
        if (block % 11 == 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (block - 7) % 12), 0);
        if (block % 4 == 0)
            automateEverything (processor, random);

        // Created after the automation and MIDI events, and read straight after processBlock, so
        // the test's own allocations stay out of the total.
        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        allocations += counter.allocations();
    }

    return allocations;
}
} // namespace

TEST (RealtimeSafety, CounterSeesAllocations)
{
    ScopedAllocationCounter counter;
    std::vector<std::vector<float>> nested;
    nested.emplace_back (10, 1.0f);
    allocationSink = nested[0].data();
    // One allocation is the outer vector's storage for its element, the other the inner vector's
    // ten floats.
    EXPECT_EQ (counter.allocations(), 2u);
}

TEST (RealtimeSafety, ProcessBlockNeverAllocatesWhileParametersMove)
{
    struct Case
    {
        const char* name;
        int inputs, outputs;
        double sampleRate;
    };

    for (const auto& c : { Case { "stereo 48 kHz", 2, 2, 48000.0 }, Case { "mono to stereo 44.1 kHz", 1, 2, 44100.0 },
                           Case { "stereo to mono 96 kHz", 2, 1, 96000.0 } })
        EXPECT_EQ (allocationsWhileProcessing (c.inputs, c.outputs, c.sampleRate), 0u) << c.name;
}
