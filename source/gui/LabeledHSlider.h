#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vocalynx
{
// A horizontal slider bound to a float parameter, with its caption on the
// left and the parameter's value text on the right above the track.
class LabeledHSlider : public juce::Component
{
public:
    LabeledHSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& caption);
    ~LabeledHSlider() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getLabelText() const noexcept { return labelText; }
    bool isBound() const noexcept { return attachment != nullptr; }

    // Exposed to the owner for layout only.
    juce::Slider slider;

private:
    juce::String labelText;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledHSlider)
};
} // namespace vocalynx
