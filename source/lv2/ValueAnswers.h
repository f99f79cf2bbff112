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

// Answers a host's patch:Get, and keeps the host from being told what it
// knows. The framework's wrapper tells the host a parameter's value only when
// it changes and ignores a host that asks for the values (as a host's
// generic controls do when they open), so such a host shows nothing, or its
// own idea of a value, until something changes. An answer is one patch:Set
// per parameter asked for, with the plug-in's current plain value as
// atom:Float, the form the wrapper reports changes in, added after what the
// wrapper wrote into the same block's output.
//
// The wrapper also reports the bypass parameter with every block, since it
// sets it from the host's enabled port every block, changed or not; a host
// handles each report on its audio thread (Ardour passes each on to its
// generic controls, which log a line for it). A report of the value the host
// was last told is left out, unless the host asked or has set it since.
class ValueAnswers
{
public:
    ValueAnswers (const juce::AudioProcessor& processor, const LV2_URID_Map& map);

    // Keeps the buffers of the wrapper's atom ports; every other port is
    // the wrapper's alone.
    void connect (uint32_t port, void* data);

    // Around the wrapper's run: before, notes what the host asks for and sets
    // in this block's input, and the room its output has; after, takes the
    // repeats out of what the wrapper wrote and answers. Neither allocates.
    void beforeRun();
    void afterRun();

private:
    bool isObjectOfType (const LV2_Atom& atom, LV2_URID type) const;
    int parameterIndexOf (const LV2_Atom* property) const;
    bool readFloatSet (const LV2_Atom& atom, int& parameter, float& value) const;
    void remember (int parameter, float value);
    bool isNeedlessReport (const LV2_Atom_Event& event);
    int64_t dropNeedlessReports();
    void answerQuestions (int64_t frame);
    bool answer (int parameter, int64_t frame);

    const juce::AudioProcessor& processor;
    const uint32_t controlPort, notifyPort;
    std::vector<LV2_URID> parameterUrids; // by parameter index, as the wrapper maps them
    std::vector<uint8_t> asked;           // by parameter index, for this block
    std::vector<uint32_t> knownToHost;    // by parameter index, the bits, where hostKnows
    std::vector<uint8_t> hostKnows;

    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    uint32_t notifyCapacity = 0;
    bool anyAsked = false;

    LV2_URID atomObject, atomBlank, atomUrid, atomFloat, atomSequence, patchGet, patchSet, patchProperty, patchValue;
    LV2_Atom_Forge forge {};
};
