/*
 * Checks the plug-in's look-and-feel in two ways: by the colours, fonts and geometry it returns,
 * and by the pixels it draws. The picture tests call a drawing method directly or render a slider,
 * then compare chosen pixels with colours worked out through mix for gradients and over for
 * transparency. Assertions read the unscaled image, while the enlarged copies go to PNG files.
 * Tolerances grow where antialiasing or rounding takes part and are 0 where two results must be
 * identical.
 */
#include "GuiTestSupport.h"

#include <gui/KnobSlider.h>
#include <gui/Palette.h>
#include <gui/VocalynxLookAndFeel.h>

#include <cmath>

using guitest::pixelNear;
using vocalynx::VocalynxLookAndFeel;
namespace Palette = vocalynx::Palette;

namespace
{
juce::Colour argb (juce::uint32 value)
{
    return juce::Colour (value);
}

// A point at the angle (radians clockwise from straight up) and distance
// from the centre, rounded to the pixel that contains it.
juce::Point<int> pixelOnDial (juce::Point<float> centre, float angle, float distance)
{
    // Image y grows downwards, hence the minus. Around a centre of (28, 28), angle 1.25 pi at
    // distance 10 gives (20.93, 35.07) and so pixel (20, 35), to the lower left.
    return { (int) std::floor (centre.x + distance * std::sin (angle)),
             (int) std::floor (centre.y - distance * std::cos (angle)) };
}

// The framework's own drawing, with the thumb radius the plug-in reports
// (the base's slider drawing asks for it).
struct BaseWithThumbRadius8 : juce::LookAndFeel_V4
{
    // Both sides of the base comparison must report the same radius, or a different thumb size
    // could show up as differing pixels.
    int getSliderThumbRadius (juce::Slider&) override { return 8; }
};

// A square with the pixel in its middle, 3 x 3 for radius 1. Searching it makes up for a computed
// point that lands just beside a thin stroke.
juce::Rectangle<int> around (juce::Point<int> p, int radius)
{
    return { p.x - radius, p.y - radius, 2 * radius + 1, 2 * radius + 1 };
}
} // namespace

TEST (LookAndFeel, PaletteHoldsTheStyleColours)
{
    struct Case
    {
        const char* name;
        juce::Colour colour;
        juce::uint32 expected;
    };

    // The values are written out instead of taken from the palette, so a changed palette entry
    // fails here. The shadow entry is opaque black; users apply their own alpha, as the knob test
    // does with 0.125.
    const Case cases[] = {
        { "deepRed", Palette::deepRed, 0xFF6C070C },
        { "ivory", Palette::ivory, 0xFFF6F1EE },
        { "accentRed", Palette::accentRed, 0xFFB3121A },
        { "brightRed", Palette::brightRed, 0xFFC4171D },
        { "panelRed", Palette::panelRed, 0xFF8F0C12 },
        { "white", Palette::white, 0xFFFFFFFF },
        { "backgroundRed", Palette::backgroundRed, 0xFFA50F15 },
        { "menuRed", Palette::menuRed, 0xFF7A0A0F },
        { "controlRed", Palette::controlRed, 0xFF8A0B11 },
        { "capHighlight", Palette::capHighlight, 0xFFF4686D },
        { "displayBlack", Palette::displayBlack, 0xFF0B0506 },
        { "capRed", Palette::capRed, 0xFFD4252B },
        { "blackKey", Palette::blackKey, 0xFF6A0A10 },
        { "blush", Palette::blush, 0xFFFFD9D9 },
        { "outlineRed", Palette::outlineRed, 0xFFD8434A },
        { "shadow", Palette::shadow, 0xFF000000 },
        { "transparent", Palette::transparent, 0x00000000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.colour.getARGB(), c.expected) << c.name;
}

TEST (LookAndFeel, SetsItsSixteenColoursAndKeepsTheRest)
{
    struct Case
    {
        const char* name;
        int id;
        juce::uint32 expected;
    };

    // Literal values again, so a colour id wired to the wrong palette entry fails even when the
    // palette itself is right.
    const Case cases[] = {
        { "window background", juce::ResizableWindow::backgroundColourId, 0xFFA50F15 },
        { "menu background", juce::PopupMenu::backgroundColourId, 0xFF7A0A0F },
        { "menu text", juce::PopupMenu::textColourId, 0xFFFFFFFF },
        { "menu highlight", juce::PopupMenu::highlightedBackgroundColourId, 0xFFC4171D },
        { "menu highlighted text", juce::PopupMenu::highlightedTextColourId, 0xFFFFFFFF },
        { "combo text", juce::ComboBox::textColourId, 0xFFFFFFFF },
        { "combo arrow", juce::ComboBox::arrowColourId, 0xFFFFFFFF },
        { "combo background", juce::ComboBox::backgroundColourId, 0xFF8A0B11 },
        { "combo outline", juce::ComboBox::outlineColourId, 0x00000000 },
        { "label text", juce::Label::textColourId, 0xFFFFFFFF },
        { "button", juce::TextButton::buttonColourId, 0xFF8A0B11 },
        { "button text off", juce::TextButton::textColourOffId, 0xFFFFFFFF },
        { "button text on", juce::TextButton::textColourOnId, 0xFFB3121A },
        { "alert background", juce::AlertWindow::backgroundColourId, 0xFF8F0C12 },
        { "alert text", juce::AlertWindow::textColourId, 0xFFFFFFFF },
        { "alert outline", juce::AlertWindow::outlineColourId, 0xFFD8434A },
    };

    VocalynxLookAndFeel lookAndFeel;
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.expected) << c.name;

    // The remaining colours are compared with a fresh base object, so the test follows the
    // framework's defaults without repeating them.
    const juce::LookAndFeel_V4 base;
    const int untouched[] = { juce::Slider::thumbColourId, juce::Slider::trackColourId, juce::TextEditor::backgroundColourId,
                              juce::ScrollBar::thumbColourId, juce::TooltipWindow::backgroundColourId,
                              juce::TextButton::buttonOnColourId, juce::ToggleButton::tickColourId,
                              juce::PopupMenu::headerTextColourId, juce::Label::backgroundColourId };

    for (const auto id : untouched)
        EXPECT_EQ (lookAndFeel.findColour (id), base.findColour (id)) << "colour id 0x" << juce::String::toHexString (id);
}

