/*
 * Treats the processor the way an awkward host does: unusual sample rates, changing and empty
 * blocks, channel counts that do not match the layout, calls before prepareToPlay, automation on
 * each block and state changes from another thread. Instance sets up a processor with layout,
 * settings and rate; HostStream cuts a signal into blocks, passes them to processBlock and counts
 * the allocations made there. The stream holds a reference, so the processor must outlive it.
 * Results are compared with a fresh processor's output or with the pitch the default correction
 * must reach.
 */
#include "support/AllocationCounter.h"
#include "support/ConfiguredHarness.h"
#include "support/SignalAnalysis.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

namespace
{
using Channels = ProcessorHarness::Channels;

const double hostRates[] = { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };

// The latency to report: one and a quarter of the longest period (50 Hz)
// plus a margin of four samples.
int expectedLatency (double sampleRate)
{
    // The period is rounded up before it is scaled: 44100 / 50 = 882, times 1.25 is 1102.5,
    // rounded up to 1103, plus 4 is 1107. At 11025 Hz the period 220.5 first becomes 221, and the
    // result is 281.
    return (int) std::ceil (1.25 * std::ceil (sampleRate / 50.0)) + 4;
}

// G#3 sung 30 cents sharp; the default settings pull it onto the note.
constexpr float sungNote = 56.0f;
constexpr float sungCentsOff = 30.0f;

std::vector<float> sharpVoice (double sampleRate, double seconds)
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.breathLevel = 0.03f;
    return voice::steadyVoice (voice::midiToHz (sungNote + sungCentsOff / 100.0f), seconds, style);
}

// A phrase with rests, vibrato and glides, for comparing renders.
std::vector<float> phraseAt (double sampleRate, uint32_t seed = 1)
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.vibratoHz = 5.0f;
    style.vibratoCents = 30.0f;
    style.breathLevel = 0.05f;
    style.seed = seed;
    // The third entry is a rest, marked by the true in its fourth place; the phrase lasts 1.8 s.
    const std::vector<voice::Note> notes {
        { 57, 20, 0.35 },
        { 60, -30, 0.3 },
        { 0, 0, 0.1, true },
        { 64, 15, 0.4 },
        { 62, -20, 0.3 },
        { 67, 35, 0.35 },
    };
    return voice::render (voice::melodyTrack (notes, sampleRate), style);
}

size_t samplesOf (double seconds, double sampleRate) { return (size_t) std::lround (seconds * sampleRate); }

double outputPitch (const std::vector<float>& signal, double sampleRate, double fromSeconds, double seconds)
{
    // The search covers 80 to 800 Hz, which includes the octaves on both sides of the expected
    // 207.65 Hz, so an octave error would be seen.
    return analysis::fundamental ({ signal, samplesOf (fromSeconds, sampleRate), samplesOf (seconds, sampleRate) }, sampleRate, 80.0, 800.0).hz;
}

size_t nonFiniteCount (const Channels& channels)
{
    size_t count = 0;
    for (const auto& channel : channels)
        for (const float x : channel)
            count += std::isfinite (x) ? 0u : 1u;
    return count;
}

VocalynxProcessor::BusesLayout layoutOf (int inputs, int outputs)
{
    auto setFor = [] (int channels) { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    VocalynxProcessor::BusesLayout layout;
    layout.inputBuses.add (setFor (inputs));
    layout.outputBuses.add (setFor (outputs));
    return layout;
}

void prepareLikeAHost (VocalynxProcessor& processor, double sampleRate, int maximumBlock)
{
    // JUCE stores rate and block size in the base class through this call, so that getSampleRate()
    // is already right when prepareToPlay runs.
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlock);
    processor.prepareToPlay (sampleRate, maximumBlock);
}

// Streams audio through processBlock as a host does: one buffer, allocated
// once at the largest block, whose channel count may differ from the layout.
// Only processBlock runs while allocations are counted.
class HostStream
{
public:
    static constexpr int largestBlock = 8192;

