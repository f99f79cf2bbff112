/*
 * Checks the tab strip and the tab page without a window, through their geometry, callbacks,
 * painted pixels and ownership of child components. The strip tests call mouseDown or
 * setCurrentTab and then compare the current tab with what onTabChanged reported; the picture test
 * samples single pixels of a rendered strip. The page tests hand components over by unique_ptr and
 * keep raw pointers to look at them afterwards, which stay valid as long as the page lives.
 */
#include "GuiTestSupport.h"

#include <gui/InfoText.h>
#include <gui/Palette.h>
#include <gui/TabPage.h>
#include <gui/TabStrip.h>

using guitest::mouseEvent;
using guitest::pixelNear;
namespace Palette = vocalynx::Palette;

namespace
{
juce::StringArray editorTabs()
{
    return { "CLEAN", "VOICE", "VIBRATO", "HARMONY", "MECH", "FX", "MIDI" };
}

// Records its own destruction in a shared list.
struct Tracked : juce::Component
{
    // Keeps a reference to the log, so the vector has to outlive the component, whose destructor
    // still writes to it.
    Tracked (std::vector<int>& log, int id) : destroyed (log), number (id) {}
    ~Tracked() override { destroyed.push_back (number); }

    std::vector<int>& destroyed;
    int number;
};
} // namespace

TEST (TabStrip, TabsShareTheWidthWithGaps)
{
    // 952 px over 7 tabs gives cells of 136 px. Each tab body is inset by 3 px on both sides,
    // hence 130 px wide with 6 px between neighbours: tab 1 starts at 3 + 136 = 139.
    vocalynx::TabStrip strip (editorTabs());
    strip.setBounds (0, 0, 952, 30);

    ASSERT_EQ (strip.getNumTabs(), 7);

    for (int i = 0; i < 7; ++i)
    {
        const auto tab = strip.tabBounds (i);
        EXPECT_FLOAT_EQ (tab.getX(), 3.0f + 136.0f * (float) i) << "tab " << i;
        EXPECT_FLOAT_EQ (tab.getWidth(), 130.0f) << "tab " << i;
        EXPECT_FLOAT_EQ (tab.getHeight(), 30.0f) << "tab " << i;
    }
}

TEST (TabStrip, ClickSelectsTheTabUnderTheMouse)
{
    struct Case
    {
        float x;
        int expected;
    };

    // A click counts for the whole 136 px cell, including the gap around the tab body: 135.9 is
    // still tab 0 and 136.0 is tab 1. Positions beyond either end go to the nearest tab, so 2000
    // gives 6 and -40 gives 0.
    const Case cases[] = {
        { 0.0f, 0 },
        { 135.9f, 0 },
        { 136.0f, 1 },
        { 271.9f, 1 },
        { 272.0f, 2 },
        { 951.0f, 6 },
        { 2000.0f, 6 },
        { -40.0f, 0 },
    };

    for (const auto& c : cases)
    {
        vocalynx::TabStrip strip (editorTabs());
        strip.setBounds (0, 0, 952, 30);
        // Tab 3 is not the expected result of any row, so each click is a real change and must be
        // reported exactly once.
        strip.setCurrentTab (3);

        std::vector<int> reported;
        strip.onTabChanged = [&] (int index) { reported.push_back (index); };
        strip.mouseDown (mouseEvent (strip, { c.x, 15.0f }));

        EXPECT_EQ (strip.getCurrentTab(), c.expected) << "x = " << c.x;
        EXPECT_EQ (reported, (std::vector<int> { c.expected })) << "x = " << c.x;
    }
}

