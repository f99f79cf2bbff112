/*
 * Finds a harmony's note by walking the allowed pitch classes, then turns its distance from the
 * input into a limited pitch ratio.
 */
#include "HarmonyWalk.h"

#include "TargetNotes.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int longestWalk = 96; // semitones
constexpr float lowestRatio = 0.25f;
constexpr float highestRatio = 4.0f;
} // namespace

int harmonyNote (int startNote, int steps, uint16_t scaleMask) noexcept
{
    const uint16_t mask = (scaleMask & allPitchClasses) != 0 ? scaleMask : allPitchClasses;
    const int direction = steps > 0 ? 1 : -1;
    int remaining = std::abs (steps);
    int note = startNote;

    // The start note is not counted: with the C major notes allowed, two steps up from 60 skip 61,
    // count 62, skip 63 and end at 64.
    for (int walked = 0; remaining > 0 && walked < longestWalk; ++walked)
    {
        note += direction;
        if (allowsPitchClass (mask, pitchClassOf (note)))
            --remaining;
    }

    return note;
}

float harmonyRatio (int harmonyNote, float target, float outputNote, float inputNote) noexcept
{
    // With harmony note 64, target 60, output 60 and input 59.5 this is 4.5 semitones, a ratio of
    // about 1.30.
    const float semitones = (float) harmonyNote - target + outputNote - inputNote;
    return std::clamp (ratioFromSemitones (semitones), lowestRatio, highestRatio);
}
