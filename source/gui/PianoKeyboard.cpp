/*
 * Draws a short piano keyboard from a note mask and a highlighted pitch class, and turns clicks
 * into pitch classes for a callback. Painting and hit testing both take their geometry from
 * keyBounds, so what is seen and what is clicked stay in step. Black keys overlap white ones,
 * which is why painting goes through the white keys first and hit testing through the black keys
 * first. A click changes nothing here; the look changes when setState is given new values.
 */
#include "PianoKeyboard.h"

#include "../engine/TargetNotes.h"
#include "Palette.h"

namespace vocalynx
{
namespace
{
// Twenty keys starting at C hold 12 white and 8 black ones, so this has to change together with
// numKeys.
constexpr int whiteKeysShown = 12;
// Bit p is set when pitch class p is a black key: 1, 3, 6, 8 and 10.
constexpr uint16_t blackPitchClasses = 0x054A;

// Black keys straddle the boundary between their white neighbours.
constexpr float blackKeyWidthRatio = 0.58f;
constexpr float blackKeyHeightRatio = 0.6f;

constexpr float whiteKeyInset = 1.0f;
constexpr float blackKeyCorner = 3.0f;
constexpr float whiteKeyCorner = 5.0f;
constexpr float cornerControl = 0.45f;

const juce::DropShadow blackKeyShadow { Palette::shadow.withAlpha (0.45f), 6, { 1, 3 } };
constexpr float excludedBlackDarkening = 0.35f;
constexpr float blackTopBrightening = 0.35f;
constexpr float blackBottomDarkening = 0.3f;
constexpr float glossLeft = 0.18f;
constexpr float glossTop = 3.0f;
constexpr float glossWidth = 0.64f;
constexpr float glossHeight = 0.55f;
constexpr float glossCorner = 2.0f;
constexpr float glossAlpha = 0.12f;

const juce::Colour excludedWhite { 0xFFCDB4B3 };
constexpr float whiteBottomDarkening = 0.08f;
constexpr float footHeight = 22.0f;
// Both foot colours share the same red and differ only in alpha, so the gradient fades in without
// shifting in hue.
const juce::Colour footTop { 0x00E0262E };
const juce::Colour footBottom { 0x55E0262E };
const juce::Colour outlineColour { 0xFF8E0C13 };
constexpr float outlineAlpha = 0.55f;

const juce::Colour litGlow { 0xFFFF6B70 };
constexpr float litGlowStrength = 0.75f;
constexpr float blackGlowStrength = 0.18f;
constexpr float whiteGlowStrength = 0.55f;
constexpr float glowCentreHeight = 0.7f;
constexpr float glowReach = 1.1f;

constexpr float markerWidthRatio = 0.36f;
constexpr float markerRise = 17.0f;
constexpr float markerHeight = 6.0f;
constexpr float markerCorner = 2.0f;
const juce::Colour litMarker { 0xFFFF3B3B };
const juce::Colour excludedBlackMarker { 0xFF2A0306 };
const juce::Colour excludedWhiteMarker { 0xFF4A0609 };

constexpr int topShadowHeight = 10;
constexpr float topShadowAlpha = 0.35f;

// Gives a key's position in units of white keys. Key 7 has the white keys 0, 2, 4 and 5 below it,
// so the result is 4.
int whiteKeysBelow (int key) noexcept
{
    int count = 0;

    for (int k = 0; k < key; ++k)
        if (! PianoKeyboard::isBlackKey (k))
            ++count;

    return count;
}

// Square top corners, rounded bottom corners.
juce::Path keyShape (juce::Rectangle<float> r, float corner)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // Half the side is the limit, so the two bottom corners cannot cross on a very narrow key: a
    // corner of 5 becomes 4 at width 8.
    const auto rh = juce::jmin (0.5f * w, corner);
    const auto rv = juce::jmin (0.5f * h, corner);

