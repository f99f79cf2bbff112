// The engine hands the stages before and after the shifter whole runs of
// samples. Each stage's run must give, bit for bit, what its per-sample call
// gives, whatever the run lengths, across settings that change between runs
// and ramps still moving when a run begins or ends.

#include <engine/CleanupChain.h>
#include <engine/DryDelay.h>
#include <engine/InputFeed.h>
#include <engine/OutputStage.h>
#include <engine/SameBits.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Run lengths that fall on and off every boundary: single samples, odd
// lengths, the engine's run and more.
const std::vector<int> runLengths { 1, 7, 61, 128, 300 };

// A sung-like tone (its period not a whole number of samples) under noise.
std::vector<float> toneWithNoise (int length, float level, int seed)
{
    // The seed fixes the noise, so a failure comes back at the same sample on the next run of the
    // tests.
    juce::Random random (seed);
    std::vector<float> x ((size_t) length);
    // The sine advances 0.0571 rad per sample, a period of about 110.04 samples, or 436 Hz at the
    // test rate. Its share of 0.8 and the noise's 0.2 add up to 1, so the peak stays within
    // `level`.
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = level * (0.8f * std::sin (0.0571f * (float) n) + 0.2f * (random.nextFloat() * 2.0f - 1.0f));
    return x;
}

// The index of the first sample whose bits differ, or -1.
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    // The loop walks the length of `a`, so `b` must be at least as long. An == here would take 0.0
    // and -0.0 for equal and a NaN for different from itself.
    for (size_t n = 0; n < a.size(); ++n)
        if (! sameBits (a[n], b[n]))
            return (int) n;
    return -1;
}

// Calls `run (start, count)` over [0, length) in runs cycling through the
// lengths above, and `between (start)` before each run.
template <typename Run, typename Between>
void inRuns (int length, Run&& run, Between&& between)
{
    // `k` counts runs while `start` moves on in the body. One cycle of the five lengths covers 497
    // samples, with runs starting at 0, 1, 8, 69 and 197. The last run is cut to what remains: at
    // length 9000, 18 cycles reach 8946, then come runs of 1, 7 and 46 instead of 61.
    for (int start = 0, k = 0; start < length; ++k)
    {
        const int count = std::min (runLengths[(size_t) k % runLengths.size()], length - start);
        // Called ahead of the run's first sample, so a settings change takes hold at a run
        // boundary, never inside a run.
        between (start);
        run (start, count);
        start += count;
    }
}
} // namespace

