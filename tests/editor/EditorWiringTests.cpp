/*
 * Checks that the editor's controls are connected to the right parameters and engine values, in
 * both directions. A table describes the tab pages, and each control in it is compared by kind,
 * caption and position and then tested by moving its parameter. Other tests click buttons, choose
 * combo items or write to the engine's snapshot, tick the probe where a refresh is needed, and
 * read the result on the opposite side. Gesture recorders verify how the editor reports its
 * changes to the host.
 */
#include "gui/GuiTestSupport.h"
#include "support/EditorProbe.h"
#include "support/GestureRecorder.h"

#include <editor/VocalynxEditor.h>
#include <gui/InfoText.h>
#include <gui/LabeledCombo.h>
#include <gui/LabeledHSlider.h>
#include <gui/LabeledKnob.h>
#include <gui/LabeledToggle.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
float valueOf (VocalynxProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// The parameter must exist, since the lookup result is dereferenced unchecked.
juce::RangedAudioParameter& parameterOf (VocalynxProcessor& processor, const juce::String& id)
{
    return *processor.apvts.getParameter (id);
}

// A press and release in the middle of the button, as the mouse gives them.
void click (juce::Button& button)
{
    // Button overrides the mouse callbacks as protected members, while Component declares them
    // public, so the calls go through a Component reference.
    juce::Component& asComponent = button;
    // Press and release use the same point inside the button; a release outside it would not count
    // as a click.
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    asComponent.mouseDown (guitest::mouseEvent (button, centre));
    asComponent.mouseUp (guitest::mouseEvent (button, centre));
}

// The processor comes first so that it outlives the editor and the probe, which are destroyed
// before it.
struct EditorWiring : public ::testing::Test
{
    VocalynxProcessor processor;
    std::unique_ptr<VocalynxEditor> editor = std::make_unique<VocalynxEditor> (processor);
    EditorProbe probe { *editor };
};

enum class Kind
{
    toggle,
    slider,
    combo,
    knob,
    info
};

const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::toggle: return "switch";
        case Kind::slider: return "slider";
        case Kind::combo: return "selector";
        case Kind::knob: return "knob";
        case Kind::info: return "information text";
    }
    // Reached only by a value outside the enumerators, since the switch handles all five.
    return "?";
}

// Holds only the horizontal placement, because the controls of a page share one vertical position
// and height, which the test supplies.
struct PageItem
{
    Kind kind;
    const char* caption;     // as shown
    const char* parameterID; // empty for information texts
    int x, width;
};

struct PageRow
{
    const char* tab;
    std::vector<PageItem> items;
};

// Every page of the tab strip with its controls in order: kind, caption, the
// parameter each control is bound to, and where it sits on the page.
std::vector<PageRow> expectedPages()
{
    return {
        { "CLEAN",
          { { Kind::toggle, "CLEAN", "cleanOn", 18, 70 },
            { Kind::slider, "CLEANUP", "cleanup", 104, 150 },
            { Kind::slider, "LOW CUT", "lowCut", 270, 150 },
            { Kind::combo, "HUM", "hum", 436, 110 },
            { Kind::knob, "TIGHTEN", "tighten", 588, 80 },
            { Kind::knob, "ONSET", "onset", 684, 80 },
            { Kind::knob, "SENSITIVITY", "sensitivity", 780, 80 } } },
        { "VOICE",
          { { Kind::combo, "VOICE TYPE", "voiceType", 18, 180 },
            { Kind::toggle, "FORMANT PRESERVE", "formantPreserve", 214, 130 },
            { Kind::knob, "FORMANT", "formant", 360, 80 },
            { Kind::info, "Pitch range", "", 456, 200 } } },
        { "VIBRATO",
          { { Kind::knob, "DEPTH", "vibrato", 18, 80 },
            { Kind::knob, "RATE", "vibRate", 114, 80 },
            { Kind::knob, "DELAY", "vibDelay", 210, 80 },
            { Kind::combo, "SHAPE", "vibShape", 306, 150 } } },
        { "HARMONY",
          { { Kind::combo, "VOICE 1", "harm1Interval", 18, 112 },
            { Kind::knob, "LEVEL", "harm1Level", 146, 66 },
            { Kind::knob, "PAN", "harm1Pan", 228, 66 },
            { Kind::combo, "VOICE 2", "harm2Interval", 310, 112 },
            { Kind::knob, "LEVEL", "harm2Level", 438, 66 },
            { Kind::knob, "PAN", "harm2Pan", 520, 66 },
            { Kind::combo, "VOICE 3", "harm3Interval", 602, 112 },
            { Kind::knob, "LEVEL", "harm3Level", 730, 66 },
            { Kind::knob, "PAN", "harm3Pan", 812, 66 } } },
        { "MECH",
          { { Kind::combo, "MECH MODE", "mechMode", 18, 150 },
            { Kind::knob, "FREQ", "mechFreq", 184, 80 },
            { Kind::knob, "MIX", "mechMix", 280, 80 },
            { Kind::info, "Character", "", 376, 330 } } },
        { "FX", { { Kind::knob, "DRIVE", "drive", 18, 80 }, { Kind::knob, "WIDTH", "width", 114, 80 } } },
        { "MIDI",
          { { Kind::toggle, "FOLLOW MIDI", "midiFollow", 18, 110 },
            { Kind::info, "Held note", "", 144, 180 },
            { Kind::info, "How it works", "", 340, 400 } } },
    };
}

