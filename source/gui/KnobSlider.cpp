/*
 * Replaces the slider's own drag handling with relative vertical travel, while the base class
 * still opens and closes the gesture that permits changes.
 */
#include "KnobSlider.h"

namespace vocalynx
{
namespace
{
// A 270 degree sweep from the 7:30 to the 4:30 clock position, through 12.
constexpr float sweepStart = 1.25f * juce::MathConstants<float>::pi;
constexpr float sweepEnd = 2.75f * juce::MathConstants<float>::pi;
} // namespace

KnobSlider::KnobSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRotaryParameters (sweepStart, sweepEnd, true);
    setScrollWheelEnabled (true);
}

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    lastDragY = e.position.y;
    juce::Slider::mouseDown (e);
    // Read after the base call, since that may already have changed the value.
    dragProportion = valueToProportionOfLength (getValue());
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || e.mods.isRightButtonDown() || ! inGesture)
        return;

    // Measuring from the last event lets Shift change the rate mid-drag without a jump. The full
    // range takes about 182 pixels, or 1250 with Shift.
    const auto travelUp = (double) (lastDragY - e.position.y);
    lastDragY = e.position.y;

    const auto rate = e.mods.isShiftDown() ? fineProportionPerPixel : proportionPerPixel;
    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + travelUp * rate);
    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

void KnobSlider::startedDragging() { inGesture = true; }

void KnobSlider::stoppedDragging() { inGesture = false; }
} // namespace vocalynx
