#pragma once

#include <juce_core/juce_core.h>

namespace render
{
// Whether bytes that start as a standard MIDI file are a whole, sound one
// (bytes that do not are left to the framework's reader): the header's
// tracks all there, every chunk and length field inside the file, every
// event complete, running status only after a status byte, and no tempo of
// zero. The framework's reader takes such damage quietly, dropping or
// misplacing the events. A failure says what is wrong and where.
juce::Result checkMidiFile (const juce::MemoryBlock& bytes);
} // namespace render
