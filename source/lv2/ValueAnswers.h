#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

namespace juce
{
class AudioProcessor;
}

// Answers a host's patch:Get. The framework's wrapper tells the host a
// parameter's value only when it changes and ignores a host that asks for
// the values (as a host's generic controls do when they open), so such a
// host shows nothing, or its own idea of a value, until something changes.
// An answer is one patch:Set per parameter asked for, with the plug-in's
// current plain value as atom:Float, the form the wrapper reports changes
// in, added after what the wrapper wrote into the same block's output.
class ValueAnswers
{
public:
    ValueAnswers (const juce::AudioProcessor& processor, const LV2_URID_Map& map);

    // Keeps the buffers of the wrapper's atom ports; every other port is
    // the wrapper's alone.
    void connect (uint32_t port, void* data);

    // Around the wrapper's run: notes what the host asks for in this block's
    // input and the room its output has, then answers after the wrapper
    // wrote. Neither allocates.
    void readQuestions();
    void writeAnswers();

private:
    bool isObjectOfType (const LV2_Atom& atom, LV2_URID type) const;
    int parameterIndexOf (const LV2_Atom* property) const;
    void markToldByWrapper (int64_t& lastFrame);
    bool answer (int parameter, int64_t frame);

    const juce::AudioProcessor& processor;
    const uint32_t controlPort, notifyPort;
    std::vector<LV2_URID> parameterUrids; // by parameter index, as the wrapper maps them
    std::vector<uint8_t> asked;           // by parameter index, for this block

    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    uint32_t notifyCapacity = 0;
    bool anyAsked = false;

    LV2_URID atomObject, atomBlank, atomUrid, atomFloat, atomSequence, patchGet, patchSet, patchProperty, patchValue;
    LV2_Atom_Forge forge {};
};
