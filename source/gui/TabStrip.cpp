/*
 * Splits its width into equal slots, one per name, and uses the same slot width for painting and
 * for finding the clicked tab. A press goes through setCurrentTab, which stores the index, asks
 * for a repaint and then tells the owner. Gaps are only painted, so a press between two bodies
 * still selects a tab.
 */
#include "TabStrip.h"

#include "Fonts.h"
#include "Palette.h"

namespace vocalynx
{
namespace
{
constexpr float tabGap = 6.0f;
constexpr float corner = 5.0f;
constexpr float activeBrightening = 0.15f;
constexpr float inactiveAlpha = 0.9f;
constexpr float activeOutlineAlpha = 0.22f;
constexpr float inactiveOutlineAlpha = 0.1f;
constexpr float inactiveCaptionAlpha = 0.8f;
constexpr float captionFontHeight = 11.0f;
constexpr float captionKerning = 0.12f;
constexpr float underlineWidth = 44.0f;
constexpr float underlineHeight = 2.5f;
constexpr float underlineRise = 4.0f;
constexpr float underlineCorner = 1.2f;
} // namespace

TabStrip::TabStrip (juce::StringArray names)
    : tabNames (std::move (names))
{
}

void TabStrip::setCurrentTab (int index)
{
    // Choosing the current tab again is silent. The selection starts at 0, so setCurrentTab (0) on
    // a new strip does not call back.
    if (index == currentTab)
        return;

    currentTab = index;
    repaint();

    if (onTabChanged != nullptr)
        onTabChanged (index);
}

float TabStrip::slotWidth() const noexcept
{
    // Needs at least one name; tabIndexAt and paint check for that first.
    return (float) getWidth() / (float) tabNames.size();
}

int TabStrip::tabIndexAt (float x) const noexcept
{
    if (tabNames.isEmpty() || getWidth() <= 0)
        return -1;

    // With three tabs in 300 pixels, x = 250 gives 2. The limit matters at the edge, where x = 300
    // would give 3.
    return juce::jlimit (0, tabNames.size() - 1, (int) (x / slotWidth()));
}

juce::Rectangle<float> TabStrip::tabBounds (int index) const noexcept
{
    const auto slot = slotWidth();
    // A slot of 100 gives a body 94 wide starting 3 pixels in, so neighbours are 6 apart.
    return { (float) index * slot + 0.5f * tabGap, 0.0f, juce::jmax (slot - tabGap, 0.0f), (float) getHeight() };
}

void TabStrip::paint (juce::Graphics& g)
{
    if (tabNames.isEmpty())
        return;

    const auto font = makeFont (captionFontHeight, true, captionKerning);

    for (int i = 0; i < tabNames.size(); ++i)
    {
        const auto active = i == currentTab;
        const auto body = tabBounds (i);

        g.setColour (active ? Palette::brightRed.brighter (activeBrightening) : Palette::deepRed.withAlpha (inactiveAlpha));
        g.fillRoundedRectangle (body, corner);

        g.setColour (Palette::white.withAlpha (active ? activeOutlineAlpha : inactiveOutlineAlpha));
        g.drawRoundedRectangle ({ body.getX() + 0.5f, 0.5f, juce::jmax (body.getWidth() - 1.0f, 0.0f),
                                  juce::jmax (body.getHeight() - 1.0f, 0.0f) },
                                corner, 1.0f);

        g.setColour (active ? Palette::white : Palette::blush.withAlpha (inactiveCaptionAlpha));
        g.setFont (font);
        g.drawText (tabNames[i], body, juce::Justification::centred, true);

        if (active)
        {
            g.setColour (Palette::white);
            g.fillRoundedRectangle (body.getCentreX() - 0.5f * underlineWidth, body.getHeight() - underlineRise,
                                    underlineWidth, underlineHeight, underlineCorner);
        }
    }
}

void TabStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto index = tabIndexAt (e.position.x);

    if (index >= 0)
        setCurrentTab (index);
}
} // namespace vocalynx