// Whatever is none of the four control types counts as an information text. A component of some
// unexpected type is still caught where an information text belongs, because captionOf gives an
// empty caption for it.
Kind kindOf (juce::Component& component)
{
    if (dynamic_cast<vocalynx::LabeledToggle*> (&component) != nullptr)
        return Kind::toggle;
    if (dynamic_cast<vocalynx::LabeledHSlider*> (&component) != nullptr)
        return Kind::slider;
    if (dynamic_cast<vocalynx::LabeledCombo*> (&component) != nullptr)
        return Kind::combo;
    if (dynamic_cast<vocalynx::LabeledKnob*> (&component) != nullptr)
        return Kind::knob;
    return Kind::info;
}

juce::String captionOf (juce::Component& component)
{
    if (auto* toggle = dynamic_cast<vocalynx::LabeledToggle*> (&component))
        return toggle->getLabelText();
    if (auto* slider = dynamic_cast<vocalynx::LabeledHSlider*> (&component))
        return slider->getLabelText();
    if (auto* combo = dynamic_cast<vocalynx::LabeledCombo*> (&component))
        return combo->getLabelText();
    if (auto* knob = dynamic_cast<vocalynx::LabeledKnob*> (&component))
        return knob->getLabelText();
    if (auto* info = dynamic_cast<vocalynx::InfoText*> (&component))
        return info->getTitle();
    return {};
}

// Moves the parameter away from its default to a value no other parameter
// of the page holds, and reports whether the control shows exactly that.
::testing::AssertionResult followsParameter (VocalynxProcessor& processor, juce::Component& control, const juce::String& id)
{
    // The values set here are normalised from 0 to 1, while the comparison uses the plain value,
    // which is what the controls show.
    auto& parameter = parameterOf (processor, id);
    // Goes to the far end of the range: a default below 0.5 moves to 1, any other to 0.
    const auto moved = parameter.getDefaultValue() < 0.5f ? 1.0f : 0.0f;
    // A discrete parameter would snap 0.37 to its nearest step, which might be the default again,
    // so it gets the end value instead.
    const auto distinctive = parameter.isDiscrete() ? moved : 0.37f;
    parameter.setValueNotifyingHost (distinctive);
    // Read before the default is restored below, since it is the value the control is compared
    // with.
    const auto plainValue = valueOf (processor, id);

    double shown = 0.0;
    // Brings what the control shows into the parameter's plain units. A switch counts as 1 or 0,
    // and a combo's item IDs start at 1, so ID 3 stands for choice 2.
    if (auto* toggle = dynamic_cast<vocalynx::LabeledToggle*> (&control))
        shown = toggle->button.getToggleState() ? 1.0 : 0.0;
    else if (auto* slider = dynamic_cast<vocalynx::LabeledHSlider*> (&control))
        shown = slider->slider.getValue();
    else if (auto* combo = dynamic_cast<vocalynx::LabeledCombo*> (&control))
        shown = combo->box.getSelectedId() - 1;
    else if (auto* knob = dynamic_cast<vocalynx::LabeledKnob*> (&control))
        shown = knob->slider.getValue();

    // Restores the default before the comparison, so the parameter is back in place whether the
    // check succeeds or fails and the next control starts from an unchanged state.
    parameter.setValueNotifyingHost (parameter.getDefaultValue());

    // The small tolerance absorbs rounding between the parameter's float and the slider's double.
    if (std::abs (shown - (double) plainValue) > 1.0e-4)
        return ::testing::AssertionFailure() << "shows " << shown << " while " << id << " is " << plainValue;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F (EditorWiring, EachTabPageHoldsItsControlsBoundAndPlaced)
{
    const auto rows = expectedPages();
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ (probe.pages().size(), rows.size());

    for (size_t p = 0; p < rows.size(); ++p)
    {
        const auto& row = rows[p];
        auto& page = *probe.pages()[p];
        EXPECT_EQ (VocalynxEditor::tabNames()[(int) p], row.tab);
        // The number of children must match exactly, so a control missing from the table is
        // reported too, and the child access below stays within range.
        ASSERT_EQ ((size_t) page.getNumChildComponents(), row.items.size()) << row.tab;

        for (size_t i = 0; i < row.items.size(); ++i)
        {
            const auto& item = row.items[i];
            auto& control = *page.getChildComponent ((int) i);
            // Item numbers in messages count from 1: the HUM selector reads "CLEAN item 4 (HUM)".
            const auto where = juce::String (row.tab) + " item " + juce::String ((int) i + 1) + " (" + item.caption + ")";

            EXPECT_EQ (kindOf (control), item.kind) << where << " is not a " << nameOf (item.kind);
            EXPECT_EQ (captionOf (control), item.caption) << where;
            EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (item.x, 4, item.width, 94)) << where;
            // Information texts have no parameter and an empty ID, which followsParameter could
            // not look up.
            if (item.kind != Kind::info)
            {
                EXPECT_TRUE (followsParameter (processor, control, item.parameterID)) << where;
            }
        }
    }
}

