/*
 * Checks where the piano keys lie, which pitch class a click reports, and which colours the keys
 * take for a scale mask and a sung note. The tests set the bounds first, because key positions,
 * hits and pixels all follow from them, and then drive the component through setState or
 * mouseDown. Keys are numbered from 0 at the lower C to 19 at the upper G, while masks, highlights
 * and click reports use pitch classes 0 to 11, so one pitch class can belong to two keys.
 */
#include "GuiTestSupport.h"

#include <gui/Palette.h>
#include <gui/PianoKeyboard.h>

using guitest::mouseEvent;
using guitest::pixelNear;
namespace Palette = vocalynx::Palette;

namespace
{
// Bit n stands for pitch class n, counted from C: 0x0AB5 sets bits 0, 2, 4, 5, 7, 9 and 11.
constexpr uint16_t cMajor = 0x0AB5;
// Twelve white keys share the 928 pixels, seven from C to B and five from the upper C to G, which
// gives 77.33 pixels each.
constexpr float whiteWidth = 928.0f / 12.0f;

// A key's colour from its body gradient at height t (0 top, 1 bottom).
juce::Colour gradientAt (juce::uint32 top, juce::uint32 bottom, float t)
{
    return guitest::mix (juce::Colour (top), juce::Colour (bottom), t);
}
} // namespace

// A black key is 0.58 of a white key wide, 60 % as tall, and centred on the line between its white
// neighbours. For C# that is 0.58 * 77.333 = 44.853 wide, starting at 77.333 - 22.427 = 54.907.
TEST (PianoKeyboard, KeyBoundsFollowTheWidthAndHeight)
{
    struct Case
    {
        const char* name;
        int key;
        float x, width, height;
    };

    const Case cases[] = {
        { "C", 0, 0.0f, whiteWidth, 100.0f },
        { "C#", 1, 54.9067f, 44.8533f, 60.0f },
        { "D", 2, whiteWidth, whiteWidth, 100.0f },
        { "D#", 3, 132.24f, 44.8533f, 60.0f },
        { "E", 4, 2.0f * whiteWidth, whiteWidth, 100.0f },
        { "F", 5, 3.0f * whiteWidth, whiteWidth, 100.0f },
        { "F#", 6, 286.9067f, 44.8533f, 60.0f },
        { "B", 11, 6.0f * whiteWidth, whiteWidth, 100.0f },
        { "upper C", 12, 7.0f * whiteWidth, whiteWidth, 100.0f },
        { "upper C#", 13, 596.24f, 44.8533f, 60.0f },
        { "upper G", 19, 11.0f * whiteWidth, whiteWidth, 100.0f },
    };

    vocalynx::PianoKeyboard keyboard;
    keyboard.setBounds (0, 0, 928, 100);

    for (const auto& c : cases)
    {
        const auto bounds = keyboard.keyBounds (c.key);
        // The tabled black key positions are rounded to four decimals, so x and width need a
        // tolerance.
        EXPECT_NEAR (bounds.getX(), c.x, 1.0e-3f) << c.name;
        EXPECT_FLOAT_EQ (bounds.getY(), 0.0f) << c.name;
        EXPECT_NEAR (bounds.getWidth(), c.width, 1.0e-3f) << c.name;
        EXPECT_FLOAT_EQ (bounds.getHeight(), c.height) << c.name;
    }

    // The lower octave has five black keys and the upper part adds C#, D# and F#, which makes 8 of
    // 20.
    int black = 0;
    for (int k = 0; k < vocalynx::PianoKeyboard::numKeys; ++k)
        black += vocalynx::PianoKeyboard::isBlackKey (k) ? 1 : 0;

    EXPECT_EQ (black, 8);
    EXPECT_EQ (vocalynx::PianoKeyboard::numKeys - black, 12);
}

