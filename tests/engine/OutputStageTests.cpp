/*
 * Compares rendered output with a small double-precision model of the stage. A render with neutral
 * settings supplies the wet signal; renders with other settings must then equal the model applied
 * to that signal and to the input delayed by the latency. This works only because each render
 * starts from a fresh harness and the same input, so the wet signal is repeated closely enough to
 * compare sample by sample.
 */
#include "support/ConfiguredHarness.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int latencyAt48k = 1204;

struct Stereo
{
    std::vector<float> left, right;
};

// A stereo dry input (the right side quieter) whose wet signal is stereo too:
// a harmony a third above, panned hard left, beside the centred main voice.
Stereo stereoInput()
{
    voice::Style style;
    style.vowel = voice::vowelO();
    style.breathLevel = 0.05f;
    const auto sung = voice::render (voice::melodyTrack ({ { 62, 25, 0.5 }, { 65, -20, 0.5 } }, 48000.0), style);

    Stereo in { sung, sung };
    for (auto& x : in.right)
        x *= 0.5f;
    return in;
}

ProcessorHarness::Channels render (const Stereo& input, float drive, float width, float mix, int outputs = 2)
{
    auto harness = preparedHarness ({ { "scale", 1.0f }, { "harm1Interval", 9.0f }, { "harm1Level", 100.0f }, { "harm1Pan", -100.0f }, { "drive", drive }, { "width", width }, { "mix", mix } },
                                    48000.0, 2, outputs);
    return harness->process ({ input.left, input.right });
}

float delayed (const std::vector<float>& x, size_t n)
{
    // Output sample n belongs to input sample n - 1204, and the first 1204 outputs see a dry
    // signal of zero.
    return n >= (size_t) latencyAt48k ? x[n - (size_t) latencyAt48k] : 0.0f;
}

// Drive, then width, then the dry/wet mix, on one wet sample pair.
void outputStage (double& left, double& right, double dryL, double dryR, double drive, double width, double mix)
{
    // Dividing by tanh (g) keeps full scale at 1. With drive 0.6, g is 6.4 and 0.5 becomes about
    // 0.997. The curve is not linear, so applying it after the width would give other results.
    if (drive > 0.001)
    {
        const double g = 1.0 + 9.0 * drive;
        left = std::tanh (g * left) / std::tanh (g);
        right = std::tanh (g * right) / std::tanh (g);
    }

    // For left 0.4 and right 0.2, mid is 0.3 and the unscaled side 0.1; width 2 doubles the side
    // and gives 0.5 and 0.1, width 0 gives 0.3 on both.
    const double mid = 0.5 * (left + right);
    const double side = 0.5 * (left - right) * width;
    // Only the wet part passes through drive and width; mix 0 returns the dry sample unchanged.
    left = dryL + (mid + side - dryL) * mix;
    right = dryR + (mid - side - dryR) * mix;
}
} // namespace

TEST (OutputStage, AppliesDriveWidthAndMixInThatOrderInStereo)
{
    const auto input = stereoInput();

    // Drive 0, width 100 % and mix 100 % give the wet signal itself; the
    // output stage settings do not change what reaches it.
    const auto wet = render (input, 0.0f, 100.0f, 100.0f);

    double sideEnergy = 0.0;
    for (size_t n = 0; n < wet[0].size(); ++n)
        sideEnergy += (double) (wet[0][n] - wet[1][n]) * (wet[0][n] - wet[1][n]);
    ASSERT_GT (sideEnergy, 1.0) << "the wet signal must be stereo for this test to mean anything";

    struct Case
    {
        float drive, width, mix;
    };

    // The row 35, 140, 50 has all three stages at work at once, so a wrong order shows there.
    const Case cases[] = {
        { 0.0f, 0.0f, 100.0f },
        { 0.0f, 200.0f, 100.0f },
        { 0.0f, 140.0f, 100.0f },
        { 60.0f, 100.0f, 100.0f },
        { 60.0f, 140.0f, 100.0f },
        { 35.0f, 140.0f, 50.0f },
        { 100.0f, 0.0f, 30.0f },
        { 0.0f, 100.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto out = render (input, c.drive, c.width, c.mix);

        for (size_t n = 0; n < out[0].size(); ++n)
        {
            double left = wet[0][n], right = wet[1][n];
            outputStage (left, right, delayed (input.left, n), delayed (input.right, n), c.drive / 100.0, c.width / 100.0, c.mix / 100.0);
            ASSERT_NEAR (out[0][n], left, 2e-6) << "drive " << c.drive << " width " << c.width << " mix " << c.mix << " sample " << n;
            ASSERT_NEAR (out[1][n], right, 2e-6) << "drive " << c.drive << " width " << c.width << " mix " << c.mix << " sample " << n;
        }
    }
}

TEST (OutputStage, WidthZeroIsMonoAndTwoHundredDoublesTheSide)
{
    const auto input = stereoInput();
    const auto normal = render (input, 0.0f, 100.0f, 100.0f);
    const auto mono = render (input, 0.0f, 0.0f, 100.0f);
    const auto wide = render (input, 0.0f, 200.0f, 100.0f);

    for (size_t n = 0; n < normal[0].size(); ++n)
    {
        ASSERT_NEAR (mono[0][n], mono[1][n], 1e-7f) << n;
        ASSERT_NEAR (mono[0][n], 0.5f * (normal[0][n] + normal[1][n]), 1e-6f) << n;
        ASSERT_NEAR (wide[0][n] - wide[1][n], 2.0f * (normal[0][n] - normal[1][n]), 2e-6f) << n;
        ASSERT_NEAR (wide[0][n] + wide[1][n], normal[0][n] + normal[1][n], 2e-6f) << n;
    }
}

TEST (OutputStage, MonoOutputIsTheAverageOfTheProcessedSides)
{
    const auto input = stereoInput();
    const auto stereo = render (input, 40.0f, 160.0f, 70.0f);
    // The average has to be taken after drive, width and mix: tanh is not linear, so averaging the
    // sides earlier would change the result.
    const auto mono = render (input, 40.0f, 160.0f, 70.0f, 1);

    for (size_t n = 0; n < stereo[0].size(); ++n)
        ASSERT_FLOAT_EQ (mono[0][n], 0.5f * (stereo[0][n] + stereo[1][n])) << n;
}

TEST (OutputStage, DriveSaturatesBothSidesAndSwitchesOffBelowATenthOfAPercent)
{
    const auto input = stereoInput();
    const auto wet = render (input, 0.0f, 100.0f, 100.0f);

    // 0.05 % is 0.0005, under the 0.001 threshold. Were the curve applied there, 0.1 would come
    // out as about 0.131, because tanh (g) is only about 0.76 near g = 1; the switch-off is what
    // keeps the signal unchanged.
    for (const float drive : { 0.0f, 0.05f, 50.0f, 100.0f })
    {
        const auto out = render (input, drive, 100.0f, 100.0f);
        const double g = 1.0 + 9.0 * drive / 100.0;

        for (size_t n = 0; n < out[0].size(); ++n)
        {
            const double x = wet[0][n];
            const double want = drive / 100.0f > 0.001f ? std::tanh (g * x) / std::tanh (g) : x;
            ASSERT_NEAR (out[0][n], want, 2e-6) << "drive " << drive << " sample " << n;
        }
    }
}
