#include "support/RecordedVoices.h"
#include "support/SideBySide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

// Recorded sung voices and speech through Hard Tune in C major, beside x42 fat1 in the
// same run: the corrected voice keeps its top end, its level across legato
// steps, and few noisy frames on a choir.
namespace
{
constexpr double rate = 48000.0;
constexpr double bandTolerance = 0.5;
} // namespace

TEST (RecordedShifter, SungVoicesKeepTheirTopEndThroughHardTune)
{
    using recorded::SungVoice;
    const std::vector<recorded::Note> legato { { 57, 0.8 }, { 59, 0.8 }, { 60, 0.8 }, { 64, 0.8 }, { 67, 0.8 }, { 72, 0.8 } };

    struct Case
    {
        const char* name;
        recorded::Material take;
        reference::Range range;
    };

    const Case cases[] = {
        { "choir, low notes", recorded::heldNotes (SungVoice::choirAahs, { 36, 48, 50 }, 1.2, 0.3, rate), { 55.0, 400.0 } },
        { "voice oohs, legato restruck", recorded::sung (SungVoice::voiceOohs, legato, rate), { 100.0, 800.0 } },
        { "voice oohs, legato bent", recorded::sung (SungVoice::voiceOohs, legato, rate, recorded::Join::bend), { 100.0, 800.0 } },
    };

    for (const auto& c : cases)
    {
        SKIP_OR_FAIL_UNLESS_AVAILABLE (c.take);
        const auto result = sidebyside::hardTune (c.take, c.range);
        SKIP_OR_FAIL_UNLESS_AVAILABLE (result);

        const auto& ours = result.vocalynx.figures;
        const auto& peer = result.fat1.figures;
        std::printf ("%s: 4-8 kHz %+.2f dB (fat1 %+.2f), 8-16 kHz %+.2f dB (fat1 %+.2f)\n", c.name, ours.band4to8Db, peer.band4to8Db, ours.band8to16Db,
                     peer.band8to16Db);
        ASSERT_TRUE (std::isfinite (ours.band4to8Db) && std::isfinite (ours.band8to16Db)) << c.name << ": the take has a top end";
        EXPECT_NEAR (ours.band4to8Db, 0.0, bandTolerance) << c.name;
        EXPECT_NEAR (ours.band8to16Db, 0.0, bandTolerance) << c.name;
    }
}

// A choir sample whose voices beat against each other: where the marks do
// not fit its cycles, the grains are spliced where the waveform continues,
// so hardly a frame comes out much noisier than the input.
TEST (RecordedShifter, AChoirThroughHardTuneHasFewGrainGlitches)
{
    constexpr double mostGlitchesPerSecond = 0.3;
    const auto take = recorded::heldNotes (recorded::SungVoice::choirAahs, { 36, 48, 50 }, 1.2, 0.3, rate);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (take);
    const auto result = sidebyside::hardTune (take, { 55.0, 400.0 });
    SKIP_OR_FAIL_UNLESS_AVAILABLE (result);

    std::printf ("choir, low notes: %.2f grain glitches per voiced second (fat1 %.2f)\n", result.vocalynx.figures.glitchesPerSecond,
                 result.fat1.figures.glitchesPerSecond);
    EXPECT_LE (result.vocalynx.figures.glitchesPerSecond, mostGlitchesPerSecond);
}

// Restruck legato steps, where the old note's release overlaps the new
// note's attack: no frame across a step falls more than 3 dB under the
// input's level.
TEST (RecordedShifter, RestruckLegatoStepsKeepTheirLevelThroughHardTune)
{
    constexpr double deepestLevelDipDb = -3.0;
    const std::vector<recorded::Note> legato { { 57, 0.8 }, { 59, 0.8 }, { 60, 0.8 }, { 64, 0.8 }, { 67, 0.8 }, { 72, 0.8 } };
    const auto take = recorded::sung (recorded::SungVoice::voiceOohs, legato, rate);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (take);
    const auto result = sidebyside::hardTune (take, { 100.0, 800.0 });
    SKIP_OR_FAIL_UNLESS_AVAILABLE (result);

    ASSERT_EQ (result.vocalynx.steps.size(), legato.size() - 1);
    for (const auto& step : result.vocalynx.steps)
    {
        const auto label = std::to_string (step.fromNote) + " to " + std::to_string (step.toNote);
        std::printf ("%s: level dip %.2f dB, worst HNR drop %.1f dB\n", label.c_str(), step.levelDipDb, step.worstHnrDropDb);
        EXPECT_GE (step.levelDipDb, deepestLevelDipDb) << label;
    }
}