TEST_F (EditorWiring, ComboItemsAreTheParameterChoices)
{
    struct Case
    {
        int page, item;
        const char* id;
    };
    // Page and item count from 0 and follow the order in expectedPages: { 0, 3 } is the fourth
    // control of the CLEAN page, the HUM selector.
    for (const auto& c : { Case { 0, 3, "hum" }, Case { 1, 0, "voiceType" }, Case { 2, 3, "vibShape" },
                           Case { 3, 0, "harm1Interval" }, Case { 3, 6, "harm3Interval" }, Case { 4, 0, "mechMode" } })
    {
        // The reference casts throw if the child is not a combo or the parameter is not a choice,
        // which ends the test with a failure instead of a null access.
        auto& box = dynamic_cast<vocalynx::LabeledCombo&> (*probe.pages()[(size_t) c.page]->getChildComponent (c.item)).box;
        const auto& choices = dynamic_cast<juce::AudioParameterChoice&> (parameterOf (processor, c.id)).choices;
        ASSERT_EQ (box.getNumItems(), choices.size()) << c.id;
        for (int i = 0; i < choices.size(); ++i)
        {
            EXPECT_EQ (box.getItemText (i), choices[i]) << c.id;
            // JUCE keeps ID 0 for "nothing selected", so the items start at 1. The minus 1 in
            // followsParameter relies on this numbering.
            EXPECT_EQ (box.getItemId (i), i + 1) << c.id;
        }
    }
}

// The items run from 415 to 466 Hz in steps of one, which makes 466 - 415 + 1 = 52. The index is
// the frequency minus 415, so 440 Hz is item 25.
TEST_F (EditorWiring, ReferenceSelectorHasFiftyTwoWholeHertzAndMapsBothWays)
{
    auto& box = probe.referenceCombo().box;
    ASSERT_EQ (box.getNumItems(), 52);
    EXPECT_EQ (box.getItemText (0), "415 Hz");
    EXPECT_EQ (box.getItemText (25), "440 Hz");
    EXPECT_EQ (box.getItemText (51), "466 Hz");
    EXPECT_EQ (box.getSelectedItemIndex(), 25) << "the default 440 Hz";

    for (int i = 0; i < 52; ++i)
    {
        const auto hz = (float) (415 + i);
        EXPECT_EQ (box.getItemText (i), juce::String (415 + i) + " Hz");

        // First direction: the host sets the parameter and the selector has to follow at once,
        // without a tick.
        processor.setParameterPlain ("reference", hz);
        EXPECT_EQ (box.getSelectedItemIndex(), i) << hz << " Hz set by the host";

        // Second direction, starting from 440 Hz so that the choice has something to change.
        // Without this step the parameter would still hold the expected value from the check
        // above. Only item 25 selects what is already there.
        processor.setParameterPlain ("reference", 440.0f);
        // The synchronous notification makes the change reach the parameter before the next line
        // reads it.
        box.setSelectedItemIndex (i, juce::sendNotificationSync);
        EXPECT_EQ (valueOf (processor, "reference"), hz) << "item " << i << " chosen";
    }
}

