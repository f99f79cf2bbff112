#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vocalynx
{
// Binds a control to a parameter of the state with the framework attachment
// of the given kind. An ID that names no parameter leaves the control unbound
// and gives no attachment.
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> bindToParameter (juce::AudioProcessorValueTreeState& state,
                                             const juce::String& parameterID,
                                             Control& control)
{
    if (state.getParameter (parameterID) == nullptr)
        return nullptr;

    return std::make_unique<Attachment> (state, parameterID, control);
}

// Binds the slider to the parameter and makes a double-click, or a click with
// Alt held, return the parameter to its default.
std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
bindSliderWithDefault (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& slider);
} // namespace vocalynx
