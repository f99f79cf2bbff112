/*
 * Paints buttons, switches, menus, combo boxes, horizontal sliders and knobs in the red palette on
 * top of JUCE's V4 look. The constructor fills in the colour ids, but the drawing methods take
 * their colours from the palette and the constants at the top, so changing an id does not restyle
 * what they paint. Small geometry functions turn a component's size into radii and rectangles, and
 * the drawing methods then paint from back to front, with each shadow laid down before the shape
 * that casts it.
 */
#include "VocalynxLookAndFeel.h"

#include "Fonts.h"
#include "Palette.h"

namespace vocalynx
{
namespace
{
// Alpha multiplier for disabled components. In the drawing below it reaches the combo box and the
// knob; buttons, switches and linear sliders look the same when disabled.
constexpr float disabledFactor = 0.5f;

// Buttons
constexpr float buttonCorner = 5.0f;
constexpr float learnCorner = 7.0f;
constexpr float learnFontHeight = 15.0f;
constexpr float learnFontKerning = 0.08f;
constexpr float buttonFontHeightRatio = 0.45f;
constexpr float buttonFontMaxHeight = 12.0f;
constexpr float buttonFontKerning = 0.1f;
constexpr int buttonTextInset = 4;
const juce::DropShadow lightButtonShadow { Palette::shadow.withAlpha (0.3f), 6, { 0, 2 } };
constexpr float lightDownTopDarkening = 0.08f;
const juce::Colour lightBottom { 0xFFF1DADB };
const juce::Colour lightHighlightedBottom { 0xFFF1DBDC };
const juce::Colour lightDownBottom { 0xFFDFC9CA };
constexpr float plainHighlightBrightening = 0.15f;
constexpr float plainDownDarkening = 0.15f;
constexpr float plainTopBrightening = 0.1f;
constexpr float plainBottomDarkening = 0.15f;
constexpr float plainOutlineAlpha = 0.12f;

// Switches
constexpr float switchAspect = 1.9f;
constexpr float thumbInset = 2.5f;
const juce::Colour switchTrackOn { 0xFFFF8A8E };
const juce::Colour switchTrackOff { 0xFF5E070B };
constexpr float switchOutlineAlpha = 0.25f;
const juce::DropShadow thumbShadow { Palette::shadow.withAlpha (0.4f), 4, { 0, 1 } };
const juce::Colour thumbIdle { 0xFFF7EEEE };

// Pop-up menus
constexpr float menuOutlineAlpha = 0.5f;
constexpr float menuFontHeight = 15.0f;

// Combo boxes
constexpr float comboCorner = 6.0f;
constexpr float comboTopBrightening = 0.12f;
constexpr float comboBottomDarkening = 0.25f;
constexpr float comboOutlineAlpha = 0.13f;
constexpr float arrowInsetFromRight = 16.0f;
constexpr float arrowHalfWidth = 4.5f;
constexpr float arrowRise = 2.0f;
constexpr float arrowDrop = 2.5f;
constexpr float arrowThickness = 1.7f;
constexpr float comboFontHeightRatio = 0.5f;
constexpr float comboFontMaxHeight = 15.0f;
constexpr int comboTextLeft = 8;
constexpr int comboTextTop = 1;
constexpr int comboTextWidthReduction = 30;
constexpr int comboTextHeightReduction = 2;

// Linear sliders
constexpr float trackThickness = 3.0f;
const juce::Colour trackColour { 0xFF4E0509 };
constexpr float trackFillAlpha = 0.45f;
constexpr float linearThumbRadius = 7.5f;
const juce::DropShadow linearThumbShadow { Palette::shadow.withAlpha (0.4f), 5, { 0, 2 } };
const juce::Colour linearThumbBottom { 0xFFE9DCDC };
constexpr int sliderThumbRadius = 8;

// Knobs
constexpr float knobBodyInsetRatio = 0.11f;
constexpr float knobBodyMinimumInset = 5.0f;
// Counts the intervals, not the lines: 10 intervals draw 11 ticks. Keep it even, or no tick falls
// on the middle of the range.
constexpr int knobTickCount = 10;
constexpr float tickAlpha = 0.22f;
constexpr float tickThickness = 1.2f;
constexpr float tickStart = 3.0f;
constexpr float majorTickEnd = 7.0f;
constexpr float minorTickEnd = 5.5f;
constexpr float bodyShadowAlpha = 0.45f;
constexpr float bodyShadowRadiusRatio = 0.45f;
constexpr float bodyShadowOffsetRatio = 0.2f;
constexpr float bodyTopBrightening = 0.35f;
constexpr float bodyBottomDarkening = 0.5f;
constexpr float capRatio = 0.87f;
constexpr float capHighlightX = -0.45f;
constexpr float capHighlightY = -0.55f;
constexpr float capEdgeX = 0.65f;
constexpr float capEdgeY = 0.85f;
constexpr float capEdgeDarkening = 0.5f;
constexpr double capMidStop = 0.45;
constexpr float rimAlpha = 0.14f;
constexpr float glossX = -0.32f;
constexpr float glossY = -0.45f;
constexpr float glossAlpha = 0.3f;
constexpr float glossHalfWidth = 0.55f;
constexpr float glossHalfHeight = 0.4f;
constexpr float pointerStart = 0.2f;
constexpr float pointerEnd = 0.8f;
constexpr float pointerThicknessRatio = 0.12f;
constexpr float pointerMinimumThickness = 2.2f;
constexpr float pointerShadowAlpha = 0.25f;
constexpr float pointerShadowDrop = 1.2f;

juce::Rectangle<float> halfPixelInset (float width, float height) noexcept
{
    // A one-pixel line is centred on its path, so shifting the path by half a pixel makes it cover
    // whole pixels and stay inside the component. A 100 by 24 button gives 99 by 23 at (0.5, 0.5).
    // The limits keep tiny components from getting a negative size.
    return { 0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f) };
}

juce::ColourGradient verticalGradient (juce::Colour top, juce::Colour bottom, float topY, float bottomY)
{
    return juce::ColourGradient::vertical (top, topY, bottom, bottomY);
}

// A point at the angle (radians, clockwise from straight up) and distance from the centre.
juce::Point<float> pointOnDial (juce::Point<float> centre, float angle, float distance) noexcept
{
    // Screen y grows downwards, so the cosine is subtracted: angle 0 lands straight above the
    // centre and pi / 2 directly to its right.
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

// Returns a path rather than filling an ellipse directly, because the same shape is needed for the
// drop shadow and for the fill.
juce::Path circle (juce::Point<float> centre, float radius)
{
    juce::Path path;
    path.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    return path;
}

void drawLightButtonBackground (juce::Graphics& g, juce::Rectangle<float> body, float corner, bool highlighted, bool down)
{
    juce::Path path;
    path.addRoundedRectangle (body, corner);
    // The shadow must come before the fill; drawn afterwards it would darken the face of the
    // button.
    lightButtonShadow.drawForPath (g, path);

    auto top = Palette::white;
    auto bottom = lightBottom;

    // Pressed is tested first because JUCE also reports a pressed button as highlighted; the other
    // order would never show the pressed colours.
    if (down)
    {
        top = Palette::white.darker (lightDownTopDarkening);
        bottom = lightDownBottom;
    }
    else if (highlighted)
    {
        bottom = lightHighlightedBottom;
    }

    g.setGradientFill (verticalGradient (top, bottom, body.getY(), body.getY() + body.getHeight()));
    g.fillPath (path);
}

void drawPlainButtonBackground (juce::Graphics& g, juce::Rectangle<float> body, bool highlighted, bool down)
{
    auto base = Palette::deepRed;

    if (highlighted)
        base = base.brighter (plainHighlightBrightening);

    // Here the two states add up instead of excluding each other: a pressed button is first
    // brightened as highlighted and then darkened.
    if (down)
        base = base.darker (plainDownDarkening);

    g.setGradientFill (verticalGradient (base.brighter (plainTopBrightening), base.darker (plainBottomDarkening),
                                         body.getY(), body.getY() + body.getHeight()));
    g.fillRoundedRectangle (body, buttonCorner);

    g.setColour (Palette::white.withAlpha (plainOutlineAlpha));
    g.drawRoundedRectangle (body, buttonCorner, 1.0f);
}

void drawKnobTicks (juce::Graphics& g, juce::Point<float> centre, float bodyRadius, float startAngle, float span, float e)
{
    // The factor e comes from enabledFactor, so the ticks of a disabled knob drop from alpha 0.22
    // to 0.11.
    g.setColour (Palette::blush.withAlpha (tickAlpha * e));

    for (int i = 0; i <= knobTickCount; ++i)
    {
        // Ticks divide the span evenly. With a span of 3 radians they are 0.3 apart, and i = 5
        // sits at startAngle + 1.5, where the pointer stands at half travel.
        const auto angle = startAngle + (float) i * span / (float) knobTickCount;
        // The first, middle and last ticks are longer: 4 pixels (from 3 to 7 outside the body)
        // against 2.5 for the others.
        const auto major = i == 0 || i == knobTickCount / 2 || i == knobTickCount;
        const auto from = pointOnDial (centre, angle, bodyRadius + tickStart);
        const auto to = pointOnDial (centre, angle, bodyRadius + (major ? majorTickEnd : minorTickEnd));
        g.drawLine ({ from, to }, tickThickness);
    }
}

void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float bodyRadius)
{
    const auto body = circle (centre, bodyRadius);
    // DropShadow takes whole pixels, so both values are cut down: a body radius of 23.4 gives a
    // blur radius of 10 and an offset of 4.
    const juce::DropShadow shadow { Palette::shadow.withAlpha (bodyShadowAlpha),
                                    (int) (bodyShadowRadiusRatio * bodyRadius),
                                    { 0, (int) (bodyShadowOffsetRatio * bodyRadius) } };
    shadow.drawForPath (g, body);

    g.setGradientFill (verticalGradient (Palette::menuRed.brighter (bodyTopBrightening),
                                         Palette::menuRed.darker (bodyBottomDarkening),
                                         centre.y - bodyRadius, centre.y + bodyRadius));
    g.fillPath (body);
}

void drawKnobCap (juce::Graphics& g, juce::Point<float> centre, float capRadius)
{
    // Both points are in cap radii from the centre: the light sits up and to the left, the dark
    // end down and to the right. In a radial gradient their distance is the radius, here about
    // 1.78 cap radii. The farthest point of the cap is about 1.71 from the highlight, so the
    // shading still changes at the rim instead of running into a flat end colour. Check this again
    // when moving either point.
    const juce::Point<float> highlight { centre.x + capHighlightX * capRadius, centre.y + capHighlightY * capRadius };
    const juce::Point<float> edge { centre.x + capEdgeX * capRadius, centre.y + capEdgeY * capRadius };

    juce::ColourGradient gradient { Palette::capHighlight, highlight, Palette::capRed.darker (capEdgeDarkening), edge, true };
    // The plain cap colour is reached 45 percent of the way out, about 0.8 cap radii from the
    // highlight. The stop has to be added before setGradientFill, which copies the gradient.
    gradient.addColour (capMidStop, Palette::capRed);
    g.setGradientFill (gradient);

    const auto cap = circle (centre, capRadius);
    g.fillPath (cap);

    g.setColour (Palette::white.withAlpha (rimAlpha));
    g.strokePath (cap, juce::PathStrokeType (1.0f));

    const juce::Point<float> gloss { centre.x + glossX * capRadius, centre.y + glossY * capRadius };
    // The gloss fades to nothing at 0.55 cap radii, exactly the half width of the ellipse, so its
    // left and right ends have no visible edge. The ellipse is only 0.4 high from its centre, so a
    // faint alpha of about 0.08 is left at top and bottom.
    g.setGradientFill ({ Palette::white.withAlpha (glossAlpha), gloss, Palette::white.withAlpha (0.0f), { gloss.x + glossHalfWidth * capRadius, gloss.y }, true });
    g.fillEllipse (gloss.x - glossHalfWidth * capRadius, gloss.y - glossHalfHeight * capRadius,
                   2.0f * glossHalfWidth * capRadius, 2.0f * glossHalfHeight * capRadius);
}

void drawKnobPointer (juce::Graphics& g, juce::Point<float> centre, float capRadius, float angle, float e)
{
    juce::Path pointer;
    pointer.startNewSubPath (pointOnDial (centre, angle, pointerStart * capRadius));
    pointer.lineTo (pointOnDial (centre, angle, pointerEnd * capRadius));

    // The line scales with the cap but keeps a readable minimum: a cap radius of 20 gives 2.4
    // pixels, and below about 18.3 the minimum of 2.2 takes over.
    const juce::PathStrokeType stroke { juce::jmax (pointerThicknessRatio * capRadius, pointerMinimumThickness),
                                        juce::PathStrokeType::curved, juce::PathStrokeType::rounded };

    g.setColour (Palette::shadow.withAlpha (pointerShadowAlpha * e));
    // The shadow is the same stroke moved 1.2 pixels down, drawn first so that the white pointer
    // covers all but its lower edge.
    g.strokePath (pointer, stroke, juce::AffineTransform::translation (0.0f, pointerShadowDrop));

    g.setColour (Palette::white.withAlpha (e));
    g.strokePath (pointer, stroke);
}
} // namespace