TEST_F (EditorWiring, HeaderAndMainPanelButtonsDoWhatTheySay)
{
    click (probe.bypassButton());
    EXPECT_EQ (valueOf (processor, "bypass"), 1.0f);
    click (probe.bypassButton());
    EXPECT_EQ (valueOf (processor, "bypass"), 0.0f);
    processor.setParameterPlain ("bypass", 1.0f);
    EXPECT_TRUE (probe.bypassButton().getToggleState()) << "the button follows the host";
    // Switches bypass off again so that the checks below start from the normal state.
    processor.setParameterPlain ("bypass", 0.0f);

    probe.tabStrip().setCurrentTab (6);
    // The header of the MIDI page has its own switch for the same parameter as the main panel's
    // button. Each of the two is clicked once and the other one has to show the change.
    auto& midiPageSwitch = dynamic_cast<vocalynx::LabeledToggle&> (*probe.pages()[6]->getChildComponent (0)).button;
    click (probe.midiFollowButton());
    EXPECT_EQ (valueOf (processor, "midiFollow"), 1.0f);
    EXPECT_TRUE (midiPageSwitch.getToggleState()) << "the MIDI page's switch follows the button";
    click (midiPageSwitch);
    EXPECT_EQ (valueOf (processor, "midiFollow"), 0.0f);
    EXPECT_FALSE (probe.midiFollowButton().getToggleState()) << "the button follows the MIDI page's switch";

    // Walks through both settings slots. A holds a mix of 100, and the first switch carries it
    // over to B, where it is then set to 50. Switching back must bring 100 and switching once more
    // 50, which shows that each slot keeps its own value.
    processor.setParameterPlain ("mix", 100.0f);
    click (probe.abButton());
    EXPECT_EQ (valueOf (processor, "mix"), 100.0f) << "the first switch keeps the settings";
    // The caption changes only on a refresh, whereas the parameter values above and below switch
    // with the click itself.
    probe.tick();
    EXPECT_EQ (probe.abButton().getButtonText(), "B/A");
    processor.setParameterPlain ("mix", 50.0f);
    click (probe.abButton());
    EXPECT_EQ (valueOf (processor, "mix"), 100.0f) << "back to A";
    click (probe.abButton());
    EXPECT_EQ (valueOf (processor, "mix"), 50.0f) << "back to B";

    EXPECT_FALSE (processor.getEngine().snapshot().keyLearnActive.load());
    // The click starts learning in the engine right away; the button's caption follows with the
    // next tick.
    click (probe.learnButton());
    EXPECT_TRUE (processor.getEngine().snapshot().keyLearnActive.load());
    probe.tick();
    EXPECT_EQ (probe.learnButton().getButtonText(), juce::String (juce::CharPointer_UTF8 ("LISTENING\xe2\x80\xa6")));
}

