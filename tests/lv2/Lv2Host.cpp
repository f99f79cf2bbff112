/*
 * Loads an LV2 bundle through lilv, answers queries about its data and runs its plug-ins block by
 * block. Instance queues events with an atom forge in one open sequence; the next block closes
 * that sequence, runs the plug-in and collects the values it reports. PortInstance instead works
 * out the port layout from the port classes and sends no events. Both hand the plug-in pointers
 * into their own buffers, which therefore must not be resized after the ports are connected. Both
 * also refer to a Bundle and to a plug-in owned by its world, so the Bundle has to outlive them.
 */
#include "Lv2Host.h"

#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lv2host
{
namespace
{
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr const char* lv2Parameter = LV2_CORE_PREFIX "Parameter";

// Room for one patch:Set per parameter and a few MIDI messages in every block.
constexpr size_t atomBufferBytes = 64 * 1024;
} // namespace

Bundle::Bundle (const std::string& bundleFolder)
    : lilvWorld (lilv_world_new())
{
    // lilv expects a bundle URI to end in a slash, as file names inside the bundle are resolved
    // against it.
    Node bundleUri (lilv_new_file_uri (lilvWorld, nullptr, withTrailingSlash (bundleFolder).c_str()));
    lilv_world_load_specifications (lilvWorld);
    lilv_world_load_bundle (lilvWorld, bundleUri);
}

Bundle::~Bundle()
{
    // This also frees the plug-ins that plugin() has returned, so none of those pointers may be
    // used afterwards.
    lilv_world_free (lilvWorld);
}

const LilvPlugin* Bundle::plugin (const std::string& uri) const
{
    Node node (lilv_new_uri (lilvWorld, uri.c_str()));
    // The result is null when the world holds no plug-in of that URI. Otherwise it belongs to the
    // world and the caller must not free it.
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilvWorld), node);
}

std::optional<float> Bundle::number (const LilvNode* subject, const char* predicate) const
{
    Node predicateNode (lilv_new_uri (lilvWorld, predicate));
    Node value (lilv_world_get (lilvWorld, subject, predicateNode, nullptr));
    // Turtle writes 1 as an integer and 0.5 as a decimal, so both kinds count as numbers. A
    // missing statement or a value of another kind, such as a string, gives nullopt.
    if (value.node == nullptr || ! (lilv_node_is_float (value) || lilv_node_is_int (value)))
        return std::nullopt;
    return lilv_node_as_float (value);
}

std::string Bundle::text (const LilvNode* subject, const char* predicate) const
{
    Node predicateNode (lilv_new_uri (lilvWorld, predicate));
    Node value (lilv_world_get (lilvWorld, subject, predicateNode, nullptr));
    // A missing statement reads as empty text, which callers can't tell from an empty label.
    return value.node != nullptr ? lilv_node_as_string (value) : "";
}

std::vector<ScalePoint> Bundle::scalePoints (const LilvNode* parameter) const
{
    Node predicate (lilv_new_uri (lilvWorld, LV2_CORE__scalePoint));
    Nodes points (lilv_world_find_nodes (lilvWorld, parameter, predicate, nullptr));

    std::vector<ScalePoint> result;
    LILV_FOREACH (nodes, i, points.nodes)
    {
        const LilvNode* point = lilv_nodes_get (points.nodes, i);
        // A point without a numeric value gets -1 and so sorts in front of the points from 0
        // upwards.
        result.push_back ({ text (point, rdfsLabel), number (point, rdfValue).value_or (-1.0f) });
    }

    // RDF gives repeated statements no order, so points found as 2, 0, 1 have to be sorted into 0,
    // 1, 2.
    std::sort (result.begin(), result.end(), [] (const ScalePoint& a, const ScalePoint& b) { return a.value < b.value; });
    return result;
}