// Black keys overlap the white ones, so a hit must be looked for among them first. Right and
// bottom edges lie outside: C# ends at 99.76, so 99.7 hits it and 99.8 hits D, and x = 928 or y =
// 100 reports nothing.
TEST (PianoKeyboard, ClicksReportThePitchClassBlackKeysFirst)
{
    struct Case
    {
        const char* name;
        float x, y;
        int expected; // -1: no report
    };

    const Case cases[] = {
        { "C# over the C key", 60.0f, 30.0f, 1 },
        { "same x below the black key", 60.0f, 80.0f, 0 },
        { "C# bottom right corner", 99.7f, 59.9f, 1 },
        { "just right of C#", 99.8f, 30.0f, 2 },
        { "just below C#", 60.0f, 60.5f, 0 },
        { "upper C", 560.0f, 70.0f, 0 },
        { "upper C# over the upper C", 600.0f, 10.0f, 1 },
        { "E has no black key on its right", 230.0f, 10.0f, 4 },
        { "F", 233.0f, 80.0f, 5 },
        { "A#", 460.0f, 20.0f, 10 },
        { "B beside A#", 500.0f, 20.0f, 11 },
        { "last G", 927.0f, 50.0f, 7 },
        { "left of the keyboard", -1.0f, 50.0f, -1 },
        { "below the keyboard", 500.0f, 100.0f, -1 },
        { "right of the keyboard", 928.0f, 50.0f, -1 },
    };

    for (const auto& c : cases)
    {
        // A new keyboard for each case keeps one click's effects out of the next.
        vocalynx::PianoKeyboard keyboard;
        keyboard.setBounds (0, 0, 928, 100);
        std::vector<int> reported;
        keyboard.onNoteClicked = [&] (int pc) { reported.push_back (pc); };

        keyboard.mouseDown (mouseEvent (keyboard, { c.x, c.y }));

        // Comparing the whole list also catches a click that reports twice.
        EXPECT_EQ (reported, c.expected < 0 ? std::vector<int> {} : std::vector<int> { c.expected }) << c.name;
        EXPECT_EQ (keyboard.getNoteMask(), allPitchClasses) << c.name << ": a click changed the look";
    }

    // With no handler set, a click on C# must still pass without error and must not light the key.
    vocalynx::PianoKeyboard silent;
    silent.setBounds (0, 0, 928, 100);
    silent.mouseDown (mouseEvent (silent, { 60.0f, 30.0f }));
    EXPECT_EQ (silent.getHighlightedPc(), -1);
}

// The repaint numbers are running totals, so a repeated state keeps the previous number. Changing
// mask and pitch class in one call still costs a single repaint.
TEST (PianoKeyboard, SetStateRepaintsOnlyOnChange)
{
    struct Step
    {
        const char* name;
        uint16_t mask;
        int pc;
        int repaints;
    };

    const Step steps[] = {
        { "initial values", 0x0FFF, -1, 0 },
        { "new mask", cMajor, -1, 1 },
        { "same again", cMajor, -1, 1 },
        { "sung note", cMajor, 4, 2 },
        { "same again", cMajor, 4, 2 },
        { "note stops", cMajor, -1, 3 },
        { "both change", 0x0FFF, 9, 4 },
    };

    vocalynx::PianoKeyboard keyboard;
    keyboard.setBounds (0, 0, 928, 100);
    keyboard.setVisible (true);
    // Installed after the size and visibility are set, so that the count starts at zero for the
    // first step.
    auto& repaints = guitest::RepaintCounter::installOn (keyboard);

    for (const auto& step : steps)
    {
        keyboard.setState (step.mask, step.pc);
        EXPECT_EQ (keyboard.getNoteMask(), step.mask) << step.name;
        EXPECT_EQ (keyboard.getHighlightedPc(), step.pc) << step.name;
        EXPECT_EQ (repaints.wholeRepaints, step.repaints) << step.name;
    }
}