    HostStream (VocalynxProcessor& processorToDrive, int channelsInBuffer)
        : processor (processorToDrive),
          bufferChannels (channelsInBuffer),
          buffer (channelsInBuffer, largestBlock)
    {
        // Room for events is reserved before streaming, so the buffer need not grow while a
        // block's events fit into it.
        midi.ensureSize (4096);
    }

    using BlockSizes = std::function<int (int block)>;
    using BeforeBlock = std::function<void (int block, juce::MidiBuffer&)>;

    // Input channels beyond those given stay as they were in the buffer
    // (zero unless the caller wrote them); every buffer channel is returned.
    Channels process (const Channels& input, const BlockSizes& sizes, const BeforeBlock& beforeBlock = {})
    {
        const auto total = input.empty() ? (size_t) 0 : input[0].size();
        Channels output ((size_t) bufferChannels, std::vector<float> (total, 0.0f));

        for (size_t start = 0; start < total; ++blockIndex)
        {
            // The size function may ask for anything; the result is limited to 0..8192 and to what
            // is left. An empty block still goes through processBlock but does not move start, so
            // a function that returned 0 for good would never finish.
            const int size = std::min (std::clamp (sizes (blockIndex), 0, largestBlock), (int) (total - start));
            // The last argument keeps the allocated memory when the buffer shrinks. The old
            // content need not be preserved, because each sample is written below.
            buffer.setSize (bufferChannels, size, false, false, true);

            // A channel without input gets its own pattern, taken at the stream position, so it
            // does not depend on how the blocks were cut.
            for (size_t c = 0; c < (size_t) bufferChannels; ++c)
                for (int n = 0; n < size; ++n)
                    buffer.setSample ((int) c, n, c < input.size() ? input[c][start + (size_t) n] : extraChannelValue (c, start + (size_t) n));

            midi.clear();
            if (beforeBlock)
                beforeBlock (blockIndex, midi);

            {
                // The scope holds this one call, so allocations by the callback or by the copying
                // around it are not counted.
                ScopedAllocationCounter counter;
                processor.processBlock (buffer, midi);
                allocations += counter.allocations();
            }

            for (size_t c = 0; c < (size_t) bufferChannels; ++c)
                std::copy_n (buffer.getReadPointer ((int) c), size, output[c].data() + start);

            start += (size_t) size;
        }

        return output;
    }

    // What the host leaves in a buffer channel that carries no input: a
    // pattern of its own, so that a test can tell whether the plug-in touched it.
    static float extraChannelValue (size_t channel, size_t n)
    {
        // The remainder is 0 to 2000, so values run from -1 to 1 in steps of 0.001. Channel 2 at n
        // = 0 gives 15838 % 2001 = 1831, hence 0.831.
        return (float) ((channel * 7919 + n * 104729) % 2001) / 1000.0f - 1.0f;
    }

    // Adds up over every call of process on this stream. blockIndex runs on in the same way, so
    // size functions and callbacks see continuing numbers.
    size_t allocations = 0;

private:
    VocalynxProcessor& processor;
    const int bufferChannels;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int blockIndex = 0;
};

HostStream::BlockSizes fixedSize (int size)
{
    return [size] (int) { return size; };
}

// Sizes from 1 to 8192, and now and then an empty block.
HostStream::BlockSizes randomSizesWithEmptyBlocks (unsigned seed)
{
    // The generator is shared, because std::function copies its target: copies continue one
    // sequence instead of each repeating it. Two streams that must see the same sizes need two
    // calls with the same seed.
    auto random = std::make_shared<std::mt19937> (seed);
    return [random] (int) {
        const auto r = (*random)();
        // The low three bits decide on an empty block, one in eight on average, and the bits above
        // them give the size: 8 yields 0, while 9 yields 1 + 1 = 2.
        return r % 8 == 0 ? 0 : 1 + (int) ((r >> 3) % (unsigned) HostStream::largestBlock);
    };
}

// A normalised parameter value as automation sends it, now and then exactly
// at one end of the range.
float automationValue (std::mt19937& random)
{
    const auto r = random() % 10;
    // Draws of 0 and 1 are returned as the ends of the range, so each end comes up about once in
    // ten values.
    if (r < 2)
        return (float) r;
    return std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
}