// Hosts find a plug-in's parameters as the lv2:Parameter subjects that the
// plug-in declares writable.
std::vector<Parameter> Bundle::parameters (const LilvPlugin& plugin) const
{
    Node writable (lilv_new_uri (lilvWorld, LV2_PATCH__writable));
    Node type (lilv_new_uri (lilvWorld, rdfType));
    Node parameterClass (lilv_new_uri (lilvWorld, lv2Parameter));
    Nodes declared (lilv_world_find_nodes (lilvWorld, lilv_plugin_get_uri (&plugin), writable, nullptr));

    std::vector<Parameter> result;
    LILV_FOREACH (nodes, i, declared.nodes)
    {
        const LilvNode* subject = lilv_nodes_get (declared.nodes, i);
        // patch:writable can also point at subjects that are not typed as lv2:Parameter; those are
        // left out.
        if (! lilv_world_ask (lilvWorld, subject, type, parameterClass))
            continue;

        Parameter parameter;
        parameter.uri = lilv_node_as_uri (subject);
        parameter.label = text (subject, rdfsLabel);
        // An undeclared limit or default becomes 0, the same as one declared as 0.
        parameter.minimum = number (subject, LV2_CORE__minimum).value_or (0.0f);
        parameter.maximum = number (subject, LV2_CORE__maximum).value_or (0.0f);
        parameter.defaultValue = number (subject, LV2_CORE__default).value_or (0.0f);
        parameter.scalePoints = scalePoints (subject);
        result.push_back (std::move (parameter));
    }
    return result;
}

std::vector<Preset> Bundle::presets (const LilvPlugin& plugin) const
{
    Node presetClass (lilv_new_uri (lilvWorld, LV2_PRESETS__Preset));
    Nodes related (lilv_plugin_get_related (&plugin, presetClass));

    std::vector<Preset> result;
    LILV_FOREACH (nodes, i, related.nodes)
    {
        const LilvNode* preset = lilv_nodes_get (related.nodes, i);
        // A bundle's manifest often only points to the file that holds the preset's data. Loading
        // that file first lets text() find a label kept there, and applyPreset() find the state.
        lilv_world_load_resource (lilvWorld, preset);
        result.push_back ({ lilv_node_as_uri (preset), text (preset, rdfsLabel) });
    }
    return result;
}

Instance::Instance (Bundle& bundleToUse, const LilvPlugin& pluginToLoad, double sampleRate)
    : bundle (bundleToUse),
      plugin (pluginToLoad),
      features (bundleToUse.urids(), maxBlockSize, (int32_t) atomBufferBytes, sampleRate)
{
    auto& urids = bundle.urids();
    // Atom types and properties are compared as numbers later on, so they have to come from the
    // same map that the forge and the state calls use.
    atomChunk = urids.map (LV2_ATOM__Chunk);
    atomFloat = urids.map (LV2_ATOM__Float);
    atomSequence = urids.map (LV2_ATOM__Sequence);
    atomObject = urids.map (LV2_ATOM__Object);
    atomBlank = urids.map (LV2_ATOM__Blank);
    atomUrid = urids.map (LV2_ATOM__URID);
    midiEvent = urids.map (LV2_MIDI__MidiEvent);
    patchGet = urids.map (LV2_PATCH__Get);
    patchSet = urids.map (LV2_PATCH__Set);
    patchProperty = urids.map (LV2_PATCH__property);
    patchValue = urids.map (LV2_PATCH__value);

    // The buffers get their final size before connectPorts() hands out their addresses; a later
    // resize could leave the plug-in with dangling pointers.
    controlBuffer.resize (atomBufferBytes);
    notifyBuffer.resize (atomBufferBytes);
    inputBlock.resize (maxBlockSize);
    silentBlock.resize (maxBlockSize);
    leftBlock.resize (maxBlockSize);
    rightBlock.resize (maxBlockSize);
    lv2_atom_forge_init (&forge, urids.mapFeature());

    lilvInstance = lilv_plugin_instantiate (&plugin, sampleRate, features.list());
    // A failed instantiation leaves the pointer null, and isValid() then returns false. The
    // methods that run, restart or save the plug-in don't check this themselves, so callers have
    // to ask first.
    if (lilvInstance == nullptr)
        return;

    connectPorts();
    lilv_instance_activate (lilvInstance);
}

Instance::~Instance()
{
    // There is nothing to undo when instantiation failed, since activation was never reached.
    if (lilvInstance == nullptr)
        return;

    lilv_instance_deactivate (lilvInstance);
    lilv_instance_free (lilvInstance);
}

void Instance::restart()
{
    // The instance itself is kept, so its port connections stay valid, and the queued events and
    // reported values on the host's side are untouched.
    lilv_instance_deactivate (lilvInstance);
    lilv_instance_activate (lilvInstance);
}

