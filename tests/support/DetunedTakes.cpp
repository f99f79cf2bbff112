/*
 * Supplies note lists and a singing style for synthesised test takes. The two melodies have the
 * same notes and lengths and differ in the second value of their entries, which reaches 45 in one
 * and 20 in the other, so a change to the tune belongs in both.
 */
#include "DetunedTakes.h"

namespace detunedtakes
{
namespace
{
// Takes the list by value and appends to that copy, so the caller's closing note comes last.
std::vector<voice::Note> closedBy (std::vector<voice::Note> notes, voice::Note closing)
{
    notes.push_back (closing);
    return notes;
}
} // namespace

std::vector<voice::Note> detunedMelody (voice::Note closing)
{
    return closedBy (
        {
            { 60, 25, 0.6 },
            { 62, -30, 0.5 },
            { 64, 40, 0.6 },
            { 65, -15, 0.45 },
            { 67, 45, 0.7 },
            { 0, 0, 0.2, true },
            { 69, -35, 0.5 },
            { 71, 20, 0.6 },
            { 72, -40, 0.7 },
            { 67, -10, 0.5 },
            { 64, 30, 0.6 },
            { 62, 10, 0.5 },
        },
        closing);
}

std::vector<voice::Note> melodyForVibrato (voice::Note closing)
{
    return closedBy (
        {
            { 60, 15, 0.6 },
            { 62, -20, 0.5 },
            { 64, 10, 0.6 },
            { 65, -15, 0.45 },
            { 67, 20, 0.7 },
            { 0, 0, 0.2, true },
            { 69, -10, 0.5 },
            { 71, 15, 0.6 },
            { 72, -20, 0.7 },
            { 67, -10, 0.5 },
            { 64, 20, 0.6 },
            { 62, 10, 0.5 },
        },
        closing);
}

// The caller chooses the vibrato depth; vowel, rate and breath stay fixed, so takes differ in
// depth alone.
voice::Style singingStyle (float vibratoCents)
{
    voice::Style style;
    style.vowel = voice::vowelA();
    style.vibratoHz = 5.5f;
    style.vibratoCents = vibratoCents;
    style.breathLevel = 0.02f;
    return style;
}
} // namespace detunedtakes
