#include "Parameters.h"

#include <atomic>
#include <cmath>
#include <functional>

namespace
{
using Range = juce::NormalisableRange<float>;

Range linearRange (float start, float end, float interval = 0.0f)
{
    return { start, end, interval, 1.0f };
}

Range skewedRange (float start, float end, float centre)
{
    Range range (start, end);
    range.setSkewForCentre (centre);
    return range;
}

juce::ParameterID pid (const juce::String& id)
{
    return { id, parameterVersionHint };
}

// How far from the computed inverse the search for an exact one looks, in
// float steps. The computed inverse of a float conversion lands within a few
// steps of a normalised value that converts back exactly, where one exists.
constexpr int exactInverseSearchSteps = 4;

// Whether the proportion converts back to exactly v, bit for bit.
bool convertsBackTo (const Range& range, float proportion, float v)
{
    const auto back = range.snapToLegalValue (range.convertFrom0to1 (proportion));
    return back <= v && v <= back;
}

// The normalised value of v that the range converts back to exactly v, where
// one lies near the computed inverse. With it a saved plain value restores to
// itself: the framework saves a parameter as the plain value of its
// normalised one and restores it through the normalised value of that, so a
// plain-normalised-plain round trip that drifts by a float step would restore
// a value other than the one saved.
float exactProportionOf (const Range& range, float v)
{
    const auto estimate = range.convertTo0to1 (v);
    auto below = estimate;
    auto above = estimate;

    for (int step = 0; step <= exactInverseSearchSteps; ++step)
    {
        if (convertsBackTo (range, below, v))
            return below;
        if (convertsBackTo (range, above, v))
            return above;

        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);
    }

    return estimate;
}

// The range every parameter here converts with: the given one, with two
// changes. Its normalised value of a plain value converts back exactly (see
// above). And a normalised value that is not a number keeps the parameter's
// current value: the framework's parameters would store it as they get it and
// pass it on to the audio thread, and buggy hosts and automation lanes do send
// such values. Snapping is where the framework's parameters turn a normalised
// value into theirs, so that is where NaN is caught. The range shows the
// given interval and skew to whoever reads them.
Range hostSafeRange (const Range& range, std::function<float()> currentValue)
{
    Range safe (
        range.start,
        range.end,
        [range] (float, float, float proportion) { return range.convertFrom0to1 (proportion); },
        [range] (float, float, float v) { return exactProportionOf (range, v); },
        [range, currentValue = std::move (currentValue)] (float, float, float v) { return std::isnan (v) ? currentValue() : range.snapToLegalValue (v); });
    safe.interval = range.interval;
    safe.skew = range.skew;
    safe.symmetricSkew = range.symmetricSkew;
    return safe;
}

class ChoiceParameter final : public juce::AudioParameterChoice
{
public:
    ChoiceParameter (const juce::String& id, const juce::String& displayName, const juce::StringArray& texts, int defaultIndex)
        : juce::AudioParameterChoice (pid (id), displayName, texts, defaultIndex),
          safeRange (hostSafeRange (juce::AudioParameterChoice::getNormalisableRange(),
                                    [this] { return (float) getIndex(); }))
    {
    }

    const Range& getNormalisableRange() const override { return safeRange; }

private:
    const Range safeRange;
};

// An on/off parameter holds exactly 0 or 1. The framework's keeps whatever
// normalised value it is given, without converting it (0.3 reads back as 0.3
// while it acts as off), so a host reading it back, or restoring a state
// whose stored 0 already matches the rounded value, would see the raw value
// instead of the setting. The setting lives here; the framework class's own
// stored value, read by its get(), keeps the default, and neither the plug-in
// nor the framework reads it.
class OnOffParameter final : public juce::AudioParameterBool
{
public:
    OnOffParameter (const juce::String& id, const juce::String& displayName, bool defaultValue)
        : juce::AudioParameterBool (pid (id), displayName, defaultValue),
          on (defaultValue),
          safeRange (hostSafeRange (juce::AudioParameterBool::getNormalisableRange(), [this] { return getValue(); }))
    {
    }