VocalynxLookAndFeel::VocalynxLookAndFeel()
{
    // These ids serve JUCE code that looks colours up by id, such as labels and the stock alert
    // window.
    setColour (juce::ResizableWindow::backgroundColourId, Palette::backgroundRed);
    setColour (juce::PopupMenu::backgroundColourId, Palette::menuRed);
    setColour (juce::PopupMenu::textColourId, Palette::white);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::brightRed);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::white);
    setColour (juce::ComboBox::textColourId, Palette::white);
    setColour (juce::ComboBox::arrowColourId, Palette::white);
    setColour (juce::ComboBox::backgroundColourId, Palette::controlRed);
    setColour (juce::ComboBox::outlineColourId, Palette::transparent);
    setColour (juce::Label::textColourId, Palette::white);
    // JUCE passes this colour to drawButtonBackground, which ignores it; the visible button
    // colours are set there.
    setColour (juce::TextButton::buttonColourId, Palette::controlRed);
    setColour (juce::TextButton::textColourOffId, Palette::white);
    setColour (juce::TextButton::textColourOnId, Palette::accentRed);
    setColour (juce::AlertWindow::backgroundColourId, Palette::panelRed);
    setColour (juce::AlertWindow::textColourId, Palette::white);
    setColour (juce::AlertWindow::outlineColourId, Palette::outlineRed);
}

