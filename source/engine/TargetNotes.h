#pragma once

#include <cstdint>

// Target-note selection. Notes are MIDI note numbers held as float (69 = A4
// at the reference frequency); a scale mask has bit p set when pitch class p
// (0 = C) is allowed. Everything here is pure and may run on any thread.

inline constexpr int notesPerOctave = 12;
// MIDI note 0 is a C in octave -1, so that note 60 is C4.
inline constexpr int octaveOfNoteZero = -1;
inline constexpr uint16_t allPitchClasses = 0x0FFF;
inline constexpr int chromaticScaleIndex = 0;
inline constexpr int customScaleIndex = 11;

// note mod 12, never negative.
int pitchClassOf (int note) noexcept;

bool allowsPitchClass (uint16_t mask, int pitchClass) noexcept;

// 12 x log2 (hz / reference) + 69.
float noteFromFrequency (float hz, float referenceHz) noexcept;

// The mask of a `scale` choice rotated to a `key` choice. Custom returns the
// custom mask unrotated; Chromatic and unknown choices allow all twelve.
uint16_t scaleMaskFor (int scaleIndex, int keyIndex, uint16_t customMask) noexcept;

// The frequency ratio of a shift by the given number of semitones.
float ratioFromSemitones (float semitones) noexcept;

// The allowed note nearest to x (the lower one on a tie), unless the previous
// target is still allowed and no more than the hysteresis further away than
// that note. A mask without any allowed pitch class rounds x to the nearest
// whole note with no hysteresis. A previous target below 0 means none.
float quantizeToScale (float x, uint16_t mask, float previousTarget, float hysteresis) noexcept;

// The hysteresis in semitones for a `tighten` value in percent.
float hysteresisForTighten (float tightenPercent) noexcept;

// The note of the given pitch class in the octave nearest to x.
float nearestNoteOfPitchClass (int pitchClass, float x) noexcept;