TEST (LookAndFeel, FontsForButtonsMenusAndCombos)
{
    struct Case
    {
        const char* name;
        // A callable per row lets one table cover three font getters with different arguments.
        std::function<juce::Font (VocalynxLookAndFeel&)> font;
        float height, kerning;
    };

    juce::TextButton learn, plain;
    // The property selects the learn style; the plain button leaves it unset.
    learn.getProperties().set (VocalynxLookAndFeel::styleProperty, VocalynxLookAndFeel::learnStyle);
    juce::ComboBox tall, short24, short20;
    tall.setSize (150, 34);
    short24.setSize (150, 24);
    short20.setSize (150, 20);

    // The plain button rows fit 0.45 of the height with a ceiling of 12: 20 gives 9, while 28
    // would give 12.6 and is cut. The combo rows fit half the height with a ceiling of 15: 24
    // gives 12, while 34 would give 17 and is cut.
    const Case cases[] = {
        { "learn button 34 tall", [&] (VocalynxLookAndFeel& l) { return l.getTextButtonFont (learn, 34); }, 15.0f, 0.08f },
        { "plain button 28 tall is limited to 12", [&] (VocalynxLookAndFeel& l) { return l.getTextButtonFont (plain, 28); }, 12.0f, 0.1f },
        { "plain button 20 tall", [&] (VocalynxLookAndFeel& l) { return l.getTextButtonFont (plain, 20); }, 9.0f, 0.1f },
        { "pop-up menu", [] (VocalynxLookAndFeel& l) { return l.getPopupMenuFont(); }, 15.0f, 0.0f },
        { "combo 34 tall is limited to 15", [&] (VocalynxLookAndFeel& l) { return l.getComboBoxFont (tall); }, 15.0f, 0.0f },
        { "combo 24 tall", [&] (VocalynxLookAndFeel& l) { return l.getComboBoxFont (short24); }, 12.0f, 0.0f },
        { "combo 20 tall", [&] (VocalynxLookAndFeel& l) { return l.getComboBoxFont (short20); }, 10.0f, 0.0f },
    };

    VocalynxLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        const auto font = c.font (lookAndFeel);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height) << c.name;
        EXPECT_TRUE (font.isBold()) << c.name;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning) << c.name;
    }
}