bool VocalynxLookAndFeel::isLearnStyle (const juce::Button& button)
{
    // The style is chosen by a property on the button, so an ordinary juce::Button can take it
    // without a subclass. A button without the property reads as empty text and does not fail.
    return button.getProperties()[styleProperty].toString() == learnStyle;
}

float VocalynxLookAndFeel::enabledFactor (const juce::Component& component) noexcept
{
    // In JUCE a component also counts as disabled when one of its parents is, so disabling a
    // container dims the controls inside it.
    return component.isEnabled() ? 1.0f : disabledFactor;
}

float VocalynxLookAndFeel::knobBodyRadius (float width, float height) noexcept
{
    const auto size = juce::jmin (width, height);
    // The margin around the body is 11 percent of the shorter side, but at least 5 pixels, and the
    // ticks are drawn into it. A side of 60 gives 30 - 6.6 = 23.4; a side of 40 gives 20 - 5 = 15.
    return 0.5f * size - juce::jmax (knobBodyInsetRatio * size, knobBodyMinimumInset);
}

VocalynxLookAndFeel::SwitchGeometry VocalynxLookAndFeel::switchGeometry (float width, float height) noexcept
{
    // Picks the largest track of the fixed aspect that fits, then centres it. At 60 by 24 the
    // height decides: the track is 45.6 by 24, starting at x = 7.2, with a thumb radius of 9.5. At
    // 38 by 40 the width decides: the track is 38 by 20, starting at y = 10, with a thumb radius
    // of 7.5.
    const auto trackHeight = juce::jmin (width / switchAspect, height);
    const auto trackWidth = trackHeight * switchAspect;
    const juce::Rectangle<float> track { 0.5f * width - 0.5f * trackWidth, 0.5f * height - 0.5f * trackHeight,
                                         trackWidth, trackHeight };
    return { track, 0.5f * trackHeight - thumbInset };
}

