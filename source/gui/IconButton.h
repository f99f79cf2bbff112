#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vocalynx
{
// A button with a red body and a glyph drawn by a routine the owner supplies.
// It draws no text; clicks, toggling and tooltips are set up by the owner.
class IconButton : public juce::Button
{
public:
    // Draws the glyph into the body area; the flag is the button's toggle state.
    using IconPainter = std::function<void (juce::Graphics&, juce::Rectangle<float>, bool)>;

    IconButton (const juce::String& name, IconPainter painter, bool round);

    bool hasRoundBody() const noexcept { return roundBody; }

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    IconPainter iconPainter;
    bool roundBody;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace vocalynx