// Every value change the editor makes is wrapped in a gesture, so that hosts
// record it as an edit of the user's and write automation correctly.
TEST_F (EditorWiring, EveryEditorInteractionChangesParametersInsideGesturePairs)
{
    // One interaction with the IDs of the parameters it must change. The action is kept as a
    // function so that it runs only once the recorders are listening.
    struct Case
    {
        const char* name;
        std::vector<const char*> changed;
        std::function<void()> act;
    };

    auto& cleanSwitch = dynamic_cast<vocalynx::LabeledToggle&> (*probe.pages()[0]->getChildComponent (0)).button;

    const Case cases[] = {
        { "key chosen in its selector", { "key" }, [&] { probe.keyCombo().box.setSelectedId (3, juce::sendNotificationSync); } },
        { "scale chosen in its selector", { "scale" }, [&] { probe.scaleCombo().box.setSelectedId (2, juce::sendNotificationSync); } },
        { "bypass clicked", { "bypass" }, [&] { click (probe.bypassButton()); } },
        { "MIDI follow clicked", { "midiFollow" }, [&] { click (probe.midiFollowButton()); } },
        { "page switch clicked", { "cleanOn" }, [&] { click (cleanSwitch); } },
        { "keyboard key clicked", { "scale", "noteEn1" }, [&] { editor->handleKeyboardClick (1); } },
        { "learned key applied", { "key", "scale" }, [&] {
             // Plays the part of the engine by putting a finished result into the snapshot. The
             // tick finds the ready flag and applies the learned key and mode, so this change made
             // without the user's hand has to use gestures as well.
             processor.getEngine().snapshot().learnedKey = 7;
             processor.getEngine().snapshot().learnedMode = 2;
             processor.getEngine().snapshot().keyResultReady = true;
             probe.tick();
         } },
    };

    for (const auto& c : cases)
    {
        // The reset comes before the recorders are created, so its own parameter changes are not
        // counted. It also gives each case the same starting values, whatever the case before it
        // left behind.
        processor.resetAllParameters();
        std::vector<std::unique_ptr<GestureRecorder>> recorders;
        // Every parameter gets a recorder, not just the expected ones, so side effects on others
        // are seen too. The pointers keep each recorder at a fixed address while the vector grows.
        for (auto* parameter : processor.getParameters())
            recorders.push_back (std::make_unique<GestureRecorder> (*parameter));

        c.act();

        for (size_t i = 0; i < recorders.size(); ++i)
        {
            const auto& recorder = *recorders[i];
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID&> (recorder.parameter).paramID;
            const bool expectedToChange = std::find_if (c.changed.begin(), c.changed.end(), [&] (const char* changed) { return id == changed; })
                                          != c.changed.end();
            // Listed parameters must have changed, with their changes inside gestures. The others
            // are allowed to change, as long as that too happens inside a gesture.
            if (expectedToChange)
                EXPECT_TRUE (recorder.changedOnlyInsideGestures())
                    << c.name << ": " << id << " changed " << recorder.changes << " times, " << recorder.changesOutsideGestures
                    << " outside gestures, " << recorder.starts << " starts, " << recorder.ends << " ends";
            else
                EXPECT_EQ (recorder.changesOutsideGestures, 0) << c.name << ": " << id;
        }
    }
}

// A set bit n in the mask means that pitch class n belongs to the scale. D major has the classes
// 1, 2, 4, 6, 7, 9 and 11, which add up to 0x0AD6. A minor and C major share their notes and
// therefore the mask 0x0AB5.
TEST_F (EditorWiring, RefreshHandsTheKeyboardTheScaleAndTheRoundedSungNote)
{
    struct Case
    {
        const char* name;
        int key, scale;
        bool voiced;
        float detectedNote;
        uint16_t mask;
        int highlighted;
    };

    // The sung note is rounded to the nearest semitone and then reduced to its pitch class: 56.8
    // becomes 57 and lights 9, 60.5 becomes 61 and lights 1. Below zero the result must wrap
    // upwards, as C++ keeps the sign of a remainder: -0.6 becomes -1 and lights 11, -1.5 becomes
    // -2 and lights 10.
    const Case cases[] = {
        { "chromatic, A3 a little flat", 0, 0, true, 56.8f, 0x0FFF, 9 },
        { "D major, a half rounds up", 2, 1, true, 60.5f, 0x0AD6, 1 },
        { "D major, just below a half", 2, 1, true, 60.49f, 0x0AD6, 0 },
        { "A minor, a note below 0", 9, 2, true, -0.6f, 0x0AB5, 11 },
        { "A minor, a half below 0 rounds away from zero", 9, 2, true, -1.5f, 0x0AB5, 10 },
        { "unvoiced: nothing lit though a note was left", 0, 1, false, 64.0f, 0x0AB5, -1 },
    };

    for (const auto& c : cases)
    {
        processor.setParameterPlain ("key", (float) c.key);
        processor.setParameterPlain ("scale", (float) c.scale);
        // The last case leaves a detected note of 64 in place with voiced switched off, so only
        // this flag can be what keeps the key dark. A highlight of -1 means no key.
        processor.getEngine().snapshot().voiced = c.voiced;
        processor.getEngine().snapshot().detectedNote = c.detectedNote;
        probe.tick();

        EXPECT_EQ (probe.keyboard().getNoteMask(), c.mask) << c.name;
        EXPECT_EQ (probe.keyboard().getHighlightedPc(), c.highlighted) << c.name;
        // The display gets the same mask as the keyboard, so the two cannot disagree about the
        // scale.
        EXPECT_EQ (probe.display().getSnapshot().scaleMask, c.mask) << c.name;
    }
}