// Two stages get the same preparation, the same updates and the same input; one is called per
// sample, the other per run. Both keep their state across the whole signal, so an error in what
// one run hands to the next also shows up as a first differing index.
TEST (RunProcessing, OutputStageRunsMatchItsSamplesWhetherRampsMoveOrRest)
{
    struct Case
    {
        const char* name;
        // `first` also goes to prepare, so a case with equal pairs starts at its target and stays
        // there. A differing pair starts a ramp partway through.
        OutputStage::Settings first, later;
    };

    const Case cases[] = {
        { "defaults, at rest", {}, {} },
        { "drive, width and mix at rest", { 30.0f, 140.0f, 70.0f, false }, { 30.0f, 140.0f, 70.0f, false } },
        { "drive coming in", {}, { 45.0f, 100.0f, 100.0f, false } },
        { "width and mix moving", { 0.0f, 100.0f, 100.0f, false }, { 0.0f, 20.0f, 35.0f, false } },
        { "bypass engaging", { 20.0f, 120.0f, 100.0f, false }, { 20.0f, 120.0f, 100.0f, true } },
        { "bypassed, at rest", { 20.0f, 120.0f, 100.0f, true }, { 20.0f, 120.0f, 100.0f, true } },
    };

    constexpr int length = 9000; // the change comes a third in, and its 30 ms ramp ends inside
    // Separate seeds and levels keep the four signals apart, so a swap of left and right or of wet
    // and dry changes the result.
    const auto wetLeft = toneWithNoise (length, 0.7f, 1);
    const auto wetRight = toneWithNoise (length, 0.4f, 2);
    const auto dryLeft = toneWithNoise (length, 0.5f, 3);
    const auto dryRight = toneWithNoise (length, 0.6f, 4);

    for (const auto& c : cases)
    {
        OutputStage bySample, byRun;
        bySample.prepare (rate, c.first);
        byRun.prepare (rate, c.first);

        std::vector<float> expectedLeft ((size_t) length), expectedRight ((size_t) length);
        // The run version overwrites its wet input, so it works on copies; the per-sample version
        // still needs the original wet signal.
        auto left = wetLeft, right = wetRight;

        inRuns (
            length,
            [&] (int start, int count) {
                for (int n = start; n < start + count; ++n)
                {
                    const auto out = bySample.process ({ wetLeft[(size_t) n], wetRight[(size_t) n] }, { dryLeft[(size_t) n], dryRight[(size_t) n] });
                    expectedLeft[(size_t) n] = out.left;
                    expectedRight[(size_t) n] = out.right;
                }
                byRun.process (left.data() + start, right.data() + start, dryLeft.data() + start, dryRight.data() + start, count);
            },
            [&] (int start) {
                // The switch waits for the first run that starts at or after sample 3000. Runs
                // start at 2990 and then 3051, so it lands at 3051. A 30 ms ramp is 1440 samples
                // and ends near 4491, leaving about half the signal at rest on the new settings.
                const auto& settings = start >= length / 3 ? c.later : c.first;
                // Both stages are updated before the same sample. If one were updated elsewhere,
                // its ramp would start at another sample and the outputs would differ without any
                // fault in the run code.
                bySample.update (settings);
                byRun.update (settings);
            });

        EXPECT_EQ (firstDifference (expectedLeft, left), -1) << c.name;
        EXPECT_EQ (firstDifference (expectedRight, right), -1) << c.name;
    }
}

TEST (RunProcessing, DryDelayRunsMatchItsSamplesForDelaysShorterAndLongerThanARun)
{
    constexpr int length = 6000;
    const auto inLeft = toneWithNoise (length, 0.5f, 5);
    const auto inRight = toneWithNoise (length, 0.5f, 6);

    // 127, 128 and 129 lie around the run length of 128, where a delayed sample just stops coming
    // from the same run. 1204 exceeds the longest run, 300, so whole runs are fed from earlier
    // ones, and 0 is the case without any delay.
    for (const int delaySamples : { 0, 1, 5, 127, 128, 129, 1204 })
    {
        DryDelay bySample, byRun;
        bySample.prepare (delaySamples);
        byRun.prepare (delaySamples);

        std::vector<float> expectedLeft ((size_t) length), expectedRight ((size_t) length);
        // Unlike the output stage, the delay's run call reads one pair of buffers and writes
        // another, so the input needs no copy.
        std::vector<float> left ((size_t) length), right ((size_t) length);

        inRuns (
            length,
            [&] (int start, int count) {
                for (int n = start; n < start + count; ++n)
                {
                    const auto out = bySample.process (StereoSample { inLeft[(size_t) n], inRight[(size_t) n] });
                    expectedLeft[(size_t) n] = out.left;
                    expectedRight[(size_t) n] = out.right;
                }
                byRun.process (inLeft.data() + start, inRight.data() + start, left.data() + start, right.data() + start, count);
            },
            [] (int) {});

        EXPECT_EQ (firstDifference (expectedLeft, left), -1) << "delay " << delaySamples;
        EXPECT_EQ (firstDifference (expectedRight, right), -1) << "delay " << delaySamples;
    }
}

