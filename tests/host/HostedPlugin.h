#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The built Vocalynx.vst3 bundle, loaded through the framework's VST3 host.
struct HostedPlugin
{
    static juce::File bundle();
    static std::unique_ptr<juce::PluginDescription> describe();

    // Loads a new instance; fails the calling test when loading fails.
    static std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512);

    // Gives the wrapper's asynchronous notifications (latency, parameters) time to arrive.
    static void pumpMessages (int milliseconds = 200);

    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name);
};
