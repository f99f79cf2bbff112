#pragma once

#include "MelodyNotes.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
// The corrected melody as a standard MIDI file (type 1, one track, 120 BPM,
// so that a DAW places it on its own timeline at the take's times). With
// bends, each note also carries pitch bends that follow the output's
// deviation from the note, read from the frames, on a bend range of two
// semitones that the file sets itself.
struct MelodyMidiFile
{
    static constexpr int ticksPerQuarterNote = 960;
    static constexpr double beatsPerMinute = 120.0;
    static constexpr int bendRangeSemitones = 2;

    static juce::MidiFile build (const std::vector<MelodyNote>& notes, const std::vector<PitchFrame>* bendFrames,
                                 const juce::String& trackName);

    static bool write (const juce::MidiFile& file, juce::OutputStream& stream);
};
} // namespace render
