/*
 * Runs whole signals and MIDI events through the processor and checks the held note, the delayed
 * dry signal, the channel mapping, the reported latency and the scope stream. With mix 0 or bypass
 * the expected output is simply the input 1204 samples later, so those checks need no model of the
 * effects. Tests that compare from the first sample make their settings before calling
 * prepareToPlay; the bypass test changes its settings afterwards and skips the ramp.
 */
#include "support/ProcessorHarness.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int latencyAt48k = 1204;

std::vector<float> voiceAt (double sampleRate, double seconds, float hz = 220.0f, uint32_t seed = 1)
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.breathLevel = 0.05f;
    style.seed = seed;
    return voice::steadyVoice (hz, seconds, style);
}

std::vector<float> differentVoice (double seconds)
{
    // A different pitch from voiceAt makes swapped channels show up in the exact comparisons.
    voice::Style style;
    style.vowel = voice::vowelE();
    style.rms = 0.07f;
    return voice::steadyVoice (310.0f, seconds, style);
}

float delayed (const std::vector<float>& signal, int n, int delay)
{
    return n >= delay ? signal[(size_t) (n - delay)] : 0.0f;
}

int heldNoteAfter (const std::vector<juce::MidiMessage>& events)
{
    // The events all go in at sample 0 of a single block; a juce::MidiBuffer keeps events of equal
    // time in the order they were added, so the list order is the playing order. The harness is
    // new on each call, so no note carries over from an earlier case.
    ProcessorHarness harness;
    harness.process (copies (std::vector<float> (64, 0.0f), 2), ProcessorHarness::fixedBlocks (64),
                     [&] (int, juce::MidiBuffer& midi) {
                         for (const auto& e : events)
                             midi.addEvent (e, 0);
                     });
    return harness->getEngine().snapshot().heldNote.load();
}

// The velocity must not be 0 here, since such a note-on counts as a note-off.
juce::MidiMessage on (int note, int channel = 1) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
juce::MidiMessage onWithZeroVelocity (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 0); }
} // namespace

