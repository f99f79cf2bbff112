#pragma once

#include <plugin/VocalynxProcessor.h>

#include <functional>
#include <vector>

// Drives a VocalynxProcessor as a host would: sets the bus layout, prepares
// it, and streams audio through processBlock in blocks of the chosen sizes.
class ProcessorHarness
{
public:
    using Channels = std::vector<std::vector<float>>;
    using BlockSizes = std::function<int (int blockIndex)>;

    explicit ProcessorHarness (double sampleRate = 48000.0, int numInputs = 2, int numOutputs = 2, int maxBlock = 512);

    VocalynxProcessor& operator*() { return processor; }
    VocalynxProcessor* operator->() { return &processor; }

    void set (const juce::String& id, float plainValue) { processor.setParameterPlain (id, plainValue); }
    float get (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Processes the input channels (one vector per input channel) and returns
    // the output channels. A block size of 0 gives an empty processBlock call,
    // so the sizes must not be 0 forever. onBlock runs before each block with its start sample
    // and may add MIDI or move parameters.
    Channels process (const Channels& input,
                      const BlockSizes& blockSizes = fixedBlocks (512),
                      const std::function<void (int startSample, juce::MidiBuffer&)>& onBlock = {});

    static BlockSizes fixedBlocks (int size);
    static BlockSizes randomBlocks (int maxSize, unsigned seed);

    const int numInputs, numOutputs;

private:
    VocalynxProcessor processor;
};

// The same mono signal on each of n channels.
ProcessorHarness::Channels copies (const std::vector<float>& signal, int n);