TEST (LookAndFeel, LearnStyleNeedsTheExactPropertyText)
{
    struct Case
    {
        const char* name;
        // A void value means that the property is not set at all.
        juce::var value;
        bool learn;
    };

    const Case cases[] = {
        { "learn", "learn", true },
        { "other text", "plain", false },
        { "upper case", "LEARN", false },
        { "empty", "", false },
        { "no property", juce::var(), false },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;

        // Skipping the call keeps the missing property distinct from one that is present with
        // other text.
        if (! c.value.isVoid())
            button.getProperties().set (VocalynxLookAndFeel::styleProperty, c.value);

        EXPECT_EQ (VocalynxLookAndFeel::isLearnStyle (button), c.learn) << c.name;
    }
}

TEST (LookAndFeel, ComboTextSitsInsideTheBody)
{
    VocalynxLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (160, 34);
    juce::Label label;

    // Sets both the label's bounds and its font, which the checks below read back.
    lookAndFeel.positionComboBoxText (box, label);

    // The text ends at x 138, which leaves 22 pixels on the right for the arrow; the 1 pixel inset
    // at top and bottom turns 34 into 32.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 1, 130, 32));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 15.0f);
    // The slider is a temporary that lives until the end of this statement, long enough for the
    // call.
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (*std::make_unique<juce::Slider>()), 8);
}

TEST (LookAndFeel, KnobAndSwitchGeometry)
{
    struct KnobCase
    {
        const char* name;
        float width, height, radius;
    };

    // The radii fit half the smaller side less a margin of 11 percent of that side, but at least 5
    // pixels. For 56 that is 28 - 6.16 = 21.84; for 40 the margin would be 4.4, so 5 applies and
    // 20 - 5 = 15.
    const KnobCase knobs[] = {
        { "small knob 56", 56.0f, 56.0f, 21.84f },
        { "below the 5 pixel floor 40", 40.0f, 40.0f, 15.0f },
        { "large knob 78", 78.0f, 78.0f, 30.42f },
        { "wide area uses the height", 120.0f, 56.0f, 21.84f },
    };

    for (const auto& c : knobs)
        EXPECT_NEAR (VocalynxLookAndFeel::knobBodyRadius (c.width, c.height), c.radius, 1.0e-4f) << c.name;

    struct SwitchCase
    {
        const char* name;
        float width, height;
        juce::Rectangle<float> track;
        float thumbRadius;
    };

    // The track keeps a width of 1.9 times its height and is centred in the area. At 54 x 30 the
    // width decides: 54 / 1.9 = 28.42 high, with (30 - 28.42) / 2 = 0.79 above it. At 54 x 20 the
    // height decides: 20 * 1.9 = 38 wide, with 8 on each side. The thumb radius is half the track
    // height less 2.5, so 10 - 2.5 = 7.5 in the last row.
    const SwitchCase switches[] = {
        { "labeled toggle 54 x 30", 54.0f, 30.0f, { 0.0f, 0.789474f, 54.0f, 28.421053f }, 11.710526f },
        { "square 40 x 40", 40.0f, 40.0f, { 0.0f, 9.473684f, 40.0f, 21.052631f }, 8.026316f },
        { "height limited 54 x 20", 54.0f, 20.0f, { 8.0f, 0.0f, 38.0f, 20.0f }, 7.5f },
    };

    for (const auto& c : switches)
    {
        const auto geometry = VocalynxLookAndFeel::switchGeometry (c.width, c.height);
        EXPECT_NEAR (geometry.track.getX(), c.track.getX(), 1.0e-4f) << c.name;
        EXPECT_NEAR (geometry.track.getY(), c.track.getY(), 1.0e-4f) << c.name;
        EXPECT_NEAR (geometry.track.getWidth(), c.track.getWidth(), 1.0e-4f) << c.name;
        EXPECT_NEAR (geometry.track.getHeight(), c.track.getHeight(), 1.0e-4f) << c.name;
        EXPECT_NEAR (geometry.thumbRadius, c.thumbRadius, 1.0e-4f) << c.name;
    }
}

