#include "VocalynxProcessor.h"

#include "../editor/VocalynxEditor.h"
#include "MessageThreadSlack.h"

#include <utility>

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
    messageThreadSlack::relaxWhenIdle();
    apvts.state.addListener (this);
}

VocalynxProcessor::~VocalynxProcessor()
{
    apvts.state.removeListener (this);
}

// NOLINTNEXTLINE(readability-const-return-type): the framework's signature
const juce::String VocalynxProcessor::getName() const { return "Vocalynx"; }

void VocalynxProcessor::releaseResources() {}

// The framework's LV2 wrapper tells the host a parameter's value only when the
// parameter changes, so a host that asks for the values on insertion or after
// restoring a session would show nothing for the parameters that kept their
// values. Each one is announced as if it had just changed: the wrapper then
// sends the host all current values with the next block.
void VocalynxProcessor::announceParametersToWrapper()
{
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

// A restored state or preset replaces the whole parameter tree.
void VocalynxProcessor::valueTreeRedirected (juce::ValueTree&)
{
    announceParametersToWrapper();
}

// As a VST3 the plug-in keeps both buses stereo. Ardour 7 asks for a mono
// input bus on a mono track and then still hands over two input and two
// output channels with every block; the framework's wrapper blanks a block
// whose channels do not match the agreed buses, so the track fell silent. A
// stereo bus matches what such a host sends: the track's channel on the left
// input and silence on the right, which the pipeline takes at the live
// channel's level. A host that honours the refusal feeds the stereo buses too.
bool VocalynxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();

    if (wrapperType == wrapperType_VST3)
        return in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo();

    return isMonoOrStereo (out) && isMonoOrStereo (in);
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

namespace
{
juce::AudioProcessor*& lastCreatedOnThisThread() noexcept
{
    thread_local juce::AudioProcessor* processor = nullptr;
    return processor;
}
} // namespace

juce::AudioProcessor* VocalynxProcessor::takeLastCreated() noexcept
{
    return std::exchange (lastCreatedOnThisThread(), nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VocalynxProcessor();
    lastCreatedOnThisThread() = processor;
    return processor;
}