void Instance::connectPorts()
{
    auto* world = bundle.world();
    auto indexOf = [&] (const char* symbol) {
        Node symbolNode (lilv_new_string (world, symbol));
        const LilvPort* port = lilv_plugin_get_port_by_symbol (&plugin, symbolNode);
        // UINT32_MAX marks a port that was not found, because 0 is a valid port index.
        return port != nullptr ? lilv_port_get_index (&plugin, port) : UINT32_MAX;
    };

    auto indexOfDesignation = [&] (const char* portClass, const char* designation) {
        Node classNode (lilv_new_uri (world, portClass));
        Node designationNode (lilv_new_uri (world, designation));
        const LilvPort* port = lilv_plugin_get_port_by_designation (&plugin, classNode, designationNode);
        return port != nullptr ? lilv_port_get_index (&plugin, port) : UINT32_MAX;
    };

    ports.audioIn[0] = indexOf ("audio_in_1");
    ports.audioIn[1] = indexOf ("audio_in_2");
    ports.audioOut[0] = indexOf ("audio_out_1");
    ports.audioOut[1] = indexOf ("audio_out_2");
    // The event input and the event output share the lv2:control designation, so only the port
    // class tells them apart.
    ports.control = indexOfDesignation (LV2_CORE__InputPort, LV2_CORE__control);
    ports.notify = indexOfDesignation (LV2_CORE__OutputPort, LV2_CORE__control);
    ports.latency = indexOfDesignation (LV2_CORE__OutputPort, LV2_CORE__latency);
    ports.enabled = indexOfDesignation (LV2_CORE__InputPort, LV2_CORE__enabled);
    ports.freeWheeling = indexOfDesignation (LV2_CORE__InputPort, LV2_CORE__freeWheeling);

    // Both inputs read the same buffer because the take is mono. runBlock() chooses the right
    // input's buffer anew for every block.
    lilv_instance_connect_port (lilvInstance, ports.audioIn[0], inputBlock.data());
    lilv_instance_connect_port (lilvInstance, ports.audioIn[1], inputBlock.data());
    lilv_instance_connect_port (lilvInstance, ports.audioOut[0], leftBlock.data());
    lilv_instance_connect_port (lilvInstance, ports.audioOut[1], rightBlock.data());
    lilv_instance_connect_port (lilvInstance, ports.control, controlBuffer.data());
    lilv_instance_connect_port (lilvInstance, ports.notify, notifyBuffer.data());
    // The scalar ports point straight at members: the plug-in writes latencyValue during a run and
    // reads the other two, so a change to them takes effect with the next block.
    lilv_instance_connect_port (lilvInstance, ports.latency, &latencyValue);
    lilv_instance_connect_port (lilvInstance, ports.enabled, &enabledValue);
    lilv_instance_connect_port (lilvInstance, ports.freeWheeling, &freeWheelingValue);
}

void Instance::beginEventSequence()
{
    // Events queued between two blocks share one sequence. Starting over here would discard those
    // already written.
    if (sequenceOpen)
        return;

    // Setting the buffer rewinds the forge to its start, so the events of the previous block are
    // overwritten.
    lv2_atom_forge_set_buffer (&forge, controlBuffer.data(), controlBuffer.size());
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    sequenceOpen = true;
}

void Instance::setParameter (const std::string& parameterUri, float plainValue)
{
    // The change travels as a patch:Set object with the parameter's URID and a float. The value is
    // neither scaled nor clamped to the parameter's range.
    beginEventSequence();
    lv2_atom_forge_frame_time (&forge, 0);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, patchSet);
    lv2_atom_forge_key (&forge, patchProperty);
    lv2_atom_forge_urid (&forge, bundle.urids().map (parameterUri.c_str()));
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_float (&forge, plainValue);
    // Closing the object ends its size count; otherwise the events that follow would be counted as
    // part of it.
    lv2_atom_forge_pop (&forge, &object);
}

void Instance::askForValues (const std::optional<std::string>& parameterUri)
{
    beginEventSequence();
    lv2_atom_forge_frame_time (&forge, 0);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, patchGet);
    // A patch:Get without a property asks for every parameter. The answers arrive during a later
    // block, where readReportedValues() stores them.
    if (parameterUri)
    {
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, bundle.urids().map (parameterUri->c_str()));
    }
    lv2_atom_forge_pop (&forge, &object);
}