TEST (LookAndFeelPictures, PlainTextButtonGradientFollowsItsState)
{
    struct Case
    {
        const char* name;
        bool highlighted, down;
        juce::uint32 top, bottom;
    };

    const Case cases[] = {
        { "normal", false, false, 0xFF791D22, 0xFF5D060A },
        { "down", false, true, 0xFF6B1C20, 0xFF500508 },
        { "highlighted", true, false, 0xFF8A3A3E, 0xFF6E2125 },
        { "highlighted and down", true, true, 0xFF7B3538, 0xFF5F1C20 },
    };

    VocalynxLookAndFeel lookAndFeel;
    juce::TextButton button ("X");
    button.setSize (120, 28);

    for (const auto& c : cases)
    {
        // The state comes in through the two flags, so the button needs no real mouse over it.
        const auto draw = [&] (juce::Graphics& g) { lookAndFeel.drawButtonBackground (g, button, Palette::white, c.highlighted, c.down); };
        const auto image = guitest::paintInto (120, 28, Palette::panelRed, draw);
        // Only for looking at; the assertions use the unscaled image above.
        guitest::savePng (guitest::paintInto (120, 28, Palette::panelRed, draw, 3.0f),
                          juce::String ("button-plain-") + juce::String (c.name).replace (" ", "-") + "@3x");

        // Rows 1 and 26 lie just inside the outline; the gradient runs from y 0.5 to 27.5.
        EXPECT_TRUE (pixelNear (image, 60, 1, guitest::mix (argb (c.top), argb (c.bottom), 1.0f / 27.0f), 2)) << c.name;
        // A pixel shows the gradient at its centre, so row 26 reads y 26.5 and (26.5 - 0.5) / 27
        // gives 26 / 27. Row 1 gives 1 / 27 in the same way. Column 60 is the middle, far from the
        // rounded corners.
        EXPECT_TRUE (pixelNear (image, 60, 26, guitest::mix (argb (c.top), argb (c.bottom), 26.0f / 27.0f), 2)) << c.name;

        // Row 0 is half covered by the body, which starts at y 0.5, and fully
        // by the outline, white at alpha 0.12.
        const auto halfBody = guitest::over (Palette::panelRed, argb (c.top).withAlpha (0.5f));
        // The order matters: the body is blended first and the outline goes on top. For the normal
        // state red drops from 143 to about 132 under the half-covered body, then rises to about
        // 147 under the outline.
        EXPECT_TRUE (pixelNear (image, 60, 0, guitest::over (halfBody, Palette::white.withAlpha (0.12f)), 3)) << c.name;
    }
}

TEST (LookAndFeelPictures, SwitchedOnAndLearnButtonsUseTheLightStyle)
{
    VocalynxLookAndFeel lookAndFeel;

    juce::TextButton bypass ("BYPASS");
    bypass.setSize (90, 28);
    bypass.setToggleState (true, juce::dontSendNotification);

    juce::TextButton learn ("LEARN");
    learn.setSize (90, 34);
    learn.getProperties().set (VocalynxLookAndFeel::styleProperty, VocalynxLookAndFeel::learnStyle);

    const auto draw = [&] (juce::TextButton& b, juce::Colour background, float scale) {
        return guitest::paintInto (
            b.getWidth(), b.getHeight(), background, [&] (juce::Graphics& g) {
                lookAndFeel.drawButtonBackground (g, b, Palette::white, false, false);
                lookAndFeel.drawButtonText (g, b, false, false);
            },
            scale);
    };

    guitest::savePng (draw (bypass, Palette::panelRed, 3.0f), "button-switched-on@3x");
    guitest::savePng (draw (learn, Palette::panelRed, 3.0f), "button-learn@3x");

    // Leaves out the text, which could cover a sampled pixel, and uses a transparent background so
    // that alpha shows how much of a corner pixel is covered.
    const auto backgroundOnly = [&] (juce::TextButton& b) {
        return guitest::paintInto (b.getWidth(), b.getHeight(), Palette::transparent, [&] (juce::Graphics& g) { lookAndFeel.drawButtonBackground (g, b, Palette::white, false, false); });
    };

    const auto bypassImage = backgroundOnly (bypass);
    const auto learnImage = backgroundOnly (learn);

    // Plain white is close enough here: one step of 1 / 27 towards the lower colour moves green by
    // only 37 / 27, about 1.4.
    EXPECT_TRUE (pixelNear (bypassImage, 45, 1, Palette::white, 2));
    EXPECT_TRUE (pixelNear (bypassImage, 45, 26, guitest::mix (Palette::white, argb (0xFFF1DADB), 26.0f / 27.0f), 2));
    // This button is 34 tall, so its gradient spans 33 pixels and row 32 lies 32 / 33 of the way
    // down.
    EXPECT_TRUE (pixelNear (learnImage, 45, 32, guitest::mix (Palette::white, argb (0xFFF1DADB), 32.0f / 33.0f), 2));

    // The learn style's larger corner leaves the pixel at (2, 2) only partly
    // covered, where the switched-on button's corner of 5 covers it fully.
    EXPECT_EQ (bypassImage.getPixelAt (2, 2).getAlpha(), 255);
    EXPECT_LT (learnImage.getPixelAt (2, 2).getAlpha(), 255);
    EXPECT_LT (learnImage.getPixelAt (2, 2).getBrightness(), bypassImage.getPixelAt (2, 2).getBrightness());
}

