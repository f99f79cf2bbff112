/*
 * Checks the two functions that place a harmony: harmonyNote walks a number of steps through the
 * notes a scale mask allows, and harmonyRatio turns the note found into a pitch ratio relative to
 * the sung input.
 */
#include <engine/HarmonyWalk.h>
#include <engine/TargetNotes.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Bit n allows pitch class n counted from C: bits 0, 2, 4, 5, 7, 9 and 11 are C D E F G A B.
const uint16_t cMajor = 0x0AB5;
const uint16_t cPentatonicMajor = 0x0295; // C D E G A
} // namespace

TEST (HarmonyWalk, StepsThroughTheAllowedNotes)
{
    struct Case
    {
        const char* name;
        uint16_t mask;
        int start, steps;
        int expected;
    };

    const Case cases[] = {
        { "C major from E, +2 steps: G", cMajor, 64, 2, 67 },
        { "C major from E, +1 step: F", cMajor, 64, 1, 65 },
        { "C major from E, -2 steps: C", cMajor, 64, -2, 60 },
        { "C major from E, +7 steps: the octave", cMajor, 64, 7, 76 },
        { "C major from E, -7 steps: the octave below", cMajor, 64, -7, 52 },
        { "C major from E, -1 step: D", cMajor, 64, -1, 62 },
        { "C major from B, +1 step: C above", cMajor, 71, 1, 72 },
        { "chromatic, +3 steps: three semitones", allPitchClasses, 60, 3, 63 },
        { "chromatic, -5 steps", allPitchClasses, 60, -5, 55 },
        { "pentatonic major from C, +1 step: D", cPentatonicMajor, 60, 1, 62 },
        { "pentatonic major from C, +3 steps: G", cPentatonicMajor, 60, 3, 67 },
        { "pentatonic major from C, -1 step: A below", cPentatonicMajor, 60, -1, 57 },
        { "empty mask walks the chromatic scale", 0, 64, 2, 66 },
        { "empty mask downward", 0, 64, -7, 57 },
        { "single pitch class: one step is an octave", 0x0001, 60, 1, 72 },
        { "start off the scale: the first allowed note counts", cMajor, 61, 1, 62 },
    };

    // Steps count allowed notes, not semitones: from 64, two steps up pass 65 and land on 67. From
    // 61, which is off the scale, one step up reaches 62.
    for (const auto& c : cases)
        EXPECT_EQ (harmonyNote (c.start, c.steps, c.mask), c.expected) << c.name;
}

TEST (HarmonyWalk, RatioCarriesTheMainVoicesShift)
{
    struct Case
    {
        const char* name;
        int harmony;
        float target, output, input;
        float semitonesFromInput;
    };

    const Case cases[] = {
        { "a third above a voice corrected up by 0.3", 67, 64.0f, 64.0f, 63.7f, 3.3f },
        { "a third below a voice corrected down by 0.2 with vibrato", 60, 64.0f, 64.35f, 64.2f, -3.85f },
        { "octave above, no correction", 76, 64.0f, 64.1f, 64.1f, 12.0f },
    };

    // The shift is harmony - target + output - input in semitones: 67 - 64 + 64 - 63.7 = 3.3, a
    // ratio of about 1.21. The main voice's correction and vibrato thus carry over to the harmony.
    for (const auto& c : cases)
        EXPECT_NEAR (harmonyRatio (c.harmony, c.target, c.output, c.input), std::exp2 (c.semitonesFromInput / 12.0f), 1e-5f) << c.name;

    // Forty semitones would be a ratio of about 10.1, so the limit of 4 applies.
    EXPECT_EQ (harmonyRatio (100, 60.0f, 60.0f, 60.0f), 4.0f) << "limited to two octaves up";
    EXPECT_EQ (harmonyRatio (20, 60.0f, 60.0f, 60.0f), 0.25f) << "limited to two octaves down";
}
