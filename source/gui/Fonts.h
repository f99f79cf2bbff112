#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vocalynx
{
// The one way the interface makes fonts: the default typeface at the given
// height, bold or plain, with the given extra kerning factor.
juce::Font makeFont (float height, bool bold, float extraKerning);

// The width of a single line of text drawn in the font, in pixels.
float textWidth (const juce::Font& font, const juce::String& text);
} // namespace vocalynx
