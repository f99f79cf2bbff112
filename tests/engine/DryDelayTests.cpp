/*
 * Feeds a numbered ramp through DryDelay one stereo sample at a time and expects each output to
 * equal the input from exactly the prepared number of samples earlier, with zeros until then. A
 * second test prepares a used delay again and checks that nothing of the former signal comes out.
 */
#include <engine/DryDelay.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Distinct values on each side, so that a swap or an off-by-one shows.
StereoSample inputAt (int n)
{
    // Counting from 1 keeps real samples apart from the zeros expected at first; whole and half
    // values this small are exact in float, so equality holds.
    return { (float) (n + 1), -(float) (n + 1) * 0.5f };
}
} // namespace

TEST (DryDelay, DelaysEachSideByExactlyItsLengthAcrossTheWrap)
{
    struct Case
    {
        const char* name;
        int delay;
    };

    const Case cases[] = {
        { "none", 0 },
        { "one sample", 1 },
        { "latency at 44.1 kHz", 1107 },
        { "latency at 48 kHz", 1204 },
        { "just inside the buffer", 2040 },
        { "latency at 192 kHz", 4804 },
    };

    constexpr int length = 12000; // several trips round every buffer

    for (const auto& c : cases)
    {
        DryDelay delay;
        delay.prepare (c.delay);

        for (int n = 0; n < length; ++n)
        {
            const auto out = delay.process (inputAt (n));
            const auto expected = n >= c.delay ? inputAt (n - c.delay) : StereoSample {};
            ASSERT_EQ (out.left, expected.left) << c.name << ", sample " << n;
            ASSERT_EQ (out.right, expected.right) << c.name << ", sample " << n;
        }
    }
}

TEST (DryDelay, PreparingAgainForgetsTheOldInput)
{
    DryDelay delay;
    delay.prepare (1204);
    for (int n = 0; n < 3000; ++n)
        delay.process (inputAt (n));

    delay.prepare (1107);
    for (int n = 0; n < 1107; ++n)
    {
        const auto out = delay.process ({ 1.0f, 1.0f });
        ASSERT_EQ (out.left, 0.0f) << n;
        ASSERT_EQ (out.right, 0.0f) << n;
    }
    // The first 1.0 went in 1107 calls ago, so the new length is in force.
    EXPECT_EQ (delay.process ({}).left, 1.0f);
}
