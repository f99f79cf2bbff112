#include "VocalynxProcessor.h"

#include "../editor/VocalynxEditor.h"
#include "MessageThreadSlack.h"

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

VocalynxProcessor::VocalynxProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateType, createParameterLayout())
{
    cacheRawParameters();
    messageThreadSlack::relaxWhenIdle();
}

VocalynxProcessor::~VocalynxProcessor() = default;

void VocalynxProcessor::cacheRawParameters()
{
    auto fetch = [this] (const juce::String& id) { return apvts.getRawParameterValue (id); };
    using namespace ParamID;

    raw.key = fetch (key);
    raw.scale = fetch (scale);
    raw.reference = fetch (reference);
    raw.correction = fetch (correction);
    raw.speed = fetch (speed);
    raw.noteTrans = fetch (noteTrans);
    raw.flex = fetch (flex);
    raw.human = fetch (human);
    raw.formant = fetch (formant);
    raw.vibrato = fetch (vibrato);
    raw.mix = fetch (mix);
    raw.bypass = fetch (bypass);
    raw.cleanOn = fetch (cleanOn);
    raw.cleanup = fetch (cleanup);
    raw.lowCut = fetch (lowCut);
    raw.hum = fetch (hum);
    raw.tighten = fetch (tighten);
    raw.onset = fetch (onset);
    raw.sensitivity = fetch (sensitivity);
    raw.voiceType = fetch (voiceType);
    raw.formantPreserve = fetch (formantPreserve);
    raw.vibRate = fetch (vibRate);
    raw.vibDelay = fetch (vibDelay);
    raw.vibShape = fetch (vibShape);
    raw.mechMode = fetch (mechMode);
    raw.mechFreq = fetch (mechFreq);
    raw.mechMix = fetch (mechMix);
    raw.drive = fetch (drive);
    raw.width = fetch (width);
    raw.midiFollow = fetch (midiFollow);

    for (int v = 0; v < numHarmonyVoices; ++v)
    {
        raw.harmInterval[(size_t) v] = fetch (harmIntervalId (v));
        raw.harmLevel[(size_t) v] = fetch (harmLevelId (v));
        raw.harmPan[(size_t) v] = fetch (harmPanId (v));
    }

    for (int i = 0; i < numPitchClasses; ++i)
        raw.noteEn[(size_t) i] = fetch (noteEnId (i));
}

// NOLINTNEXTLINE(readability-const-return-type): the framework's signature
const juce::String VocalynxProcessor::getName() const { return "Vocalynx"; }

void VocalynxProcessor::releaseResources() {}

bool VocalynxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isMonoOrStereo (layouts.getMainOutputChannelSet()) && isMonoOrStereo (layouts.getMainInputChannelSet());
}

double VocalynxProcessor::getTailLengthSeconds() const { return 0.0; }
bool VocalynxProcessor::acceptsMidi() const { return true; }
bool VocalynxProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* VocalynxProcessor::getBypassParameter() const
{
    return apvts.getParameter (ParamID::bypass);
}

bool VocalynxProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* VocalynxProcessor::createEditor()
{
    return new VocalynxEditor (*this);
}

int VocalynxProcessor::getNumPrograms() { return factoryPresetNames().size(); }
int VocalynxProcessor::getCurrentProgram() { return currentProgram; }

void VocalynxProcessor::setCurrentProgram (int index)
{
    if ((unsigned int) index >= (unsigned int) getNumPrograms())
        return;

    currentProgram = index;
    applyFactoryPreset (index);
}

// NOLINTNEXTLINE(readability-const-return-type): the framework's signature
const juce::String VocalynxProcessor::getProgramName (int index)
{
    return factoryPresetNames()[index];
}

void VocalynxProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VocalynxProcessor();
}
