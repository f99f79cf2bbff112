/*
 * Tests the plugin editor from outside: layout, scaling, menus, preset files, key learning and the
 * scope. Most tests share a fixture that pairs a processor with its editor and a probe that
 * reaches the editor's controls. A test typically changes a parameter, the engine's snapshot or
 * the audio input, calls the probe's tick to make the editor refresh, and then reads back what the
 * controls show. Menu and file dialog results are fed straight to the editor's handlers, so no
 * dialog has to be open. The last test opens and closes editors while a second thread processes
 * audio.
 */
#include "support/EditorProbe.h"
#include "support/HostClosedEditor.h"
#include "support/ProcessorHarness.h"
#include "support/ScratchFolder.h"
#include <VoiceSignal.h>

#include <editor/VocalynxEditor.h>
#include <gui/InfoText.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
float valueOf (VocalynxProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// Member order matters: the editor is built on the processor and the probe on the editor, and
// destruction runs the other way, so the processor outlives both.
struct EditorFixture : public ::testing::Test
{
    VocalynxProcessor processor;
    std::unique_ptr<VocalynxEditor> editor = std::make_unique<VocalynxEditor> (processor);
    EditorProbe probe { *editor };
};

// Finds the text by its title among the page's direct children. A title that isn't there gives a
// marker string, so the comparison fails with a readable message instead of a null access.
juce::String infoTextOf (vocalynx::TabPage& page, const juce::String& title)
{
    for (int i = 0; i < page.getNumChildComponents(); ++i)
        if (auto* info = dynamic_cast<vocalynx::InfoText*> (page.getChildComponent (i)))
            if (info->getTitle() == title)
                return info->getValueText();
    return "<missing>";
}

// Lists the menu's item IDs with their ticks, in menu order and without separators. The texts are
// added to the optional vector in the same order, so both lists share their indices.
std::vector<std::pair<int, bool>> itemsOf (const juce::PopupMenu& menu, std::vector<juce::String>* texts = nullptr)
{
    std::vector<std::pair<int, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        items.push_back ({ item.itemID, item.isTicked });
        if (texts != nullptr)
            texts->push_back (item.text);
    }
    return items;
}
} // namespace

TEST_F (EditorFixture, PlacesEveryControlInTheDesignSpace)
{
    const std::map<juce::String, juce::Rectangle<int>> expected {
        { "uiSizeButton", { 606, 18, 40, 28 } },
        { "presetButton", { 654, 18, 100, 28 } },
        { "abButton", { 762, 18, 52, 28 } },
        { "bypassButton", { 822, 18, 80, 28 } },
        { "settingsButton", { 910, 18, 34, 28 } },
        { "pitchDisplay", { 24, 66, 952, 190 } },
        { "keyCombo", { 24, 272, 150, 52 } },
        { "scaleCombo", { 186, 272, 270, 52 } },
        { "midiFollowButton", { 468, 288, 40, 34 } },
        { "learnButton", { 522, 288, 262, 34 } },
        { "referenceCombo", { 798, 272, 178, 52 } },
        { "keyboard", { 36, 348, 928, 148 } },
        { "tabStrip", { 24, 676, 952, 32 } },
        { "mainKnob0", { 42, 532, 104, 120 } },
        { "mainKnob1", { 160, 532, 104, 120 } },
        { "mainKnob2", { 278, 532, 104, 120 } },
        { "detailKnob0", { 464, 546, 80, 100 } },
        { "detailKnob1", { 566, 546, 80, 100 } },
        { "detailKnob2", { 668, 546, 80, 100 } },
        { "detailKnob3", { 770, 546, 80, 100 } },
        { "detailKnob4", { 872, 546, 80, 100 } },
        { "page0", { 24, 714, 952, 102 } },
        { "page6", { 24, 714, 952, 102 } },
    };

    const auto controls = probe.controls();
    for (const auto& [name, component] : controls)
    {
        ASSERT_NE (component, nullptr) << name;
        EXPECT_EQ (component->getParentComponent(), &probe.root()) << name;
        // Controls without an entry in the table are checked only for their presence and their
        // parent.
        if (const auto it = expected.find (name); it != expected.end())
        {
            EXPECT_EQ (component->getBounds(), it->second) << name;
        }
    }
    // The count is 13 single controls, 3 main knobs, 5 detail knobs and 7 tab pages, 28 in all, so
    // a control added to the probe must be added here too.
    EXPECT_EQ (controls.size(), 13u + 3u + 5u + 7u);
}

