/*
 * Checks the path from a sung pitch to the note it is pulled to. Scale and key choices become a
 * 16-bit mask of pitch classes, the quantizer picks a note from that mask, and a held MIDI note
 * can take the place of the scale. The mask, quantizer and note arithmetic are tested as plain
 * functions on tables of cases. The mask is also read through the processor, and the final target
 * through rendered audio and the engine's snapshot. The small helpers build the expected masks
 * without calling the code under test.
 */
#include "support/ProcessorHarness.h"
#include <VoiceSignal.h>

#include <engine/TargetNotes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
// Passed where no earlier target should be held. The cases using it sing at 5.3 or higher, too far
// from -1 for a hold to come into play.
constexpr float noPrevious = -1.0f;
constexpr float looseHysteresis = 0.35f; // tighten 0 %

// The interval lists of the scale choices, written out again here so that the
// masks are checked against an independent rotation.
struct ScaleCase
{
    // The value passed to scaleMaskFor. The list covers 1 to 10; chromatic and custom are left to
    // a test of their own because the key does not rotate them.
    int index;
    const char* name;
    std::vector<int> intervals;
};

const std::vector<ScaleCase>& rotatedScales()
{
    static const std::vector<ScaleCase> scales {
        { 1, "Major", { 0, 2, 4, 5, 7, 9, 11 } },
        { 2, "Minor", { 0, 2, 3, 5, 7, 8, 10 } },
        { 3, "Dorian", { 0, 2, 3, 5, 7, 9, 10 } },
        { 4, "Phrygian", { 0, 1, 3, 5, 7, 8, 10 } },
        { 5, "Lydian", { 0, 2, 4, 6, 7, 9, 11 } },
        { 6, "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
        { 7, "Pentatonic Major", { 0, 2, 4, 7, 9 } },
        { 8, "Pentatonic Minor", { 0, 3, 5, 7, 10 } },
        { 9, "Blues", { 0, 3, 5, 6, 7, 10 } },
        { 10, "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 } },
    };
    return scales;
}

// Looks at all 16 bits, not just the twelve pitch classes, so a stray bit 12 to 15 appears as an
// extra entry and fails the comparison.
std::vector<int> pitchClassesIn (uint16_t mask)
{
    std::vector<int> classes;
    for (int p = 0; p < 16; ++p)
        if ((mask >> p) & 1u)
            classes.push_back (p);
    return classes;
}

// Marks the shifted classes first and collects them afterwards, which gives the ascending order
// that pitchClassesIn also returns. Major on key 2 wraps 11 + 2 = 13 to 1 and yields 1, 2, 4, 6,
// 7, 9, 11.
std::vector<int> rotatedBy (const std::vector<int>& intervals, int key)
{
    std::vector<bool> present (12, false);
    for (const int i : intervals)
        present[(size_t) ((i + key) % 12)] = true;

    std::vector<int> classes;
    for (int p = 0; p < 12; ++p)
        if (present[(size_t) p])
            classes.push_back (p);
    return classes;
}

// Bit p stands for pitch class p, so { 4, 11 } gives 0x0810. The order of the list does not
// matter, but its values must stay within 0 to 15.
uint16_t maskOf (std::initializer_list<int> pitchClasses)
{
    uint16_t mask = 0;
    for (const int p : pitchClasses)
        mask = (uint16_t) (mask | (1u << p));
    return mask;
}

// Also the expected mask for A Minor: its intervals moved up by 9 and wrapped at 12 land on the
// same seven classes.
const uint16_t cMajor = maskOf ({ 0, 2, 4, 5, 7, 9, 11 });
const uint16_t dMajor = maskOf ({ 2, 4, 6, 7, 9, 11, 1 });
} // namespace

TEST (ScaleMask, EveryRotatedScaleInSeveralKeys)
{
    for (const auto& scale : rotatedScales())
    {
        for (const int key : { 0, 2, 5, 9, 11 })
        {
            // The custom mask holds every note here, so a scale choice that wrongly let it through
            // would return more classes than any listed scale has.
            const auto mask = scaleMaskFor (scale.index, key, allPitchClasses);
            EXPECT_EQ (pitchClassesIn (mask), rotatedBy (scale.intervals, key)) << scale.name << " on key " << key;
        }
    }
}

TEST (ScaleMask, ChromaticCustomAndUnknownChoices)
{
    struct Case
    {
        const char* name;
        int scale, key;
        uint16_t custom;
        uint16_t expected;
    };

    // The custom mask differs from the expected one in the chromatic and unknown cases, so a pass
    // cannot come from handing it through. An empty custom choice has to stay empty, while an
    // unknown index falls back to all notes.
    const Case cases[] = {
        { "Chromatic on C", chromaticScaleIndex, 0, 0, allPitchClasses },
        { "Chromatic is not rotated", chromaticScaleIndex, 7, maskOf ({ 1 }), allPitchClasses },
        { "Custom is not rotated by the key", customScaleIndex, 5, maskOf ({ 4, 11 }), maskOf ({ 4, 11 }) },
        { "Custom with every note", customScaleIndex, 3, allPitchClasses, allPitchClasses },
        { "Custom with no note is empty", customScaleIndex, 0, 0, 0 },
        { "unknown choice above the list", 12, 4, 0, allPitchClasses },
        { "unknown negative choice", -1, 4, 0, allPitchClasses },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (scaleMaskFor (c.scale, c.key, c.custom), c.expected) << c.name;
    }
}

TEST (ScaleMask, ProcessorReadsTheParametersFromAnyThread)
{
    struct Case
    {
        const char* name;
        float scale, key;
        // An empty list leaves the switches untouched. To turn them all off, the list holds -1,
        // which is not empty yet matches none of the classes 0 to 11.
        std::vector<int> enabledNotes; // for Custom; empty means all on
        uint16_t expected;
    };

    const Case cases[] = {
        { "defaults: Chromatic", 0.0f, 0.0f, {}, allPitchClasses },
        { "D Major", 1.0f, 2.0f, {}, dMajor },
        { "A Minor", 2.0f, 9.0f, {}, cMajor },
        { "Custom E and B with key F", 11.0f, 5.0f, { 4, 11 }, maskOf ({ 4, 11 }) },
        { "Custom with every switch off", 11.0f, 0.0f, { -1 }, 0 },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        harness.set ("scale", c.scale);
        harness.set ("key", c.key);
        if (! c.enabledNotes.empty())
            for (int p = 0; p < 12; ++p)
                harness.set ("noteEn" + juce::String (p), std::find (c.enabledNotes.begin(), c.enabledNotes.end(), p) != c.enabledNotes.end() ? 1.0f : 0.0f);

        EXPECT_EQ (harness->computeScaleMask(), c.expected) << c.name;

        uint16_t fromOtherThread = 0xFFFF;
        std::thread reader ([&] { fromOtherThread = harness->computeScaleMask(); });
        // Joining before the comparison makes the thread's write visible here and keeps the
        // variables it captured by reference alive while it runs.
        reader.join();
        EXPECT_EQ (fromOtherThread, c.expected) << c.name << " (other thread)";
    }
}

// The previous note is held while its distance is at most the nearest note's distance plus the
// hysteresis. With 0.35, 60.6 stays on 60 because 0.6 is below 0.4 + 0.35, but 60.8 moves on
// because 0.8 exceeds 0.2 + 0.35.
TEST (Quantizer, NearestAllowedNoteWithTieBreakAndHysteresis)
{
    struct Case
    {
        const char* name;
        float x;
        uint16_t mask;
        float previous;
        float hysteresis;
        float expected;
    };

    // The inclusive bound uses values that floats hold exactly: 0.65625 - 0.34375 is 0.3125. Ties
    // go to the lower note, even across octaves, whereas an empty mask rounds a half up and
    // ignores the previous note.
    const Case cases[] = {
        { "chromatic, within the hysteresis above", 60.6f, allPitchClasses, 60.0f, looseHysteresis, 60.0f },
        { "chromatic, beyond the hysteresis above", 60.8f, allPitchClasses, 60.0f, looseHysteresis, 61.0f },
        { "falling back, still held", 60.4f, allPitchClasses, 61.0f, looseHysteresis, 61.0f },
        { "falling back, released", 60.2f, allPitchClasses, 61.0f, looseHysteresis, 60.0f },
        { "hysteresis bound is inclusive", 60.65625f, allPitchClasses, 60.0f, 0.3125f, 60.0f },
        { "just beyond the inclusive bound", 60.65625f, allPitchClasses, 60.0f, 0.3124f, 61.0f },
        { "tight hysteresis releases early", 60.6f, allPitchClasses, 60.0f, hysteresisForTighten (100.0f), 61.0f },
        { "exact midpoint takes the lower note", 60.5f, allPitchClasses, noPrevious, looseHysteresis, 60.0f },
        { "C major between C# and D", 61.5f, cMajor, noPrevious, looseHysteresis, 62.0f },
        { "C major exactly between B and C", 71.5f, cMajor, noPrevious, looseHysteresis, 71.0f },
        { "D major allows F#", 66.2f, dMajor, noPrevious, looseHysteresis, 66.0f },
        { "C major: G is nearer than F", 66.2f, cMajor, noPrevious, looseHysteresis, 67.0f },
        { "a disallowed previous target is not held", 61.2f, cMajor, 61.0f, looseHysteresis, 62.0f },
        { "pentatonic gap", 65.4f, maskOf ({ 0, 2, 4, 7, 9 }), noPrevious, looseHysteresis, 64.0f },
        { "a single allowed class, nearer octave above", 66.5f, maskOf ({ 0 }), noPrevious, looseHysteresis, 72.0f },
        { "a single allowed class, tie between octaves", 66.0f, maskOf ({ 0 }), noPrevious, looseHysteresis, 60.0f },
        { "low notes", 5.3f, allPitchClasses, noPrevious, looseHysteresis, 5.0f },
        { "empty mask rounds", 60.5f, 0, noPrevious, looseHysteresis, 61.0f },
        { "empty mask has no hysteresis", 60.6f, 0, 60.0f, looseHysteresis, 61.0f },
        { "mask without any pitch class below bit 12 counts as empty", 60.4f, 0xF000, 61.0f, looseHysteresis, 60.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (quantizeToScale (c.x, c.mask, c.previous, c.hysteresis), c.expected) << c.name;
    }
}

TEST (Quantizer, HysteresisFollowsTighten)
{
    struct Case
    {
        float tighten, hysteresis;
    };

    // The three points lie on a straight line, falling by 0.003 for each percent of tighten.
    for (const auto& c : { Case { 0.0f, 0.35f }, Case { 50.0f, 0.2f }, Case { 100.0f, 0.05f } })
    {
        EXPECT_NEAR (hysteresisForTighten (c.tighten), c.hysteresis, 1e-6f) << c.tighten;
    }
}

TEST (NoteScale, FrequencyToNoteAndNearestOctave)
{
    EXPECT_FLOAT_EQ (noteFromFrequency (432.0f, 432.0f), 69.0f);
    EXPECT_FLOAT_EQ (noteFromFrequency (220.0f, 440.0f), 57.0f);
    EXPECT_NEAR (noteFromFrequency (466.16376f, 440.0f), 70.0f, 1e-4f);

    struct Case
    {
        int pitchClass;
        float x, expected;
    };

    // The octave changes six semitones from the note: 66.9 is 5.9 above 61 and 6.1 below 73, while
    // at 67.1 the distances swap.
    const Case cases[] = { { 1, 66.9f, 61.0f }, { 1, 67.1f, 73.0f }, { 2, 55.0f, 50.0f }, { 2, 57.0f, 62.0f }, { 0, 5.0f, 0.0f } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (nearestNoteOfPitchClass (c.pitchClass, c.x), c.expected) << c.pitchClass << " near " << c.x;
    }

    // The remainder operator alone would give -1 for -1 % 12, so negative notes need wrapping back
    // into 0 to 11.
    EXPECT_EQ (pitchClassOf (-1), 11);
    EXPECT_EQ (pitchClassOf (-12), 0);
    EXPECT_EQ (pitchClassOf (61), 1);
}

// The published target of a sung note through processBlock, with or without
// MIDI follow and a held note.
TEST (TargetChoice, MidiFollowTakesTheHeldPitchClassInTheNearestOctave)
{
    struct Case
    {
        const char* name;
        float sungNote;
        bool follow;
        int heldNote; // -1: none
        float scale;
        float expectedTarget;
    };

    // Each expected note tells the two sources apart. At 66.9 the scale gives 67 and the held note
    // gives 61; at 66.2 in C major, 67 is 0.8 away and 65 is 1.2 away.
    const Case cases[] = {
        { "held 61, sung 66.9", 66.9f, true, 61, 0.0f, 61.0f },
        { "held 61, sung 67.1", 67.1f, true, 61, 0.0f, 73.0f },
        { "no held note: the scale applies", 66.2f, true, -1, 1.0f, 67.0f },
        { "follow off: the scale applies", 66.9f, false, 61, 1.0f, 67.0f },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        harness.set ("midiFollow", c.follow ? 1.0f : 0.0f);
        harness.set ("scale", c.scale);

        voice::Style style;
        const auto take = voice::steadyVoice (voice::midiToHz (c.sungNote), 0.4, style);
        harness.process (copies (take, 2), ProcessorHarness::fixedBlocks (512),
                         [&c] (int start, juce::MidiBuffer& midi) {
                             // The note-on goes into the first block only and no note-off follows,
                             // so the key stays down for the whole take.
                             if (start == 0 && c.heldNote >= 0)
                                 midi.addEvent (juce::MidiMessage::noteOn (1, c.heldNote, (juce::uint8) 100), 0);
                         });

        // The snapshot is read after the last block. Without a detected voice at that point, the
        // target comparison below would say little about the choice.
        EXPECT_TRUE (harness->getEngine().snapshot().voiced.load()) << c.name;
        EXPECT_EQ (harness->getEngine().snapshot().targetNote.load(), c.expectedTarget) << c.name;
    }
}
