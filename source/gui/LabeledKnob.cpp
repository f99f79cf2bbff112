/*
 * Shows a knob in one of two fixed sizes and paints the caption and current value below it. The
 * size flag is set at construction and drives both the layout and the fonts, while the texts hang
 * from the knob's bottom edge.
 */
#include "LabeledKnob.h"

#include "Fonts.h"
#include "Palette.h"
#include "ParameterBinding.h"

namespace vocalynx
{
namespace
{
constexpr int largeKnobSize = 78;
constexpr int knobSize = 56;
constexpr int knobTop = 2;
constexpr int captionGap = 2;
constexpr int captionHeight = 15;
constexpr int valueGap = 18;
constexpr int valueHeight = 16;
constexpr float largeCaptionFontHeight = 12.0f;
constexpr float captionFontHeight = 11.0f;
constexpr float captionKerning = 0.06f;
constexpr float largeValueFontHeight = 13.0f;
constexpr float valueFontHeight = 12.0f;
constexpr float valueAlpha = 0.92f;
} // namespace

LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                          const juce::String& caption, bool isLargeKnob)
    : labelText (caption.toUpperCase()),
      large (isLargeKnob)
{
    addAndMakeVisible (slider);
    attachment = bindSliderWithDefault (state, parameterID, slider);
    // The value text belongs to this component, not to the knob, so it has to be repainted when
    // the value changes.
    slider.onValueChange = [this] { repaint(); };
}

LabeledKnob::~LabeledKnob() = default;

void LabeledKnob::resized()
{
    const auto size = large ? largeKnobSize : knobSize;
    slider.setBounds (getWidth() / 2 - size / 2, knobTop, size, size);
}

void LabeledKnob::paint (juce::Graphics& g)
{
    // The small knob ends at 58, putting the caption at 60 to 75 and the value at 76 to 92; the
    // large one ends at 80, so its value reaches down to 114.
    const auto bottom = slider.getBottom();

    g.setColour (Palette::white);
    g.setFont (makeFont (large ? largeCaptionFontHeight : captionFontHeight, true, captionKerning));
    g.drawText (labelText, juce::Rectangle<int> (0, bottom + captionGap, getWidth(), captionHeight),
                juce::Justification::centred, true);

    g.setColour (Palette::white.withAlpha (valueAlpha));
    g.setFont (makeFont (large ? largeValueFontHeight : valueFontHeight, true, 0.0f));
    g.drawText (slider.getTextFromValue (slider.getValue()), juce::Rectangle<int> (0, bottom + valueGap, getWidth(), valueHeight),
                juce::Justification::centred, true);
}
} // namespace vocalynx
