/*
 * Pairs a horizontal slider with a caption and a live value text, both painted by the parent
 * component in one strip that follows the slider's position.
 */
#include "LabeledHSlider.h"

#include "Fonts.h"
#include "Palette.h"
#include "ParameterBinding.h"

namespace vocalynx
{
namespace
{
constexpr int sliderRise = 6;
constexpr int sliderHeight = 26;
constexpr int captionRise = 14;
constexpr int captionHeight = 14;
constexpr float captionFontHeight = 11.0f;
constexpr float captionKerning = 0.08f;
} // namespace

LabeledHSlider::LabeledHSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                const juce::String& caption)
    : labelText (caption.toUpperCase())
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (slider);
    attachment = bindSliderWithDefault (state, parameterID, slider);
    // The slider's own text box is off and the value is painted here, so a change must repaint
    // this component or the text would go stale.
    slider.onValueChange = [this] { repaint(); };
}

LabeledHSlider::~LabeledHSlider() = default;

void LabeledHSlider::resized()
{
    // At height 60 the slider spans 24 to 50 and the text strip above it 10 to 24.
    slider.setBounds (0, getHeight() / 2 - sliderRise, getWidth(), sliderHeight);
}

void LabeledHSlider::paint (juce::Graphics& g)
{
    const juce::Rectangle<int> textArea { 0, slider.getY() - captionRise, getWidth(), captionHeight };

    g.setColour (Palette::white);
    g.setFont (makeFont (captionFontHeight, true, captionKerning));
    g.drawText (labelText, textArea, juce::Justification::centredLeft, true);
    g.drawText (slider.getTextFromValue (slider.getValue()), textArea, juce::Justification::centredRight, true);
}
} // namespace vocalynx
