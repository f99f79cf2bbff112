#include "ValueAnswers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstring>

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

// Values are compared by their bits: a repeat is the same float, NaN too.
uint32_t bitsOf (float value)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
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
    knownToHost.resize (parameterUrids.size());
    hostKnows.resize (parameterUrids.size());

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

bool ValueAnswers::readFloatSet (const LV2_Atom& atom, int& parameter, float& value) const
{
    if (! isObjectOfType (atom, patchSet))
        return false;

    const LV2_Atom* property = nullptr;
    const LV2_Atom* newValue = nullptr;
    lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&atom), patchProperty, &property, patchValue, &newValue, 0);
    parameter = parameterIndexOf (property);
    if (parameter < 0 || newValue == nullptr || newValue->type != atomFloat || newValue->size < sizeof (float))
        return false;

    value = reinterpret_cast<const LV2_Atom_Float*> (newValue)->body;
    return true;
}

void ValueAnswers::remember (int parameter, float value)
{
    knownToHost[(size_t) parameter] = bitsOf (value);
    hostKnows[(size_t) parameter] = 1;
}

// A patch:Get without a property asks for every one. After the host sets a
// value, the plug-in's next report of it is told, whatever it is, since the
// plug-in may hold another value than the one set (one out of range, say).
void ValueAnswers::beforeRun()
{
    anyAsked = false;
    std::fill (asked.begin(), asked.end(), uint8_t { 0 });
    notifyCapacity = notify != nullptr ? notify->atom.size : 0;

    if (control == nullptr || control->atom.type != atomSequence)
        return;

    LV2_ATOM_SEQUENCE_FOREACH (control, event)
    {
        int parameter = -1;
        float value = 0.0f;
        if (readFloatSet (event->body, parameter, value))
        {
            hostKnows[(size_t) parameter] = 0;
            continue;
        }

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

// A report the host asked for answers the question; one that tells the
// host what it knows is needless.
bool ValueAnswers::isNeedlessReport (const LV2_Atom_Event& event)
{
    int parameter = -1;
    float value = 0.0f;
    if (! readFloatSet (event.body, parameter, value))
        return false;

    const auto index = (size_t) parameter;
    const bool needless = asked[index] == 0 && hostKnows[index] != 0 && knownToHost[index] == bitsOf (value);
    asked[index] = 0;
    remember (parameter, value);
    return needless;
}

// Moves the events that stay together, in their order, and returns the time
// of the last one: answers go after it, since a sequence runs forward in time.
int64_t ValueAnswers::dropNeedlessReports()
{
    auto* const events = reinterpret_cast<uint8_t*> (&notify->body);
    const uint32_t end = notify->atom.size;
    uint32_t read = sizeof (LV2_Atom_Sequence_Body);
    uint32_t write = read;
    int64_t lastFrame = 0;

    while (read + sizeof (LV2_Atom_Event) <= end)
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*> (events + read);
        const auto bytes = std::min ((uint32_t) sizeof (LV2_Atom_Event) + lv2_atom_pad_size (event->body.size), end - read);

        if (! isNeedlessReport (*event))
        {
            lastFrame = std::max (lastFrame, event->time.frames);
            std::memmove (events + write, events + read, bytes);
            write += bytes;
        }
        read += bytes;
    }

    notify->atom.size = write;
    return lastFrame;
}

bool ValueAnswers::answer (int parameter, int64_t frame)
{
    if (forge.offset + answerBytes > forge.size)
        return false;

    const auto value = plainValueOf (*processor.getParameters()[parameter]);
    lv2_atom_forge_frame_time (&forge, frame);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, patchSet);
    lv2_atom_forge_key (&forge, patchProperty);
    lv2_atom_forge_urid (&forge, parameterUrids[(size_t) parameter]);
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &object);
    remember (parameter, value);
    return true;
}

// Answers that do not fit into the host's buffer are left out: the host
// gets what fits rather than a sequence cut inside an event.
void ValueAnswers::answerQuestions (int64_t frame)
{
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (notify), notifyCapacity);
    forge.offset = (uint32_t) sizeof (LV2_Atom) + notify->atom.size;
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_push (&forge, &sequence, reinterpret_cast<LV2_Atom_Forge_Ref> (notify));

    for (size_t parameter = 0; parameter < asked.size(); ++parameter)
        if (asked[parameter] != 0 && parameterUrids[parameter] != 0 && ! answer ((int) parameter, frame))
            break;

    lv2_atom_forge_pop (&forge, &sequence);
}

void ValueAnswers::afterRun()
{
    if (notify == nullptr || notify->atom.type != atomSequence)
        return;

    const auto lastFrame = dropNeedlessReports();
    if (anyAsked)
        answerQuestions (lastFrame);
}