    juce::Path path;
    path.startNewSubPath (x, y);
    path.lineTo (x + w, y);
    path.lineTo (x + w, y + h - rv);
    // The control points lie 0.45 of the radius from the corner, which makes each handle 0.55 of
    // the radius long, close to a circular quarter arc.
    path.cubicTo (x + w, y + h - cornerControl * rv, x + w - cornerControl * rh, y + h, x + w - rh, y + h);
    path.lineTo (x + rh, y + h);
    path.cubicTo (x + cornerControl * rh, y + h, x, y + h - cornerControl * rv, x, y + h - rv);
    path.closeSubPath();
    return path;
}

void drawBlackBody (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> r, bool on)
{
    // The shadow goes first so that the body covers the part of it under the key.
    blackKeyShadow.drawForPath (g, shape);

    const auto base = on ? Palette::blackKey : Palette::blackKey.darker (excludedBlackDarkening);
    g.setGradientFill (juce::ColourGradient::vertical (base.brighter (blackTopBrightening), r.getY(),
                                                       base.darker (blackBottomDarkening), r.getBottom()));
    g.fillPath (shape);

    g.setColour (Palette::white.withAlpha (glossAlpha));
    g.fillRoundedRectangle (r.getX() + glossLeft * r.getWidth(), r.getY() + glossTop,
                            glossWidth * r.getWidth(), glossHeight * r.getHeight(), glossCorner);
}

void drawWhiteBody (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> r, bool on)
{
    const auto base = on ? Palette::ivory : excludedWhite;
    g.setGradientFill (juce::ColourGradient::vertical (base, r.getY(), base.darker (whiteBottomDarkening), r.getBottom()));
    g.fillPath (shape);

    g.setGradientFill (juce::ColourGradient::vertical (footTop, r.getBottom() - footHeight, footBottom, r.getBottom()));
    g.fillRect (r.withTop (r.getBottom() - footHeight));

    // The outline is stroked last, otherwise the red foot would paint over its lower part.
    g.setColour (outlineColour.withAlpha (outlineAlpha));
    g.strokePath (shape, { 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
}

// Paints a radial glow centred 70% of the way down the key. On a key 30 wide it fades to nothing
// 33 units from the centre. The highlight's colour and strength take precedence over those of a
// merely allowed key.
void drawGlow (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> r, bool black, bool lit)
{
    const auto colour = lit ? litGlow : Palette::white;
    const auto strength = lit ? litGlowStrength : (black ? blackGlowStrength : whiteGlowStrength);
    const juce::Point<float> centre { r.getCentreX(), r.getY() + glowCentreHeight * r.getHeight() };

    // The clip keeps the glow inside the rounded outline, and the saved state lifts it again
    // before the caller draws the marker.
    juce::Graphics::ScopedSaveState saved { g };
    g.reduceClipRegion (shape);
    g.setGradientFill ({ colour.withAlpha (strength), centre, colour.withAlpha (0.0f), { centre.x + glowReach * r.getWidth(), centre.y }, true });
    g.fillRect (r);
}

// The highlight wins over the allowed state, so a sung note outside the mask still gets the lit
// marker.
juce::Colour markerColour (bool black, bool on, bool lit)
{
    if (lit)
        return litMarker;

    if (on)
        return black ? Palette::blush : Palette::brightRed;

    return black ? excludedBlackMarker : excludedWhiteMarker;
}
} // namespace

bool PianoKeyboard::isBlackKey (int key) noexcept
{
    return ((blackPitchClasses >> pitchClassOf (key)) & 1) != 0;
}

void PianoKeyboard::setState (uint16_t mask, int pitchClass)
{
    if (mask == noteMask && pitchClass == highlightedPc)
        return;

    noteMask = mask;
    highlightedPc = pitchClass;
    repaint();
}

juce::Rectangle<float> PianoKeyboard::keyBounds (int key) const noexcept
{
    const auto whiteWidth = (float) getWidth() / (float) whiteKeysShown;
    // At width 240 a white key is 20 wide. Key 1 has one white key below it, so its boundary is at
    // 20 and the black key runs from 14.2 to 25.8.
    const auto left = (float) whiteKeysBelow (key) * whiteWidth;
    const auto height = (float) getHeight();

    if (isBlackKey (key))
        return { left - 0.5f * blackKeyWidthRatio * whiteWidth, 0.0f, blackKeyWidthRatio * whiteWidth, blackKeyHeightRatio * height };

    return { left, 0.0f, whiteWidth, height };
}

int PianoKeyboard::keyAt (juce::Point<float> position) const noexcept
{
    // White keys are tested with their full bounds, so a click in the thin gap between two painted
    // keys still finds one.
    for (const auto black : { true, false })
        for (int k = 0; k < numKeys; ++k)
            if (isBlackKey (k) == black && keyBounds (k).contains (position))
                return k;

    return -1;
}

void PianoKeyboard::drawKey (juce::Graphics& g, int key) const
{
    const auto pc = pitchClassOf (key);
    const auto black = isBlackKey (key);
    const auto on = ((noteMask >> pc) & 1) != 0;
    // The comparison is by pitch class, so keys 0 and 12 light up together, and noHighlight
    // matches no key.
    const auto lit = pc == highlightedPc;

    auto r = keyBounds (key);

    // One unit off each side leaves a visible gap of two between white keys; the jmax keeps a very
    // narrow key from getting a negative width.
    if (! black)
        r = { r.getX() + whiteKeyInset, r.getY(), juce::jmax (r.getWidth() - 2.0f * whiteKeyInset, 0.0f), juce::jmax (r.getHeight(), 0.0f) };

    const auto shape = keyShape (r, black ? blackKeyCorner : whiteKeyCorner);

    if (black)
        drawBlackBody (g, shape, r, on);
    else
        drawWhiteBody (g, shape, r, on);

    if (on || lit)
        drawGlow (g, shape, r, black, lit);

    const auto markerWidth = markerWidthRatio * r.getWidth();
    g.setColour (markerColour (black, on, lit));
    g.fillRoundedRectangle (r.getCentreX() - 0.5f * markerWidth, r.getBottom() - markerRise, markerWidth, markerHeight, markerCorner);
}

void PianoKeyboard::paint (juce::Graphics& g)
{
    // White keys come first because the black ones lie over their edges; keyAt has to keep the
    // reverse order.
    for (const auto black : { false, true })
        for (int k = 0; k < numKeys; ++k)
            if (isBlackKey (k) == black)
                drawKey (g, k);

    // Drawn after the keys so that the shade falls across black and white ones alike.
    g.setGradientFill (juce::ColourGradient::vertical (Palette::shadow.withAlpha (topShadowAlpha), 0.0f,
                                                       Palette::transparent, (float) topShadowHeight));
    g.fillRect (0, 0, getWidth(), topShadowHeight);
}

void PianoKeyboard::mouseDown (const juce::MouseEvent& e)
{
    const auto key = keyAt (e.position);

    // The key is -1 when the click hits none, and calling an empty std::function would throw, so
    // both are checked.
    if (key >= 0 && onNoteClicked != nullptr)
        onNoteClicked (pitchClassOf (key));
}
} // namespace vocalynx
