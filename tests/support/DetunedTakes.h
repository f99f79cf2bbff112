#pragma once

#include <VoiceSignal.h>

#include <vector>

// Melodies for judging the corrected voice: C major up to the octave and back
// down, with one rest, each note missing its pitch. The test chooses the
// closing note.
namespace detunedtakes
{
// Every note of C major, each missed by 10 to 45 cents, with one rest.
std::vector<voice::Note> detunedMelody (voice::Note closing);

// The same shape for a 30 cent vibrato: every note 10 to 20 cents off, so
// that no vibrato peak comes nearer a neighbouring note than its own.
std::vector<voice::Note> melodyForVibrato (voice::Note closing);

// How these melodies are sung: an "ah" with breath, and a 5.5 Hz vibrato of
// the given depth.
voice::Style singingStyle (float vibratoCents);
} // namespace detunedtakes
