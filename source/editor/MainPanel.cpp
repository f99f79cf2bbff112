/*
 * Builds the controls above the tab pages and turns clicks on the piano keyboard into parameter
 * edits. buildMainPanel places the controls in root and binds the combos, knobs and MIDI button to
 * the processor's parameters by ID, while the learn button and the keyboard act through callbacks.
 * A key click reaches handleKeyboardClick, which works out a new set of scale notes and writes it
 * through setParameterAsUserEdit. The key learned by the engine is written through that same
 * method.
 */
#include "VocalynxEditor.h"

#include "../gui/Palette.h"
#include "EditorLayout.h"

namespace
{
constexpr float lowestReferenceHz = 415.0f;
// 52 steps from 415 give the items 415 Hz to 466 Hz, with 440 Hz at index 25.
constexpr int referenceSteps = 52;

juce::StringArray referenceItems()
{
    juce::StringArray items;
    for (int i = 0; i < referenceSteps; ++i)
        items.add (juce::String ((int) lowestReferenceHz + i) + " Hz");
    return items;
}

// Three fader tracks with their knobs at different heights; lit when on.
void paintMidiFollowIcon (juce::Graphics& g, juce::Rectangle<float> area, bool on)
{
    const auto c = area.getCentre();
    const auto colour = on ? juce::Colour (vocalynx::Palette::accentRed) : juce::Colours::white;
    // Positive offsets lie lower on the screen, so the middle knob, at -4, sits highest.
    constexpr float knobOffsets[] = { 3.0f, -4.0f, 1.0f };

    for (int i = 0; i < 3; ++i)
    {
        // The tracks stand at -7, 0 and +7 around the centre.
        const float x = c.x - 7.0f + 7.0f * (float) i;
        g.setColour (colour.withAlpha ((juce::uint8) 0x99));
        g.fillRect (x - 0.75f, c.y - 9.0f, 1.5f, 18.0f);
        g.setColour (colour);
        g.fillRoundedRectangle (x - 3.0f, c.y + knobOffsets[i] - 2.0f, 6.0f, 4.0f, 1.0f);
    }
}

// Pairs a caption with its parameter. A spec's place in its array also decides its place on the
// panel, as the loop index goes into the bounds functions.
struct KnobSpec
{
    const char* caption;
    const char* parameterID;
};
} // namespace

void VocalynxEditor::buildMainPanel()
{
    using namespace EditorLayout;
    auto& state = processorRef.apvts;

    root.addAndMakeVisible (pitchDisplay);
    pitchDisplay.setBounds (displayArea);

    keyCombo = std::make_unique<vocalynx::LabeledCombo> (state, ParamID::key, "Key", noteNames());
    root.addAndMakeVisible (*keyCombo);
    // The qualifier is needed: inside this class the plain name means the member, which hides the
    // rectangle from the using directive.
    keyCombo->setBounds (EditorLayout::keyCombo);

    scaleCombo = std::make_unique<vocalynx::LabeledCombo> (state, ParamID::scale, "Scale / Chord", scaleNames());
    root.addAndMakeVisible (*scaleCombo);
    scaleCombo->setBounds (EditorLayout::scaleCombo);

    midiFollowButton = std::make_unique<vocalynx::IconButton> ("MIDI follow", paintMidiFollowIcon, false);
    root.addAndMakeVisible (*midiFollowButton);
    midiFollowButton->setBounds (EditorLayout::midiFollowButton);
    // The attachment passes on the toggle state, so a click has to change that state for the
    // parameter to follow.
    midiFollowButton->setClickingTogglesState (true);
    midiFollowButton->setTooltip ("Follow MIDI notes as the target pitch");
    midiFollowAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, ParamID::midiFollow,
                                                                                                   *midiFollowButton);

    root.addAndMakeVisible (learnButton);
    learnButton.setBounds (EditorLayout::learnButton);
    learnButton.getProperties().set ("style", "learn");
    // This just starts the listening. The result is collected later by applyLearnedKey on the
    // editor's timer.
    learnButton.onClick = [this] { processorRef.getEngine().startKeyLearn(); };

    referenceCombo = std::make_unique<vocalynx::LabeledCombo> (state, ParamID::reference, "Reference", referenceItems());
    root.addAndMakeVisible (*referenceCombo);
    referenceCombo->setBounds (EditorLayout::referenceCombo);

    root.addAndMakeVisible (keyboard);
    keyboard.setBounds (keyboardBounds());
    keyboard.onNoteClicked = [this] (int pitchClass) { handleKeyboardClick (pitchClass); };

    const KnobSpec mainSpecs[] = { { "Correction", ParamID::correction }, { "Speed", ParamID::speed }, { "Note Trans", ParamID::noteTrans } };
    for (int k = 0; k < (int) std::size (mainSpecs); ++k)
    {
        auto knob = std::make_unique<vocalynx::LabeledKnob> (state, mainSpecs[k].parameterID, mainSpecs[k].caption, true);
        root.addAndMakeVisible (*knob);
        knob->setBounds (mainKnobBounds (k));
        // root does not own its children, so the vector has to keep the knob alive.
        mainKnobs.push_back (std::move (knob));
    }

    const KnobSpec detailSpecs[] = { { "Flex", ParamID::flex }, { "Human", ParamID::human }, { "Formant", ParamID::formant }, { "Vibrato", ParamID::vibrato }, { "Mix", ParamID::mix } };
    for (int k = 0; k < (int) std::size (detailSpecs); ++k)
    {
        auto knob = std::make_unique<vocalynx::LabeledKnob> (state, detailSpecs[k].parameterID, detailSpecs[k].caption, false);
        root.addAndMakeVisible (*knob);
        knob->setBounds (detailKnobBounds (k));
        detailKnobs.push_back (std::move (knob));
    }
}

void VocalynxEditor::handleKeyboardClick (int pitchClass)
{
    // The exclusive or flips the clicked note and keeps the others. With notes 0, 4 and 7 on, the
    // mask is 0x91, and a click on 4 makes it 0x81. The mask is read before the first write below,
    // so the edits cannot affect their own starting point.
    const auto mask = (uint16_t) (processorRef.computeScaleMask() ^ (1u << pitchClass));

    // Writes the whole set, not just the clicked note, because the current mask can come from a
    // scale that the note switches do not reflect. The custom scale chosen afterwards then starts
    // from what the keyboard showed.
    for (int i = 0; i < numPitchClasses; ++i)
        setParameterAsUserEdit (noteEnId (i), (mask >> i) & 1u ? 1.0f : 0.0f);

    setParameterAsUserEdit (ParamID::scale, (float) customScaleIndex);
}

// Changes made for the user from the editor's own code, like those of its
// controls, are wrapped in a gesture, so that hosts record them as the user's
// edits and write automation for them.
void VocalynxEditor::setParameterAsUserEdit (const juce::String& parameterID, float plainValue)
{
    // An unknown ID ends here, before a gesture is opened that would have to be closed again.
    auto* parameter = processorRef.apvts.getParameter (parameterID);
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    // The value is in the parameter's own units, such as a list index for the scale, not scaled to
    // 0 to 1.
    processorRef.setParameterPlain (parameterID, plainValue);
    parameter->endChangeGesture();
}
