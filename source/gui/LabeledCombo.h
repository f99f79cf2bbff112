#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vocalynx
{
// A selector bound to a choice parameter, with a small caption above it.
// Item IDs are the choice indices plus one.
class LabeledCombo : public juce::Component
{
public:
    LabeledCombo (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                  const juce::String& caption, const juce::StringArray& items);
    ~LabeledCombo() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getLabelText() const noexcept { return labelText; }
    bool isBound() const noexcept { return attachment != nullptr; }

    // Exposed to the owner for layout only.
    juce::ComboBox box;

private:
    juce::String labelText;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledCombo)
};
} // namespace vocalynx
