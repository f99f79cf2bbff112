#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr int numPluginParameters = 51;

// The plug-in's own parameters as the host lists them; the wrapper adds a
// program selector of its own.
std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> ours;
    for (auto* parameter : instance.getParameters())
        if (parameter->isAutomatable() && parameter->getName (100) != "Program")
            ours.push_back (parameter);
    return ours;
}

bool isStepped (const juce::AudioProcessorParameter& parameter)
{
    return parameter.isDiscrete() && parameter.getNumSteps() > 1;
}

// A normalised value that lies between two of the parameter's steps, as a
// host or validator may send it; any value for a continuous parameter.
float offGridValue (const juce::AudioProcessorParameter& parameter, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    if (! isStepped (parameter))
        return unit (random);

    const int intervals = parameter.getNumSteps() - 1;
    const int below = (int) (random() % (unsigned) intervals);
    const float between = std::uniform_real_distribution<float> (0.1f, 0.9f) (random);
    return ((float) below + between) / (float) intervals;
}

std::vector<float> valuesOf (const std::vector<juce::AudioProcessorParameter*>& parameters)
{
    std::vector<float> values;
    values.reserve (parameters.size());
    for (const auto* parameter : parameters)
        values.push_back (parameter->getValue());
    return values;
}

void setAll (const std::vector<juce::AudioProcessorParameter*>& parameters, std::mt19937& random)
{
    for (auto* parameter : parameters)
        parameter->setValue (offGridValue (*parameter, random));
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

// The plug-in's own parameter tree inside the host's state: the component
// state that the host keeps base-64 encoded.
juce::StringPairArray savedValues (const juce::MemoryBlock& hostState)
{
    juce::StringPairArray values;
    const auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (outer == nullptr || outer->getChildByName ("IComponent") == nullptr)
        return values;

    juce::MemoryBlock component;
    component.fromBase64Encoding (outer->getChildByName ("IComponent")->getAllSubText());
    if (const auto tree = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
        for (const auto* param : tree->getChildWithTagNameIterator ("PARAM"))
            values.set (param->getStringAttribute ("id"), param->getStringAttribute ("value"));
    return values;
}

void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation (state.getData(), (int) state.getSize());
    HostedPlugin::pumpMessages (50);
}
} // namespace

// The host saves a state, moves every parameter to a value between its steps,
// restores the state and reads the parameters back: each must read exactly
// what an instance that restored the same state from scratch reads, and the
// on/off and choice parameters exactly one of their steps.
TEST (HostedStateRestore, EveryParameterReadsBackExactlyAfterOffGridValues)
{
    for (const unsigned seed : { 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        std::mt19937 random (seed);

        auto saver = HostedPlugin::load();
        auto fresh = HostedPlugin::load();
        auto restorer = HostedPlugin::load();
        ASSERT_NE (saver, nullptr);
        ASSERT_NE (fresh, nullptr);
        ASSERT_NE (restorer, nullptr);

        const auto saverParameters = pluginParameters (*saver);
        const auto freshParameters = pluginParameters (*fresh);
        const auto restorerParameters = pluginParameters (*restorer);
        ASSERT_EQ (saverParameters.size(), (size_t) numPluginParameters);
        ASSERT_EQ (restorerParameters.size(), (size_t) numPluginParameters);

        setAll (saverParameters, random);
        const auto saved = stateOf (*saver);

        restore (*fresh, saved);
        const auto expected = valuesOf (freshParameters);

        restore (*restorer, saved);
        setAll (restorerParameters, random);
        restore (*restorer, saved);
        const auto readBack = valuesOf (restorerParameters);

        for (size_t i = 0; i < restorerParameters.size(); ++i)
        {
            const auto& parameter = *restorerParameters[i];
            const auto name = parameter.getName (100);
            EXPECT_EQ (readBack[i], expected[i]) << name;

            if (isStepped (parameter))
            {
                const auto steps = (float) (parameter.getNumSteps() - 1);
                EXPECT_NEAR (readBack[i] * steps, std::round (readBack[i] * steps), 1.0e-4f) << name << " lies between its steps";
            }
        }

        const auto savedAgain = savedValues (stateOf (*restorer));
        const auto savedFirst = savedValues (saved);
        ASSERT_EQ (savedFirst.size(), numPluginParameters);
        for (const auto& id : savedFirst.getAllKeys())
            EXPECT_EQ (savedAgain[id], savedFirst[id]) << id << " saves another value after the restore";
    }
}

// An automation point that is not a number, sent by a buggy host to every
// parameter, changes no setting and leaves the output sounding.
TEST (HostedParameterValues, ANormalisedValueThatIsNotANumberIsIgnored)
{
    constexpr int block = 512;
    auto instance = HostedPlugin::load (48000.0, block);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, block);

    std::mt19937 random (3);
    const auto parameters = pluginParameters (*instance);
    setAll (parameters, random);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double phase = 0.0;
    auto processBlocks = [&] (int count) {
        double energy = 0.0;
        size_t nonFinite = 0;
        for (int b = 0; b < count; ++b)
        {
            for (int n = 0; n < block; ++n, phase += 2.0 * juce::MathConstants<double>::pi * 196.3 / 48000.0)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, n, 0.3f * (float) std::sin (phase));
            instance->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < block; ++n)
                {
                    const auto x = buffer.getSample (c, n);
                    nonFinite += std::isfinite (x) ? 0u : 1u;
                    energy += std::isfinite (x) ? (double) x * x : 0.0;
                }
        }
        return std::make_pair (energy, nonFinite);
    };

    processBlocks (20);
    const auto before = savedValues (stateOf (*instance));

    for (auto* parameter : parameters)
        parameter->setValue (std::numeric_limits<float>::quiet_NaN());
    const auto [energy, nonFinite] = processBlocks (40);

    EXPECT_EQ (nonFinite, 0u);
    EXPECT_GT (energy, 0.0) << "the output went silent";

    const auto after = savedValues (stateOf (*instance));
    ASSERT_EQ (before.size(), numPluginParameters);
    for (const auto& id : before.getAllKeys())
        EXPECT_EQ (after[id], before[id]) << id;
}
