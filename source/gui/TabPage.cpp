/*
 * Holds controls in the order they were added and places them in a row; adding one does not lay
 * the page out, so new items wait for the next resized call.
 */
#include "TabPage.h"

#include "InfoText.h"

namespace vocalynx
{
namespace
{
constexpr int firstItemX = 18;
constexpr int itemTop = 4;
constexpr int verticalInset = 8;
constexpr int itemGap = 16;
} // namespace

TabPage::~TabPage()
{
    // The controls are destroyed in the order they were added.
    for (auto& item : items)
        item.component.reset();
}

void TabPage::add (std::unique_ptr<juce::Component> component, int width)
{
    if (component != nullptr)
        addAndMakeVisible (*component);

    items.push_back ({ std::move (component), width });
}

void TabPage::addSpacer()
{
    // A null component marks a gap.
    items.push_back ({ nullptr, spacerWidth });
}

void TabPage::refreshInfo()
{
    for (auto& item : items)
        if (auto* info = dynamic_cast<InfoText*> (item.component.get()))
            info->refresh();
}

void TabPage::resized()
{
    auto x = firstItemX;

    for (auto& item : items)
    {
        if (item.component != nullptr)
            item.component->setBounds (x, itemTop, juce::jmax (item.width, 0), juce::jmax (getHeight() - verticalInset, 0));

        // A spacer adds 10 + 16 after the usual 16, so its neighbours stand 42 pixels apart.
        x += item.width + itemGap;
    }
}
} // namespace vocalynx
