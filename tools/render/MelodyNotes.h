#pragma once

#include "PitchFrame.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace render
{
// One note the correction held: the target it steered to, from the first to
// the last update that steered there, with a velocity from the take's level.
struct MelodyNote
{
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    int note = 0;
    int velocity = 0;
};

// The held target notes of a take, read from its pitch frames (one every
// frameSeconds). A dropout shorter than a breath inside one note does not
// split it, and a blip too short to be sung is no note.
std::vector<MelodyNote> heldNotes (const std::vector<PitchFrame>& frames, double frameSeconds);

// Sets each note's velocity from the level of the take (all channels) while
// it sounds. Returns false when the take could not be read.
bool setVelocitiesFromLevel (juce::AudioFormatReader& take, std::vector<MelodyNote>& notes);
} // namespace render