struct Instance
{
    Instance (int inputs, int outputs, double sampleRate, const ParameterSettings& settings = {}, int maximumBlock = 512)
    {
        // Layout first, then parameters, then prepare: JUCE expects the bus layout to be settled
        // before prepareToPlay.
        processor.setBusesLayout (layoutOf (inputs, outputs));
        for (const auto& [id, value] : settings)
            processor.setParameterPlain (id, value);
        prepareLikeAHost (processor, sampleRate, maximumBlock);
    }

    VocalynxProcessor processor;
};

// Two harmonies are panned to opposite sides, which makes left and right differ; the block-size
// test relies on that.
const ParameterSettings richSettings {
    { "scale", 1 },
    { "key", 9 },
    { "speed", 30 },
    { "noteTrans", 40 },
    { "human", 40 },
    { "flex", 20 },
    { "vibrato", 25 },
    { "onset", 30 },
    { "harm1Interval", 9 },
    { "harm1Level", 70 },
    { "harm1Pan", -60 },
    { "harm2Interval", 4 },
    { "harm2Level", 50 },
    { "harm2Pan", 60 },
    { "cleanOn", 1 },
    { "hum", 1 },
    { "cleanup", 40 },
    { "lowCut", 70 },
    { "mechMode", 3 },
    { "mechMix", 40 },
    { "formant", 1.5f },
    { "drive", 25 },
    { "width", 150 },
    { "mix", 85 },
};
} // namespace

TEST (HostileHost, EverySampleRateCorrectsTheVoiceAndReportsItsLatency)
{
    for (const double sampleRate : hostRates)
    {
        const auto label = std::to_string ((int) sampleRate) + " Hz";
        const auto voice = sharpVoice (sampleRate, 0.7);

        // Prepared for 512 samples, while the random sizes go up to 8192, so blocks beyond the
        // announced maximum are part of the test.
        Instance corrected (2, 2, sampleRate);
        HostStream stream (corrected.processor, 2);
        const auto out = stream.process ({ voice, voice }, randomSizesWithEmptyBlocks (3));

        EXPECT_EQ (corrected.processor.getLatencySamples(), expectedLatency (sampleRate)) << label;
        EXPECT_EQ (nonFiniteCount (out), 0u) << label;
        EXPECT_EQ (stream.allocations, 0u) << label;
        // The voice is 30 cents sharp, so an uncorrected output would miss the tolerance of 5. The
        // measured stretch ends at 0.65 s of the 0.7 s.
        EXPECT_NEAR (analysis::centsBetween (outputPitch (out[0], sampleRate, 0.45, 0.2), voice::midiToHz (sungNote)), 0.0, 5.0) << label;

        Instance dryOnly (2, 2, sampleRate, { { "mix", 0 } });
        const auto dry = HostStream (dryOnly.processor, 2).process ({ voice, voice }, randomSizesWithEmptyBlocks (4));
        const auto latency = (size_t) expectedLatency (sampleRate);
        // With mix at 0 the output must be the input delayed by the reported latency, bit for bit.
        // The samples before that have no input to compare with.
        for (size_t n = latency; n < voice.size(); ++n)
            ASSERT_EQ (dry[0][n], voice[n - latency]) << label << ", sample " << n;
    }
}

