#pragma once

#include "KnobSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vocalynx
{
// A knob bound to a float parameter, with its caption and the parameter's
// value text painted underneath. The large variant is used for the main
// correction knobs.
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                 const juce::String& caption, bool large);
    ~LabeledKnob() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getLabelText() const noexcept { return labelText; }
    bool isLarge() const noexcept { return large; }
    bool isBound() const noexcept { return attachment != nullptr; }

    // Exposed to the owner for layout only.
    KnobSlider slider;

private:
    juce::String labelText;
    bool large;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};
} // namespace vocalynx