void Instance::sendMidi (std::array<uint8_t, 3> message, uint32_t frame)
{
    beginEventSequence();
    // Events are written in call order and nothing sorts them, while an LV2 sequence has to run in
    // ascending time. A message at frame 100 must therefore be queued after the parameter changes,
    // which sit at frame 0, and the frame should lie within the next block.
    lv2_atom_forge_frame_time (&forge, frame);
    lv2_atom_forge_atom (&forge, (uint32_t) message.size(), midiEvent);
    // The forge pads the body to a multiple of 8 bytes: the 3 message bytes take up 8, while the
    // atom's stated size stays 3.
    lv2_atom_forge_write (&forge, message.data(), (uint32_t) message.size());
}

void Instance::setEnabled (bool enabled)
{
    enabledValue = enabled ? 1.0f : 0.0f;
}

// Runs one block of at most maxBlockSize frames, the size of the connected buffers; process()
// keeps to that limit.
void Instance::runBlock (const float* input, Inputs inputs, float* left, float* right, uint32_t length)
{
    lilv_instance_connect_port (lilvInstance, ports.audioIn[1], inputs == Inputs::both ? inputBlock.data() : silentBlock.data());

    // With nothing queued this opens an empty sequence, so that the plug-in doesn't receive the
    // previous block's events again. The pop then completes it before the run.
    beginEventSequence();
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    sequenceOpen = false;

    auto* notify = reinterpret_cast<LV2_Atom_Sequence*> (notifyBuffer.data());
    // Before each run an atom output port has to state its room as a chunk: 65536 bytes less the
    // 8-byte header leaves 65528. The plug-in replaces this header with its own sequence, so it
    // must be set again for every block.
    notify->atom.type = atomChunk;
    notify->atom.size = (uint32_t) (notifyBuffer.size() - sizeof (LV2_Atom));

    std::copy_n (input, length, inputBlock.data());
    lilv_instance_run (lilvInstance, length);
    // The plug-in writes to the same two buffers in every block, so the result is copied out
    // before the next run.
    std::copy_n (leftBlock.data(), length, left);
    std::copy_n (rightBlock.data(), length, right);

    readReportedValues();
}

void Instance::readReportedValues()
{
    const auto* notify = reinterpret_cast<const LV2_Atom_Sequence*> (notifyBuffer.data());
    // The type is still the chunk set by runBlock() when the plug-in wrote no sequence.
    if (notify->atom.type != atomSequence)
        return;

    LV2_ATOM_SEQUENCE_FOREACH (notify, event)
    {
        // atom:Blank is the older, deprecated type for objects and has the same layout, so both
        // are accepted.
        if (event->body.type != atomObject && event->body.type != atomBlank)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != patchSet)
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The list of keys ends with 0. A key that the object lacks leaves its pointer null, which
        // is why both are initialised and then checked.
        lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);

        // Values that aren't floats are passed over. When a parameter is reported more than once,
        // the last report wins.
        if (property != nullptr && property->type == atomUrid && value != nullptr && value->type == atomFloat)
            reported[reinterpret_cast<const LV2_Atom_URID*> (property)->body] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }
}

std::array<std::vector<float>, 2> Instance::process (const std::vector<float>& take, int blockSize, Inputs inputs)
{
    std::array<std::vector<float>, 2> output { std::vector<float> (take.size()), std::vector<float> (take.size()) };
    // A block size of 0 becomes 1, and 10000 becomes 4096.
    const auto block = (size_t) std::clamp (blockSize, 1, maxBlockSize);

    for (size_t start = 0; start < take.size(); start += block)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488. An
        // empty take runs no block at all, so queued events then stay queued.
        const auto length = std::min (block, take.size() - start);
        runBlock (take.data() + start, inputs, output[0].data() + start, output[1].data() + start, (uint32_t) length);
    }
    return output;
}

std::array<std::vector<float>, 2> Instance::processSilence (size_t length, int blockSize)
{
    // The plug-in really runs over these zeros, so queued events are delivered and new reports are
    // read.
    return process (std::vector<float> (length), blockSize);
}

std::optional<float> Instance::reportedValue (const std::string& parameterUri) const
{
    const auto found = reported.find (bundle.urids().map (parameterUri.c_str()));
    if (found == reported.end())
        return std::nullopt;
    return found->second;
}

