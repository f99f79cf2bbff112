/*
 * Gives a test direct references to the live controls of an editor, and runs its refresh step by
 * hand. The accessors return the components themselves, so a change made through them acts on the
 * editor at once. controls() gathers such components as named pointers, so a test can loop over
 * them and still say which one it is looking at. The probe owns nothing.
 */
#pragma once

#include <editor/VocalynxEditor.h>

#include <utility>
#include <vector>

// Reaches the editor's private members, the way its own code sees them, and
// runs its refresh cycle on demand besides its own timer.
struct EditorProbe
{
    explicit EditorProbe (VocalynxEditor& e)
        : editor (e)
    {
    }

    // Runs the refresh on the calling thread, so its work is done on return, without waiting for
    // the message loop to deliver a timer tick.
    void tick() { editor.timerCallback(); }

    VocalynxEditor::Root& root() { return editor.root; }
    juce::TextButton& learnButton() { return editor.learnButton; }
    juce::TextButton& abButton() { return editor.abButton; }
    juce::TextButton& bypassButton() { return editor.bypassButton; }
    // The editor holds this one through a pointer, which must already be set here.
    vocalynx::IconButton& midiFollowButton() { return *editor.midiFollowButton; }
    vocalynx::LabeledCombo& keyCombo() { return *editor.keyCombo; }
    vocalynx::LabeledCombo& scaleCombo() { return *editor.scaleCombo; }
    vocalynx::LabeledCombo& referenceCombo() { return *editor.referenceCombo; }
    vocalynx::TabStrip& tabStrip() { return editor.tabStrip; }
    vocalynx::PianoKeyboard& keyboard() { return editor.keyboard; }
    vocalynx::PitchDisplay& display() { return editor.pitchDisplay; }
    std::vector<std::unique_ptr<vocalynx::TabPage>>& pages() { return editor.pages; }

    // Every control the editor places on its root, by member name.
    std::vector<std::pair<juce::String, juce::Component*>> controls()
    {
        // Pointers held by the editor are passed on as they are, so a control that has not been
        // created appears as a null entry.
        std::vector<std::pair<juce::String, juce::Component*>> list {
            { "uiSizeButton", editor.uiSizeButton.get() },
            { "presetButton", &editor.presetButton },
            { "abButton", &editor.abButton },
            { "bypassButton", &editor.bypassButton },
            { "settingsButton", editor.settingsButton.get() },
            { "pitchDisplay", &editor.pitchDisplay },
            { "keyCombo", editor.keyCombo.get() },
            { "scaleCombo", editor.scaleCombo.get() },
            { "midiFollowButton", editor.midiFollowButton.get() },
            { "learnButton", &editor.learnButton },
            { "referenceCombo", editor.referenceCombo.get() },
            { "keyboard", &editor.keyboard },
            { "tabStrip", &editor.tabStrip },
        };
        // Numbered from 0 in container order: the first is "mainKnob0".
        for (size_t k = 0; k < editor.mainKnobs.size(); ++k)
            list.push_back ({ "mainKnob" + juce::String ((int) k), editor.mainKnobs[k].get() });
        for (size_t k = 0; k < editor.detailKnobs.size(); ++k)
            list.push_back ({ "detailKnob" + juce::String ((int) k), editor.detailKnobs[k].get() });
        for (size_t p = 0; p < editor.pages.size(); ++p)
            list.push_back ({ "page" + juce::String ((int) p), editor.pages[p].get() });
        return list;
    }

    // A reference, so the editor must outlive the probe.
    VocalynxEditor& editor;
};
