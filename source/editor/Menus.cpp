/*
 * Shows the preset and settings menus and carries out the chosen item. A create method assigns the
 * item ids, a show method opens the menu without waiting, and a handle method later receives the
 * id, so creation and handling have to agree on the numbers. Saving and loading add a second step
 * of the same kind through a file dialog. The editor may be closed while a menu or dialog is open,
 * which is why these callbacks hold a SafePointer instead of a plain pointer.
 */
#include "VocalynxEditor.h"

namespace
{
// Factory presets take the ids from 1 up and are tested first, so these two stay reachable only
// while there are fewer than 100 presets.
constexpr int saveItemId = 100;
constexpr int loadItemId = 101;
// These ids belong to the settings menu, which has its own handler, so they do not clash with
// presets 1 and 2.
constexpr int aboutItemId = 1;
constexpr int resetItemId = 2;
// The file dialog's "*.vlynx" filter spells out the same extension and has to change with it.
const char* const presetExtension = "vlynx";

// Wraps a member function as a menu callback. The SafePointer turns null when the editor is
// deleted, and the result is then dropped.
template <typename Handler>
auto safeMenuCallback (VocalynxEditor* editor, Handler handler)
{
    return [safe = juce::Component::SafePointer<VocalynxEditor> (editor), handler] (int result) {
        if (safe != nullptr)
            (safe.getComponent()->*handler) (result);
    };
}
} // namespace

juce::File VocalynxEditor::presetFolder()
{
    // Names the folder without creating it; launchPresetFileDialog does that before it opens the
    // dialog.
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Vocalynx Presets");
}

juce::String VocalynxEditor::aboutText()
{
    return "Vocalynx " + juce::String (JucePlugin_VersionString) + "\nby " + juce::String (JucePlugin_Manufacturer)
           + "\n\nReal-time vocal pitch correction with mechanical voice mode.";
}

juce::PopupMenu VocalynxEditor::createPresetMenu() const
{
    juce::PopupMenu menu;
    const auto& names = factoryPresetNames();
    // Ids start at 1 because JUCE reports 0 for a menu dismissed without a choice.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);

    menu.addSeparator();
    menu.addItem (saveItemId, "Save preset...");
    menu.addItem (loadItemId, "Load preset...");
    return menu;
}

void VocalynxEditor::showPresetMenu()
{
    createPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                                      safeMenuCallback (this, &VocalynxEditor::handlePresetMenuResult));
}

void VocalynxEditor::handlePresetMenuResult (int result)
{
    // Undoes the shift made in createPresetMenu: id 1 selects program 0. A dismissed menu gives 0
    // and matches neither branch.
    if (result >= 1 && result <= factoryPresetNames().size())
        processorRef.setCurrentProgram (result - 1);
    else if (result == saveItemId || result == loadItemId)
        launchPresetFileDialog (result == saveItemId);
}

void VocalynxEditor::launchPresetFileDialog (bool saving)
{
    const auto folder = presetFolder();
    folder.createDirectory();

    // The chooser is a member because it has to outlive this method: destroying it would end the
    // dialog before a file is picked. Opening another dialog replaces it.
    fileChooser = std::make_unique<juce::FileChooser> (saving ? "Save Vocalynx preset" : "Load Vocalynx preset", folder,
                                                       "*.vlynx");

    const int dialogFlags = saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                   : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    fileChooser->launchAsync (dialogFlags,
                              [safe = juce::Component::SafePointer<VocalynxEditor> (this), saving] (const juce::FileChooser& chooser) {
                                  if (safe != nullptr)
                                      safe->handlePresetFileChosen (chooser.getResult(), saving);
                              });
}

void VocalynxEditor::handlePresetFileChosen (const juce::File& chosen, bool saving)
{
    // A cancelled dialog returns an empty file.
    if (chosen.getFullPathName().isEmpty())
        return;

    // Saving forces the extension, so both "Take" and "Take.txt" become "Take.vlynx". Loading uses
    // the chosen file exactly as it is.
    if (saving)
        processorRef.savePresetFile (chosen.withFileExtension (presetExtension));
    else
        processorRef.loadPresetFile (chosen);
}

juce::PopupMenu VocalynxEditor::createSettingsMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (aboutItemId, "About Vocalynx");
    menu.addItem (resetItemId, "Reset all parameters");
    return menu;
}

void VocalynxEditor::showSettingsMenu()
{
    createSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (settingsButton.get()),
                                        safeMenuCallback (this, &VocalynxEditor::handleSettingsMenuResult));
}

void VocalynxEditor::handleSettingsMenuResult (int result)
{
    if (result == aboutItemId)
        showAboutBox();
    else if (result == resetItemId)
        processorRef.resetAllParameters();
}

void VocalynxEditor::showAboutBox()
{
    // Returns at once, so the host's message thread is not blocked; the null callback means
    // nothing happens when the box is closed.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::NoIcon)
                                      .withTitle ("Vocalynx")
                                      .withMessage (aboutText())
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
}