TEST (RunProcessing, InputFeedRunsMatchItsSamplesAsChannelsComeAndGo)
{
    // 120000 samples, long enough for a channel to be absent for a full second and then play on
    // for more than another.
    constexpr int length = (int) (2.5 * rate);
    const int second = (int) rate;

    struct Case
    {
        // The predicates are plain function pointers, which lambdas convert to only when they
        // capture nothing; that is why `second` is passed as an argument.
        const char* name;
        // Whether each side carries exact zeros at sample n.
        bool (*leftSilentAt) (int n, int second);
        bool (*rightSilentAt) (int n, int second);
    };

    // The left dropout covers samples 12001 to 59999. The short stretches are 40 zeros in 5000
    // samples on the left, under 1 ms, and 3000 in 7000 on the right, 62.5 ms, so they drift
    // against each other and overlap in varying ways.
    const Case cases[] = {
        { "both playing", [] (int, int) { return false; }, [] (int, int) { return false; } },
        { "right never connected", [] (int, int) { return false; }, [] (int, int) { return true; } },
        { "left never connected", [] (int, int) { return true; }, [] (int, int) { return false; } },
        { "right joins after a second", [] (int, int) { return false; }, [] (int n, int s) { return n < s; } },
        { "left drops out for a second and returns", [] (int n, int s) { return n > s / 4 && n < s + s / 4; }, [] (int, int) { return false; } },
        { "short zero stretches on both", [] (int n, int) { return n % 5000 < 40; }, [] (int n, int) { return n % 7000 < 3000; } },
        { "silence, then both", [] (int n, int s) { return n < s; }, [] (int n, int s) { return n < s; } },
    };

    const auto toneLeft = toneWithNoise (length, 0.5f, 7);
    const auto toneRight = toneWithNoise (length, 0.3f, 8);

    for (const auto& c : cases)
    {
        // Fresh copies per case, since the loop below writes zeros into them and the next case
        // needs the full tones again.
        auto left = toneLeft, right = toneRight;
        for (int n = 0; n < length; ++n)
        {
            if (c.leftSilentAt (n, second))
                left[(size_t) n] = 0.0f;
            if (c.rightSilentAt (n, second))
                right[(size_t) n] = 0.0f;
        }

        InputFeed bySample, byRun;
        bySample.prepare (rate);
        byRun.prepare (rate);

        // Two channels go in and one voice comes out, so a single comparison covers both sides.
        std::vector<float> expected ((size_t) length), voice ((size_t) length);
        inRuns (
            length,
            [&] (int start, int count) {
                for (int n = start; n < start + count; ++n)
                    expected[(size_t) n] = bySample.process (StereoSample { left[(size_t) n], right[(size_t) n] });
                byRun.process (left.data() + start, right.data() + start, voice.data() + start, count);
            },
            [] (int) {});

        EXPECT_EQ (firstDifference (expected, voice), -1) << c.name;
    }
}

TEST (RunProcessing, CleanupChainRunsMatchItsSamplesOnAndOff)
{
    struct Case
    {
        const char* name;
        // The values are read in order as on/off, low-cut frequency, hum choice and gate amount,
        // as the case names show.
        CleanupChain::Settings first, later;
    };

    const Case cases[] = {
        { "off", {}, {} },
        { "low cut alone", { true, 120.0f, 0, 0.0f }, { true, 120.0f, 0, 0.0f } },
        { "hum notches and gate", { true, 80.0f, 1, 60.0f }, { true, 80.0f, 1, 60.0f } },
        { "switched on midway, cutoff moving", {}, { true, 200.0f, 2, 40.0f } },
    };

    constexpr int length = 12000;
    auto input = toneWithNoise (length, 0.4f, 9);
    // Samples 6000 to 8999 drop by 60 dB, and the last 3000 are loud again, so the gate is
    // compared while reopening too.
    for (size_t n = (size_t) length / 2; n < (size_t) length * 3 / 4; ++n)
        input[n] *= 0.001f; // a quiet stretch for the gate to close on

    for (const auto& c : cases)
    {
        CleanupChain bySample, byRun;
        bySample.prepare (rate);
        byRun.prepare (rate);

        std::vector<float> expected ((size_t) length);
        auto x = input;
        inRuns (
            length,
            [&] (int start, int count) {
                for (int n = start; n < start + count; ++n)
                    expected[(size_t) n] = bySample.process (input[(size_t) n]);
                byRun.process (x.data() + start, count);
            },
            [&] (int start) {
                // The switch lands at the run starting at 4045, the first at or after 4000. The
                // chain is therefore on well before the quiet stretch begins at 6000.
                const auto& settings = start >= length / 3 ? c.later : c.first;
                bySample.update (settings);
                byRun.update (settings);
            });

        EXPECT_EQ (firstDifference (expected, x), -1) << c.name;
    }
}
