/*
 * Queries plug-in metadata through lilv and runs one plug-in block by block on buffers the host
 * owns. World answers lookups by URI or label; Instance takes a plug-in found there, instantiates
 * it, connects its ports and activates it, in that order. Ports are connected once, so later calls
 * reach the plug-in by changing memory it already points to: applyPreset writes control values,
 * setParameter appends events to an atom input, and runBlock finalises the atom buffers, copies
 * the audio in and runs. An Instance keeps references to its World and plug-in, so both must
 * outlive it.
 */
#include "PluginHost.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace costhost
{
namespace
{
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// Room for a patch:Set per parameter in one block, and for what a plug-in
// reports back.
constexpr int32_t atomBufferBytes = 64 * 1024;

using lv2host::Node;
using lv2host::Nodes;
using lv2host::withTrailingSlash;
} // namespace

World::World()
    : world (lilv_world_new())
{
    lilv_world_load_all (world);
}

World::World (const std::string& bundleFolder)
    : world (lilv_world_new())
{
    // lilv expects a bundle URI to end in a slash, since the files inside the bundle are resolved
    // relative to it.
    Node bundleUri (lilv_new_file_uri (world, nullptr, withTrailingSlash (bundleFolder).c_str()));
    lilv_world_load_specifications (world);
    lilv_world_load_bundle (world, bundleUri);
}

World::~World()
{
    lilv_world_free (world);
}

// Null if this world holds no plug-in with that URI. The result belongs to the world, so callers
// must not free it.
const LilvPlugin* World::plugin (const std::string& uri) const
{
    Node node (lilv_new_uri (world, uri.c_str()));
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
}

std::string World::pluginName (const LilvPlugin& plugin) const
{
    Node name (lilv_plugin_get_name (&plugin));
    return name.node != nullptr ? lilv_node_as_string (name) : lilv_node_as_uri (lilv_plugin_get_uri (&plugin));
}

// The first scale point that has both a label and a value and whose label matches exactly wins. On
// false, value is left untouched, so a caller can preset a fallback.
bool World::scalePointValue (const std::string& parameterUri, const std::string& label, float& value) const
{
    Node parameter (lilv_new_uri (world, parameterUri.c_str()));
    Node scalePoint (lilv_new_uri (world, LV2_CORE__scalePoint));
    Node labelPredicate (lilv_new_uri (world, rdfsLabel));
    Node valuePredicate (lilv_new_uri (world, rdfValue));
    Nodes points (lilv_world_find_nodes (world, parameter, scalePoint, nullptr));

    LILV_FOREACH (nodes, i, points.nodes)
    {
        const LilvNode* point = lilv_nodes_get (points.nodes, i);
        Node pointLabel (lilv_world_get (world, point, labelPredicate, nullptr));
        Node pointValue (lilv_world_get (world, point, valuePredicate, nullptr));
        if (pointLabel.node != nullptr && pointValue.node != nullptr && label == lilv_node_as_string (pointLabel))
        {
            value = lilv_node_as_float (pointValue);
            return true;
        }
    }
    return false;
}

// Both statements must be present: the plug-in lists the URI as patch:writable, and the URI itself
// is typed lv2:Parameter. A parameter that is only readable gives false.
bool World::declaresParameter (const LilvPlugin& plugin, const std::string& parameterUri) const
{
    Node writable (lilv_new_uri (world, LV2_PATCH__writable));
    Node parameter (lilv_new_uri (world, parameterUri.c_str()));
    Node type (lilv_new_uri (world, rdfType));
    Node parameterClass (lilv_new_uri (world, LV2_CORE_PREFIX "Parameter"));
    return lilv_world_ask (world, lilv_plugin_get_uri (&plugin), writable, parameter)
           && lilv_world_ask (world, parameter, type, parameterClass);
}

// The caller owns the returned node and must release it with lilv_node_free; it is a duplicate
// because the collection it was found in is local to this call.
LilvNode* World::findPreset (const LilvPlugin& plugin, const std::string& label) const
{
    Node presetClass (lilv_new_uri (world, LV2_PRESETS__Preset));
    Node labelPredicate (lilv_new_uri (world, rdfsLabel));
    Nodes related (lilv_plugin_get_related (&plugin, presetClass));

    LILV_FOREACH (nodes, i, related.nodes)
    {
        const LilvNode* preset = lilv_nodes_get (related.nodes, i);
        // A preset's label often sits in a separate file that the bundle only refers to, so its
        // data is loaded before the label is queried. It also leaves the matching preset loaded
        // for applyPreset.
        lilv_world_load_resource (world, preset);
        Node presetLabel (lilv_world_get (world, preset, labelPredicate, nullptr));
        if (presetLabel.node != nullptr && label == lilv_node_as_string (presetLabel))
            return lilv_node_duplicate (preset);
    }
    return nullptr;
}

Instance::Instance (World& worldToUse, const LilvPlugin& pluginToLoad, double sampleRate, int blockSizeToUse)
    : world (worldToUse),
      plugin (pluginToLoad),
      block (blockSizeToUse),
      features (worldToUse.urids(), blockSizeToUse, atomBufferBytes, sampleRate)
{
    auto& urids = world.urids();
    atomChunk = urids.map (LV2_ATOM__Chunk);
    atomSequence = urids.map (LV2_ATOM__Sequence);
    patchSet = urids.map (LV2_PATCH__Set);
    patchProperty = urids.map (LV2_PATCH__property);
    patchValue = urids.map (LV2_PATCH__value);

    inputBlock.resize ((size_t) block);
    // Resizing zero-fills the floats, and nothing here writes to this block afterwards.
    silentBlock.resize ((size_t) block);
    lv2_atom_forge_init (&forge, urids.mapFeature());

    lilvInstance = lilv_plugin_instantiate (&plugin, sampleRate, features.list());
    // On failure eventInput stays null too, so setParameter does nothing; applyPreset and runBlock
    // need isValid() to be true first.
    if (lilvInstance == nullptr)
        return;

    connectPorts();
    lilv_instance_activate (lilvInstance);
}

Instance::~Instance()
{
    if (lilvInstance == nullptr)
        return;

    lilv_instance_deactivate (lilvInstance);
    lilv_instance_free (lilvInstance);
}

// The plug-in keeps each address passed here for its whole life, so controlValues, atomPorts and
// the audio blocks must not be resized afterwards.
void Instance::connectPorts()
{
    auto* lilv = world.lilv();
    Node audioClass (lilv_new_uri (lilv, LV2_CORE__AudioPort));
    Node controlClass (lilv_new_uri (lilv, LV2_CORE__ControlPort));
    Node cvClass (lilv_new_uri (lilv, LV2_CORE__CVPort));
    Node atomClass (lilv_new_uri (lilv, LV2_ATOM__AtomPort));
    Node inputClass (lilv_new_uri (lilv, LV2_CORE__InputPort));
    Node sideChain (lilv_new_uri (lilv, LV2_CORE_PREFIX "isSideChain"));
    Node enabledDesignation (lilv_new_uri (lilv, LV2_CORE__enabled));
    Node freeWheelingDesignation (lilv_new_uri (lilv, LV2_CORE__freeWheeling));
    Node controlDesignation (lilv_new_uri (lilv, LV2_CORE__control));
    Node designationPredicate (lilv_new_uri (lilv, LV2_CORE__designation));

    const auto portCount = lilv_plugin_get_num_ports (&plugin);
    controlValues.assign (portCount, 0.0f);
    // NaN marks a port that declares no default, which keeps it distinct from a declared default
    // of 0.
    std::vector<float> defaults (portCount, NAN);
    lilv_plugin_get_port_ranges_float (&plugin, nullptr, nullptr, defaults.data());

    // Stable addresses: the atom ports are all known before any is connected.
    for (uint32_t index = 0; index < portCount; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (&plugin, index);
        if (lilv_port_is_a (&plugin, port, atomClass))
            atomPorts.push_back ({ index, lilv_port_is_a (&plugin, port, inputClass), std::vector<uint8_t> ((size_t) atomBufferBytes) });
    }

    for (uint32_t index = 0; index < portCount; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (&plugin, index);
        const bool isInput = lilv_port_is_a (&plugin, port, inputClass);
        const bool isSideChain = lilv_port_has_property (&plugin, port, sideChain);
        void* buffer = nullptr;

        if (lilv_port_is_a (&plugin, port, audioClass) || lilv_port_is_a (&plugin, port, cvClass))
        {
            // CV inputs and side chains get silence; the remaining audio inputs share inputBlock.
            // Each output has its own block, and growing outputBlocks moves the inner vectors
            // without moving their samples, so addresses already connected stay valid.
            if (isInput)
                buffer = isSideChain || ! lilv_port_is_a (&plugin, port, audioClass) ? silentBlock.data() : inputBlock.data();
            else
                buffer = outputBlocks.emplace_back ((size_t) block).data();
        }
        else if (lilv_port_is_a (&plugin, port, controlClass))
        {
            float value = std::isnan (defaults[index]) ? 0.0f : defaults[index];
            Node designation (lilv_port_get (&plugin, port, designationPredicate));
            // Designations override the declared default: a port designated enabled gets 1 even if
            // its default is 0, so the plug-in is not bypassed, and a freeWheeling port gets 0 for
            // real-time operation.
            if (designation.node != nullptr && lilv_node_equals (designation, enabledDesignation))
                value = 1.0f;
            if (designation.node != nullptr && lilv_node_equals (designation, freeWheelingDesignation))
                value = 0.0f;
            controlValues[index] = value;
            buffer = &controlValues[index];
        }
        else if (lilv_port_is_a (&plugin, port, atomClass))
        {
            // The search always succeeds, because the loop above added an entry for each port that
            // passes the same class test.
            auto& atomPort = *std::find_if (atomPorts.begin(), atomPorts.end(), [index] (const AtomPort& p) { return p.index == index; });
            buffer = atomPort.buffer.data();

            Node designation (lilv_port_get (&plugin, port, designationPredicate));
            const bool isControl = designation.node != nullptr && lilv_node_equals (designation, controlDesignation);
            // The first atom input that is no side chain is taken provisionally, and one
            // designated as control replaces it. With a plain input at index 3 and a control input
            // at 5, events go to 5.
            if (isInput && ! isSideChain && (eventInput == nullptr || isControl))
                eventInput = &atomPort;
        }

        lilv_instance_connect_port (lilvInstance, index, buffer);
    }
}

// False means lilv could build no state from the preset; the outcome of the plug-in's own restore
// is not reported.
bool Instance::applyPreset (const LilvNode& preset)
{
    auto* state = lilv_state_new_from_world (world.lilv(), world.urids().mapFeature(), &preset);
    if (state == nullptr)
        return false;

    // lilv calls this for each port value in the preset. Values that are not 4-byte atom floats,
    // and symbols the plug-in lacks, are ignored. The rest land in controlValues, where the
    // connected port reads them on the next run.
    auto setPortValue = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        auto& instance = *static_cast<Instance*> (self);
        if (size != sizeof (float) || type != instance.world.urids().map (LV2_ATOM__Float))
            return;

        LilvNode* symbolNode = lilv_new_string (instance.world.lilv(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (&instance.plugin, symbolNode);
        lilv_node_free (symbolNode);
        if (port != nullptr)
            std::memcpy (&instance.controlValues[lilv_port_get_index (&instance.plugin, port)], value, sizeof (float));
    };

    lilv_state_restore (state, lilvInstance, setPortValue, this, 0, features.list());
    lilv_state_free (state);
    return true;
}

// Calls made before the same block share one sequence: two calls give two events at frame 0, in
// call order. Without an event input the value is dropped.
void Instance::setParameter (const std::string& parameterUri, float plainValue)
{
    if (eventInput == nullptr)
        return;

    if (! sequenceOpen)
    {
        lv2_atom_forge_set_buffer (&forge, eventInput->buffer.data(), eventInput->buffer.size());
        // The forge keeps a pointer to this frame until it is popped in prepareAtomPorts, which is
        // why sequenceFrame is a member and not a local. Unit 0 means timestamps in frames.
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        sequenceOpen = true;
    }

    lv2_atom_forge_frame_time (&forge, 0);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, patchSet);
    lv2_atom_forge_key (&forge, patchProperty);
    lv2_atom_forge_urid (&forge, world.urids().map (parameterUri.c_str()));
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_float (&forge, plainValue);
    // Closes only the object; the sequence stays open for further events.
    lv2_atom_forge_pop (&forge, &object);
}

// Inputs start each block as empty sequences unless events are queued;
// outputs offer their whole capacity.
void Instance::prepareAtomPorts()
{
    for (auto& port : atomPorts)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (port.buffer.data());
        if (port.isInput)
        {
            // The forge has already written this header and its size, so resetting it would
            // discard the queued events. Clearing sequenceOpen makes the next block start empty,
            // so each event is delivered once.
            if (&port == eventInput && sequenceOpen)
            {
                lv2_atom_forge_pop (&forge, &sequenceFrame);
                sequenceOpen = false;
                continue;
            }
            sequence->atom.type = atomSequence;
            // An atom's size excludes its own 8-byte header, so an empty sequence still counts the
            // 8 bytes of its body.
            sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        }
        else
        {
            // The plug-in overwrites this header with what it reports, so the capacity is restored
            // before each run: 65536 - 8 = 65528 bytes.
            sequence->atom.type = atomChunk;
            sequence->atom.size = (uint32_t) (port.buffer.size() - sizeof (LV2_Atom));
        }
    }
}

// input must hold at least block samples. They are copied because the ports are connected to
// inputBlock, not to the caller's memory.
void Instance::runBlock (const float* input)
{
    prepareAtomPorts();
    std::copy_n (input, block, inputBlock.data());
    lilv_instance_run (lilvInstance, (uint32_t) block);
}
} // namespace costhost