TEST_F (EditorFixture, ScalesTheRootWithTheWindowWidth)
{
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 830);

    for (const int width : { 600, 1000, 1250, 1600 })
    {
        // Integer division cuts the height down: width 1250 gives 1037, not 1037.5.
        editor->setSize (width, width * 830 / 1000);
        const auto scale = (float) width / 1000.0f;
        // The root keeps its 1000 x 830 design size at every window width; only its transform
        // changes. Children can therefore be placed in fixed design coordinates.
        EXPECT_EQ (probe.root().getBounds(), juce::Rectangle<int> (0, 0, 1000, 830)) << width;
        const auto transform = probe.root().getTransform();
        EXPECT_FLOAT_EQ (transform.mat00, scale) << width;
        EXPECT_FLOAT_EQ (transform.mat11, scale) << width;
        EXPECT_FLOAT_EQ (transform.mat01, 0.0f) << width;
        EXPECT_FLOAT_EQ (transform.mat10, 0.0f) << width;
        // Maps the design's bottom right corner through the transform to the screen. Its distance
        // from the editor's left edge must be the window width, give or take one pixel for
        // rounding to whole points.
        const auto corner = probe.root().localPointToGlobal (juce::Point<int> (1000, 830));
        EXPECT_NEAR (corner.x - editor->getScreenX(), width, 1) << width;
    }
}

TEST_F (EditorFixture, DeclaresItsResizeRules)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1000.0 / 830.0, 1e-9);
    EXPECT_EQ (constrainer->getMinimumWidth(), 600);
    // The limits keep the aspect ratio: 600 x 0.83 is 498, and 1600 x 0.83 is 1328.
    EXPECT_EQ (constrainer->getMinimumHeight(), 498);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1328);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (EditorFixture, UiSizeMenuTicksTheCurrentSize)
{
    struct Case
    {
        int width;
        int ticked;
    };

    // The tick allows a small deviation from the exact size: 1002 still counts as 100 percent,
    // while 1004 no longer does. For 1004 the expected ID is 0, which means that no item may be
    // ticked. The height stays at 830 throughout, so the width alone decides.
    for (const auto& c : { Case { 1000, 100 }, Case { 1002, 100 }, Case { 1004, 0 }, Case { 750, 75 }, Case { 1250, 125 } })
    {
        editor->setSize (c.width, 830);
        for (const auto& [id, ticked] : itemsOf (editor->createUiSizeMenu()))
            EXPECT_EQ (ticked, id == c.ticked) << "width " << c.width << " item " << id;
    }

    editor->handleUiSizeMenuResult (125);
    EXPECT_EQ (editor->getBounds().getWidth(), 1250);
    // 1250 x 0.83 is 1037.5, cut down to whole pixels.
    EXPECT_EQ (editor->getBounds().getHeight(), 1037);
    // JUCE reports 0 when a menu is dismissed without a choice, so the size must stay as it is.
    editor->handleUiSizeMenuResult (0);
    EXPECT_EQ (editor->getWidth(), 1250);
}

