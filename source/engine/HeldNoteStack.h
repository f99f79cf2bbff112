#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// The MIDI notes held for MIDI follow, oldest first. Note on pushes (up to
// capacity; the rest are ignored), note off removes the oldest equal entry,
// All Notes Off and All Sound Off empty the stack; the channel does not
// matter. Audio thread only; reads the events in place.
class HeldNoteStack
{
public:
    static constexpr int capacity = 16;

    void clear() noexcept { count = 0; }

    // Applies every event of the block in buffer order; sample positions are
    // ignored, everything takes effect at the start of the block.
    void handleMidi (const juce::MidiBuffer& midi) noexcept;

    // The most recently pressed note still held, or -1.
    int mostRecent() const noexcept { return count > 0 ? notes[(size_t) (count - 1)] : -1; }

private:
    void noteOn (int note) noexcept;
    void noteOff (int note) noexcept;

    std::array<int32_t, capacity> notes {};
    int count = 0;
};