TEST (LookAndFeelPictures, ButtonTextColourFollowsStyleAndToggleState)
{
    struct Case
    {
        const char* name;
        bool learn, on;
        juce::Colour expected;
    };

    const Case cases[] = {
        { "plain", false, false, Palette::white },
        { "switched on", false, true, Palette::accentRed },
        { "learn", true, false, Palette::accentRed },
    };

    VocalynxLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        // Wide letters with upright strokes make it likely that some pixel is almost fully covered
        // by ink.
        juce::TextButton button ("MMMM");
        button.setSize (100, 34);
        button.setToggleState (c.on, juce::dontSendNotification);

        if (c.learn)
            button.getProperties().set (VocalynxLookAndFeel::styleProperty, VocalynxLookAndFeel::learnStyle);

        const auto image = guitest::paintInto (100, 34, Palette::transparent, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
        // Glyph positions depend on the installed font, so the pixel to test is searched for
        // instead of fixed.
        const auto ink = guitest::mostCoveredPixel (image, image.getBounds());

        EXPECT_GT (image.getPixelAt (ink.x, ink.y).getAlpha(), 200) << c.name;
        // The expected colour borrows the pixel's own alpha, which leaves only red, green and blue
        // to differ. The tolerance covers rounding in partly transparent pixels.
        EXPECT_TRUE (pixelNear (image, ink.x, ink.y, c.expected.withAlpha (image.getPixelAt (ink.x, ink.y).getAlpha()), 3)) << c.name;
    }
}

TEST (LookAndFeelPictures, SwitchTrackAndThumb)
{
    VocalynxLookAndFeel lookAndFeel;
    juce::ToggleButton button;
    button.setSize (54, 30);
    // Sample points come from the same geometry that KnobAndSwitchGeometry checks by number, so
    // they follow the track if its proportions change.
    const auto geometry = VocalynxLookAndFeel::switchGeometry (54.0f, 30.0f);
    const auto r = 0.5f * geometry.track.getHeight();
    const auto cy = (int) (geometry.track.getY() + r);
    // The centres of the track's two round ends. With a track height of 28.42, r is 14.21, which
    // puts them in columns 14 and 39.
    const auto leftCentre = (int) (geometry.track.getX() + r);
    const auto rightCentre = (int) (geometry.track.getRight() - r);

    struct Case
    {
        const char* name;
        bool on, highlighted;
        // The thumb rests at one end, so the bare track is sampled at the other; switching the
        // state swaps the two columns.
        int thumbX, trackX;
        juce::uint32 track, thumb;
    };

    // Highlighting changes only the thumb, from 0xFFF7EEEE to white; the track colour depends on
    // the on state alone.
    const Case cases[] = {
        { "on", true, false, rightCentre, leftCentre, 0xFFFF8A8E, 0xFFF7EEEE },
        { "off", false, false, leftCentre, rightCentre, 0xFF5E070B, 0xFFF7EEEE },
        { "on highlighted", true, true, rightCentre, leftCentre, 0xFFFF8A8E, 0xFFFFFFFF },
        { "off highlighted", false, true, leftCentre, rightCentre, 0xFF5E070B, 0xFFFFFFFF },
    };

    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto draw = [&] (juce::Graphics& g) { lookAndFeel.drawToggleButton (g, button, c.highlighted, false); };
        const auto image = guitest::paintInto (54, 30, Palette::transparent, draw);
        guitest::savePng (guitest::paintInto (54, 30, Palette::panelRed, draw, 4.0f),
                          juce::String ("switch-") + juce::String (c.name).replace (" ", "-") + "@4x");

        EXPECT_TRUE (pixelNear (image, c.trackX, cy, argb (c.track), 1)) << c.name;
        EXPECT_TRUE (pixelNear (image, c.thumbX, cy, argb (c.thumb), 1)) << c.name;
    }
}