// A click takes the notes of the current scale over into the custom set, flips the clicked one and
// switches the scale to 11, the custom scale. In C major, clicking pitch class 1 gives the seven
// scale notes plus C#; in the chromatic scale, clicking 2 leaves eleven notes.
TEST_F (EditorFixture, KeyboardClicksEditTheCustomNotes)
{
    struct Case
    {
        const char* name;
        int key, scale;
        std::vector<int> clicks;
        std::vector<int> enabled;
    };

    const Case cases[] = {
        { "C major, click C#", 0, 1, { 1 }, { 0, 1, 2, 4, 5, 7, 9, 11 } },
        { "Custom all, click E", 0, 11, { 4 }, { 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11 } },
        { "Custom all, click E twice", 0, 11, { 4, 4 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "Chromatic, click D", 0, 0, { 2 }, { 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    };

    for (const auto& c : cases)
    {
        // Each case leaves the scale on custom and some notes changed. The cases that start from
        // the custom scale count on the reset to switch all twelve notes on again.
        processor.resetAllParameters();
        processor.setParameterPlain ("key", (float) c.key);
        processor.setParameterPlain ("scale", (float) c.scale);
        for (const int pitchClass : c.clicks)
            editor->handleKeyboardClick (pitchClass);

        for (int i = 0; i < 12; ++i)
        {
            const bool want = std::find (c.enabled.begin(), c.enabled.end(), i) != c.enabled.end();
            EXPECT_EQ (valueOf (processor, "noteEn" + juce::String (i)), want ? 1.0f : 0.0f) << c.name << " note " << i;
        }
        EXPECT_EQ (valueOf (processor, "scale"), 11.0f) << c.name;
    }
}

TEST_F (EditorFixture, TabsShowExactlyOnePage)
{
    // Collects the indices of the visible pages, so a second visible page fails the comparison
    // just as a wrong one does.
    auto visiblePages = [this] {
        std::vector<int> visible;
        for (size_t i = 0; i < probe.pages().size(); ++i)
            if (probe.pages()[i]->isVisible())
                visible.push_back ((int) i);
        return visible;
    };

    EXPECT_EQ (visiblePages(), std::vector<int> { 0 });
    probe.tabStrip().setCurrentTab (3);
    EXPECT_EQ (visiblePages(), std::vector<int> { 3 });
    probe.tabStrip().setCurrentTab (5);
    EXPECT_EQ (visiblePages(), std::vector<int> { 5 });
}

TEST_F (EditorFixture, InformationTextsFollowTheirSources)
{
    struct Case
    {
        int page;
        const char* title;
        std::function<void()> setUp;
        const char* text;
    };

    // These helpers return the change as a function instead of making it. The loop below runs it
    // only after the page has been selected, and the following tick carries it to the text.
    auto heldNote = [this] (int note) { return [this, note] { processor.getEngine().snapshot().heldNote.store (note); }; };
    auto plain = [this] (const char* id, float value) { return [this, id, value] { processor.setParameterPlain (id, value); }; };

    const Case cases[] = {
        { 1, "Pitch range", plain ("voiceType", 0), "170 - 1100 Hz" },
        { 1, "Pitch range", plain ("voiceType", 2), "80 - 700 Hz" },
        { 1, "Pitch range", plain ("voiceType", 4), "50 - 1400 Hz" },
        { 4, "Character", plain ("mechMode", 0), "Off" },
        { 4, "Character", plain ("mechMode", 1), "Monotone robot on the key root" },
        { 4, "Character", plain ("mechMode", 3), "Short comb filter (tube voice)" },
        { 6, "Held note", heldNote (61), "C#4" },
        { 6, "Held note", heldNote (0), "C-1" },
        { 6, "Held note", heldNote (-1), "No MIDI note" },
        { 6, "How it works", [] {}, "Held MIDI note sets the target pitch class" },
    };

    for (const auto& c : cases)
    {
        probe.tabStrip().setCurrentTab (c.page);
        c.setUp();
        probe.tick();
        EXPECT_EQ (infoTextOf (*probe.pages()[(size_t) c.page], c.title), c.text) << c.title;
    }
}

TEST_F (EditorFixture, HiddenPagesAreNotRefreshed)
{
    probe.tabStrip().setCurrentTab (6);
    processor.getEngine().snapshot().heldNote.store (60);
    probe.tick();
    probe.tabStrip().setCurrentTab (0);
    processor.getEngine().snapshot().heldNote.store (-1);
    probe.tick();
    // The page took note 60 while it was visible. The later -1 arrived while it was hidden, so the
    // old text must still be there after the second tick.
    EXPECT_EQ (infoTextOf (*probe.pages()[6], "Held note"), "C4");
}

TEST_F (EditorFixture, CaptionsFollowKeyLearningAndAB)
{
    probe.tick();
    EXPECT_EQ (probe.learnButton().getButtonText(), "LEARN");

    processor.getEngine().startKeyLearn();
    probe.tick();
    // The caption holds UTF-8 bytes beyond ASCII, so it goes through CharPointer_UTF8; the String
    // constructor for plain char pointers expects ASCII.
    EXPECT_EQ (probe.learnButton().getButtonText(), juce::String (juce::CharPointer_UTF8 ("LISTENING\xe2\x80\xa6")));

    EXPECT_EQ (probe.abButton().getButtonText(), "A/B");
    EXPECT_FALSE (probe.abButton().getToggleState());
    processor.toggleAB();
    probe.tick();
    EXPECT_EQ (probe.abButton().getButtonText(), "B/A");
    EXPECT_TRUE (probe.abButton().getToggleState());
    processor.toggleAB();
    probe.tick();
    EXPECT_EQ (probe.abButton().getButtonText(), "A/B");
    EXPECT_FALSE (probe.abButton().getToggleState());
}

// Runs key learning from start to result with rendered singing. The engine does the learning while
// audio is processed, and the next tick moves its result into the parameters.
TEST (EditorKeyLearning, AppliesALearnedKeyOnce)
{
    ProcessorHarness harness;
    VocalynxEditor editor (*harness);
    EditorProbe probe (editor);

    harness->getEngine().startKeyLearn();
    probe.tick();

    voice::Style style;
    // The melody uses A, E, C and D, notes of A minor, and starts, returns to and ends on A. Note
    // 57 has pitch class 57 % 12 = 9, the key expected below.
    const auto melody = voice::render (voice::melodyTrack ({ { 57, 0, 1.2 }, { 64, 0, 0.8 }, { 60, 0, 0.8 }, { 57, 0, 1.0 }, { 62, 0, 0.4 }, { 64, 0, 0.8 }, { 57, 0, 0.6 } },
                                                           48000.0),
                                       style);
    harness.process (copies (melody, 2));
    // Learning has to end by itself during processing, before the editor refreshes again.
    EXPECT_FALSE (harness->getEngine().snapshot().keyLearnActive.load());

    probe.tick();
    EXPECT_EQ (harness.get ("key"), 9.0f) << "A";
    EXPECT_EQ (harness.get ("scale"), 2.0f) << "minor";
    EXPECT_EQ (probe.learnButton().getButtonText(), "LEARN");

    // Puts another key in place after the result was applied. If a tick left the result pending,
    // the next one would set the key back to 9.
    harness.set ("key", 0);
    probe.tick();
    EXPECT_EQ (harness.get ("key"), 0.0f) << "a result is applied only once";
}

// Feeds more samples than the scope's ring of 2048 can hold and checks both ends of what remains.
// The ramp gives each sample its own value, so a shift by a single sample shows.
TEST (EditorScope, DrainKeepsTheNewest2048Samples)
{
    ProcessorHarness harness;
    VocalynxEditor editor (*harness);
    EditorProbe probe (editor);
    probe.tick();

    // With the mix at 0 the scope receives the dry signal, which comes out 1204 samples late.
    harness.set ("mix", 0);
    harness->prepareToPlay (48000.0, 512);
    std::vector<float> ramp (3000 + 1204);
    for (size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = (float) n / 10000.0f;
    harness.process (copies (ramp, 2));

    probe.tick();
    const auto& model = probe.display().getModel();
    // The write index points at the slot to be overwritten next, which is the oldest sample; the
    // newest lies one slot before it, with wraparound.
    const int newest = (model.writeIndex + 2047) % 2048;
    // Of the 4204 samples fed in, the last to come out is number 4204 - 1 - 1204 = 2999. The
    // oldest one kept is 4204 - 2048 - 1204 = 952, and 952 to 2999 are exactly 2048 samples.
    EXPECT_FLOAT_EQ (model.ring[(size_t) newest], ramp[ramp.size() - 1 - 1204]);
    const int oldest = model.writeIndex;
    EXPECT_FLOAT_EQ (model.ring[(size_t) oldest], ramp[ramp.size() - 2048 - 1204]);
}

TEST_F (EditorFixture, PresetMenuResults)
{
    std::vector<juce::String> texts;
    const auto items = itemsOf (editor->createPresetMenu(), &texts);
    const std::vector<std::pair<int, bool>> expectedItems { { 1, false }, { 2, false }, { 3, false }, { 4, false }, { 5, false }, { 100, false }, { 101, false } };
    EXPECT_EQ (items, expectedItems);
    EXPECT_EQ (texts.front(), "Natural");
    EXPECT_EQ (texts.back(), "Load preset...");

    editor->handlePresetMenuResult (3);
    // Preset items count from 1 and programs from 0, so item 3 selects program 2.
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (valueOf (processor, "mechMode"), 1.0f);

    // A second processor gets the same program through the call a host uses. Comparing the
    // parameters one by one shows that the menu does the same thing.
    VocalynxProcessor hosted;
    hosted.setCurrentProgram (2);
    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_EQ (processor.getParameters()[i]->getValue(), hosted.getParameters()[i]->getValue()) << i;

    const auto before = processor.getCurrentProgram();
    // Neither 0, a dismissed menu, nor 57, which no item carries, may change the program.
    editor->handlePresetMenuResult (0);
    editor->handlePresetMenuResult (57);
    EXPECT_EQ (processor.getCurrentProgram(), before);
}

TEST_F (EditorFixture, SavedPresetsLoadBackAndBadFilesChangeNothing)
{
    const ScratchFolder scratch;
    const auto& folder = scratch.folder();

    processor.setParameterPlain ("mix", 42);
    processor.setParameterPlain ("key", 5);
    // The second argument tells saving, true, from loading, false. The name has no extension, so
    // the editor has to add its own.
    editor->handlePresetFileChosen (folder.getChildFile ("take1"), true);
    const auto saved = folder.getChildFile ("take1.vlynx");
    ASSERT_TRUE (saved.existsAsFile());

    // A foreign extension is replaced, not extended: take2.xml becomes take2.vlynx.
    editor->handlePresetFileChosen (folder.getChildFile ("take2.xml"), true);
    EXPECT_TRUE (folder.getChildFile ("take2.vlynx").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("take2.xml").existsAsFile());

    // Without this reset the parameters would already hold the saved values, and the load would
    // prove nothing.
    processor.resetAllParameters();
    editor->handlePresetFileChosen (saved, false);
    EXPECT_EQ (valueOf (processor, "mix"), 42.0f);
    EXPECT_EQ (valueOf (processor, "key"), 5.0f);

    const auto wrongRoot = folder.getChildFile ("other.vlynx");
    // Well-formed XML with the wrong root element. It carries a mix of 1, so reading its
    // parameters regardless of the root would show up as a changed value.
    wrongRoot.replaceWithText ("<?xml version=\"1.0\"?>\n<OTHER><PARAM id=\"mix\" value=\"1\"/></OTHER>");
    editor->handlePresetFileChosen (wrongRoot, false);
    EXPECT_EQ (valueOf (processor, "mix"), 42.0f);

    // An empty File is what a cancelled file chooser gives.
    editor->handlePresetFileChosen (juce::File(), false);
    EXPECT_EQ (valueOf (processor, "mix"), 42.0f);
}

TEST_F (EditorFixture, SettingsMenuAndAboutText)
{
    std::vector<juce::String> texts;
    itemsOf (editor->createSettingsMenu(), &texts);
    EXPECT_EQ (texts, (std::vector<juce::String> { "About Vocalynx", "Reset all parameters" }));

    // Moves three parameters off their defaults, among them bypass and a note switch, to show that
    // the reset reaches beyond the sound settings.
    processor.setParameterPlain ("key", 3);
    processor.setParameterPlain ("bypass", 1);
    processor.setParameterPlain ("noteEn2", 0);
    editor->handleSettingsMenuResult (2);
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (50);

    EXPECT_EQ (VocalynxEditor::aboutText(),
               "Vocalynx 1.0.0\nby Ordwyn Sonics\n\nReal-time vocal pitch correction with mechanical voice mode.");
}

// Opens and closes the editor twenty times on this thread while another one keeps processing
// blocks. Apart from the editor's type nothing is compared; the test is about getting through
// without a crash or a hang.
TEST (EditorLifetime, OpensAndClosesWhileAudioRuns)
{
    ProcessorHarness harness;
    voice::Style style;
    const auto take = voice::steadyVoice (220.0f, 0.5, style);
    std::atomic<bool> running { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        size_t position = 0;
        while (running.load())
        {
            // The block is refilled on each pass because processBlock overwrites it with its
            // output. The modulo loops the half-second take without end.
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 512; ++n)
                    buffer.setSample (c, n, take[(position + (size_t) n) % take.size()]);
            position += 512;
            harness->processBlock (buffer, midi);
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        HostClosedEditor<> editor (harness->createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<VocalynxEditor*> (editor.get()), nullptr);
        EditorProbe probe (*dynamic_cast<VocalynxEditor*> (editor.get()));
        for (int t = 0; t < 5; ++t)
            probe.tick();
    }

    // The audio thread uses the harness, the take and the flag by reference, so it must have ended
    // before they go out of scope.
    running = false;
    audio.join();
}
