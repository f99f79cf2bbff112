#include "engine/InputFeed.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// A 220.5 Hz tone of the given amplitude, n samples long.
std::vector<float> tone (size_t length, float amplitude)
{
    std::vector<float> signal (length);
    for (size_t n = 0; n < length; ++n)
        signal[n] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 220.5 * (double) n / rate);
    return signal;
}

std::vector<float> voiceOf (InputFeed& feed, const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<float> voice (left.size());
    for (size_t n = 0; n < left.size(); ++n)
        voice[n] = feed.process ({ left[n], right[n] });
    return voice;
}
} // namespace

TEST (InputFeed, TakesTwoLiveChannelsAsTheirAverageAndOneLiveChannelAtItsOwnLevel)
{
    const auto a = tone (24000, 0.3f);
    const auto b = tone (24000, 0.1f);
    const std::vector<float> silence (a.size(), 0.0f);

    struct Row
    {
        const char* name;
        const std::vector<float>& left;
        const std::vector<float>& right;
        const std::vector<float>& expected;
    };
    std::vector<float> averaged (a.size());
    for (size_t n = 0; n < a.size(); ++n)
        averaged[n] = 0.5f * (a[n] + b[n]);

    const Row table[] = {
        { "both channels", a, b, averaged },
        { "left only", a, silence, a },
        { "right only", silence, a, a },
    };

    for (const auto& row : table)
    {
        InputFeed feed;
        feed.prepare (rate);
        const auto voice = voiceOf (feed, row.left, row.right);
        for (size_t n = 0; n < voice.size(); ++n)
            ASSERT_EQ (voice[n], row.expected[n]) << row.name << " at " << n;
    }
}

// A second channel that joins while the first plays, and later falls silent
// for good, moves the weights over a glide: no step in the voice.
TEST (InputFeed, GlidesWhenAChannelComesOrGoesMidSignal)
{
    const size_t length = 96000;
    const auto left = tone (length, 0.3f);
    auto right = tone (length, 0.3f);
    const size_t joins = 12000, leaves = 48000;
    for (size_t n = 0; n < length; ++n)
        if (n < joins || n >= leaves)
            right[n] = 0.0f;

    InputFeed feed;
    feed.prepare (rate);
    const auto voice = voiceOf (feed, left, right);

    // Alone, the left channel is the voice; joined by an equal right one
    // the voice is the same; alone again after half a second of silence,
    // the left is the voice once more.
    for (const size_t n : { joins - 100, joins + 4800, leaves + 24000 + 4800 })
        EXPECT_NEAR (voice[n], left[n], 1e-6f) << n;

    // While the right channel has only just fallen silent the voice is the
    // average, half the left: its level drops by half and comes back.
    EXPECT_NEAR (voice[leaves + 12000], 0.5f * left[leaves + 12000], 1e-6f);

    float largestStep = 0.0f;
    for (size_t n = 1; n < length; ++n)
        largestStep = std::max (largestStep, std::abs ((voice[n] - voice[n - 1]) - (left[n] - left[n - 1])));
    EXPECT_LT (largestStep, 0.01f) << "the weights glide";
}

TEST (InputFeed, ResetForgetsWhichChannelsWereLive)
{
    const auto a = tone (4800, 0.3f);
    const auto b = tone (4800, 0.1f);
    const std::vector<float> silence (a.size(), 0.0f);

    InputFeed fresh, used;
    fresh.prepare (rate);
    used.prepare (rate);
    voiceOf (used, a, silence);
    used.reset();

    EXPECT_EQ (voiceOf (used, a, b), voiceOf (fresh, a, b));
}