TEST (HostileHost, OutputDoesNotDependOnTheBlockSize)
{
    struct Case
    {
        const char* name;
        HostStream::BlockSizes sizes;
    };

    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        const auto voice = phraseAt (sampleRate);

        auto render = [&] (const HostStream::BlockSizes& sizes, size_t& allocations) {
            Instance instance (2, 2, sampleRate, richSettings);
            HostStream stream (instance.processor, 2);
            auto out = stream.process ({ voice, voice }, sizes);
            allocations = stream.allocations;
            return out;
        };

        size_t allocations = 0;
        const auto reference = render (fixedSize (512), allocations);
        std::vector<float> side (voice.size());
        // Had both channels been equal, comparing the right one would add nothing, so the side
        // signal must be present first.
        for (size_t n = 0; n < side.size(); ++n)
            side[n] = reference[0][n] - reference[1][n];
        ASSERT_GT (analysis::rms ({ side, 0, side.size() }), 0.01) << "the panned harmonies must make the output stereo";

        const Case cases[] = {
            { "1", fixedSize (1) },
            { "2", fixedSize (2) },
            { "3", fixedSize (3) },
            { "64", fixedSize (64) },
            { "4096", fixedSize (4096) },
            { "8192", fixedSize (8192) },
            { "random with empty blocks", randomSizesWithEmptyBlocks (17) },
        };

        for (const auto& c : cases)
        {
            const auto label = std::string (c.name) + " at " + std::to_string ((int) sampleRate) + " Hz";
            const auto out = render (c.sizes, allocations);
            EXPECT_EQ (allocations, 0u) << label;
            // Exact equality is asked for: a control update or ramp step tied to the block instead
            // of the sample count would move with the block size and fail.
            EXPECT_TRUE (out[0] == reference[0] && out[1] == reference[1]) << label;
        }
    }
}

TEST (HostileHost, PreparingAgainMidStreamStartsAfreshAtTheNewRate)
{
    struct Segment
    {
        double sampleRate;
        int maximumBlock;
        HostStream::BlockSizes sizes;
    };

    // The rates go up and down and the maximum block sizes range from 1 to 8192, so each prepare
    // after the first meets buffers set up for another rate and size.
    const Segment segments[] = {
        { 48000.0, 512, fixedSize (512) },
        { 96000.0, 64, fixedSize (64) },
        { 22050.0, 8192, fixedSize (8192) },
        { 44100.0, 1, fixedSize (1) },
        { 384000.0, 4096, randomSizesWithEmptyBlocks (5) },
        { 8000.0, 3, fixedSize (3) },
    };

    // The added vibrato is left out: its phase runs on across prepareToPlay,
    // as the correction keeps its note history. Everything else starts afresh.
    ParameterSettings settings;
    std::copy_if (richSettings.begin(), richSettings.end(), std::back_inserter (settings), [] (const auto& s) { return s.first != "vibrato"; });

    Instance instance (2, 2, 48000.0, settings);

    for (const auto& segment : segments)
    {
        const auto label = std::to_string ((int) segment.sampleRate) + " Hz";
        // The instance is prepared again with the old signal still in its memory; whatever
        // survived would show against the fresh instance below.
        prepareLikeAHost (instance.processor, segment.sampleRate, segment.maximumBlock);
        EXPECT_EQ (instance.processor.getLatencySamples(), expectedLatency (segment.sampleRate)) << label;

        const auto voice = phraseAt (segment.sampleRate, 9);
        HostStream stream (instance.processor, 2);
        const auto out = stream.process ({ voice, voice }, segment.sizes);
        EXPECT_EQ (stream.allocations, 0u) << label;

        Instance fresh (2, 2, segment.sampleRate, settings, segment.maximumBlock);
        // Where the sizes are random, this stream draws on from the generator the first one used,
        // so the blocks are cut differently. Equality there also rests on the output not depending
        // on the block size.
        const auto expected = HostStream (fresh.processor, 2).process ({ voice, voice }, segment.sizes);
        EXPECT_TRUE (out[0] == expected[0] && out[1] == expected[1]) << label;
    }
}

