#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vocalynx
{
// One page of controls, laid out left to right in a single row at fixed
// widths. The page owns its controls and paints nothing itself.
class TabPage : public juce::Component
{
public:
    static constexpr int spacerWidth = 10;

    TabPage() = default;
    ~TabPage() override;

    // Makes the component a visible child and appends it with the given width.
    void add (std::unique_ptr<juce::Component> component, int width);

    // Appends an empty gap.
    void addSpacer();

    // Refreshes every information text on the page, in item order.
    void refreshInfo();

    void resized() override;

private:
    struct Item
    {
        std::unique_ptr<juce::Component> component;
        int width;
    };

    std::vector<Item> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabPage)
};
} // namespace vocalynx