TEST (PianoKeyboard, PictureOfCMajorWithASungCSharp)
{
    vocalynx::PianoKeyboard keyboard;
    keyboard.setBounds (0, 0, 928, 100);
    keyboard.setState (cMajor, 1);

    const auto image = guitest::renderOver (keyboard, Palette::panelRed);
    guitest::savePng (image, "keyboard-c-major-lit-c-sharp");

    // The centre column of a white key is free of black keys: they reach 22.4 pixels into it from
    // either side, and its centre is 38.7 pixels in.
    const auto centreOf = [&] (int key) { return (int) keyboard.keyBounds (key).getCentreX(); };

    // Allowed white keys (E here): the ivory gradient under the white glow,
    // which is strongest (alpha 0.55) at 70 % of the height.
    const auto ivoryAt70 = gradientAt (0xFFF6F1EE, 0xFFE3DFDC, 70.5f / 100.0f);
    EXPECT_TRUE (pixelNear (image, centreOf (4), 70, guitest::over (ivoryAt70, Palette::white.withAlpha (0.55f)), 3)) << "E body";
    EXPECT_TRUE (pixelNear (image, centreOf (4), 86, Palette::brightRed, 0)) << "E marker";
    EXPECT_TRUE (pixelNear (image, centreOf (12), 86, Palette::brightRed, 0)) << "upper C marker";

    // Excluded black keys (D#): dull body without glow, dark marker.
    const auto dSharp = keyboard.keyBounds (3);
    EXPECT_TRUE (pixelNear (image, (int) (dSharp.getX() + 4.0f), 30, gradientAt (0xFF7B474A, 0xFF3C0508, 30.5f / 60.0f), 2)) << "D# body";
    EXPECT_TRUE (pixelNear (image, centreOf (3), 46, juce::Colour (0xFF2A0306), 0)) << "D# marker";

    // The sung C# glows pink with the bright marker, on both C# keys.
    for (const auto key : { 1, 13 })
    {
        EXPECT_TRUE (pixelNear (image, centreOf (key), 46, juce::Colour (0xFFFF3B3B), 0)) << "C# marker, key " << key;

        // Black keys are 60 pixels tall, so row 42 is the 70 % point where the glow peaks. C# is
        // not in the mask, so the body below the glow is the same dull one as for D#; being sung
        // adds the glow without changing the body.
        const auto body = gradientAt (0xFF7B474A, 0xFF3C0508, 42.5f / 60.0f);
        EXPECT_TRUE (pixelNear (image, centreOf (key), 42, guitest::over (body, juce::Colour (0xFFFF6B70).withAlpha (0.75f)), 5))
            << "C# glow, key " << key;
    }

    // The top shadow darkens the first rows of every key.
    EXPECT_LT (image.getPixelAt (centreOf (4), 0).getBrightness(), image.getPixelAt (centreOf (4), 20).getBrightness() - 0.2f);
}

// Covers the two looks missing from the C major picture, a white key outside the mask and a black
// key inside it. No note is sung, so the mask alone decides the colours.
TEST (PianoKeyboard, PictureOfExcludedWhiteKeysAndAnAllowedBlackKey)
{
    vocalynx::PianoKeyboard keyboard;
    keyboard.setBounds (0, 0, 928, 100);
    keyboard.setState (0x0043, -1); // C, C# and F# allowed

    const auto image = guitest::renderOver (keyboard, Palette::panelRed);
    guitest::savePng (image, "keyboard-c-c-sharp-f-sharp");

    const auto centreOf = [&] (int key) { return (int) keyboard.keyBounds (key).getCentreX(); };

    // D excluded: dull body, no glow, dark marker.
    EXPECT_TRUE (pixelNear (image, centreOf (2), 70, gradientAt (0xFFCDB4B3, 0xFFBDA6A5, 70.5f / 100.0f), 2)) << "D body";
    EXPECT_TRUE (pixelNear (image, centreOf (2), 86, juce::Colour (0xFF4A0609), 0)) << "D marker";

    // C# allowed: blush marker.
    EXPECT_TRUE (pixelNear (image, centreOf (1), 46, Palette::blush, 0)) << "C# marker";

    // The red foot: the last 22 rows of a white key turn toward 0x55E0262E.
    const auto dFoot = gradientAt (0xFFCDB4B3, 0xFFBDA6A5, 96.5f / 100.0f);
    // The foot starts at row 78, so the centre of row 96 is 18.5 rows into its 22. The tint's own
    // alpha 0x55 is 0.33, which leaves about 0.28 here.
    EXPECT_TRUE (pixelNear (image, centreOf (2), 96, guitest::over (dFoot, juce::Colour (0x55E0262E).withAlpha (0.33f * 18.5f / 22.0f)), 3))
        << "D foot";
}
