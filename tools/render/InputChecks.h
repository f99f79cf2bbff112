#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
// Whether the input file holds all the audio its header promises, intact.
// The framework's readers pad a short file with silence up to the length
// in its header, take a damaged size field at its word, and decode a
// damaged FLAC frame as silence, all without a word; a render of such a
// file would be reported as complete.
juce::Result checkWholeInput (const juce::File& file, const juce::AudioFormatReader& reader);

// Why a file that no reader opens cannot be read, when its header shows it:
// a WAV file whose RIFF size ends it before its audio. Ok otherwise.
juce::Result checkUnreadableInput (const juce::File& file);
} // namespace render
