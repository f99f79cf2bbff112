#include "ValueAnswers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>

namespace
{
// Bytes one patch:Set of a float takes in a sequence: the event's time, the
// object's headers and its two keyed values, each padded to 8 bytes.
constexpr uint32_t answerBytes = 72;

// The wrapper's ports: the audio inputs, the audio outputs, then its atom
// input and atom output.
uint32_t firstPortAfterAudio (const juce::AudioProcessor& processor)
{
    return (uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels());
}

// The property URI the wrapper gives a parameter: the plug-in's URI, a
// colon and the parameter's ID, escaped as in a URL.
LV2_URID urIdOf (const juce::AudioProcessorParameter& parameter, const LV2_URID_Map& map)
{
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter);
    if (withId == nullptr)
        return 0;

    const auto uri = juce::String (JucePlugin_LV2URI) + ":" + juce::URL::addEscapeChars (withId->paramID, true);
    return map.map (map.handle, uri.toRawUTF8());
}

// The plain value, as the wrapper reports it.
float plainValueOf (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
        return ranged->convertFrom0to1 (ranged->getValue());
    return parameter.getValue();
}
} // namespace

ValueAnswers::ValueAnswers (const juce::AudioProcessor& processorToAsk, const LV2_URID_Map& map)
    : processor (processorToAsk),
      controlPort (firstPortAfterAudio (processorToAsk)),
      notifyPort (firstPortAfterAudio (processorToAsk) + 1)
{
    for (const auto* parameter : processor.getParameters())
        parameterUrids.push_back (urIdOf (*parameter, map));
    asked.resize (parameterUrids.size());

    auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };
    atomObject = urid (LV2_ATOM__Object);
    atomBlank = urid (LV2_ATOM__Blank);
    atomUrid = urid (LV2_ATOM__URID);
    atomFloat = urid (LV2_ATOM__Float);
    atomSequence = urid (LV2_ATOM__Sequence);
    patchGet = urid (LV2_PATCH__Get);
    patchSet = urid (LV2_PATCH__Set);
    patchProperty = urid (LV2_PATCH__property);
    patchValue = urid (LV2_PATCH__value);
    lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
}

void ValueAnswers::connect (uint32_t port, void* data)
{
    if (port == controlPort)
        control = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == notifyPort)
        notify = static_cast<LV2_Atom_Sequence*> (data);
}

bool ValueAnswers::isObjectOfType (const LV2_Atom& atom, LV2_URID type) const
{
    return (atom.type == atomObject || atom.type == atomBlank) && atom.size >= sizeof (LV2_Atom_Object_Body)
           && reinterpret_cast<const LV2_Atom_Object*> (&atom)->body.otype == type;
}

int ValueAnswers::parameterIndexOf (const LV2_Atom* property) const
{
    if (property == nullptr || property->type != atomUrid || property->size < sizeof (LV2_URID))
        return -1;

    const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
    const auto found = std::find (parameterUrids.begin(), parameterUrids.end(), urid);
    return found == parameterUrids.end() || urid == 0 ? -1 : (int) (found - parameterUrids.begin());
}

// A patch:Get without a property asks for every one.
void ValueAnswers::readQuestions()
{
    anyAsked = false;
    std::fill (asked.begin(), asked.end(), uint8_t { 0 });
    notifyCapacity = notify != nullptr ? notify->atom.size : 0;

    if (control == nullptr || control->atom.type != atomSequence)
        return;

    LV2_ATOM_SEQUENCE_FOREACH (control, event)
    {
        if (! isObjectOfType (event->body, patchGet))
            continue;

        const LV2_Atom* property = nullptr;
        lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&event->body), patchProperty, &property, 0);

        if (property == nullptr)
        {
            std::fill (asked.begin(), asked.end(), uint8_t { 1 });
            anyAsked = true;
        }
        else if (const auto index = parameterIndexOf (property); index >= 0)
        {
            asked[(size_t) index] = 1;
            anyAsked = true;
        }
    }
}

// What the wrapper reported in this block needs no second answer; answers
// go after its last event, since a sequence runs forward in time.
void ValueAnswers::markToldByWrapper (int64_t& lastFrame)
{
    LV2_ATOM_SEQUENCE_FOREACH (notify, event)
    {
        lastFrame = std::max (lastFrame, event->time.frames);
        if (! isObjectOfType (event->body, patchSet))
            continue;

        const LV2_Atom* property = nullptr;
        lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&event->body), patchProperty, &property, 0);
        if (const auto index = parameterIndexOf (property); index >= 0)
            asked[(size_t) index] = 0;
    }
}

bool ValueAnswers::answer (int parameter, int64_t frame)
{
    if (forge.offset + answerBytes > forge.size)
        return false;

    lv2_atom_forge_frame_time (&forge, frame);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, patchSet);
    lv2_atom_forge_key (&forge, patchProperty);
    lv2_atom_forge_urid (&forge, parameterUrids[(size_t) parameter]);
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_float (&forge, plainValueOf (*processor.getParameters()[parameter]));
    lv2_atom_forge_pop (&forge, &object);
    return true;
}

// Answers that do not fit into the host's buffer are left out: the host
// gets what fits rather than a sequence cut inside an event.
void ValueAnswers::writeAnswers()
{
    if (! anyAsked || notify == nullptr || notify->atom.type != atomSequence)
        return;

    int64_t lastFrame = 0;
    markToldByWrapper (lastFrame);

    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (notify), notifyCapacity);
    forge.offset = (uint32_t) sizeof (LV2_Atom) + notify->atom.size;
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_push (&forge, &sequence, reinterpret_cast<LV2_Atom_Forge_Ref> (notify));

    for (size_t parameter = 0; parameter < asked.size(); ++parameter)
        if (asked[parameter] != 0 && parameterUrids[parameter] != 0 && ! answer ((int) parameter, lastFrame))
            break;

    lv2_atom_forge_pop (&forge, &sequence);
}
