/*
 * Fills the tab pages and switches between them. buildPages creates one TabPage per tab name, and
 * a PageBuilder then adds the items in the order of the chained calls, binding controls to
 * parameters by ID. Info items hold a function instead of a binding and form their text from
 * current values when asked, which the editor's timer prompts for the selected page. Once built,
 * the pages lie on top of each other and showPage decides which one is seen.
 */
#include "VocalynxEditor.h"

#include "../engine/MechanicalMode.h"
#include "../engine/TargetNotes.h"
#include "../engine/VoiceRanges.h"
#include "../gui/InfoText.h"
#include "../gui/LabeledHSlider.h"
#include "../gui/LabeledToggle.h"
#include "EditorLayout.h"

namespace
{
juce::StringArray choicesOf (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // A missing parameter and one of another type both fail the cast and give an empty list.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (id)))
        return choice->choices;

    return {};
}

juce::String pitchRangeText (float voiceType)
{
    const auto range = voiceRangeFor ((int) voiceType);
    // The casts drop the fraction, so a limit of 82.4 would read 82.
    return juce::String ((int) range.lowestHz) + " - " + juce::String ((int) range.highestHz) + " Hz";
}

juce::String characterText (float mechMode)
{
    // The raw value of a choice parameter is its index held as a float, hence the cast.
    switch ((int) mechMode)
    {
        case mechRobot: return "Monotone robot on the key root";
        case mechRing: return "Ring modulator (metallic)";
        case mechComb: return "Short comb filter (tube voice)";
        default: return "Off";
    }
}

juce::String heldNoteText (int note)
{
    if (note < 0)
        return "No MIDI note";

    // Integer division gives the octave: with twelve notes to the octave, note 60 yields 5, to
    // which octaveOfNoteZero is added.
    return noteNames()[pitchClassOf (note)] + juce::String (note / notesPerOctave + octaveOfNoteZero);
}

// Builds the items of one page in order; widths are in design units.
class PageBuilder
{
public:
    // Holds references only, so a builder can be a temporary while the items it adds stay with the
    // page.
    PageBuilder (vocalynx::TabPage& pageToFill, juce::AudioProcessorValueTreeState& stateToBind)
        : page (pageToFill), state (stateToBind) {}

    PageBuilder& toggle (const juce::String& caption, const juce::String& id, int width)
    {
        page.add (std::make_unique<vocalynx::LabeledToggle> (state, id, caption), width);
        return *this;
    }

    PageBuilder& slider (const juce::String& caption, const juce::String& id, int width)
    {
        page.add (std::make_unique<vocalynx::LabeledHSlider> (state, id, caption), width);
        return *this;
    }

    PageBuilder& combo (const juce::String& caption, const juce::String& id, int width)
    {
        // The items come from the parameter itself, which keeps the list in step with its indices.
        page.add (std::make_unique<vocalynx::LabeledCombo> (state, id, caption, choicesOf (state, id)), width);
        return *this;
    }

    PageBuilder& knob (const juce::String& caption, const juce::String& id, int width)
    {
        page.add (std::make_unique<vocalynx::LabeledKnob> (state, id, caption, false), width);
        return *this;
    }

    // The provider runs long after the page is built, so whatever it captures must live as long as
    // the page.
    PageBuilder& info (const juce::String& caption, std::function<juce::String()> provider, int width)
    {
        page.add (std::make_unique<vocalynx::InfoText> (caption, std::move (provider)), width);
        return *this;
    }

    PageBuilder& spacer()
    {
        page.addSpacer();
        return *this;
    }

private:
    vocalynx::TabPage& page;
    juce::AudioProcessorValueTreeState& state;
};
} // namespace