std::string Instance::saveState()
{
    // lilv takes a plain function pointer, so the lambda captures nothing and gets the instance
    // through the user data argument.
    auto portValue = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void* {
        auto& instance = *static_cast<Instance*> (self);
        *size = sizeof (float);
        *type = instance.atomFloat;
        if (std::strcmp (symbol, "enabled") == 0)
            return &instance.enabledValue;
        if (std::strcmp (symbol, "freeWheeling") == 0)
            return &instance.freeWheelingValue;
        *size = 0;
        // A null value with size 0 tells lilv that there is nothing to save for this port.
        return nullptr;
    };

    auto& urids = bundle.urids();
    State state (lilv_state_new_from_instance (&plugin, lilvInstance, urids.mapFeature(), nullptr, nullptr, nullptr, nullptr, portValue,
                                               this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.list()));
    // Without a state there is nothing to write, and the caller gets an empty string.
    if (state.state == nullptr)
        return {};

    const char* sessionUri = "urn:vocalynx:test-session";
    char* text = lilv_state_to_string (bundle.world(), urids.mapFeature(), urids.unmapFeature(), state.state, sessionUri, nullptr);
    std::string result = text != nullptr ? text : "";
    // lilv allocated the text, so it is released with lilv's own function once the string holds a
    // copy.
    lilv_free (text);
    return result;
}

bool Instance::restore (const LilvState* state)
{
    if (state == nullptr)
        return false;

    auto setPortValue = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        auto& instance = *static_cast<Instance*> (self);
        // Only a float of the expected size is copied, so a port value stored in another type
        // leaves the current one as it is.
        if (type != instance.atomFloat || size != sizeof (float))
            return;
        // saveState() also stores freeWheeling, but only the bypass switch is taken back from a
        // state.
        if (std::strcmp (symbol, "enabled") == 0)
            std::memcpy (&instance.enabledValue, value, sizeof (float));
    };

    lilv_state_restore (state, lilvInstance, setPortValue, this, 0, features.list());
    // True means that there was a state to restore, not that the plug-in accepted each value in
    // it.
    return true;
}

bool Instance::restoreState (const std::string& savedState)
{
    // Parsing maps the URIs in the text to numbers with the bundle's map, so they match those the
    // plug-in was given.
    State state (lilv_state_new_from_string (bundle.world(), bundle.urids().mapFeature(), savedState.c_str()));
    return restore (state.state);
}

bool Instance::applyPreset (const Preset& preset)
{
    Node presetNode (lilv_new_uri (bundle.world(), preset.uri.c_str()));
    // This reads only what the world already holds, so presets() should have run first to load the
    // preset's own file.
    State state (lilv_state_new_from_world (bundle.world(), bundle.urids().mapFeature(), presetNode));
    return restore (state.state);
}
// Members are initialised in the order the class declares them. blockLength has to stay ahead of
// features there, because features is built from the clamped length.
PortInstance::PortInstance (Bundle& bundleToUse, const LilvPlugin& pluginToLoad, double sampleRate, int blockSize)
    : bundle (bundleToUse),
      plugin (pluginToLoad),
      atomChunk (bundleToUse.urids().map (LV2_ATOM__Chunk)),
      atomSequence (bundleToUse.urids().map (LV2_ATOM__Sequence)),
      blockLength (std::clamp (blockSize, 1, maxBlockSize)),
      features (bundleToUse.urids(), blockLength, (int32_t) atomBufferBytes, sampleRate)
{
    inputBlock.resize ((size_t) blockLength);
    lilvInstance = lilv_plugin_instantiate (&plugin, sampleRate, features.list());
    if (lilvInstance == nullptr)
        return;

    connectPorts();
    lilv_instance_activate (lilvInstance);
}

PortInstance::~PortInstance()
{
    if (lilvInstance == nullptr)
        return;

    lilv_instance_deactivate (lilvInstance);
    lilv_instance_free (lilvInstance);
}

