/*
 * Fills a combo box with the given items, ties it to a parameter and paints an upper-case caption
 * in the strip kept free above the box.
 */
#include "LabeledCombo.h"

#include "Fonts.h"
#include "Palette.h"
#include "ParameterBinding.h"

namespace vocalynx
{
namespace
{
constexpr int firstItemId = 1;
constexpr int boxTop = 16;
constexpr int boxMaxHeight = 34;
constexpr int captionLeft = 2;
constexpr int captionHeight = 13;
constexpr float captionAlpha = 0.85f;
constexpr float captionFontHeight = 9.5f;
constexpr float captionKerning = 0.14f;
} // namespace

LabeledCombo::LabeledCombo (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                            const juce::String& caption, const juce::StringArray& items)
    : labelText (caption.toUpperCase())
{
    // The attachment selects the parameter's current choice as it is made, so the items must
    // already be in the box by then.
    box.addItemList (items, firstItemId);
    addAndMakeVisible (box);
    attachment = bindToParameter<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterID, box);
}

LabeledCombo::~LabeledCombo() = default;

void LabeledCombo::resized()
{
    // A height of 40 leaves 24 for the box; from 50 up it stays at 34, and below 16 the outer jmax
    // keeps it from going negative.
    box.setBounds (0, boxTop, getWidth(), juce::jmax (juce::jmin (getHeight() - boxTop, boxMaxHeight), 0));
}

void LabeledCombo::paint (juce::Graphics& g)
{
    g.setColour (Palette::blush.withAlpha (captionAlpha));
    g.setFont (makeFont (captionFontHeight, true, captionKerning));
    g.drawText (labelText, juce::Rectangle<int> (captionLeft, 0, getWidth(), captionHeight),
                juce::Justification::centredLeft, true);
}
} // namespace vocalynx
