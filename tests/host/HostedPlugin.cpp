/*
 * Locates the built bundle and turns it into descriptions and running instances for the host
 * tests. Loading depends on describing, which depends on the bundle path, so a missing plug-in
 * ends as a null instance plus a recorded failure. That failure does not stop the test, so callers
 * must check the pointer before using it.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

juce::File HostedPlugin::bundle()
{
    return juce::File (VOCALYNX_VST3_BUNDLE);
}

std::unique_ptr<juce::PluginDescription> HostedPlugin::describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());

    // No type leaves nothing to load and several would leave the choice open, so both give null.
    if (types.size() != 1)
        return nullptr;

    return std::make_unique<juce::PluginDescription> (*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::load (double sampleRate, int blockSize)
{
    auto description = describe();
    if (description == nullptr)
    {
        ADD_FAILURE() << "no plug-in found in " << bundle().getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "loading failed: " << error;

    return instance;
}

void HostedPlugin::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::AudioProcessorParameter* HostedPlugin::parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // The first exact, case-sensitive match wins.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}