void VocalynxEditor::buildPages()
{
    auto& state = processorRef.apvts;
    auto& owner = processorRef;

    // The pages have to exist before the builders below refer to them. Indices 0 to 6 are used, so
    // tabNames() must hold at least seven names.
    for (int i = 0; i < tabNames().size(); ++i)
        pages.push_back (std::make_unique<vocalynx::TabPage>());

    auto page = [&] (int index) { return PageBuilder (*pages[(size_t) index], state); };
    // Looks up the parameter's atomic value once; the info functions keep a copy of the pointer
    // and just load from it.
    auto parameterValue = [&state] (const char* id) { return state.getRawParameterValue (id); };

    page (0)
        .toggle ("Clean", ParamID::cleanOn, 70)
        .slider ("Cleanup", ParamID::cleanup, 150)
        .slider ("Low Cut", ParamID::lowCut, 150)
        .combo ("Hum", ParamID::hum, 110)
        .spacer()
        .knob ("Tighten", ParamID::tighten, 80)
        .knob ("Onset", ParamID::onset, 80)
        .knob ("Sensitivity", ParamID::sensitivity, 80);

    // The Formant knob here and the one on the main panel share a parameter, so each follows the
    // other.
    page (1)
        .combo ("Voice Type", ParamID::voiceType, 180)
        .toggle ("Formant Preserve", ParamID::formantPreserve, 130)
        .knob ("Formant", ParamID::formant, 80)
        .info (
            "Pitch range", [value = parameterValue (ParamID::voiceType)] { return pitchRangeText (value->load()); }, 200);

    page (2)
        .knob ("Depth", ParamID::vibrato, 80)
        .knob ("Rate", ParamID::vibRate, 80)
        .knob ("Delay", ParamID::vibDelay, 80)
        .combo ("Shape", ParamID::vibShape, 150);

    // The builder gets a name here because the loop adds to the same page several times.
    auto harmony = page (3);
    // The captions count from 1, the parameter IDs from 0.
    for (int v = 0; v < numHarmonyVoices; ++v)
        harmony.combo ("Voice " + juce::String (v + 1), harmIntervalId (v), 112)
            .knob ("Level", harmLevelId (v), 66)
            .knob ("Pan", harmPanId (v), 66);

    page (4)
        .combo ("Mech Mode", ParamID::mechMode, 150)
        .knob ("Freq", ParamID::mechFreq, 80)
        .knob ("Mix", ParamID::mechMix, 80)
        .info (
            "Character", [value = parameterValue (ParamID::mechMode)] { return characterText (value->load()); }, 330);

    page (5)
        .knob ("Drive", ParamID::drive, 80)
        .knob ("Width", ParamID::width, 80);

    // The reference capture of owner outlasts this method because owner is itself a reference to
    // the processor, not a local object.
    page (6)
        .toggle ("Follow MIDI", ParamID::midiFollow, 110)
        .info (
            "Held note", [&owner] { return heldNoteText (owner.getEngine().snapshot().heldNote.load()); }, 180)
        .info (
            "How it works", [] { return juce::String ("Held MIDI note sets the target pitch class"); }, 400);

    for (auto& p : pages)
    {
        // addChildComponent leaves the page hidden, unlike addAndMakeVisible. All pages get the
        // same bounds, so more than one visible would overlap.
        root.addChildComponent (*p);
        p->setBounds (EditorLayout::pagePanel.withWidth (std::max (0, EditorLayout::pagePanel.getWidth()))
                          .withHeight (std::max (0, EditorLayout::pagePanel.getHeight())));
    }

    // Page 0 is shown directly, without waiting for the strip to report a tab change.
    pages[0]->setVisible (true);

    root.addAndMakeVisible (tabStrip);
    tabStrip.setBounds (EditorLayout::tabArea);
    tabStrip.onTabChanged = [this] (int index) { showPage (index); };
}

void VocalynxEditor::showPage (int index)
{
    // Hides the other pages in the same pass; an index outside the list would hide them all.
    for (int j = 0; j < (int) pages.size(); ++j)
        pages[(size_t) j]->setVisible (j == index);
}
