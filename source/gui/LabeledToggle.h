#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vocalynx
{
// A switch bound to a bool parameter, with its caption painted underneath.
class LabeledToggle : public juce::Component
{
public:
    static constexpr int switchWidth = 54;
    static constexpr int switchHeight = 30;

    LabeledToggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& caption);
    ~LabeledToggle() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getLabelText() const noexcept { return labelText; }
    bool isBound() const noexcept { return attachment != nullptr; }

    // Exposed to the owner for layout only.
    juce::ToggleButton button;

private:
    juce::String labelText;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledToggle)
};
} // namespace vocalynx