TEST (LookAndFeelPictures, ComboBoxBodyAndArrowFadeWhenDisabled)
{
    VocalynxLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (160, 34);
    const auto background = Palette::panelRed;

    // Whether the box is enabled is read from the box itself, captured by reference, so the same
    // routine draws both states. The four zeros pass an empty button area, so the arrow expected
    // below is placed from the width and height.
    const auto drawBox = [&] (float scale) {
        return guitest::paintInto (
            160, 34, background, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 160, 34, false, 0, 0, 0, 0, box); }, scale);
    };

    const auto enabled = drawBox (1.0f);
    guitest::savePng (drawBox (3.0f), "combo-enabled@3x");
    // Has to come after both enabled pictures are drawn, since they use the same box.
    box.setEnabled (false);
    const auto disabled = drawBox (1.0f);
    guitest::savePng (drawBox (3.0f), "combo-disabled@3x");

    // Row 17 has its centre at 17.5, and this gradient spans the full height of 34, without the
    // half-pixel inset of the buttons. Column 40 is well clear of the arrow.
    const auto body = guitest::mix (argb (0xFF96252A), argb (0xFF6E080D), 17.5f / 34.0f);
    EXPECT_TRUE (pixelNear (enabled, 40, 17, body, 2));
    EXPECT_TRUE (pixelNear (disabled, 40, 17, guitest::over (background, body.withAlpha (0.5f)), 2));

    // The arrow's tip lies at (width - 16, height / 2 + 2.5).
    const auto tip = juce::Rectangle<int> (142, 17, 5, 4);
    // The tip lies at (144, 19.5), on a pixel boundary, so the stroke's strongest pixel is
    // searched for in a small box around it.
    const auto enabledTip = guitest::brightestPixel (enabled, tip);
    const auto disabledTip = guitest::brightestPixel (disabled, tip);
    EXPECT_TRUE (pixelNear (enabled, enabledTip.x, enabledTip.y, Palette::white, 30));

    // Two layers fade separately: the body colour of that row goes over the panel at half alpha,
    // and the white arrow then goes over that result at half alpha.
    const auto disabledBodyThere = guitest::over (background, guitest::mix (argb (0xFF96252A), argb (0xFF6E080D),
                                                                            ((float) disabledTip.y + 0.5f) / 34.0f)
                                                                  .withAlpha (0.5f));
    EXPECT_TRUE (pixelNear (disabled, disabledTip.x, disabledTip.y, guitest::over (disabledBodyThere, Palette::white.withAlpha (0.5f)), 30));
    // The margin of 0.2 asks for a clearly visible difference, which the tolerance of 30 above
    // could not show by itself.
    EXPECT_GT (enabled.getPixelAt (enabledTip.x, enabledTip.y).getBrightness(),
               disabled.getPixelAt (disabledTip.x, disabledTip.y).getBrightness() + 0.2f);
}

TEST (LookAndFeelPictures, HorizontalSliderTrackFillAndThumb)
{
    VocalynxLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setBounds (0, 0, 200, 26);
    // Declared last so that it is destroyed first and clears the slider's look-and-feel while both
    // objects still exist.
    guitest::ScopedLookAndFeel scoped { slider, lookAndFeel };

    const auto image = guitest::renderOver (slider, Palette::panelRed);
    guitest::savePng (guitest::renderOver (slider, Palette::panelRed, 3.0f), "slider-horizontal@3x");

    // The slider reports where its thumb is drawn, so the test needs no knowledge of the space
    // kept free at the ends.
    const auto thumbX = (int) slider.getPositionOfValue (0.5);
    // The middle row of the 26 pixel height, where track, fill and thumb can all be sampled.
    const auto trackRow = 13;

    // At value 0.5 the thumb is near the middle, so column 190 shows the empty track and column 30
    // the filled part, which is white at alpha 0.45 over the track colour.
    EXPECT_TRUE (pixelNear (image, 190, trackRow, argb (0xFF4E0509), 1));
    EXPECT_TRUE (pixelNear (image, 30, trackRow, guitest::over (argb (0xFF4E0509), Palette::white.withAlpha (0.45f)), 2));
    // The middle row cuts the thumb at half its height, hence the midpoint of its gradient.
    EXPECT_TRUE (pixelNear (image, thumbX, trackRow, guitest::mix (Palette::white, argb (0xFFE9DCDC), 0.5f), 3));
    // Nothing may be drawn in the top row above the thumb, so the background has to be untouched.
    EXPECT_TRUE (pixelNear (image, thumbX, 0, Palette::panelRed, 0));
}