// Speech through Hard Tune, where the detector doubts for a frame or two at
// the edges of voiced stretches: the shifting path keeps nearly the voicing
// that the untouched path (Correction 0) keeps on the same take.
TEST (RecordedShifter, SpeechThroughHardTuneKeepsTheVoicingOfTheUntouchedPath)
{
    constexpr double mostVoicingLost = 0.08;
    for (const auto speaker : { recorded::Speaker::kal, recorded::Speaker::ked, recorded::Speaker::czechKrb })
    {
        const auto take = recorded::speech (speaker, rate);
        SKIP_OR_FAIL_UNLESS_AVAILABLE (take);
        const auto corrected = sidebyside::hardTune (take, { 60.0, 400.0 });
        SKIP_OR_FAIL_UNLESS_AVAILABLE (corrected);
        const auto untouched = sidebyside::hardTune (take, { 60.0, 400.0 }, { { "correction", 0.0f } });
        SKIP_OR_FAIL_UNLESS_AVAILABLE (untouched);

        const double kept = corrected.vocalynx.figures.voicedKept, keptUntouched = untouched.vocalynx.figures.voicedKept;
        std::printf ("%s: voiced kept %.1f %% through Hard Tune, %.1f %% at Correction 0 (fat1 %.1f %%)\n", take.name.c_str(), 100.0 * kept,
                     100.0 * keptUntouched, 100.0 * corrected.fat1.figures.voicedKept);
        EXPECT_GE (kept, keptUntouched - mostVoicingLost) << take.name;
    }
}

// Recorded speech through Hard Tune, from four speakers whose waveforms are
// led by harmonics 2 to 5: where the grains are spliced on a cycle that does
// not continue the one before, the output's periods vary from one to the
// next more than the speaker's own. The top end of each take is printed
// beside fat1's.
TEST (RecordedShifter, SpeechThroughHardTuneKeepsThePeriodToPeriodJitterOfTheInput)
{
    constexpr double mostJitterGrowth = 1.1;
    struct Case
    {
        recorded::Speaker speaker;
        reference::Range range;
    };
    const Case cases[] = {
        { recorded::Speaker::kal, { 60.0, 400.0 } },
        { recorded::Speaker::ked, { 60.0, 400.0 } },
        { recorded::Speaker::italianLp, { 75.0, 600.0 } },
        { recorded::Speaker::czechKrb, { 75.0, 600.0 } },
    };

    for (const auto& c : cases)
    {
        const auto take = recorded::speech (c.speaker, rate);
        SKIP_OR_FAIL_UNLESS_AVAILABLE (take);
        const auto result = sidebyside::hardTune (take, c.range);
        SKIP_OR_FAIL_UNLESS_AVAILABLE (result);

        const double input = result.input.jitter, ours = result.vocalynx.figures.jitter;
        std::printf ("%s: jitter %.2f %% -> %.2f %% (fat1 %.2f %%), %.2f grain glitches per voiced second (fat1 %.2f)\n", take.name.c_str(), 100.0 * input,
                     100.0 * ours, 100.0 * result.fat1.figures.jitter, result.vocalynx.figures.glitchesPerSecond, result.fat1.figures.glitchesPerSecond);
        const auto& corrected = result.vocalynx.figures;
        const auto& peer = result.fat1.figures;
        std::printf ("%s: 4-8 kHz %+.2f dB (fat1 %+.2f), 8-16 kHz %+.2f dB (fat1 %+.2f)\n", take.name.c_str(), corrected.band4to8Db, peer.band4to8Db,
                     corrected.band8to16Db, peer.band8to16Db);
        ASSERT_GT (input, 0.0) << take.name << ": the input's periods were found";
        ASSERT_GT (ours, 0.0) << take.name << ": the output's periods were found";
        EXPECT_LE (ours, mostJitterGrowth * input) << take.name;
    }
}