TEST (HostileHost, ChannelsBeyondTheLayoutAreLeftAsTheHostGaveThem)
{
    // Channels outside every bus belong to the host (a graph may keep other
    // signals there): the plug-in neither reads nor writes them.
    struct Case
    {
        const char* name;
        int inputs, outputs, bufferChannels;
    };

    const Case cases[] = {
        { "stereo in a six-channel buffer", 2, 2, 6 },
        { "mono in a three-channel buffer", 1, 1, 3 },
        { "mono to stereo in a four-channel buffer", 1, 2, 4 },
        { "stereo to mono in a three-channel buffer", 2, 1, 3 },
    };

    const auto left = phraseAt (48000.0, 1);
    const auto right = phraseAt (48000.0, 2);

    for (const auto& c : cases)
    {
        Channels input { left };
        if (c.inputs == 2)
            input.push_back (right);

        Instance exact (c.inputs, c.outputs, 48000.0, richSettings);
        // The reference buffer has as many channels as the larger side of the layout. Both streams
        // use seed 8 in separate calls and so see the same block sizes.
        const auto expected = HostStream (exact.processor, std::max (c.inputs, c.outputs)).process (input, randomSizesWithEmptyBlocks (8));

        Instance wide (c.inputs, c.outputs, 48000.0, richSettings);
        HostStream stream (wide.processor, c.bufferChannels);
        const auto out = stream.process (input, randomSizesWithEmptyBlocks (8));
        EXPECT_EQ (stream.allocations, 0u) << c.name;

        for (size_t channel = 0; channel < (size_t) c.bufferChannels; ++channel)
        {
            // For stereo to mono this covers two channels although one is an output: the second
            // must end up as it does in the exact buffer. The pattern is checked from the next
            // channel on.
            if (channel < expected.size())
            {
                EXPECT_TRUE (out[channel] == expected[channel]) << c.name << ", channel " << channel;
                continue;
            }

            for (size_t n = 0; n < out[channel].size(); ++n)
                ASSERT_EQ (out[channel][n], HostStream::extraChannelValue (channel, n)) << c.name << ", channel " << channel << ", sample " << n;
        }
    }
}