TEST_F (EditorWiring, RefreshHandsTheDisplayEachPublishedValueInItsOwnField)
{
    struct Case
    {
        const char* name;
        float hz, detected, corrected, target;
        bool voiced, inTune;
    };

    // The note values within a case differ from one another, so two swapped fields cannot pass.
    // The first case also has voiced and inTune unequal, which tells these two flags apart.
    const Case cases[] = {
        { "voiced, out of tune", 221.7f, 57.13f, 57.61f, 58.0f, true, false },
        { "voiced, in tune", 392.4f, 67.04f, 66.97f, 67.0f, true, true },
        { "unvoiced, no target", 0.0f, 52.3f, 51.8f, -1.0f, false, false },
    };

    for (const auto& c : cases)
    {
        processor.getEngine().snapshot().detectedHz = c.hz;
        processor.getEngine().snapshot().detectedNote = c.detected;
        processor.getEngine().snapshot().correctedNote = c.corrected;
        processor.getEngine().snapshot().targetNote = c.target;
        processor.getEngine().snapshot().voiced = c.voiced;
        processor.getEngine().snapshot().inTune = c.inTune;
        probe.tick();

        const auto& shown = probe.display().getSnapshot();
        // The values are handed over without arithmetic, so exact comparison is right even for
        // floats.
        EXPECT_EQ (shown.detectedHz, c.hz) << c.name;
        EXPECT_EQ (shown.detectedNote, c.detected) << c.name;
        EXPECT_EQ (shown.correctedNote, c.corrected) << c.name;
        EXPECT_EQ (shown.targetNote, c.target) << c.name;
        EXPECT_EQ (shown.voiced, c.voiced) << c.name;
        EXPECT_EQ (shown.inTune, c.inTune) << c.name;
    }
}

TEST_F (EditorWiring, UiSizeChoicesGiveTheirWindowAndScale)
{
    struct Case
    {
        int percent, width, height;
        float scale;
    };

    // Heights are 0.83 times the width, cut down to whole pixels: 750 gives 622.5 and so 622,
    // while 1500 gives exactly 1245. The 100 percent case comes last so that it, too, has to
    // change the window, which opens at that size.
    for (const auto& c : { Case { 75, 750, 622, 0.75f }, Case { 150, 1500, 1245, 1.5f }, Case { 100, 1000, 830, 1.0f } })
    {
        editor->handleUiSizeMenuResult (c.percent);
        EXPECT_EQ (editor->getWidth(), c.width) << c.percent;
        EXPECT_EQ (editor->getHeight(), c.height) << c.percent;
        EXPECT_FLOAT_EQ (probe.root().getTransform().mat00, c.scale) << c.percent;
        EXPECT_FLOAT_EQ (probe.root().getTransform().mat11, c.scale) << c.percent;

        // The menu is built anew after each change, since its ticks are set when it is created.
        // Exactly the item whose ID is the chosen percentage may be ticked.
        const auto menu = editor->createUiSizeMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            EXPECT_EQ (it.getItem().isTicked, it.getItem().itemID == c.percent) << c.percent << " item " << it.getItem().itemID;
    }
}

// Tooltips show in every host: the editor carries its own tooltip window
// rather than relying on one the host may or may not provide.
TEST_F (EditorWiring, ShowsTooltipsInItsOwnWindow)
{
    // Looks only among the editor's direct children, because a tooltip window that sits on the
    // desktop would not be one of them.
    juce::TooltipWindow* window = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* tooltips = dynamic_cast<juce::TooltipWindow*> (child))
            window = tooltips;

    ASSERT_NE (window, nullptr) << "no tooltip window inside the editor";
    // Compares addresses: the tip must use the very same look and feel object as the editor, not
    // just one of the same type.
    EXPECT_EQ (&window->getLookAndFeel(), &editor->getLookAndFeel());

    auto& button = probe.midiFollowButton();
    EXPECT_EQ (button.getTooltip(), "Follow MIDI notes as the target pitch");
    // Shows the tip directly instead of hovering and waiting for the delay. The position is given
    // in screen coordinates.
    window->displayTip (button.getScreenBounds().getCentre(), button.getTooltip());
    EXPECT_TRUE (window->isVisible());
    // JUCE paints children in list order, so the last child lies on top of the others.
    EXPECT_EQ (editor->getChildren().getLast(), window) << "the tip lies under the controls";
    // A child is clipped to its parent, so the tip can be read in full only if it lies within the
    // editor's bounds.
    EXPECT_TRUE (editor->getLocalBounds().contains (window->getBounds())) << window->getBounds().toString();
}
