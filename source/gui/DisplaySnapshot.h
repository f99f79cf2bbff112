#pragma once

#include "../engine/TargetNotes.h"

#include <cstdint>

namespace vocalynx
{
// The analysis values the editor hands to the pitch display on each refresh,
// copied from the processor's published values and the current scale mask.
struct DisplaySnapshot
{
    float detectedHz = 0.0f;   // 0 while unvoiced
    float detectedNote = 0.0f; // fractional MIDI note
    float correctedNote = 0.0f;
    float targetNote = -1.0f; // -1 when there is no target
    bool voiced = false;
    bool inTune = false;
    uint16_t scaleMask = allPitchClasses; // bit n = pitch class n allowed
};
} // namespace vocalynx
