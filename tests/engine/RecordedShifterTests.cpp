#include "support/RecordedVoices.h"
#include "support/SideBySide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

// Recorded sung voices through Hard Tune in C major, beside x42 fat1 in the
// same run: the corrected voice keeps its top end.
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
