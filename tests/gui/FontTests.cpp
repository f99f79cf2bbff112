/*
 * Checks the height, weight, kerning and typeface that makeFont gives a font, and the widths that
 * textWidth reports for it. Some tests read the font's own values; others draw text through
 * renderText onto a transparent image and judge it by pixel alpha, so no window is needed.
 */
#include "GuiTestSupport.h"

#include <gui/Fonts.h>
#include <gui/Palette.h>

namespace
{
// Counts pixels that received any ink.
int inkedPixels (const juce::Image& image)
{
    int count = 0;

    // Any alpha above zero counts, so faint antialiased edges add to the total too.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++count;

    return count;
}

juce::Image renderText (const juce::Font& font, const juce::String& text, int width, int height)
{
    juce::Image image { juce::Image::ARGB, width, height, true, juce::SoftwareImageType() };
    juce::Graphics g { image };
    g.setColour (vocalynx::Palette::white);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centredLeft, false);
    return image;
}
} // namespace

TEST (Fonts, MakeFontSetsHeightWeightAndKerning)
{
    struct Case
    {
        const char* name;
        float height;
        bool bold;
        float kerning;
        float expectedHeight;
    };

    // The expected height differs from the requested one only in the two limited rows: 0.01 is
    // raised to 0.1 and 20000 is cut to 10000.
    const Case cases[] = {
        { "menu", 15.0f, true, 0.0f, 15.0f },
        { "tab caption", 11.0f, true, 0.12f, 11.0f },
        { "note name", 78.0f, false, 0.0f, 78.0f },
        { "status line", 10.5f, true, 0.18f, 10.5f },
        { "limited below", 0.01f, false, 0.0f, 0.1f },
        { "limited above", 20000.0f, false, 0.0f, 10000.0f },
    };

    for (const auto& c : cases)
    {
        const auto font = vocalynx::makeFont (c.height, c.bold, c.kerning);
        EXPECT_FLOAT_EQ (font.getHeight(), c.expectedHeight) << c.name;
        EXPECT_EQ (font.isBold(), c.bold) << c.name;
        EXPECT_FALSE (font.isItalic()) << c.name;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning) << c.name;
    }
}

TEST (Fonts, DefaultTypefaceIsAnInstalledFont)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    // Stops here, because the name check below can't pass against an empty list.
    ASSERT_FALSE (installed.isEmpty()) << "no font is installed on this machine";

    for (const auto bold : { false, true })
    {
        const auto font = vocalynx::makeFont (15.0f, bold, 0.0f);
        const auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (installed.contains (typeface->getName())) << typeface->getName();

        const auto image = renderText (font, "LOCKED", 120, 24);
        EXPECT_GT (inkedPixels (image), 40) << "the text drew no glyphs";
    }
}

TEST (Fonts, TextWidthGrowsWithTextHeightAndKerning)
{
    const auto plain = vocalynx::makeFont (20.0f, false, 0.0f);
    const auto widthOne = vocalynx::textWidth (plain, "C");
    const auto widthTwo = vocalynx::textWidth (plain, "CC");

    EXPECT_GT (widthOne, 5.0f);
    // Equal letters without extra kerning should add up: two take twice the width of one, within 1
    // percent.
    EXPECT_NEAR (widthTwo, 2.0f * widthOne, 0.01f * widthOne);
    EXPECT_FLOAT_EQ (vocalynx::textWidth (plain, {}), 0.0f);

    EXPECT_NEAR (vocalynx::textWidth (vocalynx::makeFont (40.0f, false, 0.0f), "C"), 2.0f * widthOne, 0.05f * widthOne);
    // JUCE takes kerning as a fraction of the height, so 0.18 at height 20 adds about 3.6 pixels
    // per character.
    EXPECT_GT (vocalynx::textWidth (vocalynx::makeFont (20.0f, false, 0.18f), "LOCKED"), vocalynx::textWidth (plain, "LOCKED"));
}

TEST (Fonts, TextWidthMatchesTheDrawnInk)
{
    const auto font = vocalynx::makeFont (78.0f, false, 0.0f);
    const auto image = renderText (font, "A", 200, 100);

    // Starts inside out, so the first solid pixel sets both edges, and a picture without one
    // leaves right below left and fails the assertion after the loop.
    int left = image.getWidth(), right = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }

    ASSERT_GE (right, left);
    // Both edge columns belong to the ink, hence the 1: columns 10 to 57 make 48.
    const auto ink = (float) (right - left + 1);
    const auto width = vocalynx::textWidth (font, "A");
    // The limits are uneven to leave room for blank space beside the letter.
    EXPECT_GE (width, ink - 2.0f);
    EXPECT_LE (width, ink + 12.0f);
}