TEST (MidiNoteStack, TracksTheMostRecentHeldNote)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> events;
        int held;
    };

    // Notes 40 to 56. The stack has room for 16, so 56 is dropped and 55 remains the latest;
    // releasing 56 must then leave 55 in place.
    std::vector<juce::MidiMessage> seventeenNotes;
    seventeenNotes.reserve (17);
    for (int i = 0; i < 17; ++i)
        seventeenNotes.push_back (on (40 + i));
    auto seventeenThenOffOfLast = seventeenNotes;
    seventeenThenOffOfLast.push_back (off (56));

    const Case cases[] = {
        { "nothing held", {}, -1 },
        { "one note", { on (60) }, 60 },
        { "latest wins", { on (60), on (64) }, 64 },
        { "release the latest", { on (60), on (64), off (64) }, 60 },
        { "release the older", { on (60), on (64), off (60) }, 64 },
        { "same note twice, one off", { on (60), on (60), off (60) }, 60 },
        { "zero velocity is an off", { on (60), on (62), onWithZeroVelocity (62) }, 60 },
        { "channel is ignored", { on (60, 3), off (60, 9) }, -1 },
        { "seventeenth note ignored", seventeenNotes, 55 },
        { "off of the ignored note removes nothing", seventeenThenOffOfLast, 55 },
        { "all notes off", { on (60), on (62), juce::MidiMessage::allNotesOff (5) }, -1 },
        { "all sound off", { on (60), juce::MidiMessage::allSoundOff (16) }, -1 },
        { "other controllers ignored", { on (60), juce::MidiMessage::controllerEvent (1, 64, 127) }, 60 },
        { "off without on", { off (70) }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (heldNoteAfter (c.events), c.held) << c.name;
}

TEST (MidiNoteStack, PersistsAcrossBlocksAndClearsOnPrepare)
{
    ProcessorHarness harness;
    harness.process (copies (std::vector<float> (1024, 0.0f), 2), ProcessorHarness::fixedBlocks (256),
                     [] (int start, juce::MidiBuffer& midi) {
                         // Events come in the first and third blocks of 256; the fourth has none,
                         // so reading 69 at the end shows that a held note outlives a block
                         // without MIDI.
                         if (start == 0)
                             midi.addEvent (on (67), 100);
                         if (start == 512)
                             midi.addEvent (on (69), 3);
                     });
    EXPECT_EQ (harness->getEngine().snapshot().heldNote.load(), 69);

    harness->prepareToPlay (48000.0, 512);
    harness.process (copies (std::vector<float> (64, 0.0f), 2));
    EXPECT_EQ (harness->getEngine().snapshot().heldNote.load(), -1);
}

TEST (OutputStage, BypassGivesTheInputDelayedByTheReportedLatency)
{
    ProcessorHarness harness;
    ASSERT_EQ (harness->getLatencySamples(), latencyAt48k);

    const auto left = voiceAt (48000.0, 1.0);
    const auto right = differentVoice (1.0);
    harness.set ("bypass", 1);
    harness.set ("drive", 60);
    const auto out = harness.process ({ left, right });

    // Bypass is set after the harness was prepared, so the change fades in; those 30 ms, 1440
    // samples, are left out. From there on the match is exact although drive is at 60, because the
    // drive must not reach the bypassed signal.
    const int rampDone = (int) std::floor (0.03 * 48000.0);
    for (int n = rampDone; n < (int) left.size(); ++n)
    {
        ASSERT_EQ (out[0][(size_t) n], delayed (left, n, latencyAt48k)) << n;
        ASSERT_EQ (out[1][(size_t) n], delayed (right, n, latencyAt48k)) << n;
    }
}

TEST (OutputStage, ZeroMixGivesTheDelayedDrySignalPerChannel)
{
    ProcessorHarness harness;
    const auto left = voiceAt (48000.0, 0.5);
    const auto right = differentVoice (0.5);
    harness.set ("mix", 0);
    // Preparing again after setting mix lets the comparison start at sample 0, with no ramp to
    // skip.
    harness->prepareToPlay (48000.0, 512);
    const auto out = harness.process ({ left, right });

    for (int n = 0; n < (int) left.size(); ++n)
    {
        ASSERT_EQ (out[0][(size_t) n], delayed (left, n, latencyAt48k)) << n;
        ASSERT_EQ (out[1][(size_t) n], delayed (right, n, latencyAt48k)) << n;
    }
}

TEST (ChannelHandling, EveryAcceptedLayoutMapsChannelsAsDesigned)
{
    const auto left = voiceAt (48000.0, 0.25);
    const auto right = differentVoice (0.25);

    struct Case
    {
        const char* name;
        int inputs, outputs;
    };

    for (const auto& c : { Case { "mono to mono", 1, 1 }, Case { "mono to stereo", 1, 2 },
                           Case { "stereo to mono", 2, 1 }, Case { "stereo to stereo", 2, 2 } })
    {
        ProcessorHarness harness (48000.0, c.inputs, c.outputs);
        harness.set ("mix", 0);
        harness->prepareToPlay (48000.0, 512);

        ProcessorHarness::Channels input { left };
        if (c.inputs == 2)
            input.push_back (right);
        const auto out = harness.process (input);

        for (int n = 0; n < (int) left.size(); ++n)
        {
            const float dryL = delayed (left, n, latencyAt48k);
            const float dryR = c.inputs == 2 ? delayed (right, n, latencyAt48k) : dryL;

            if (c.outputs == 2)
            {
                ASSERT_EQ (out[0][(size_t) n], dryL) << c.name << " " << n;
                ASSERT_EQ (out[1][(size_t) n], dryR) << c.name << " " << n;
            }
            else
            {
                // The average is compared within a few units in the last place, unlike the plain
                // copies above, since it involves arithmetic.
                ASSERT_FLOAT_EQ (out[0][(size_t) n], 0.5f * (dryL + dryR)) << c.name << " " << n;
            }
        }
    }
}

TEST (BlockSizeIndependence, OutputIsIdenticalWhateverTheHostBlockSize)
{
    const auto left = voiceAt (48000.0, 1.5, 196.0f, 3);
    const auto right = differentVoice (1.5);

    auto render = [&] (const ProcessorHarness::BlockSizes& sizes) {
        // The harness is built for 4096 samples because that is the largest block used, and it is
        // new for each run so that stages with memory, such as the comb, start from the same
        // state.
        ProcessorHarness harness (48000.0, 2, 2, 4096);
        harness.set ("mix", 70);
        harness.set ("drive", 35);
        harness.set ("width", 150);
        harness.set ("formant", 2.5f);
        harness.set ("cleanOn", 1);
        harness.set ("cleanup", 40);
        harness.set ("hum", 1);
        harness.set ("mechMode", 3);
        harness.set ("mechMix", 60);
        harness->prepareToPlay (48000.0, 4096);
        return harness.process ({ left, right }, sizes);
    };

    const auto reference = render (ProcessorHarness::fixedBlocks (512));

    struct Case
    {
        const char* name;
        ProcessorHarness::BlockSizes sizes;
    };

    // The 72000 samples leave a remainder of 5 with blocks of 17 and of 2368 with blocks of 4096,
    // so these runs also end in a shorter block.
    const Case cases[] = {
        { "1", ProcessorHarness::fixedBlocks (1) },
        { "17", ProcessorHarness::fixedBlocks (17) },
        { "4096", ProcessorHarness::fixedBlocks (4096) },
        { "random", ProcessorHarness::randomBlocks (1500, 11) },
    };

    for (const auto& c : cases)
    {
        const auto out = render (c.sizes);
        EXPECT_EQ (out[0], reference[0]) << c.name;
        EXPECT_EQ (out[1], reference[1]) << c.name;
    }
}

TEST (Latency, IsReportedForTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int latency;
    };

    ProcessorHarness harness;
    // One harness goes through all the rates, and 48000 comes back at the end to show that the
    // latency follows the current rate and not what was prepared before.
    for (const auto& c : { Case { 48000.0, 1204 }, Case { 44100.0, 1107 }, Case { 96000.0, 2404 }, Case { 48000.0, 1204 } })
    {
        harness->prepareToPlay (c.sampleRate, 512);
        EXPECT_EQ (harness->getLatencySamples(), c.latency) << c.sampleRate;
    }
}

