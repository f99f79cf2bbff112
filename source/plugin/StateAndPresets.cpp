#include "VocalynxProcessor.h"

#include "SavedText.h"

#include "../engine/MechanicalMode.h"

#include <cmath>

namespace
{
struct PresetValue
{
    juce::String id;
    float value;
};

std::vector<PresetValue> factoryPresetValues (int index)
{
    using namespace ParamID;

    switch (index)
    {
        case 0: return { { correction, 75 }, { speed, 60 }, { noteTrans, 80 }, { human, 40 }, { flex, 15 } };
        case 1: return { { correction, 100 }, { speed, 0 }, { noteTrans, 0 }, { tighten, 80 } };
        case 2: return { { mechMode, mechRobot }, { mechMix, 100 }, { drive, 15 } };
        case 3: return { { correction, 85 }, { speed, 25 }, { noteTrans, 40 }, { human, 20 }, { vibrato, 12 } };
        case 4:
            return { { correction, 90 },
                     { speed, 20 },
                     { harmIntervalId (0), harmonyIntervalIndex (+2) },
                     { harmLevelId (0), 60 },
                     { harmPanId (0), -60 },
                     { harmIntervalId (1), harmonyIntervalIndex (+4) },
                     { harmLevelId (1), 50 },
                     { harmPanId (1), 60 },
                     { harmIntervalId (2), harmonyIntervalIndex (-3) },
                     { harmLevelId (2), 40 },
                     { harmPanId (2), 0 },
                     { width, 140 } };
        default: return {};
    }
}

// A factory preset keeps the musical context: key, scale, tuning and custom notes.
bool isKeptByFactoryPresets (const juce::String& id)
{
    return id == ParamID::key || id == ParamID::scale || id == ParamID::reference || id.startsWith (ParamID::noteEnPrefix);
}

juce::String idOf (const juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
        return withId->paramID;

    return {};
}

void setToDefault (juce::AudioProcessorParameter* parameter)
{
    parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

// The property under which the parameter tree stores each parameter's value.
constexpr const char* storedValue = "value";

// A stored value that reads as NaN ("nan" in the text) would pass the
// framework's range clamping and reach the audio thread; removed, it leaves
// its parameter at the default, as a missing value does.
juce::ValueTree withoutNaNValues (juce::ValueTree tree)
{
    for (auto child : tree)
        if (child.hasProperty (storedValue) && std::isnan ((float) child[storedValue]))
            child.removeProperty (storedValue, nullptr);

    return tree;
}

// Of two equal attribute names in a restored element the framework applies
// the first but saves the last, so such a state would be saved otherwise
// than it runs; only the first is kept.
juce::ValueTree withFirstOfEachProperty (juce::ValueTree tree)
{
    for (auto child : tree)
    {
        juce::NamedValueSet firsts;
        for (int i = 0; i < child.getNumProperties(); ++i)
            if (const auto name = child.getPropertyName (i); ! firsts.contains (name))
                firsts.set (name, child.getProperty (name));

        if (firsts.size() == child.getNumProperties())
            continue;

        child.removeAllProperties (nullptr);
        for (const auto& property : firsts)
            child.setProperty (property.name, property.value, nullptr);
    }

    return tree;
}

// What a restored state becomes before it replaces the parameter tree.
juce::ValueTree treeToRestore (const juce::XmlElement& xml)
{
    return withoutNaNValues (withFirstOfEachProperty (juce::ValueTree::fromXml (xml)));
}

} // namespace

const juce::StringArray& factoryPresetNames()
{
    static const juce::StringArray names { "Natural", "Hard Tune", "Robot Voice", "Soft Pop", "Choir Stack" };
    return names;
}

juce::ValueTree VocalynxProcessor::copyCurrentState()
{
    return apvts.copyState();
}

void VocalynxProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (auto xml = copyCurrentState().createXml())
        copyXmlToBinary (*xml, destination);
}

void VocalynxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isSafeHostState (data, sizeInBytes))
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (stateType))
            apvts.replaceState (treeToRestore (*xml));
}

bool VocalynxProcessor::savePresetFile (const juce::File& file)
{
    if (auto xml = copyCurrentState().createXml())
        return xml->writeTo (file);

    return false;
}

bool VocalynxProcessor::loadPresetFile (const juce::File& file)
{
    const auto text = file.loadFileAsString();
    if (! isSafeToParse ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }))
        return false;

    auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->hasTagName (stateType))
        return false;

    apvts.replaceState (treeToRestore (*xml));
    return true;
}

void VocalynxProcessor::toggleAB()
{
    abSlots[(size_t) abIndex] = copyCurrentState();
    abIndex = 1 - abIndex;

    if (const auto& stored = abSlots[(size_t) abIndex]; stored.isValid())
        apvts.replaceState (stored.createCopy());
}

void VocalynxProcessor::applyFactoryPreset (int index)
{
    for (auto* parameter : getParameters())
        if (! isKeptByFactoryPresets (idOf (parameter)))
            setToDefault (parameter);

    for (const auto& [id, value] : factoryPresetValues (index))
        setParameterPlain (id, value);
}

void VocalynxProcessor::resetAllParameters()
{
    for (auto* parameter : getParameters())
        setToDefault (parameter);
}

void VocalynxProcessor::setParameterPlain (const juce::String& parameterID, float plainValue)
{
    if (auto* parameter = apvts.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (plainValue)));
}
