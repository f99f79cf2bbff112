#include "HeldNoteStack.h"

namespace
{
constexpr int noteOffStatus = 0x80;
constexpr int noteOnStatus = 0x90;
constexpr int controllerStatus = 0xB0;
constexpr int allSoundOff = 120;
constexpr int allNotesOff = 123;
} // namespace

void HeldNoteStack::handleMidi (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 1)
            continue;

        const auto* bytes = metadata.data;
        const int status = bytes[0] & 0xF0;
        const int data1 = metadata.numBytes > 1 ? bytes[1] : 0;
        const int data2 = metadata.numBytes > 2 ? bytes[2] : 0;

        if (status == noteOnStatus && data2 > 0)
            noteOn (data1);
        else if (status == noteOffStatus || status == noteOnStatus)
            noteOff (data1);
        else if (status == controllerStatus && (data1 == allNotesOff || data1 == allSoundOff))
            clear();
    }
}

void HeldNoteStack::noteOn (int note) noexcept
{
    if (count < capacity)
        notes[(size_t) count++] = note;
}

void HeldNoteStack::noteOff (int note) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (notes[(size_t) i] != note)
            continue;

        for (int j = i + 1; j < count; ++j)
            notes[(size_t) (j - 1)] = notes[(size_t) j];

        --count;
        return;
    }
}
