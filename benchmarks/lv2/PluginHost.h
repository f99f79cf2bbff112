#pragma once

#include "HostBasics.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A small LV2 host on lilv for measuring what plug-ins cost, as a DAW runs
// them: any plug-in, whatever its ports, gets the features it asks for; every
// audio input hears the same mono take, control inputs sit at their defaults,
// atom outputs are emptied before each block. It uses none of the framework
// and none of the plug-in's code, so Vocalynx and its peers are loaded the
// same way.
namespace costhost
{
using lv2host::UridMap;

// A lilv world: either the plug-ins installed on the system (LV2_PATH) or one
// bundle folder alone, so that a build's bundle is measured and not an
// installed copy with the same URI.
class World
{
public:
    World();
    explicit World (const std::string& bundleFolder);
    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    const LilvPlugin* plugin (const std::string& uri) const;
    std::string pluginName (const LilvPlugin& plugin) const;

    // The plain value of a parameter's list entry with this label, if the
    // parameter declares one.
    bool scalePointValue (const std::string& parameterUri, const std::string& label, float& value) const;
    bool declaresParameter (const LilvPlugin& plugin, const std::string& parameterUri) const;

    // The preset of the plug-in with this label, or null.
    LilvNode* findPreset (const LilvPlugin& plugin, const std::string& label) const;

    LilvWorld* lilv() const { return world; }
    UridMap& urids() { return uridMap; }

private:
    LilvWorld* world;
    UridMap uridMap;
};

// One instance of a plug-in, instantiated and activated for a sample rate and
// a fixed block size.
class Instance
{
public:
    Instance (World& world, const LilvPlugin& plugin, double sampleRate, int blockSize);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isValid() const { return lilvInstance != nullptr; }

    // Applies a preset through the LV2 state interface; false if the plug-in
    // cannot take it.
    bool applyPreset (const LilvNode& preset);

    // Queued as a patch:Set on the control port, delivered with the next block.
    void setParameter (const std::string& parameterUri, float plainValue);

    // One block: input holds blockSize samples, which every audio input hears.
    void runBlock (const float* input);

    int blockSize() const { return block; }

private:
    struct AtomPort
    {
        uint32_t index;
        bool isInput;
        std::vector<uint8_t> buffer;
    };

    void connectPorts();
    void prepareAtomPorts();

    World& world;
    const LilvPlugin& plugin;
    LilvInstance* lilvInstance = nullptr;
    int block;
    lv2host::HostFeatures features;

    std::vector<float> inputBlock, silentBlock;
    std::vector<std::vector<float>> outputBlocks;
    std::vector<float> controlValues;
    std::vector<AtomPort> atomPorts;
    AtomPort* eventInput = nullptr;

    LV2_URID atomChunk, atomSequence, patchSet, patchProperty, patchValue;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};
    bool sequenceOpen = false;
};
} // namespace costhost
