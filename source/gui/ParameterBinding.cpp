/*
 * Adds a return-to-default gesture to the slider attachment made by the generic binding.
 */
#include "ParameterBinding.h"

namespace vocalynx
{
std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
bindSliderWithDefault (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& slider)
{
    auto attachment = bindToParameter<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);

    // The default is stored normalised, so it is converted to the parameter's own units: 0.5 in a
    // linear range of -12 to 12 becomes 0. An unknown ID skips this step.
    if (auto* parameter = state.getParameter (parameterID))
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);

    return attachment;
}
} // namespace vocalynx
