/*
 * Carries the engine's state to the screen on each timer tick. timerCallback sets the sample rate
 * before it passes on new scope samples, and computes the scale mask once so that the pitch
 * display and the keyboard agree. A learned key travels the other way, from the engine into the
 * parameters. As that happens after the mask was computed, the keyboard shows the new key from the
 * next tick on.
 */
#include "VocalynxEditor.h"

#include "../engine/TargetNotes.h"
#include "../gui/InfoText.h"

#include <cmath>

namespace
{
// The pitch class of the sung note, rounded to the nearest with halves away from zero.
int pitchClassOfSung (float note)
{
    return pitchClassOf ((int) std::lround (note));
}

juce::String learnCaption (bool listening)
{
    // Text beyond ASCII needs CharPointer_UTF8, as juce::String expects plain ASCII from a char
    // pointer.
    return listening ? juce::String (juce::CharPointer_UTF8 ("LISTENING\xe2\x80\xa6")) : juce::String ("LEARN");
}
} // namespace

void VocalynxEditor::timerCallback()
{
    pitchDisplay.setSampleRate (processorRef.getEngine().getSampleRate());
    refreshScope();

    const auto scaleMask = processorRef.computeScaleMask();
    refreshAnalysis (scaleMask);
    applyLearnedKey();
    refreshCaptions();
    refreshInfoTexts();
}

void VocalynxEditor::refreshScope()
{
    // Fewer samples than the buffer holds may be waiting, so just the returned count is passed on.
    const int count = processorRef.getEngine().readScope (scopeScratch.data(), (int) scopeScratch.size());
    pitchDisplay.pushSamples (scopeScratch.data(), count);
}

void VocalynxEditor::refreshAnalysis (uint16_t scaleMask)
{
    const auto& published = processorRef.getEngine().snapshot();
    vocalynx::DisplaySnapshot snapshot;
    snapshot.detectedHz = published.detectedHz.load();
    snapshot.detectedNote = published.detectedNote.load();
    snapshot.correctedNote = published.correctedNote.load();
    snapshot.targetNote = published.targetNote.load();
    snapshot.voiced = published.voiced.load();
    snapshot.inTune = published.inTune.load();
    snapshot.scaleMask = scaleMask;
    pitchDisplay.setAnalysis (snapshot);

    // Without a voiced sound the detected note is not used, and no key is highlighted.
    keyboard.setState (scaleMask, snapshot.voiced ? pitchClassOfSung (snapshot.detectedNote) : vocalynx::PianoKeyboard::noHighlight);
}

void VocalynxEditor::applyLearnedKey()
{
    int key = 0, mode = 0;
    // Ticks without a result stop here and leave the user's own key and scale alone.
    if (! processorRef.getEngine().takeKeyResult (key, mode))
        return;

    setParameterAsUserEdit (ParamID::key, (float) key);
    setParameterAsUserEdit (ParamID::scale, (float) mode);
}

void VocalynxEditor::refreshCaptions()
{
    const auto learn = learnCaption (processorRef.getEngine().snapshot().keyLearnActive.load());
    // Setting the text only when it differs spares needless repaints.
    if (learnButton.getButtonText() != learn)
        learnButton.setButtonText (learn);

    const bool slotB = processorRef.getABIndex() != 0;
    const juce::String ab (slotB ? "B/A" : "A/B");
    if (abButton.getButtonText() != ab)
    {
        abButton.setButtonText (ab);
        abButton.repaint();
    }
    // Without dontSendNotification this update would reach the button's listeners like a click.
    abButton.setToggleState (processorRef.getABIndex() == 1, juce::dontSendNotification);
}

void VocalynxEditor::refreshInfoTexts()
{
    const int current = tabStrip.getCurrentTab();
    // Covers a strip with no tab selected; hidden pages are not refreshed.
    if (current >= 0 && current < (int) pages.size())
        pages[(size_t) current]->refreshInfo();
}
