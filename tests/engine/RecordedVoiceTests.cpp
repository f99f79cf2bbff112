#include "support/RecordedVoices.h"
#include "support/SideBySide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>

// Recorded voices through Vocalynx "Hard Tune" and through x42 fat1 in the
// same run, their figures printed side by side. What must hold today: the
// material renders, both correctors return finite sound of the take's length
// and report their latency. The bounds that judge the correction belong to
// the detector and shifter tests that use the same figures.
namespace
{
constexpr double rate = 48000.0;

struct RecordedCase
{
    const char* name;
    std::function<recorded::Material()> take;
    reference::Range range;
};

std::vector<RecordedCase> recordedCases()
{
    using recorded::SungVoice;
    const std::vector<recorded::Note> legato { { 57, 0.8 }, { 59, 0.8 }, { 60, 0.8 }, { 64, 0.8 }, { 67, 0.8 }, { 72, 0.8 } };
    return {
        { "SpeechKal", [] { return recorded::speech (recorded::Speaker::kal, rate); }, { 60.0, 400.0 } },
        { "SpeechKed", [] { return recorded::speech (recorded::Speaker::ked, rate); }, { 60.0, 400.0 } },
        { "SpeechItalianWoman", [] { return recorded::speech (recorded::Speaker::italianLp, rate); }, { 75.0, 600.0 } },
        { "SpeechCzechBoy", [] { return recorded::speech (recorded::Speaker::czechKrb, rate); }, { 75.0, 600.0 } },
        { "ChoirLowNotes", [] { return recorded::heldNotes (SungVoice::choirAahs, { 36, 48, 50 }, 1.2, 0.3, rate); }, { 55.0, 400.0 } },
        { "OohsLegatoRestruck", [legato] { return recorded::sung (SungVoice::voiceOohs, legato, rate); }, { 100.0, 800.0 } },
        { "OohsLegatoBent", [legato] { return recorded::sung (SungVoice::voiceOohs, legato, rate, recorded::Join::bend); }, { 100.0, 800.0 } },
    };
}

// Test names show the row's name rather than its bytes.
void PrintTo (const RecordedCase& row, std::ostream* stream)
{
    *stream << row.name;
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return std::isfinite (x); });
}

double rmsOf (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float x : samples)
        sum += (double) x * x;
    return samples.empty() ? 0.0 : std::sqrt (sum / (double) samples.size());
}

class RecordedVoiceSideBySide : public ::testing::TestWithParam<RecordedCase>
{
};

TEST_P (RecordedVoiceSideBySide, BothCorrectorsRenderTheTakeAndReportTheirLatency)
{
    const auto& row = GetParam();
    const auto take = row.take();
    SKIP_OR_FAIL_UNLESS_AVAILABLE (take);

    const auto result = sidebyside::hardTune (take, row.range);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (result);

    sidebyside::report (std::string (row.name) + " (" + take.name + ", " + std::to_string (take.seconds()).substr (0, 4) + " s), Hard Tune in C major", result);

    for (const auto* corrected : { &result.vocalynx, &result.fat1 })
    {
        const auto& output = corrected->render.output;
        ASSERT_EQ (output.size(), take.samples.size());
        EXPECT_TRUE (allFinite (output));
        // Both correctors pass a voice at about its level; a silent output means the render went wrong.
        EXPECT_GT (rmsOf (output), 0.1 * rmsOf (take.samples));
        EXPECT_GE (corrected->render.latency, 0);
    }
    EXPECT_GT (result.vocalynx.render.latency, 0);
}

INSTANTIATE_TEST_SUITE_P (Recorded, RecordedVoiceSideBySide, ::testing::ValuesIn (recordedCases()), [] (const auto& test) { return std::string (test.param.name); });
} // namespace