//==============================================================================
void VocalynxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto body = halfPixelInset ((float) button.getWidth(), (float) button.getHeight());
    const auto learn = isLearnStyle (button);

    // A toggled button shares the light look of the learn style but keeps the smaller corner. The
    // condition must match the one in drawButtonText, which picks red text for the light face and
    // white for the red one.
    if (learn || button.getToggleState())
        drawLightButtonBackground (g, body, learn ? learnCorner : buttonCorner,
                                   shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    else
        drawPlainButtonBackground (g, body, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

juce::Font VocalynxLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (isLearnStyle (button))
        return makeFont (learnFontHeight, true, learnFontKerning);

    // The text grows with the button up to a limit: a height of 20 gives 9, and from about 27
    // pixels on it stays at 12.
    return makeFont (juce::jmin (buttonFontHeightRatio * (float) buttonHeight, buttonFontMaxHeight), true, buttonFontKerning);
}

void VocalynxLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (isLearnStyle (button) || button.getToggleState() ? Palette::accentRed : Palette::white);
    // One line at most. A minimum scale of 0 asks JUCE for its default limit on squeezing the
    // text, not for unlimited squeezing.
    g.drawFittedText (button.getButtonText(),
                      { buttonTextInset, 0, juce::jmax (button.getWidth() - 2 * buttonTextInset, 0), juce::jmax (button.getHeight(), 0) },
                      juce::Justification::centred, 1, 0.0f);
}

void VocalynxLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool)
{
    // Only the switch is painted; a text set on the toggle button does not appear.
    const auto geometry = switchGeometry ((float) button.getWidth(), (float) button.getHeight());
    const auto& track = geometry.track;
    const auto corner = 0.5f * track.getHeight();
    const auto on = button.getToggleState();

    g.setColour (on ? switchTrackOn : switchTrackOff);
    g.fillRoundedRectangle (track, corner);

    g.setColour (Palette::shadow.withAlpha (switchOutlineAlpha));
    g.drawRoundedRectangle ({ track.getX() + 0.5f, track.getY() + 0.5f,
                              juce::jmax (track.getWidth() - 1.0f, 0.0f), juce::jmax (track.getHeight() - 1.0f, 0.0f) },
                            corner, 1.0f);

    // The thumb's centre is half a track height from the end, which is also the centre of the
    // rounded end, so the rim around it is an even 2.5 pixels. In the 60 by 24 case x is 40.8 when
    // on and 19.2 when off.
    const juce::Point<float> thumbCentre { on ? track.getRight() - corner : track.getX() + corner, track.getY() + corner };
    const auto thumb = circle (thumbCentre, geometry.thumbRadius);
    thumbShadow.drawForPath (g, thumb);

    g.setColour (shouldDrawButtonAsHighlighted ? Palette::white : thumbIdle);
    g.fillPath (thumb);
}

//==============================================================================
void VocalynxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::menuRed);
    g.setColour (Palette::outlineRed.withAlpha (menuOutlineAlpha));
    // drawRect keeps its border inside the rectangle, so the half-pixel inset of the rounded
    // outlines is not needed here.
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

juce::Font VocalynxLookAndFeel::getPopupMenuFont()
{
    return makeFont (menuFontHeight, true, 0.0f);
}

