#pragma once

#include "HostBasics.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A small LV2 host on lilv's C API, as a DAW drives a plug-in: it loads one
// bundle, instantiates a plug-in with the features the plug-in asks for,
// sets parameters and sends MIDI through the atom input port, and reads the
// parameter values the plug-in reports back on its atom output port.
namespace lv2host
{
struct ScalePoint
{
    std::string label;
    float value;
};

// A parameter as the bundle's data describes it to hosts.
struct Parameter
{
    std::string uri;
    std::string label;
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
    std::vector<ScalePoint> scalePoints; // in ascending value order
};

struct Preset
{
    std::string uri;
    std::string label;
};

// The lilv world with nothing but one bundle loaded, so the tests see the
// build's bundle and not whatever the user has installed.
class Bundle
{
public:
    explicit Bundle (const std::string& bundleFolder);
    ~Bundle();
    Bundle (const Bundle&) = delete;
    Bundle& operator= (const Bundle&) = delete;

    const LilvPlugin* plugin (const std::string& uri) const;
    std::vector<Parameter> parameters (const LilvPlugin& plugin) const;
    std::vector<Preset> presets (const LilvPlugin& plugin) const;

    LilvWorld* world() const { return lilvWorld; }
    UridMap& urids() { return uridMap; }

private:
    std::optional<float> number (const LilvNode* subject, const char* predicate) const;
    std::string text (const LilvNode* subject, const char* predicate) const;
    std::vector<ScalePoint> scalePoints (const LilvNode* parameter) const;

    LilvWorld* lilvWorld;
    UridMap uridMap;
};

class Instance
{
public:
    static constexpr int maxBlockSize = 4096;

    Instance (Bundle& bundle, const LilvPlugin& plugin, double sampleRate);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isValid() const { return lilvInstance != nullptr; }

    // Events go out with the next block, at its start unless a frame is given.
    void setParameter (const std::string& parameterUri, float plainValue);

    // Asks for the current values, as a host's generic controls do when they
    // open: every parameter's, or one parameter's.
    void askForValues (const std::optional<std::string>& parameterUri = std::nullopt);
    void sendMidi (std::array<uint8_t, 3> message, uint32_t frame = 0);

    // What a host does when it stops and restarts the plug-in: deactivate,
    // then activate again.
    void restart();

    // The host's bypass switch: the port with the lv2:enabled designation.
    void setEnabled (bool enabled);

    // Which inputs carry the take: both, or the left alone with the right
    // connected to silence, as a host feeds a stereo plug-in on a mono track.
    enum class Inputs
    {
        both,
        leftOnly
    };

    // Streams a mono take through the input channels in blocks of the given
    // size and returns the two output channels.
    std::array<std::vector<float>, 2> process (const std::vector<float>& take, int blockSize, Inputs inputs = Inputs::both);
    std::array<std::vector<float>, 2> processSilence (size_t length, int blockSize);

    // The value of the latency output port after the last block.
    float latency() const { return latencyValue; }

    // The last value the plug-in reported for a parameter, if it has.
    std::optional<float> reportedValue (const std::string& parameterUri) const;

    // Forgets the reported values, to see what the next blocks report.
    void forgetReportedValues() { reported.clear(); }

    // The state as a host stores it in a session (Turtle text), and back.
    std::string saveState();
    bool restoreState (const std::string& savedState);
    bool applyPreset (const Preset& preset);

private:
    struct PortIndices
    {
        uint32_t audioIn[2], audioOut[2], control, notify, latency, enabled, freeWheeling;
    };

    void connectPorts();
    void runBlock (const float* input, Inputs inputs, float* left, float* right, uint32_t length);
    void beginEventSequence();
    void readReportedValues();
    bool restore (const LilvState* state);

    Bundle& bundle;
    const LilvPlugin& plugin;
    LilvInstance* lilvInstance = nullptr;
    PortIndices ports {};

    // Urids of the vocabulary the host speaks.
    LV2_URID atomChunk, atomFloat, atomSequence, atomObject, atomBlank, atomUrid, midiEvent, patchGet, patchSet, patchProperty, patchValue;

    HostFeatures features;

    std::vector<uint8_t> controlBuffer, notifyBuffer;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};
    bool sequenceOpen = false;

    std::vector<float> inputBlock, silentBlock, leftBlock, rightBlock;
    float latencyValue = 0.0f, enabledValue = 1.0f, freeWheelingValue = 0.0f;
    std::map<LV2_URID, float> reported;
};

// Any plug-in with mono or stereo audio, driven through its ports alone, as
// a host drives a plug-in it knows nothing about: every control input starts
// at its default and may be set by symbol, every atom input receives an
// empty sequence, and every control output is read back after each block.
// Every block has the one length the plug-in is told of (1 ... 4096).
class PortInstance
{
public:
    static constexpr int maxBlockSize = 4096;

    PortInstance (Bundle& bundle, const LilvPlugin& plugin, double sampleRate, int blockSize);
    ~PortInstance();
    PortInstance (const PortInstance&) = delete;
    PortInstance& operator= (const PortInstance&) = delete;

    bool isValid() const { return lilvInstance != nullptr; }

    // False when the plug-in has no control input of that symbol.
    bool setControl (const std::string& symbol, float value);

    // The current value of a control port, after the last block for an output.
    std::optional<float> control (const std::string& symbol) const;

    // The value of the port through which the plug-in reports its latency.
    std::optional<float> latency() const;

    // Streams a mono take through every audio input and returns the first
    // audio output; the last block is filled up with silence.
    std::vector<float> process (const std::vector<float>& take);

private:
    struct ControlPort
    {
        std::string symbol;
        uint32_t index = 0;
        float value = 0.0f;
        bool isOutput = false;
    };

    void connectPorts();

    Bundle& bundle;
    const LilvPlugin& plugin;
    LilvInstance* lilvInstance = nullptr;

    LV2_URID atomChunk, atomSequence;
    int blockLength;
    HostFeatures features;

    std::vector<ControlPort> controls;             // one per control port, in port order
    std::vector<std::vector<uint8_t>> atomInputs;  // an empty sequence each
    std::vector<std::vector<uint8_t>> atomOutputs; // room for what the plug-in reports
    std::vector<std::vector<float>> audioOutputs;  // one block each
    std::vector<float> inputBlock;
    std::optional<uint32_t> latencyPort;
};
} // namespace lv2host
