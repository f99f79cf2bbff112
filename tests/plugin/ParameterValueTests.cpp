/*
 * Checks what parameters hold after a host hands them awkward values: fractions for switches,
 * numbers outside 0 to 1, and NaN. Values go in through one helper that imitates the host, and are
 * then read both from the parameter and from the tree's plain copy, since the two could disagree.
 * One test follows NaN through to the rendered audio, and the last checks that plain values
 * convert to normalised ones and back without any change.
 */
#include "support/ProcessorHarness.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// How a host hands a parameter a normalised value: it stores the value and
// tells the listeners, which include the tree state that feeds the audio thread.
void setAsAHostDoes (juce::AudioProcessorParameter& parameter, float normalised)
{
    // The value is stored before the listeners are told, so a listener that reads the parameter
    // back sees the new value.
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

juce::String idOf (const juce::AudioProcessorParameter& parameter)
{
    // The cast is to a reference, so a parameter without an id throws std::bad_cast here.
    return dynamic_cast<const juce::AudioProcessorParameterWithID&> (parameter).paramID;
}

std::vector<float> normalisedValues (VocalynxProcessor& processor)
{
    std::vector<float> values;
    for (const auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Uses the same order as normalisedValues but reads the plain values from the tree, so snapshots
// taken before and after can be compared element by element.
std::vector<float> rawValues (VocalynxProcessor& processor)
{
    std::vector<float> values;
    for (const auto* parameter : processor.getParameters())
        values.push_back (processor.apvts.getRawParameterValue (idOf (*parameter))->load());
    return values;
}
} // namespace

TEST (ParameterValues, OnOffParametersHoldExactlyZeroOrOne)
{
    struct Case
    {
        const char* name;
        float given;
        float held;
    };
    // The middle itself counts as on, and values outside 0 to 1 are held to the nearer end. The
    // last case follows three that leave the switch on, so it has to turn it off again.
    const Case cases[] = {
        { "just below the middle", 0.499f, 0.0f },
        { "near off", 0.106f, 0.0f },
        { "the middle", 0.5f, 1.0f },
        { "near on", 0.785f, 1.0f },
        { "beyond on", 1.5f, 1.0f },
        { "below off", -0.2f, 0.0f },
    };

    VocalynxProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        if (! parameter->isBoolean())
            continue;

        for (const auto& c : cases)
        {
            setAsAHostDoes (*parameter, c.given);
            EXPECT_EQ (parameter->getValue(), c.held) << idOf (*parameter) << ", " << c.name;
            EXPECT_EQ (processor.apvts.getRawParameterValue (idOf (*parameter))->load(), c.held) << idOf (*parameter) << ", " << c.name;
        }
    }
}

// A value that is not a number leaves every parameter as it was, for the
// host, for the tree state and for the audio thread.
TEST (ParameterValues, ANormalisedValueThatIsNotANumberIsIgnored)
{
    VocalynxProcessor processor;
    // Random values move the parameters away from their defaults, so falling back to a default on
    // NaN would be noticed. The fixed seed keeps the run repeatable.
    std::mt19937 random (17);
    for (auto* parameter : processor.getParameters())
        setAsAHostDoes (*parameter, std::uniform_real_distribution<float> (0.0f, 1.0f) (random));

    // The snapshots are read back and not taken from the drawn numbers, because a stepped
    // parameter or a switch does not hold the exact number it was given.
    const auto normalisedBefore = normalisedValues (processor);
    const auto rawBefore = rawValues (processor);

    for (auto* parameter : processor.getParameters())
        setAsAHostDoes (*parameter, notANumber);

    // A stored NaN would fail this comparison too, as NaN is unequal to itself.
    EXPECT_EQ (normalisedValues (processor), normalisedBefore);
    EXPECT_EQ (rawValues (processor), rawBefore);
}

TEST (ParameterValues, AnAutomationPointThatIsNotANumberLeavesTheOutputSounding)
{
    ProcessorHarness harness;
    const auto take = voice::steadyVoice (voice::midiToHz (57.3f), 1.0, voice::Style {});

    const auto output = harness.process (copies (take, 2), ProcessorHarness::fixedBlocks (512),
                                         [&] (int startSample, juce::MidiBuffer&) {
                                             // The blocks are 512 samples long, so one of them
                                             // starts exactly at sample 10240 and the values are
                                             // sent once, in the middle of the take.
                                             if (startSample == 512 * 20)
                                                 for (auto* parameter : harness->getParameters())
                                                     setAsAHostDoes (*parameter, notANumber);
                                         });

    // Measuring starts one block later, at sample 10752.
    const size_t afterThePoint = 512 * 21;
    double energy = 0.0;
    for (const auto& channel : output)
        for (size_t n = afterThePoint; n < channel.size(); ++n)
        {
            // One NaN would spoil the whole energy sum, so the test stops at the first sample that
            // is not finite.
            ASSERT_TRUE (std::isfinite (channel[n])) << "sample " << n;
            energy += channel[n] * channel[n];
        }

    // This is the mean square over both channels. The limit of 1.0e-4 corresponds to an RMS level
    // of 0.01.
    EXPECT_GT (energy / (double) (2 * (output[0].size() - afterThePoint)), 1.0e-4) << "the output went silent";
}

// A plain value converted to its normalised value converts back to itself, so
// a state saved as plain values restores to the very same values.
TEST (ParameterValues, PlainValuesSurviveTheTripThroughTheirNormalisedValue)
{
    VocalynxProcessor processor;
    std::mt19937 random (5);
    for (auto* parameter : processor.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        // Counting the drifts gives one message per parameter where a failing expectation in the
        // loop could give 2000.
        int drifted = 0;
        for (int i = 0; i < 2000; ++i)
        {
            // The first conversion already snaps to a legal value. For reference, 0.25 gives
            // 427.75, which snaps to 428, and 428 is what must come back.
            const auto plain = ranged.convertFrom0to1 (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
            const auto back = ranged.convertFrom0to1 (ranged.convertTo0to1 (plain));
            // No tolerance is allowed: the smallest difference counts as drift.
            drifted += std::abs (back - plain) > 0.0f ? 1 : 0;
        }
        EXPECT_EQ (drifted, 0) << idOf (*parameter);
    }
}