TEST (TabStrip, ChangingTheTabRepaintsAndReportsOnlyOnChange)
{
    struct Step
    {
        const char* name;
        std::function<void (vocalynx::TabStrip&)> action;
        // Both the repaint count and the reported list are running totals, because the steps share
        // one strip and build on each other. A step that changes nothing repeats the numbers of
        // the step before.
        int current, repaints;
        std::vector<int> reported;
    };

    const Step steps[] = {
        { "select tab 2", [] (vocalynx::TabStrip& s) { s.setCurrentTab (2); }, 2, 1, { 2 } },
        { "select tab 2 again", [] (vocalynx::TabStrip& s) { s.setCurrentTab (2); }, 2, 1, { 2 } },
        { "click on tab 2", [] (vocalynx::TabStrip& s) { s.mouseDown (mouseEvent (s, { 300.0f, 10.0f })); }, 2, 1, { 2 } },
        { "click on tab 5", [] (vocalynx::TabStrip& s) { s.mouseDown (mouseEvent (s, { 700.0f, 10.0f })); }, 5, 2, { 2, 5 } },
        { "back to tab 0", [] (vocalynx::TabStrip& s) { s.setCurrentTab (0); }, 0, 3, { 2, 5, 0 } },
    };

    vocalynx::TabStrip strip (editorTabs());
    strip.setBounds (0, 0, 952, 30);
    // JUCE drops repaint requests of a component that is not visible, so the strip is shown first.
    // The counter goes in afterwards, which keeps the repaints caused by resizing and showing out
    // of the totals.
    strip.setVisible (true);
    EXPECT_EQ (strip.getCurrentTab(), 0);

    std::vector<int> reported;
    strip.onTabChanged = [&] (int index) { reported.push_back (index); };
    auto& repaints = guitest::RepaintCounter::installOn (strip);

    for (const auto& step : steps)
    {
        step.action (strip);
        EXPECT_EQ (strip.getCurrentTab(), step.current) << step.name;
        EXPECT_EQ (repaints.wholeRepaints, step.repaints) << step.name;
        EXPECT_EQ (reported, step.reported) << step.name;
    }

    // The change from tab 0 to tab 4 reaches the point where the callback would be called, so an
    // empty onTabChanged has to be tolerated.
    strip.onTabChanged = nullptr;
    strip.setCurrentTab (4);
    EXPECT_EQ (strip.getCurrentTab(), 4);
}

TEST (TabStrip, StripWithoutTabsDrawsAndSelectsNothing)
{
    vocalynx::TabStrip strip ({});
    strip.setBounds (0, 0, 300, 30);
    int calls = 0;
    strip.onTabChanged = [&] (int) { ++calls; };

    strip.mouseDown (mouseEvent (strip, { 100.0f, 10.0f }));
    const auto image = guitest::render (strip);

    EXPECT_EQ (calls, 0);
    // The index stays at 0 even though there is no tab 0, so callers cannot take it as proof that
    // a tab exists.
    EXPECT_EQ (strip.getCurrentTab(), 0);
    EXPECT_EQ (image.getPixelAt (150, 15).getAlpha(), 0);
}

TEST (TabStrip, PictureOfTheStripWithASelectedTab)
{
    vocalynx::TabStrip strip (editorTabs());
    strip.setBounds (0, 0, 952, 30);
    strip.setCurrentTab (1);

    const auto background = Palette::panelRed;
    const auto image = guitest::renderOver (strip, background);
    guitest::savePng (image, "tab-strip");

    // Left end of each tab body, clear of the centred caption.
    EXPECT_TRUE (pixelNear (image, 139 + 10, 15, juce::Colour (0xFFCB353A), 0)) << "active tab";
    // The inactive colour has alpha 0xE6, about 0.9, so the expected pixel is its blend with the
    // background. The tolerance of 1 leaves room for rounding in that blend; the opaque active
    // colour needs none.
    EXPECT_TRUE (pixelNear (image, 3 + 10, 15, guitest::over (background, juce::Colour (0xE66C070C)), 1)) << "inactive tab";
    EXPECT_TRUE (pixelNear (image, 275 + 10, 15, guitest::over (background, juce::Colour (0xE66C070C)), 1)) << "inactive tab";

    // The gaps between tabs show what lies behind.
    EXPECT_TRUE (pixelNear (image, 136, 15, background, 0));
    EXPECT_TRUE (pixelNear (image, 0, 15, background, 0));

    // The underline (44 x 2.5 at the bottom of the active tab) and its absence elsewhere.
    EXPECT_TRUE (pixelNear (image, 139 + 65, 27, Palette::white, 0));
    // The underline reaches 22 px to either side of the tab's centre, so 25 px to the right is
    // just past its end.
    EXPECT_TRUE (pixelNear (image, 139 + 65 + 25, 27, juce::Colour (0xFFCB353A), 0));
    EXPECT_TRUE (pixelNear (image, 3 + 65, 27, guitest::over (background, juce::Colour (0xE66C070C)), 1));

    // The outline of an inactive tab: white at alpha 0.1 along the top edge.
    EXPECT_TRUE (pixelNear (image, 3 + 65, 0, guitest::over (guitest::over (background, juce::Colour (0xE66C070C)), Palette::white.withAlpha (0.1f)), 2));
}

