/*
 * Paints a button in layers: a body shaded by its toggle, hover and press state, a faint outline,
 * and last the owner's glyph, which therefore lies on top.
 */
#include "IconButton.h"

#include "Palette.h"

namespace vocalynx
{
namespace
{
const juce::Colour onBody { 0xFFF4D6D7 };
constexpr float highlightBrightening = 0.12f;
constexpr float downDarkening = 0.12f;
constexpr float topBrightening = 0.1f;
constexpr float bottomDarkening = 0.15f;
constexpr float corner = 5.0f;
constexpr float outlineAlpha = 0.14f;
} // namespace

IconButton::IconButton (const juce::String& name, IconPainter painter, bool round)
    : juce::Button (name),
      iconPainter (std::move (painter)),
      roundBody (round)
{
}

void IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The half-pixel inset keeps the one-pixel outline, which straddles the shape's edge, inside
    // the component. The lower limit of 0 stops a button without size from getting a negative
    // body.
    const juce::Rectangle<float> body { 0.5f, 0.5f, juce::jmax ((float) getWidth() - 1.0f, 0.0f),
                                        juce::jmax ((float) getHeight() - 1.0f, 0.0f) };
    const auto on = getToggleState();

    auto base = on ? onBody : Palette::deepRed;

    if (shouldDrawButtonAsHighlighted)
        base = base.brighter (highlightBrightening);

    // Applied after the highlight, so a button that is both hovered and pressed gets both changes.
    if (shouldDrawButtonAsDown)
        base = base.darker (downDarkening);

    juce::Path shape;

    if (roundBody)
        shape.addEllipse (body);
    else
        shape.addRoundedRectangle (body, corner);

    g.setGradientFill (juce::ColourGradient::vertical (base.brighter (topBrightening), body.getY(),
                                                       base.darker (bottomDarkening), body.getBottom()));
    g.fillPath (shape);

    g.setColour (Palette::white.withAlpha (outlineAlpha));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    // Calling an empty std::function would throw, so a button without a painter shows just its
    // body.
    if (iconPainter != nullptr)
        iconPainter (g, body, on);
}
} // namespace vocalynx