TEST (LookAndFeelPictures, OtherSliderStylesAreDrawnByTheBase)
{
    for (const auto style : { juce::Slider::LinearVertical, juce::Slider::LinearBar, juce::Slider::LinearBarVertical })
    {
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.3, juce::dontSendNotification);
        slider.setBounds (0, 0, 40, 160);

        VocalynxLookAndFeel lookAndFeel;
        BaseWithThumbRadius8 base;

        const auto draw = [&] (juce::LookAndFeel& l) {
            // Both look-and-feels get the same area, value position and slider. The area is 148
            // high from y 6, so 6 and 154 are its two ends, and 4 pixels stay free on either side.
            return guitest::paintInto (40, 160, Palette::panelRed, [&] (juce::Graphics& g) { l.drawLinearSlider (g, 4, 6, 32, 148, 100.0f, 6.0f, 154.0f, style, slider); });
        };

        const auto ours = draw (lookAndFeel);
        const auto theirs = draw (base);

        int differing = 0, drawn = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 40; ++x)
            {
                // An exact comparison, because handing these styles to the base should leave no
                // pixel different.
                differing += ours.getPixelAt (x, y) != theirs.getPixelAt (x, y) ? 1 : 0;
                drawn += ours.getPixelAt (x, y) != Palette::panelRed ? 1 : 0;
            }

        // Guards the next check, which would also pass if both pictures were empty.
        EXPECT_GT (drawn, 100) << "style " << (int) style;
        EXPECT_EQ (differing, 0) << "style " << (int) style;
    }
}

TEST (LookAndFeelPictures, PopupMenuBackgroundAndOutline)
{
    VocalynxLookAndFeel lookAndFeel;
    const auto image = guitest::paintInto (100, 60, Palette::transparent, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 100, 60); });

    EXPECT_TRUE (pixelNear (image, 50, 30, Palette::menuRed, 0));
    // The outline at half alpha lies over the menu colour, not over the transparent canvas, so the
    // edge pixel comes out opaque.
    EXPECT_TRUE (pixelNear (image, 0, 30, guitest::over (Palette::menuRed, Palette::outlineRed.withAlpha (0.5f)), 1));
    EXPECT_TRUE (pixelNear (image, 50, 59, guitest::over (Palette::menuRed, Palette::outlineRed.withAlpha (0.5f)), 1));
}

