/*
 * Ties a switch to a parameter and paints its caption a fixed gap below it.
 */
#include "LabeledToggle.h"

#include "Fonts.h"
#include "Palette.h"
#include "ParameterBinding.h"

namespace vocalynx
{
namespace
{
constexpr int switchRise = 26;
constexpr int captionGap = 6;
constexpr int captionHeight = 15;
constexpr float captionFontHeight = 11.0f;
constexpr float captionKerning = 0.08f;
} // namespace

LabeledToggle::LabeledToggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                              const juce::String& caption)
    : labelText (caption.toUpperCase())
{
    addAndMakeVisible (button);
    attachment = bindToParameter<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterID, button);
}

LabeledToggle::~LabeledToggle() = default;

void LabeledToggle::resized()
{
    // At height 80 the switch spans 14 to 44 and the caption 50 to 65, so the pair sits roughly
    // around the middle.
    button.setBounds ((getWidth() - switchWidth) / 2, getHeight() / 2 - switchRise, switchWidth, switchHeight);
}

void LabeledToggle::paint (juce::Graphics& g)
{
    g.setColour (Palette::white);
    g.setFont (makeFont (captionFontHeight, true, captionKerning));
    // The caption is kept on one line and may be squeezed horizontally to fit before it is
    // shortened.
    g.drawFittedText (labelText, { 0, button.getBottom() + captionGap, getWidth(), captionHeight },
                      juce::Justification::centred, 1, 0.0f);
}
} // namespace vocalynx
