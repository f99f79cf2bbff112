#pragma once

#include "../engine/VoiceEngine.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

const juce::StringArray& factoryPresetNames();

// The plug-in's audio processor. Parameters are written by the host, the
// editor and the presets on their own threads; the audio thread reads them
// only through the cached raw-value pointers and never locks or allocates.
class VocalynxProcessor : public juce::AudioProcessor,
                          private juce::ValueTree::Listener
{
    // First, so that the published values below can refer into it.
    VoiceEngine engine;

public:
    static constexpr int scopeCapacity = VoiceEngine::scopeCapacity;
    // Type of the parameter tree, and so the root of every saved state. A
    // constant, because the tree itself is replaced under the framework's lock
    // while other threads check incoming states against it.
    static constexpr const char* stateType = "VOCALYNX";

    VocalynxProcessor();
    ~VocalynxProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // Forgets the signal heard so far: every stage as a fresh prepareToPlay
    // leaves it, held notes released and key learning cancelled. Allocates
    // nothing once prepareToPlay has run.
    void reset() override;
    // A host that starts an offline bounce (an export, a freeze) gets a reset
    // first, so that every bounce of the same range is the same, whatever
    // played before. Hosts call this between blocks on the audio thread or
    // while processing is stopped.
    void setNonRealtime (bool isNonRealtime) noexcept override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // State, presets and A/B (any non-audio thread).
    bool savePresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file);
    void toggleAB();
    int getABIndex() const noexcept { return abIndex; }
    void applyFactoryPreset (int index);
    void resetAllParameters();
    void setParameterPlain (const juce::String& parameterID, float plainValue);

    //==============================================================================
    // The voice and what it publishes for the editor: the snapshot, the scope
    // and key learning.
    VoiceEngine& getEngine() noexcept { return engine; }
    const VoiceEngine& getEngine() const noexcept { return engine; }

    // The processor createPluginFilter made last on this thread, handed out
    // once: the LV2 entry point gets only the wrapper's handle for it.
    static juce::AudioProcessor* takeLastCreated() noexcept;

    // The scale the key, scale and note switches give.
    uint16_t computeScaleMask() const noexcept;

    juce::AudioProcessorValueTreeState apvts;

private:
    int decodeNotes (const juce::MidiBuffer& midi) noexcept;
    void announceParametersToWrapper();
    void valueTreeRedirected (juce::ValueTree&) override;
    juce::ValueTree copyCurrentState();

    static_assert (VoiceEngine::numHarmonyVoices == numHarmonyVoices);

    const ParameterHandles parameters { apvts };
    // The block's MIDI notes, decoded for the engine; sized once.
    std::vector<HeldNoteStack::NoteEvent> blockNotes;

    // The host and the editor's preset menu may change programs on different threads.
    std::atomic<int> currentProgram { 0 };

    int abIndex = 0;
    std::array<juce::ValueTree, 2> abSlots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalynxProcessor)
};
