#pragma once

#include "../engine/TargetNotes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace vocalynx
{
// Twenty piano keys from C to the G of the next octave. It shows which pitch
// classes are allowed and which one is sung, and reports clicked keys as a
// pitch class; what a click means is the owner's business.
class PianoKeyboard : public juce::Component
{
public:
    static constexpr int numKeys = 20;
    static constexpr int noHighlight = -1;

    PianoKeyboard() = default;

    // Called with the pitch class (0 = C ... 11 = B) of the key under a click.
    std::function<void (int)> onNoteClicked;

    // Stores the allowed-note mask (bit p = pitch class p) and the pitch class
    // to highlight (noHighlight for none); repaints only when either changes.
    void setState (uint16_t mask, int pitchClass);

    uint16_t getNoteMask() const noexcept { return noteMask; }
    int getHighlightedPc() const noexcept { return highlightedPc; }

    static bool isBlackKey (int key) noexcept;

    // Where key k lies in the component, before the white keys' inset.
    juce::Rectangle<float> keyBounds (int key) const noexcept;

    // The key under the position, black keys first as they lie on top, or -1.
    int keyAt (juce::Point<float> position) const noexcept;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void drawKey (juce::Graphics&, int key) const;

    uint16_t noteMask = allPitchClasses;
    int highlightedPc = noHighlight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoKeyboard)
};
} // namespace vocalynx
