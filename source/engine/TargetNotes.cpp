/*
 * Converts between frequencies, notes and ratios, and picks the note a pitch should move to. A
 * scale and key choice become a twelve-bit mask, and the quantiser searches the notes around the
 * input for the nearest one that mask allows. Nothing is remembered between calls, so the caller
 * hands the previous target back in for the hysteresis to work.
 */
#include "TargetNotes.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
constexpr float a4Note = 69.0f;
// A full octave each way reaches every pitch class, so any mask with an allowed class yields a
// candidate.
constexpr int candidateRange = 12; // semitones searched on each side of the note

constexpr float hysteresisAtLooseTighten = 0.35f;
constexpr float hysteresisTightenRange = 0.3f;

constexpr uint16_t intervalsMask (std::initializer_list<int> intervals)
{
    uint16_t mask = 0;
    for (const int interval : intervals)
        mask = (uint16_t) (mask | (1u << interval));
    return mask;
}

// Intervals above the key of every rotated `scale` choice, indexed by choice.
constexpr std::array<uint16_t, customScaleIndex> scaleIntervals {
    allPitchClasses,                          // Chromatic
    intervalsMask ({ 0, 2, 4, 5, 7, 9, 11 }), // Major
    intervalsMask ({ 0, 2, 3, 5, 7, 8, 10 }), // Minor
    intervalsMask ({ 0, 2, 3, 5, 7, 9, 10 }), // Dorian
    intervalsMask ({ 0, 1, 3, 5, 7, 8, 10 }), // Phrygian
    intervalsMask ({ 0, 2, 4, 6, 7, 9, 11 }), // Lydian
    intervalsMask ({ 0, 2, 4, 5, 7, 9, 10 }), // Mixolydian
    intervalsMask ({ 0, 2, 4, 7, 9 }),        // Pentatonic Major
    intervalsMask ({ 0, 3, 5, 7, 10 }),       // Pentatonic Minor
    intervalsMask ({ 0, 3, 5, 6, 7, 10 }),    // Blues
    intervalsMask ({ 0, 2, 3, 5, 7, 8, 11 }), // Harmonic Minor
};

uint16_t rotatedToKey (uint16_t intervals, int key) noexcept
{
    uint16_t mask = 0;
    for (int interval = 0; interval < notesPerOctave; ++interval)
        if (allowsPitchClass (intervals, interval))
            mask = (uint16_t) (mask | (1u << pitchClassOf (key + interval)));
    return mask;
}
} // namespace

int pitchClassOf (int note) noexcept
{
    // The remainder of a negative note is negative in C++, hence the second step: -1 gives -1,
    // then 11.
    return ((note % notesPerOctave) + notesPerOctave) % notesPerOctave;
}

bool allowsPitchClass (uint16_t mask, int pitchClass) noexcept
{
    return ((mask >> pitchClass) & 1u) != 0;
}

float noteFromFrequency (float hz, float referenceHz) noexcept
{
    return (float) notesPerOctave * std::log2 (hz / referenceHz) + a4Note;
}

float ratioFromSemitones (float semitones) noexcept
{
    return std::exp2 (semitones / (float) notesPerOctave);
}

uint16_t scaleMaskFor (int scaleIndex, int keyIndex, uint16_t customMask) noexcept
{
    if (scaleIndex == customScaleIndex)
        return customMask;

    // Also keeps the table index below in range, negative choices included.
    if (scaleIndex <= chromaticScaleIndex || scaleIndex >= customScaleIndex)
        return allPitchClasses;

    return rotatedToKey (scaleIntervals[(size_t) scaleIndex], keyIndex);
}

float quantizeToScale (float x, uint16_t mask, float previousTarget, float hysteresis) noexcept
{
    if ((mask & allPitchClasses) == 0)
        return std::round (x);

    const auto base = (int) std::floor (x);
    float best = (float) base;
    float bestDistance = std::numeric_limits<float>::max();

    // Going upward with a strict comparison leaves a tie with the lower note: 61 between allowed
    // 60 and 62 gives 60.
    for (int n = base - candidateRange; n <= base + candidateRange; ++n)
    {
        if (! allowsPitchClass (mask, pitchClassOf (n)))
            continue;

        if (const float distance = std::abs (x - (float) n); distance < bestDistance)
        {
            best = (float) n;
            bestDistance = distance;
        }
    }

    // With all notes allowed, a previous target of 60 and hysteresis 0.35, x = 60.6 stays at 60
    // (0.6 against 0.4 + 0.35), while 60.7 moves to 61 (0.7 against 0.3 + 0.35).
    const bool keepPrevious = previousTarget >= 0.0f
                              && allowsPitchClass (mask, pitchClassOf ((int) previousTarget))
                              && std::abs (x - previousTarget) <= bestDistance + hysteresis;

    return keepPrevious ? previousTarget : best;
}

float hysteresisForTighten (float tightenPercent) noexcept
{
    // Falls linearly from 0.35 semitones at 0 percent to 0.05 at 100.
    return hysteresisAtLooseTighten - hysteresisTightenRange * (tightenPercent / 100.0f);
}

float nearestNoteOfPitchClass (int pitchClass, float x) noexcept
{
    // For pitch class 11 and x = 60, 49 / 12 rounds to 4 octaves, giving 59 rather than 71.
    const float octaves = std::round ((x - (float) pitchClass) / (float) notesPerOctave);
    return (float) pitchClass + (float) notesPerOctave * octaves;
}
