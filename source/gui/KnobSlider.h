#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vocalynx
{
// A rotary knob turned by vertical mouse travel alone: up raises the value at
// a fixed share of the range per pixel, finer with Shift. Wheel, double-click,
// Alt-click and value snapping are the framework slider's own.
class KnobSlider : public juce::Slider
{
public:
    static constexpr double proportionPerPixel = 0.0055;
    static constexpr double fineProportionPerPixel = 0.0008;

    KnobSlider();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    float lastDragY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};
} // namespace vocalynx
