#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace render
{
// Turns a command-line value into the parameter's plain value: a number in
// the parameter's units (an index for a choice, 0 or 1 for a switch), or a
// text the parameter itself accepts ("D", "Harmonic Minor", "20 ms", "Off").
// Values outside the parameter's range and texts it does not know fail with
// a message that says what would have been accepted.
juce::Result parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text, float& plainValue);

// What a user may give for the parameter, e.g. "0 to 400 ms" or "C, C#, ... B".
juce::String describeRange (const juce::RangedAudioParameter& parameter);

juce::String defaultValueText (const juce::RangedAudioParameter& parameter);
} // namespace render