//==============================================================================
void VocalynxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto e = enabledFactor (box);
    const auto body = halfPixelInset ((float) width, (float) height);

    // Multiplying the alpha keeps whatever transparency the colours already have. The fill and the
    // arrow fade when the box is disabled, while the outline keeps its strength.
    g.setGradientFill (verticalGradient (Palette::controlRed.brighter (comboTopBrightening).withMultipliedAlpha (e),
                                         Palette::controlRed.darker (comboBottomDarkening).withMultipliedAlpha (e),
                                         0.0f, (float) height));
    g.fillRoundedRectangle (body, comboCorner);

    g.setColour (Palette::white.withAlpha (comboOutlineAlpha));
    g.drawRoundedRectangle (body, comboCorner, 1.0f);

    // The arrow's place comes from the box size alone; the button rectangle JUCE passes in is
    // ignored. A box of 120 by 24 puts the tip at (104, 14.5) and the two ends at (99.5, 10) and
    // (108.5, 10).
    const auto ax = (float) width - arrowInsetFromRight;
    const auto ay = 0.5f * (float) height;
    juce::Path arrow;
    arrow.startNewSubPath (ax - arrowHalfWidth, ay - arrowRise);
    arrow.lineTo (ax, ay + arrowDrop);
    arrow.lineTo (ax + arrowHalfWidth, ay - arrowRise);

    g.setColour (Palette::white.withAlpha (e));
    g.strokePath (arrow, { arrowThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

juce::Font VocalynxLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Half the box height, held at 15 from a height of 30 upwards.
    return makeFont (juce::jmin (comboFontHeightRatio * (float) box.getHeight(), comboFontMaxHeight), true, 0.0f);
}

void VocalynxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // JUCE calls this when the box is resized, so setting the font here as well keeps the text in
    // step with the height.
    label.setBounds (comboTextLeft, comboTextTop,
                     box.getWidth() - comboTextWidthReduction, box.getHeight() - comboTextHeightReduction);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void VocalynxLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the plain horizontal style is custom; vertical, bar and multi-thumb sliders keep the
    // stock V4 drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto cy = (float) y + 0.5f * (float) height;
    const auto left = (float) x;
    const auto halfThickness = 0.5f * trackThickness;

    g.setColour (trackColour);
    g.fillRoundedRectangle (left, cy - halfThickness, (float) width, trackThickness, halfThickness);

    g.setColour (Palette::white.withAlpha (trackFillAlpha));
    // The filled part runs from the left end to the thumb. Should the position lie left of the
    // track, the width becomes 0 instead of negative.
    g.fillRoundedRectangle (juce::jmin (sliderPos, left), cy - halfThickness,
                            juce::jmax (sliderPos - left, 0.0f), trackThickness, halfThickness);

    const auto thumb = circle ({ sliderPos, cy }, linearThumbRadius);
    linearThumbShadow.drawForPath (g, thumb);
    g.setGradientFill (verticalGradient (Palette::white, linearThumbBottom, cy - linearThumbRadius, cy + linearThumbRadius));
    g.fillPath (thumb);
}

int VocalynxLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    // JUCE shortens the track by this much at both ends to make room for the thumb. It has to be a
    // whole number no smaller than the drawn radius of 7.5, or the thumb would be cut off at the
    // ends of its travel.
    return sliderThumbRadius;
}

void VocalynxLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider& slider)
{
    const juce::Point<float> centre { (float) x + 0.5f * (float) width, (float) y + 0.5f * (float) height };
    const auto bodyRadius = knobBodyRadius ((float) width, (float) height);
    const auto capRadius = capRatio * bodyRadius;
    const auto e = enabledFactor (slider);
    const auto span = rotaryEndAngle - rotaryStartAngle;

    // The order matters: the body's shadow falls over the ticks, the cap covers the middle of the
    // body, and the pointer lies on top. Only ticks and pointer receive e, so a disabled knob
    // keeps its body and cap at full strength.
    drawKnobTicks (g, centre, bodyRadius, rotaryStartAngle, span, e);
    drawKnobBody (g, centre, bodyRadius);
    drawKnobCap (g, centre, capRadius);
    // Uses the same start angle and span as the ticks, so a position of 0, 0.5 or 1 points exactly
    // at a long tick.
    drawKnobPointer (g, centre, capRadius, rotaryStartAngle + sliderPosProportional * span, e);
}
} // namespace vocalynx
