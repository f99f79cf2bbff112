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
    void startedDragging() override;
    void stoppedDragging() override;

    float lastDragY = 0.0f;

    // Where the drag has taken the knob, before the value snaps to its step.
    // A stepped knob fed from its snapped value would round small moves away.
    double dragProportion = 0.0;

    // Whether the slider holds a gesture open. An Alt-click resets the value
    // in a gesture of its own and closes it at once, so the drag that may
    // follow has no gesture to change the value in.
    bool inGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};
} // namespace vocalynx
