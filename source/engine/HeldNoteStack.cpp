/*
 * Applies note events to an array kept packed in the order of pressing, since mostRecent reads its
 * last entry.
 */
#include "HeldNoteStack.h"

void HeldNoteStack::apply (const NoteEvent& event) noexcept
{
    switch (event.kind)
    {
        case NoteEvent::Kind::on: noteOn (event.note); break;
        case NoteEvent::Kind::off: noteOff (event.note); break;
        case NoteEvent::Kind::allOff: clear(); break;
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

        // Closing the gap keeps that order: releasing 64 from 60, 64, 67 leaves 60, 67.
        for (int j = i + 1; j < count; ++j)
            notes[(size_t) (j - 1)] = notes[(size_t) j];

        --count;
        return;
    }
}
