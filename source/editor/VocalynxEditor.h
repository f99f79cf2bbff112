#pragma once

#include "../gui/IconButton.h"
#include "../gui/LabeledCombo.h"
#include "../gui/LabeledKnob.h"
#include "../gui/PianoKeyboard.h"
#include "../gui/PitchDisplay.h"
#include "../gui/TabPage.h"
#include "../gui/TabStrip.h"
#include "../gui/VocalynxLookAndFeel.h"
#include "../plugin/MessageThreadSlack.h"
#include "../plugin/VocalynxProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in window. Everything is laid out once in a fixed 1000 x 830
// design space inside `root`, which is scaled uniformly with the window width.
// All of it runs on the message thread; audio-thread values arrive only
// through the processor's lock-free feed, read in timerCallback.
class VocalynxEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit VocalynxEditor (VocalynxProcessor& processorToEdit);
    ~VocalynxEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The menus as they are shown; built anew at every click.
    juce::PopupMenu createUiSizeMenu() const;
    juce::PopupMenu createPresetMenu() const;
    juce::PopupMenu createSettingsMenu() const;

    // What happens after a choice in a menu or a file dialog. The menus and
    // dialogs themselves are asynchronous and call these when they finish.
    void handleUiSizeMenuResult (int result);
    void handlePresetMenuResult (int result);
    void handleSettingsMenuResult (int result);
    void handlePresetFileChosen (const juce::File& chosen, bool saving);
    void handleKeyboardClick (int pitchClass);

    static juce::String aboutText();
    static const juce::StringArray& tabNames();
    static juce::File presetFolder();

    // The scaled container of every control; positions are in design units.
    struct Root : public juce::Component
    {
        std::function<void (juce::Graphics&)> onPaint;
        void paint (juce::Graphics& g) override;
    };

    static constexpr int designWidth = 1000;
    static constexpr int designHeight = 830;

private:
    friend struct EditorProbe;

    void timerCallback() override;

    void buildHeader();
    void buildMainPanel();
    void buildPages();

    void paintBackground (juce::Graphics&);
    static void drawPanel (juce::Graphics&, juce::Rectangle<float> area, float cornerSize);

    void showUiSizeMenu();
    void showPresetMenu();
    void showSettingsMenu();
    void launchPresetFileDialog (bool saving);
    void showAboutBox();
    void showPage (int index);
    void setParameterAsUserEdit (const juce::String& parameterID, float plainValue);

    void refreshScope();
    void refreshAnalysis (uint16_t scaleMask);
    void applyLearnedKey();
    void refreshCaptions();
    void refreshInfoTexts();

    VocalynxProcessor& processorRef;
    messageThreadSlack::EditorShown responsiveMessageThread;
    vocalynx::VocalynxLookAndFeel lookAndFeel;
    Root root;
    // Shows the controls' tooltips inside the editor, so they appear in every
    // host, not only in those that provide a tooltip window of their own.
    juce::TooltipWindow tooltipWindow;
    std::unique_ptr<vocalynx::IconButton> uiSizeButton;
    std::unique_ptr<vocalynx::IconButton> settingsButton;
    std::unique_ptr<vocalynx::IconButton> midiFollowButton;
    juce::TextButton presetButton;
    juce::TextButton abButton;
    juce::TextButton bypassButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> midiFollowAttachment;
    vocalynx::PitchDisplay pitchDisplay;
    std::unique_ptr<vocalynx::LabeledCombo> keyCombo, scaleCombo, referenceCombo;
    juce::TextButton learnButton;
    vocalynx::PianoKeyboard keyboard;
    std::vector<std::unique_ptr<vocalynx::LabeledKnob>> mainKnobs;
    std::vector<std::unique_ptr<vocalynx::LabeledKnob>> detailKnobs;
    vocalynx::TabStrip tabStrip;
    std::vector<std::unique_ptr<vocalynx::TabPage>> pages;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::vector<float> scopeScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalynxEditor)
};