void PortInstance::connectPorts()
{
    auto* world = bundle.world();
    Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
    Node controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
    Node atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));
    Node outputClass (lilv_new_uri (world, LV2_CORE__OutputPort));

    const auto portCount = lilv_plugin_get_num_ports (&plugin);
    std::vector<float> defaults (portCount, 0.0f);
    // lilv fills in NaN for a port that declares no default; such controls start at 0 below.
    lilv_plugin_get_port_ranges_float (&plugin, nullptr, nullptr, defaults.data());

    // Every vector is sized before any port is connected, so no buffer moves afterwards.
    controls.reserve (portCount);
    atomInputs.reserve (portCount);
    atomOutputs.reserve (portCount);
    audioOutputs.reserve (portCount);

    for (uint32_t index = 0; index < portCount; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (&plugin, index);
        const bool isOutput = lilv_port_is_a (&plugin, port, outputClass);

        if (lilv_port_is_a (&plugin, port, audioClass))
        {
            // Each output gets a buffer of its own, while all audio inputs read the one mono
            // block.
            if (isOutput)
                lilv_instance_connect_port (lilvInstance, index, audioOutputs.emplace_back ((size_t) blockLength).data());
            else
                lilv_instance_connect_port (lilvInstance, index, inputBlock.data());
        }
        else if (lilv_port_is_a (&plugin, port, controlClass))
        {
            auto& control = controls.emplace_back();
            control.symbol = lilv_node_as_string (lilv_port_get_symbol (&plugin, port));
            control.value = std::isnan (defaults[index]) ? 0.0f : defaults[index];
            control.isOutput = isOutput;
            control.index = index;
            // This address lies inside the vector's own storage, so a reallocation of controls
            // would break the connection.
            lilv_instance_connect_port (lilvInstance, index, &control.value);
        }
        else if (lilv_port_is_a (&plugin, port, atomClass))
        {
            auto& buffer = (isOutput ? atomOutputs : atomInputs).emplace_back (atomBufferBytes);
            lilv_instance_connect_port (lilvInstance, index, buffer.data());
        }
        else
        {
            // A port of another class, such as CV, has no buffer here. LV2 allows a null
            // connection only where the port is marked connectionOptional.
            lilv_instance_connect_port (lilvInstance, index, nullptr);
        }
    }

    // latencyPort stays empty for a plug-in without a latency port, and latency() then returns
    // nullopt.
    if (lilv_plugin_has_latency (&plugin))
        latencyPort = lilv_plugin_get_latency_port_index (&plugin);
}

bool PortInstance::setControl (const std::string& symbol, float value)
{
    for (auto& control : controls)
        if (! control.isOutput && control.symbol == symbol)
        {
            // The port is connected to this field, so the plug-in sees the value at the next run.
            // It isn't clamped to the port's range.
            control.value = value;
            return true;
        }
    return false;
}

std::optional<float> PortInstance::control (const std::string& symbol) const
{
    for (const auto& control : controls)
        if (control.symbol == symbol)
            return control.value;
    return std::nullopt;
}

std::optional<float> PortInstance::latency() const
{
    // An empty optional is unequal to every index, so no separate check is needed.
    for (const auto& control : controls)
        if (latencyPort == control.index)
            return control.value;
    return std::nullopt;
}

std::vector<float> PortInstance::process (const std::vector<float>& take)
{
    std::vector<float> output (take.size());
    // A plug-in without an audio output is not run at all; the result is silence as long as the
    // take.
    if (audioOutputs.empty())
        return output;

    const auto block = (size_t) blockLength;
    for (size_t start = 0; start < take.size(); start += block)
    {
        const auto length = std::min (block, take.size() - start);
        for (auto& buffer : atomInputs)
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
            // A size that covers only the sequence body's header means that no events follow. It
            // is written again before each run, like the room stated for the outputs below.
            sequence->atom = { sizeof (LV2_Atom_Sequence_Body), atomSequence };
            sequence->body = { 0, 0 };
        }
        for (auto& buffer : atomOutputs)
            *reinterpret_cast<LV2_Atom*> (buffer.data()) = { (uint32_t) (buffer.size() - sizeof (LV2_Atom)), atomChunk };

        // copy_n returns the position after the copied samples, and the fill continues from there.
        // For 1000 samples in blocks of 512, the second block holds 488 samples and 24 zeros.
        std::fill (std::copy_n (take.begin() + (std::ptrdiff_t) start, length, inputBlock.begin()), inputBlock.end(), 0.0f);
        // The plug-in gets the full block length even for the last part, but only the samples that
        // belong to the take are copied out.
        lilv_instance_run (lilvInstance, (uint32_t) block);
        std::copy_n (audioOutputs.front().data(), length, output.data() + start);
    }
    return output;
}

} // namespace lv2host