    const Range& getNormalisableRange() const override { return safeRange; }

private:
    float getValue() const override { return on.load() ? 1.0f : 0.0f; }

    void setValue (float newValue) override
    {
        if (std::isnan (newValue))
            return;

        on = newValue >= 0.5f;
        valueChanged (on.load());
    }

    std::atomic<bool> on;
    const Range safeRange;
};

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id,
                                                        const juce::String& name,
                                                        const juce::StringArray& choices,
                                                        int defaultIndex)
{
    return std::make_unique<ChoiceParameter> (id, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<OnOffParameter> (id, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterFloat> withHostSafeRange (std::unique_ptr<juce::AudioParameterFloat> parameter)
{
    auto* p = parameter.get();
    p->range = hostSafeRange (p->range, [p] { return p->get(); });
    return parameter;
}

std::unique_ptr<juce::AudioParameterFloat> makeVibratoRate()
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ("Hz")
                          .withStringFromValueFunction ([] (float value, int) { return juce::String (value, 1) + " Hz"; });

    return withHostSafeRange (std::make_unique<juce::AudioParameterFloat> (pid (ParamID::vibRate), "Vibrato Rate",
                                                                           linearRange (1.0f, 10.0f, 0.1f), 5.5f, attributes));
}

constexpr float harmonyPanDefaults[numHarmonyVoices] = { -50.0f, 50.0f, 0.0f };
} // namespace

const juce::StringArray& voiceTypeNames()
{
    static const juce::StringArray names { "Soprano", "Alto", "Tenor", "Bass", "Instrument" };
    return names;
}

const juce::StringArray& harmonyIntervalNames()
{
    static const juce::StringArray names { "-7 steps", "-6 steps", "-5 steps", "-4 steps", "-3 steps",
                                           "-2 steps", "-1 step", "Off", "+1 step", "+2 steps",
                                           "+3 steps", "+4 steps", "+5 steps", "+6 steps", "+7 steps" };
    return names;
}

const juce::StringArray& humNames()
{
    static const juce::StringArray names { "Off", "50 Hz", "60 Hz" };
    return names;
}

const juce::StringArray& vibratoShapeNames()
{
    static const juce::StringArray names { "Sine", "Triangle", "Square" };
    return names;
}

const juce::StringArray& mechModeNames()
{
    static const juce::StringArray names { "Off", "Robot", "Ring", "Comb" };
    return names;
}

juce::String harmIntervalId (int v) { return "harm" + juce::String (v + 1) + "Interval"; }
juce::String harmLevelId (int v) { return "harm" + juce::String (v + 1) + "Level"; }
juce::String harmPanId (int v) { return "harm" + juce::String (v + 1) + "Pan"; }
juce::String noteEnId (int pitchClass) { return ParamID::noteEnPrefix + juce::String (pitchClass); }

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               const juce::NormalisableRange<float>& range,
                                                               float defaultValue,
                                                               const juce::String& suffix,
                                                               bool showPlus)
{
    auto valueToText = [suffix, showPlus] (float value, int) {
        const auto n = std::lround (value);
        return juce::String (showPlus && n > 0 ? "+" : "") + juce::String (n) + suffix;
    };

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (suffix.trim())
                          .withStringFromValueFunction (valueToText)
                          .withValueFromStringFunction ([] (const juce::String& text) { return text.getFloatValue(); });

    return withHostSafeRange (std::make_unique<juce::AudioParameterFloat> (pid (id), name, range, defaultValue, attributes));
}