TEST (TabPage, PlacesItemsLeftToRightWithSpacers)
{
    struct Case
    {
        const char* name;
        int height;
        std::vector<int> widths; // -1 is a spacer
        std::vector<juce::Rectangle<int>> expected;
    };

    // Items start at x = 18 with 16 px between them, and a spacer counts as an item 10 px wide. In
    // the first row 104 + 150 + 16 = 270 is the spacer's place, and 270 + 10 + 16 = 296 the next
    // item's. Heights are the page's less 8, but not below 0. Items keep their width even when
    // they run past the page's 600 px, and one of zero width still takes its gap.
    const Case cases[] = {
        { "editor page", 102, { 70, 150, -1, 80 }, { { 18, 4, 70, 94 }, { 104, 4, 150, 94 }, { 296, 4, 80, 94 } } },
        { "spacer first", 60, { -1, 100 }, { { 44, 4, 100, 52 } } },
        { "runs off the right edge", 40, { 500, 500 }, { { 18, 4, 500, 32 }, { 534, 4, 500, 32 } } },
        { "too short a page", 6, { 50 }, { { 18, 4, 50, 0 } } },
        { "zero width", 50, { 0, 30 }, { { 18, 4, 0, 42 }, { 34, 4, 30, 42 } } },
    };

    for (const auto& c : cases)
    {
        vocalynx::TabPage page;
        std::vector<juce::Component*> components;

        for (const auto width : c.widths)
        {
            if (width < 0)
            {
                page.addSpacer();
                continue;
            }

            auto component = std::make_unique<juce::Component>();
            // The pointer is taken before the move empties the unique_ptr. Spacers add nothing to
            // this list, so its indices match those of the expected rectangles.
            components.push_back (component.get());
            page.add (std::move (component), width);
        }

        page.setBounds (0, 0, 600, c.height);

        // Stops the test on a mismatch, since the loop below indexes both lists together.
        ASSERT_EQ (components.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < components.size(); ++i)
        {
            EXPECT_EQ (components[i]->getBounds(), c.expected[i]) << c.name << ", item " << i;
            EXPECT_EQ (components[i]->getParentComponent(), &page) << c.name;
            EXPECT_TRUE (components[i]->isVisible()) << c.name;
        }
    }
}

TEST (TabPage, RefreshesItsInformationTextsOnly)
{
    vocalynx::TabPage page;
    std::vector<juce::String> calls;
    juce::String latency = "1204 samples";

    // The providers capture latency and calls by reference, so a later change to latency shows up
    // at the next refresh.
    auto first = std::make_unique<vocalynx::InfoText> ("Latency", [&] { calls.push_back ("latency"); return latency; });
    auto second = std::make_unique<vocalynx::InfoText> ("Rate", [&] { calls.push_back ("rate"); return juce::String ("48 kHz"); });
    auto* firstInfo = first.get();
    auto* secondInfo = second.get();

    page.add (std::move (first), 120);
    page.add (std::make_unique<juce::Slider>(), 120);
    page.addSpacer();
    page.add (std::move (second), 120);

    page.refreshInfo();
    // The exact list also shows that no provider ran while the texts were built or added, and that
    // the slider and the spacer between them do not disturb the order.
    EXPECT_EQ (calls, (std::vector<juce::String> { "latency", "rate" }));
    EXPECT_EQ (firstInfo->getValueText(), "1204 samples");
    EXPECT_EQ (secondInfo->getValueText(), "48 kHz");

    latency = "0 samples";
    page.refreshInfo();
    EXPECT_EQ (firstInfo->getValueText(), "0 samples");
}

TEST (TabPage, DestroysItsItemsInTheOrderAdded)
{
    // Declared outside the inner scope because the items log to it while the page is being
    // destroyed.
    std::vector<int> destroyed;

    {
        vocalynx::TabPage page;
        page.add (std::make_unique<Tracked> (destroyed, 1), 50);
        page.addSpacer();
        page.add (std::make_unique<Tracked> (destroyed, 2), 50);
        page.add (std::make_unique<Tracked> (destroyed, 3), 50);
        // Adding further items must not destroy earlier ones; the page holds them until it goes
        // itself.
        EXPECT_TRUE (destroyed.empty());
    }

    EXPECT_EQ (destroyed, (std::vector<int> { 1, 2, 3 }));
}
