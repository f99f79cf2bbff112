/*
 * Plays the host's part for one processor: the constructor fixes the layout and prepares it, and
 * process cuts the input into blocks and joins the outputs again. The processor is not prepared
 * again between calls, so its state carries over from one process call to the next.
 */
#include "ProcessorHarness.h"

#include <random>

ProcessorHarness::ProcessorHarness (double sampleRate, int inputs, int outputs, int maxBlock)
    : numInputs (inputs), numOutputs (outputs)
{
    // A channel count other than 1 is taken as stereo.
    auto setFor = [] (int channels) { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (setFor (inputs));
    layout.outputBuses.add (setFor (outputs));
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor.prepareToPlay (sampleRate, maxBlock);
}

ProcessorHarness::Channels ProcessorHarness::process (const Channels& input,
                                                      const BlockSizes& blockSizes,
                                                      const std::function<void (int, juce::MidiBuffer&)>& onBlock)
{
    const int total = input.empty() ? 0 : (int) input[0].size();
    // Input and output share one buffer, so it needs the larger count: with 1 input and 2 outputs
    // the second channel goes in silent.
    const int bufferChannels = std::max (numInputs, numOutputs);
    Channels output ((size_t) numOutputs, std::vector<float> ((size_t) total, 0.0f));

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    for (int start = 0, block = 0; start < total; ++block)
    {
        // Negative sizes become 0 and the last block is cut short: 1000 samples in blocks of 512
        // give 512 and 488. Sizes above the prepared maxBlock are not reduced.
        const int size = std::min (std::max (blockSizes (block), 0), total - start);
        buffer.setSize (bufferChannels, size, false, false, true);
        buffer.clear();

        for (int c = 0; c < numInputs; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, size);

        midi.clear();
        if (onBlock)
            onBlock (start, midi);

        processor.processBlock (buffer, midi);

        for (int c = 0; c < numOutputs; ++c)
            std::copy_n (buffer.getReadPointer (c), size, output[(size_t) c].data() + start);

        start += size;
    }

    return output;
}

ProcessorHarness::BlockSizes ProcessorHarness::fixedBlocks (int size)
{
    return [size] (int) { return size; };
}

ProcessorHarness::BlockSizes ProcessorHarness::randomBlocks (int maxSize, unsigned seed)
{
    // std::function copies its closure, so the generator is held by a shared pointer and copies
    // continue one sequence. maxSize must be at least 1; 512 gives sizes from 1 to 512.
    auto random = std::make_shared<std::mt19937> (seed);
    return [random, maxSize] (int) { return 1 + (int) ((*random)() % (unsigned) maxSize); };
}

ProcessorHarness::Channels copies (const std::vector<float>& signal, int n)
{
    return ProcessorHarness::Channels ((size_t) n, signal);
}
