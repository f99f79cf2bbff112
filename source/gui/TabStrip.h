#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vocalynx
{
// A row of equal-width named tabs, the selected one lit and underlined. It
// only reports the chosen index; the owner shows the matching page.
class TabStrip : public juce::Component
{
public:
    explicit TabStrip (juce::StringArray names);

    // Called with the new index whenever the selection changes, by a click
    // or by setCurrentTab.
    std::function<void (int)> onTabChanged;

    void setCurrentTab (int index);
    int getCurrentTab() const noexcept { return currentTab; }
    int getNumTabs() const noexcept { return tabNames.size(); }

    // The index of the tab under the given x position, or -1 when the strip
    // has no tabs or no width.
    int tabIndexAt (float x) const noexcept;

    // The painted body of tab i, without the gaps between tabs.
    juce::Rectangle<float> tabBounds (int index) const noexcept;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    float slotWidth() const noexcept;

    juce::StringArray tabNames;
    int currentTab = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabStrip)
};
} // namespace vocalynx
