#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The MIDI notes held for MIDI follow, oldest first. Note on pushes (up to
// capacity; the rest are ignored), note off removes the oldest equal entry,
// All Notes Off and All Sound Off empty the stack; the channel does not
// matter. Audio thread only.
class HeldNoteStack
{
public:
    static constexpr int capacity = 16;

    // A MIDI message as far as held notes care.
    struct NoteEvent
    {
        enum class Kind : uint8_t
        {
            on,
            off,
            allOff
        };

        Kind kind = Kind::off;
        int note = 0;
    };

    void clear() noexcept { count = 0; }

    void apply (const NoteEvent& event) noexcept;

    // The most recently pressed note still held, or -1.
    int mostRecent() const noexcept { return count > 0 ? notes[(size_t) (count - 1)] : -1; }

private:
    void noteOn (int note) noexcept;
    void noteOff (int note) noexcept;

    std::array<int32_t, capacity> notes {};
    int count = 0;
};
