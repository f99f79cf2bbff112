#pragma once

#include "../engine/MusicalNames.h"
#include "../engine/VoiceEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// Every parameter ID used anywhere in the plug-in. The IDs are stored in saved
// states and shown to hosts, so they never change.
namespace ParamID
{
inline constexpr const char* key = "key";
inline constexpr const char* scale = "scale";
inline constexpr const char* reference = "reference";
inline constexpr const char* correction = "correction";
inline constexpr const char* speed = "speed";
inline constexpr const char* noteTrans = "noteTrans";
inline constexpr const char* flex = "flex";
inline constexpr const char* human = "human";
inline constexpr const char* formant = "formant";
inline constexpr const char* vibrato = "vibrato";
inline constexpr const char* mix = "mix";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* cleanOn = "cleanOn";
inline constexpr const char* cleanup = "cleanup";
inline constexpr const char* lowCut = "lowCut";
inline constexpr const char* hum = "hum";
inline constexpr const char* tighten = "tighten";
inline constexpr const char* onset = "onset";
inline constexpr const char* sensitivity = "sensitivity";
inline constexpr const char* voiceType = "voiceType";
inline constexpr const char* formantPreserve = "formantPreserve";
inline constexpr const char* vibRate = "vibRate";
inline constexpr const char* vibDelay = "vibDelay";
inline constexpr const char* vibShape = "vibShape";
inline constexpr const char* mechMode = "mechMode";
inline constexpr const char* mechFreq = "mechFreq";
inline constexpr const char* mechMix = "mechMix";
inline constexpr const char* drive = "drive";
inline constexpr const char* width = "width";
inline constexpr const char* midiFollow = "midiFollow";
inline constexpr const char* noteEnPrefix = "noteEn";
} // namespace ParamID

inline constexpr int numParameters = 51;
inline constexpr int numHarmonyVoices = 3;
inline constexpr int numPitchClasses = 12;
inline constexpr int parameterVersionHint = 1;

// Index of the "Off" entry in the harmony interval list; entry i means i - 7 scale steps.
inline constexpr int harmonyOffIndex = 7;

// The harmony interval list's entry for a number of scale steps (-7 ... +7).
constexpr int harmonyIntervalIndex (int steps) noexcept { return harmonyOffIndex + steps; }

// Shared static lists, built once on first use.
const juce::StringArray& voiceTypeNames();
const juce::StringArray& harmonyIntervalNames();
const juce::StringArray& humNames();
const juce::StringArray& vibratoShapeNames();
const juce::StringArray& mechModeNames();

// Harmony parameter IDs for voice index v = 0 ... 2 ("harm1Interval" for v = 0).
juce::String harmIntervalId (int v);
juce::String harmLevelId (int v);
juce::String harmPanId (int v);
juce::String noteEnId (int pitchClass);

// A float parameter whose text is a whole number followed by the suffix, with
// an optional "+" in front of positive values.
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               const juce::NormalisableRange<float>& range,
                                                               float defaultValue,
                                                               const juce::String& suffix,
                                                               bool showPlus);

// One row per parameter, in the order hosts see them: its ID, how it is made
// (name, range, default, texts) and where its value goes in the engine's
// settings. Adding a parameter is adding its row and using its setting.
struct ParameterRow
{
    using Apply = void (*) (VoiceEngine::Settings&, float value, size_t index);

    juce::String id;
    std::function<std::unique_ptr<juce::RangedAudioParameter>()> make;
    Apply apply;
    size_t index = 0; // which harmony voice or pitch class a repeated row is for
};

const std::vector<ParameterRow>& parameterTable();

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The parameters' values as the audio thread reads them, in table order, and
// the engine settings they make.
class ParameterHandles
{
public:
    explicit ParameterHandles (juce::AudioProcessorValueTreeState& state);

    VoiceEngine::Settings settings() const noexcept;

private:
    std::vector<std::atomic<float>*> values;
};
