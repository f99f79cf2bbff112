#pragma once

#include <cstdint>

// Harmony voices are placed by steps through the allowed notes of the scale.

// The note reached from startNote by walking `steps` allowed notes up
// (steps > 0) or down (steps < 0). A mask without any allowed pitch class
// walks the chromatic scale.
int harmonyNote (int startNote, int steps, uint16_t scaleMask) noexcept;

// The harmony's pitch ratio relative to the input: its distance from the
// target, carried on the main voice's applied shift (outputNote - inputNote),
// limited to 0.25 ... 4.
float harmonyRatio (int harmonyNote, float target, float outputNote, float inputNote) noexcept;
