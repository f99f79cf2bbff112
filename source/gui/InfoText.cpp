/*
 * Polls a provider for its text and paints it below a caption, both placed relative to the
 * vertical middle so they stay together at any height.
 */
#include "InfoText.h"

#include "Fonts.h"
#include "Palette.h"

namespace vocalynx
{
namespace
{
constexpr int titleRise = 22;
constexpr int titleHeight = 13;
constexpr float titleAlpha = 0.85f;
constexpr float titleFontHeight = 9.5f;
constexpr float titleKerning = 0.14f;
constexpr int valueRise = 6;
constexpr int valueHeight = 24;
constexpr float valueFontHeight = 18.0f;
} // namespace

InfoText::InfoText (juce::String titleText, Provider valueProvider)
    : title (std::move (titleText)),
      provider (std::move (valueProvider))
{
}

void InfoText::refresh()
{
    // Without a provider the text is empty, which also clears a value shown earlier.
    auto text = provider != nullptr ? provider() : juce::String();

    if (text == valueText)
        return;

    valueText = std::move (text);
    repaint();
}

void InfoText::paint (juce::Graphics& g)
{
    // The caption ends 9 pixels above the middle and the value starts 6 above, leaving a gap of 3.
    // Below a height of 44 the caption's box starts above the top edge.
    const auto middle = getHeight() / 2;

    g.setColour (Palette::blush.withAlpha (titleAlpha));
    g.setFont (makeFont (titleFontHeight, true, titleKerning));
    g.drawText (title.toUpperCase(), juce::Rectangle<int> (0, middle - titleRise, getWidth(), titleHeight),
                juce::Justification::centredLeft, true);

    g.setColour (Palette::white);
    g.setFont (makeFont (valueFontHeight, true, 0.0f));
    g.drawText (valueText, juce::Rectangle<int> (0, middle - valueRise, getWidth(), valueHeight),
                juce::Justification::centredLeft, true);
}
} // namespace vocalynx