TEST (HostileHost, BuffersShortOfChannelsAreProcessedWithTheChannelsPresent)
{
    // A host that hands over fewer channels than the layout gets the layout
    // narrowed to what is there: one channel in the buffer is mono to mono.
    struct Case
    {
        const char* name;
        int inputs, outputs;
    };

    const auto voice = phraseAt (48000.0);

    Instance mono (1, 1, 48000.0, richSettings);
    const auto expected = HostStream (mono.processor, 1).process ({ voice }, fixedSize (480));

    for (const auto& c : { Case { "stereo", 2, 2 }, Case { "mono to stereo", 1, 2 }, Case { "stereo to mono", 2, 1 } })
    {
        Instance narrow (c.inputs, c.outputs, 48000.0, richSettings);
        HostStream oneChannel (narrow.processor, 1);
        const auto out = oneChannel.process ({ voice }, fixedSize (480));
        EXPECT_EQ (oneChannel.allocations, 0u) << c.name;
        EXPECT_TRUE (out[0] == expected[0]) << c.name;

        Instance none (c.inputs, c.outputs, 48000.0, richSettings);
        // Without channels there is no audio to process, but the MIDI events must still be
        // handled: note 64 has to be held afterwards.
        juce::AudioBuffer<float> noChannels (0, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        none.processor.processBlock (noChannels, midi);
        EXPECT_EQ (none.processor.getEngine().snapshot().heldNote.load(), 64) << c.name;
    }
}

TEST (HostileHost, ProcessingBeforeAnyPrepareGivesSilenceAndHarmsNothing)
{
    VocalynxProcessor processor;
    const auto voice = sharpVoice (48000.0, 0.7);
    HostStream stream (processor, 2);
    const auto out = stream.process ({ voice, voice }, fixedSize (512));

    EXPECT_EQ (stream.allocations, 0u);
    for (const auto& channel : out)
        EXPECT_EQ (analysis::peak ({ channel, 0, channel.size() }), 0.0);

    // The same processor goes on after its unprepared blocks, so this also shows that they left
    // nothing behind that spoils the correction.
    prepareLikeAHost (processor, 48000.0, 512);
    const auto prepared = stream.process ({ voice, voice }, fixedSize (512));
    EXPECT_EQ (nonFiniteCount (prepared), 0u);
    EXPECT_NEAR (analysis::centsBetween (outputPitch (prepared[0], 48000.0, 0.45, 0.2), voice::midiToHz (sungNote)), 0.0, 5.0);
}

TEST (HostileHost, SixtySecondsOfRandomAutomationOnEveryBlock)
{
    struct Case
    {
        const char* name;
        int inputs, outputs;
        double sampleRate;
    };

    constexpr double seconds = 60.0;

    for (const auto& c : { Case { "stereo at 48 kHz", 2, 2, 48000.0 }, Case { "mono to stereo at 44.1 kHz", 1, 2, 44100.0 } })
    {
        Instance instance (c.inputs, c.outputs, c.sampleRate);
        auto& processor = instance.processor;

        const auto phrase = phraseAt (c.sampleRate, 5);
        std::vector<float> take (samplesOf (seconds, c.sampleRate));
        for (size_t n = 0; n < take.size(); ++n)
            take[n] = phrase[n % phrase.size()];

        std::mt19937 random (23);
        const auto& parameters = processor.getParameters();

        // For each block the stream first asks for a size and then runs this callback, and both
        // draw from the same generator. The fixed seed makes the run repeatable, but an added or
        // removed draw changes everything after it.
        auto automate = [&] (int block, juce::MidiBuffer& midi) {
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (automationValue (random));

            const auto note = 40 + (int) (random() % 40);
            // The position of 0 to 63 can lie beyond the end of a short or empty block, which the
            // processor has to cope with.
            midi.addEvent (juce::MidiMessage::noteOn (1 + block % 16, note, (juce::uint8) (1 + random() % 127)), (int) (random() % 64));
            if (random() % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            if (random() % 50 == 0)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            if (random() % 200 == 0)
                processor.getEngine().startKeyLearn();
        };

        auto blockSizes = [&random] (int) { return (int) (random() % 2049); };

        HostStream stream (processor, std::max (c.inputs, c.outputs));
        const auto out = stream.process (Channels ((size_t) c.inputs, take), blockSizes, automate);

        EXPECT_EQ (nonFiniteCount (out), 0u) << c.name;
        EXPECT_EQ (stream.allocations, 0u) << c.name;

        // Back at the defaults the voice is corrected as by a fresh instance.
        processor.resetAllParameters();
        const auto voice = sharpVoice (c.sampleRate, 1.0);
        // The stream goes on without a prepare, so the voice meets whatever a minute of automation
        // has left behind. The first half second is left out of the checks below.
        const auto after = stream.process (Channels ((size_t) c.inputs, voice), fixedSize (512));
        EXPECT_NEAR (analysis::centsBetween (outputPitch (after[0], c.sampleRate, 0.5, 0.4), voice::midiToHz (sungNote)), 0.0, 5.0)
            << c.name;

        Instance fresh (c.inputs, c.outputs, c.sampleRate);
        HostStream freshStream (fresh.processor, std::max (c.inputs, c.outputs));
        const auto expected = freshStream.process (Channels ((size_t) c.inputs, voice), fixedSize (512));
        const auto from = samplesOf (0.5, c.sampleRate);
        const auto length = voice.size() - from;
        // The last half second is compared by level, within 0.5 dB, and not sample by sample as in
        // the tests above.
        EXPECT_NEAR (analysis::toDecibels (analysis::rms ({ after[0], from, length }) / analysis::rms ({ expected[0], from, length })), 0.0, 0.5)
            << c.name;
    }
}

TEST (HostileHost, ProgramsAndStatesRestoredWhileAudioRuns)
{
    Instance instance (2, 2, 48000.0);
    auto& processor = instance.processor;

    const auto presetFile = juce::File::createTempFile ("vlynx");
    std::vector<juce::MemoryBlock> states;
    // The saved mix values are 100, 80 and 70. states[0] holds program 4, and the preset file
    // written afterwards holds program 1 with mix at 70.
    for (const int program : { 4, 2, 1 })
    {
        processor.setCurrentProgram (program);
        processor.setParameterPlain ("mix", 60.0f + 10.0f * (float) program);
        states.emplace_back();
        processor.getStateInformation (states.back());
    }
    // A failed ASSERT leaves the test at once, so it comes before the thread starts: destroying a
    // std::thread that was not joined ends the program.
    ASSERT_TRUE (processor.savePresetFile (presetFile));
    processor.resetAllParameters();

    std::atomic<bool> running { true };
    std::atomic<int> blocksDone { 0 };
    // Plain counters suffice: the audio thread writes them, and the test reads them after join,
    // which orders the accesses.
    size_t audioAllocations = 0, audioNonFinite = 0;

    auto audioThread = [&] {
        const auto phrase = phraseAt (48000.0, 3);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (size_t position = 0; running.load(); position += 512)
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 512; ++n)
                    buffer.setSample (c, n, phrase[(position + (size_t) n) % phrase.size()]);

            ScopedAllocationCounter counter;
            processor.processBlock (buffer, midi);
            audioAllocations += counter.allocations();

            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 512; ++n)
                    audioNonFinite += std::isfinite (buffer.getSample (c, n)) ? 0u : 1u;

            blocksDone.fetch_add (1);
        }
    };
    std::thread audio (audioThread);

    // The changes a host, the editor and a preset menu make, in turn.
    auto change = [&] (int step) {
        // The state changes after each round of six steps: steps 0 to 5 use states[0], 6 to 11
        // states[1], and after states[2] it starts over.
        const auto& state = states[(size_t) (step / 6) % states.size()];
        switch (step % 6)
        {
            case 0: processor.setCurrentProgram (step % 5); break;
            case 1: processor.setStateInformation (state.getData(), (int) state.getSize()); break;
            case 2: processor.toggleAB(); break;
            case 3: processor.setParameterPlain ("mechMode", (float) (step % 4)); break;
            case 4: EXPECT_TRUE (processor.loadPresetFile (presetFile)); break;
            default: processor.resetAllParameters(); break;
        }
    };

    // Each change waits until the audio thread has finished two more blocks,
    // so that every one of them meets a running stream. The last one
    // restores the first state.
    constexpr int steps = 241;
    for (int step = 0; step < steps; ++step)
    {
        const int before = blocksDone.load();
        // Step 240 would choose a program; step 1 is run in its place, which loads states[0], so
        // the final values are known.
        change (step == steps - 1 ? 1 : step);
        while (blocksDone.load() < before + 2)
            std::this_thread::yield();
    }

    running = false;
    audio.join();
    presetFile.deleteFile();

    EXPECT_EQ (audioAllocations, 0u);
    EXPECT_EQ (audioNonFinite, 0u);
    EXPECT_GE (blocksDone.load(), 2 * steps);

    // The last restore holds: Choir Stack with mix at 100.
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), 100.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("width")->load(), 140.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("harm2Interval")->load(), 11.0f);
}
TEST (HostileHost, RestoredValuesThatAreNotNumbersLeaveEveryParameterInRange)
{
    const auto voice = phraseAt (48000.0);

    for (const char* text : { "nan", "NaN", "-nan", "inf", "-inf", "1e30", "-1e30", "abc", "" })
    {
        Instance instance (2, 2, 48000.0);
        auto& processor = instance.processor;

        auto xml = processor.apvts.copyState().createXml();
        // The text goes into the saved form itself, as a damaged session would carry it, and so
        // passes through the plug-in's own restore.
        for (auto* parameter : xml->getChildIterator())
            parameter->setAttribute ("value", text);

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        processor.setStateInformation (state.getData(), (int) state.getSize());

        for (auto* parameter : processor.getParameters())
        {
            const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
            ASSERT_NE (withId, nullptr);
            const float plain = processor.apvts.getRawParameterValue (withId->paramID)->load();
            const auto range = processor.apvts.getParameterRange (withId->paramID);
            // NaN compares false with both ends of the range and so fails here too.
            EXPECT_TRUE (plain >= range.start && plain <= range.end) << text << ": " << withId->paramID << " = " << plain;
        }

        EXPECT_EQ (nonFiniteCount (HostStream (processor, 2).process ({ voice, voice }, fixedSize (512))), 0u) << text;
    }
}
