#pragma once

#include <juce_graphics/juce_graphics.h>

// The named colours of the whole interface. Every colour the plug-in draws is
// one of these or is derived from them with the framework's colour operations.
namespace vocalynx::Palette
{
inline const juce::Colour deepRed { 0xFF6C070C };
inline const juce::Colour ivory { 0xFFF6F1EE };
inline const juce::Colour accentRed { 0xFFB3121A };
inline const juce::Colour brightRed { 0xFFC4171D };
inline const juce::Colour panelRed { 0xFF8F0C12 };
inline const juce::Colour white { 0xFFFFFFFF };
inline const juce::Colour backgroundRed { 0xFFA50F15 };
inline const juce::Colour menuRed { 0xFF7A0A0F };
inline const juce::Colour controlRed { 0xFF8A0B11 };
inline const juce::Colour capHighlight { 0xFFF4686D };
inline const juce::Colour displayBlack { 0xFF0B0506 };
inline const juce::Colour capRed { 0xFFD4252B };
inline const juce::Colour blackKey { 0xFF6A0A10 };
inline const juce::Colour blush { 0xFFFFD9D9 };
inline const juce::Colour outlineRed { 0xFFD8434A };

// Every shadow is black; transparent black ends fades.
inline const juce::Colour shadow { 0xFF000000 };
inline const juce::Colour transparent { 0x00000000 };
} // namespace vocalynx::Palette