TEST (ScopeStream, CarriesTheMonoOutputAndDropsWhatDoesNotFit)
{
    ProcessorHarness harness;
    const auto left = voiceAt (48000.0, 0.2);
    const auto right = differentVoice (0.2);
    harness.set ("mix", 0);
    harness->prepareToPlay (48000.0, 512);
    const auto out = harness.process ({ left, right }, ProcessorHarness::fixedBlocks (300));

    std::vector<float> scope (VocalynxProcessor::scopeCapacity);
    const int count = harness->getEngine().readScope (scope.data(), (int) scope.size());
    // The 9600 samples were written in 32 blocks without a read in between, so equal counts mean
    // nothing was dropped.
    ASSERT_EQ (count, (int) left.size());
    for (int n = 0; n < count; ++n)
        ASSERT_FLOAT_EQ (scope[(size_t) n], 0.5f * (out[0][(size_t) n] + out[1][(size_t) n])) << n;

    const auto longInput = voiceAt (48000.0, 1.0);
    harness.process (copies (longInput, 2));
    // The earlier read emptied the stream, so this fill starts from nothing. The 48000 samples
    // exceed what it holds, which is one less than scopeCapacity; the read asks for scopeCapacity
    // samples and so is not the limit. The second read finds the stream drained.
    EXPECT_EQ (harness->getEngine().readScope (scope.data(), (int) scope.size()), VocalynxProcessor::scopeCapacity - 1);
    EXPECT_EQ (harness->getEngine().readScope (scope.data(), (int) scope.size()), 0);
}

TEST (EmptyBlock, RunsTheMidiPassAndWritesNoScope)
{
    ProcessorHarness harness;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (on (72), 0);
    // Zero samples must still let MIDI through, or a note sent with an empty block would be lost.
    harness->processBlock (empty, midi);

    EXPECT_EQ (harness->getEngine().snapshot().heldNote.load(), 72);
    float scope[8];
    EXPECT_EQ (harness->getEngine().readScope (scope, 8), 0);
}
