#include "Fonts.h"

namespace vocalynx
{
// Fonts are built from FontOptions where the framework has them; older
// versions only offer the height-and-style constructor. This file is the only
// place that knows the difference.
juce::Font makeFont (float height, bool bold, float extraKerning)
{
    const auto style = bold ? juce::Font::bold : juce::Font::plain;

#if JUCE_MAJOR_VERSION >= 8
    juce::Font font { juce::FontOptions { height, style } };
#else
    juce::Font font { height, style };
#endif

    font.setExtraKerningFactor (extraKerning);
    return font;
}

float textWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace vocalynx