TEST (LookAndFeelPictures, KnobPointerFollowsTheValueAndDimsWhenDisabled)
{
    constexpr int size = 56;
    const auto bodyRadius = VocalynxLookAndFeel::knobBodyRadius ((float) size, (float) size);
    // For size 56 the body radius is 21.84 and the cap radius about 19.
    const auto capRadius = 0.87f * bodyRadius;
    const juce::Point<float> centre { 0.5f * size, 0.5f * size };
    const auto pi = juce::MathConstants<float>::pi;

    VocalynxLookAndFeel lookAndFeel;
    vocalynx::KnobSlider knob;
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, size, size);
    guitest::ScopedLookAndFeel scoped { knob, lookAndFeel };

    // Sets both the value and the enabled state on the shared knob before drawing, so no picture
    // depends on the call before it. Each result is an image of its own and stays as it was when
    // the knob changes again.
    const auto draw = [&] (double value, bool enabled, const char* name) {
        knob.setValue (value, juce::dontSendNotification);
        knob.setEnabled (enabled);
        guitest::savePng (guitest::renderOver (knob, Palette::panelRed, 4.0f), juce::String ("knob-") + name + "@4x");
        return guitest::renderOver (knob, Palette::panelRed);
    };

    const auto atMin = draw (0.0, true, "min");
    const auto atMid = draw (0.5, true, "mid");
    const auto atMax = draw (1.0, true, "max");
    const auto disabled = draw (0.5, false, "mid-disabled");

    struct Case
    {
        const char* name;
        // A reference to one of the pictures above, which outlive the table.
        const juce::Image& image;
        float pointerAngle, otherAngle;
    };

    // The sweep runs clockwise from 1.25 pi to 2.75 pi, so a value v points to 1.25 pi + v * 1.5
    // pi; 0.5 gives 2 pi, straight up. The second angle is a direction the pointer isn't facing at
    // that value.
    const Case cases[] = {
        { "min points to 7:30", atMin, 1.25f * pi, 0.0f },
        { "mid points up", atMid, 2.0f * pi, 1.25f * pi },
        { "max points to 4:30", atMax, 2.75f * pi, 1.25f * pi },
    };

    for (const auto& c : cases)
    {
        // Samples halfway out on the cap, about 9.5 pixels from the centre, and takes the
        // brightest of nine pixels because rounding can put the computed point at the pointer's
        // edge.
        const auto onPointer = guitest::brightestPixel (c.image, around (pixelOnDial (centre, c.pointerAngle, 0.5f * capRadius), 1));
        EXPECT_TRUE (pixelNear (c.image, onPointer.x, onPointer.y, Palette::white, 8)) << c.name;

        const auto elsewhere = pixelOnDial (centre, c.otherAngle, 0.5f * capRadius);
        // White has brightness 1, so staying below 0.9 shows that the pointer isn't drawn in this
        // direction as well.
        EXPECT_LT (c.image.getPixelAt (elsewhere.x, elsewhere.y).getBrightness(), 0.9f) << c.name;
    }

    // Disabled: the pointer is white at half alpha over its shadow (black at
    // alpha 0.125) on the cap; the body and cap keep their full strength.
    const auto pointerPixel = guitest::brightestPixel (atMid, around (pixelOnDial (centre, 0.0f, 0.5f * capRadius), 1));
    // At the minimum the pointer is turned away, so the same pixel shows the bare cap, which is
    // what lies under the pointer in the middle position.
    const auto capThere = atMin.getPixelAt (pointerPixel.x, pointerPixel.y);
    const auto underPointer = guitest::over (capThere, Palette::shadow.withAlpha (0.125f));
    EXPECT_TRUE (pixelNear (disabled, pointerPixel.x, pointerPixel.y, guitest::over (underPointer, Palette::white.withAlpha (0.5f)), 6));

    // Straight left of the centre and midway between the two radii, about 20.4 pixels out, so it
    // falls on the ring of body that the cap leaves visible.
    const auto bodyPixel = pixelOnDial (centre, 1.5f * pi, 0.5f * (bodyRadius + capRadius));
    // A tolerance of 0, because disabling must not change the body at all.
    EXPECT_TRUE (pixelNear (disabled, bodyPixel.x, bodyPixel.y, atMid.getPixelAt (bodyPixel.x, bodyPixel.y), 0));
    // The point lies level with the centre, so it shows the middle of the body's vertical
    // gradient.
    EXPECT_TRUE (pixelNear (atMid, bodyPixel.x, bodyPixel.y, guitest::mix (argb (0xFF9C494D), argb (0xFF51060A), 0.5f), 4));

    // To the lower right, well away from the pointer, which faces up in both pictures compared
    // here.
    const auto capPixel = pixelOnDial (centre, 0.75f * pi, 0.6f * capRadius);
    EXPECT_TRUE (pixelNear (disabled, capPixel.x, capPixel.y, atMid.getPixelAt (capPixel.x, capPixel.y), 0));

    // The major tick at the start of the sweep is blush at alpha 0.22, half that when disabled.
    const auto tick = guitest::brightestPixel (atMid, around (pixelOnDial (centre, 1.25f * pi, bodyRadius + 5.0f), 1));
    // Measures how far the tick raises green above the panel. Green shows it well: 12 in the panel
    // against 217 in blush, so full coverage at alpha 0.22 would add about 45.
    const auto tickLift = [&] (const juce::Image& image) {
        return (float) image.getPixelAt (tick.x, tick.y).getGreen() - (float) Palette::panelRed.getGreen();
    };
    // Well under the full 45, since the thin tick may cover the pixel only in part.
    EXPECT_GT (tickLift (atMid), 20.0f);
    // Lift grows in proportion to alpha, so half the alpha gives half the lift; the 3 allows for
    // rounding.
    EXPECT_NEAR (tickLift (disabled), 0.5f * tickLift (atMid), 3.0f);
}