namespace
{
using Settings = VoiceEngine::Settings;
using Make = std::function<std::unique_ptr<juce::RangedAudioParameter>()>;

bool isOn (float value) noexcept { return value > 0.5f; }
int indexOf (float value) noexcept { return (int) value; }

ParameterRow choiceRow (const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex,
                        ParameterRow::Apply apply, size_t index = 0)
{
    return { id, [=] { return Make::result_type (makeChoice (id, name, choices, defaultIndex)); }, apply, index };
}

ParameterRow onOffRow (const juce::String& id, const juce::String& name, bool defaultValue, ParameterRow::Apply apply, size_t index = 0)
{
    return { id, [=] { return Make::result_type (makeBool (id, name, defaultValue)); }, apply, index };
}

ParameterRow floatRow (const juce::String& id, const juce::String& name, const Range& range, float defaultValue,
                       const juce::String& suffix, bool showPlus, ParameterRow::Apply apply, size_t index = 0)
{
    return { id, [=] { return Make::result_type (makeFloatParameter (id, name, range, defaultValue, suffix, showPlus)); }, apply, index };
}

std::vector<ParameterRow> buildParameterTable()
{
    using namespace ParamID;
    const auto percent = linearRange (0.0f, 100.0f);
    const auto glideMs = skewedRange (0.0f, 400.0f, 60.0f);

    std::vector<ParameterRow> rows {
        choiceRow (key, "Key", noteNames(), 0, [] (Settings& s, float v, size_t) { s.keyPitchClass = indexOf (v); }),
        choiceRow (scale, "Scale", scaleNames(), 0, [] (Settings& s, float v, size_t) { s.scaleIndex = indexOf (v); }),
        floatRow (reference, "Reference", linearRange (415.0f, 466.0f, 1.0f), 440.0f, " Hz", false, [] (Settings& s, float v, size_t) { s.referenceHz = v; }),
        floatRow (correction, "Correction", percent, 100.0f, "%", false, [] (Settings& s, float v, size_t) { s.correctionPercent = v; }),
        floatRow (speed, "Speed", glideMs, 0.0f, " ms", false, [] (Settings& s, float v, size_t) { s.speedMs = v; }),
        floatRow (noteTrans, "Note Transition", glideMs, 0.0f, " ms", false, [] (Settings& s, float v, size_t) { s.noteTransitionMs = v; }),
        floatRow (flex, "Flex", percent, 0.0f, " ct", false, [] (Settings& s, float v, size_t) { s.flexCents = v; }),
        floatRow (human, "Human", percent, 0.0f, "%", false, [] (Settings& s, float v, size_t) { s.humanPercent = v; }),
        floatRow (formant, "Formant", linearRange (-12.0f, 12.0f, 0.1f), 0.0f, " st", true, [] (Settings& s, float v, size_t) { s.formantSemitones = v; }),
        floatRow (vibrato, "Vibrato", linearRange (-100.0f, 100.0f), 0.0f, " ct", true, [] (Settings& s, float v, size_t) { s.vibratoCents = v; }),
        floatRow (mix, "Mix", percent, 100.0f, "%", false, [] (Settings& s, float v, size_t) { s.mixPercent = v; }),
        onOffRow (bypass, "Bypass", false, [] (Settings& s, float v, size_t) { s.bypass = isOn (v); }),
        onOffRow (cleanOn, "Clean", false, [] (Settings& s, float v, size_t) { s.cleanOn = isOn (v); }),
        floatRow (cleanup, "Cleanup", percent, 0.0f, "%", false, [] (Settings& s, float v, size_t) { s.cleanupPercent = v; }),
        floatRow (lowCut, "Low Cut", skewedRange (20.0f, 400.0f, 100.0f), 20.0f, " Hz", false, [] (Settings& s, float v, size_t) { s.lowCutHz = v; }),
        choiceRow (hum, "Hum", humNames(), 0, [] (Settings& s, float v, size_t) { s.hum = indexOf (v); }),
        floatRow (tighten, "Tighten", percent, 0.0f, "%", false, [] (Settings& s, float v, size_t) { s.tightenPercent = v; }),
        floatRow (onset, "Onset", percent, 0.0f, "%", false, [] (Settings& s, float v, size_t) { s.onsetPercent = v; }),
        floatRow (sensitivity, "Sensitivity", percent, 60.0f, "%", false, [] (Settings& s, float v, size_t) { s.sensitivityPercent = v; }),
        choiceRow (voiceType, "Voice Type", voiceTypeNames(), 2, [] (Settings& s, float v, size_t) { s.voiceType = indexOf (v); }),
        onOffRow (formantPreserve, "Formant Preserve", true, [] (Settings& s, float v, size_t) { s.formantPreserve = isOn (v); }),
        { vibRate, [] { return Make::result_type (makeVibratoRate()); }, [] (Settings& s, float v, size_t) { s.vibratoRateHz = v; } },
        floatRow (vibDelay, "Vibrato Delay", linearRange (0.0f, 1000.0f), 200.0f, " ms", false, [] (Settings& s, float v, size_t) { s.vibratoDelayMs = v; }),
        choiceRow (vibShape, "Vibrato Shape", vibratoShapeNames(), 0, [] (Settings& s, float v, size_t) { s.vibratoShape = indexOf (v); }),
    };

    for (size_t k = 0; k < (size_t) numHarmonyVoices; ++k)
    {
        const auto v = (int) k;
        const auto voiceName = "Harmony " + juce::String (v + 1);
        rows.push_back (choiceRow (
            harmIntervalId (v), voiceName + " Interval", harmonyIntervalNames(), harmonyOffIndex,
            [] (Settings& s, float value, size_t i) { s.harmonySteps[i] = indexOf (value) - harmonyOffIndex; }, k));
        rows.push_back (floatRow (
            harmLevelId (v), voiceName + " Level", percent, 70.0f, "%", false,
            [] (Settings& s, float value, size_t i) { s.harmonyLevelPercent[i] = value; }, k));
        rows.push_back (floatRow (
            harmPanId (v), voiceName + " Pan", linearRange (-100.0f, 100.0f), harmonyPanDefaults[k], "", true,
            [] (Settings& s, float value, size_t i) { s.harmonyPanPercent[i] = value; }, k));
    }

    rows.push_back (choiceRow (mechMode, "Mech Mode", mechModeNames(), 0, [] (Settings& s, float v, size_t) { s.mechMode = indexOf (v); }));
    rows.push_back (floatRow (mechFreq, "Mech Freq", skewedRange (20.0f, 2000.0f, 200.0f), 110.0f, " Hz", false,
                              [] (Settings& s, float v, size_t) { s.mechFreqHz = v; }));
    rows.push_back (floatRow (mechMix, "Mech Mix", percent, 100.0f, "%", false, [] (Settings& s, float v, size_t) { s.mechMixPercent = v; }));
    rows.push_back (floatRow (drive, "Drive", percent, 0.0f, "%", false, [] (Settings& s, float v, size_t) { s.drivePercent = v; }));
    rows.push_back (floatRow (width, "Width", linearRange (0.0f, 200.0f), 100.0f, "%", false, [] (Settings& s, float v, size_t) { s.widthPercent = v; }));
    rows.push_back (onOffRow (midiFollow, "MIDI Follow", false, [] (Settings& s, float v, size_t) { s.midiFollow = isOn (v); }));

    for (size_t pitchClass = 0; pitchClass < (size_t) numPitchClasses; ++pitchClass)
        rows.push_back (onOffRow (
            noteEnId ((int) pitchClass), "Note " + noteNames()[(int) pitchClass], true,
            [] (Settings& s, float v, size_t i) {
                if (isOn (v))
                    s.customScaleMask = (uint16_t) (s.customScaleMask | (1u << i));
            },
            pitchClass));

    return rows;
}
} // namespace

const std::vector<ParameterRow>& parameterTable()
{
    static const auto rows = buildParameterTable();
    return rows;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : parameterTable())
        layout.add (row.make());
    return layout;
}

ParameterHandles::ParameterHandles (juce::AudioProcessorValueTreeState& state)
{
    for (const auto& row : parameterTable())
        values.push_back (state.getRawParameterValue (row.id));
}

VoiceEngine::Settings ParameterHandles::settings() const noexcept
{
    VoiceEngine::Settings s;
    s.customScaleMask = 0;

    const auto& rows = parameterTable();
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].apply (s, values[i]->load (std::memory_order_relaxed), rows[i].index);

    return s;
}
