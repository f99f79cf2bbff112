#pragma once

#include "SameBits.h"
#include "StereoSample.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Turns the wet stereo voice and the latency-aligned dry input into the
// output: drive, stereo width, dry/wet mix, then bypass, each ramped over
// 30 ms. A finished bypass ramp gives the dry input bit for bit.
class OutputStage
{
public:
    // The parameters, in their own units; read once per block.
    struct Settings
    {
        float drivePercent = 0.0f;
        float widthPercent = 100.0f;
        float mixPercent = 100.0f;
        bool bypassed = false;
    };

    // The ramps start at the given values.
    void prepare (double sampleRate, const Settings& initial) noexcept;

    // As after prepare at the same rate: the ramps stand at the given values.
    void reset (const Settings& settings) noexcept;

    // The given values become the ramps' targets.
    void update (const Settings& settings) noexcept;

    StereoSample process (StereoSample wet, StereoSample dry) noexcept
    {
        if (const float d = drive.getNextValue(); d > leastDrive)
        {
            const float gain = 1.0f + 9.0f * d;
            const float fullScale = drivenFullScale (gain);
            wet = { std::tanh (gain * wet.left) / fullScale, std::tanh (gain * wet.right) / fullScale };
        }

        const float s = width.getNextValue();
        const float mid = 0.5f * (wet.left + wet.right);
        const float side = 0.5f * (wet.left - wet.right) * s;
        wet = { mid + side, mid - side };

        const float m = mix.getNextValue();
        wet = { crossfade (dry.left, wet.left, m), crossfade (dry.right, wet.right, m) };

        const float b = bypass.getNextValue();
        return { crossfade (wet.left, dry.left, b), crossfade (wet.right, dry.right, b) };
    }

    // The same for a run of samples: the wet voice in left and right becomes
    // the output. While no ramp moves the settings are the same for every
    // sample, and the run is worked out stage by stage with them, the very
    // same arithmetic in loops the compiler vectorises.
    void process (float* left, float* right, const float* dryLeft, const float* dryRight, int count) noexcept
    {
        if (drive.isSmoothing() || width.isSmoothing() || mix.isSmoothing() || bypass.isSmoothing())
        {
            for (int n = 0; n < count; ++n)
            {
                const auto out = process (StereoSample { left[n], right[n] }, StereoSample { dryLeft[n], dryRight[n] });
                left[n] = out.left;
                right[n] = out.right;
            }
            return;
        }

        if (const float d = drive.getTargetValue(); d > leastDrive)
        {
            const float gain = 1.0f + 9.0f * d;
            const float fullScale = drivenFullScale (gain);
            for (int n = 0; n < count; ++n)
            {
                left[n] = std::tanh (gain * left[n]) / fullScale;
                right[n] = std::tanh (gain * right[n]) / fullScale;
            }
        }

        const float s = width.getTargetValue();
        const float m = mix.getTargetValue();
        const float b = bypass.getTargetValue();
        for (int n = 0; n < count; ++n)
        {
            const float mid = 0.5f * (left[n] + right[n]);
            const float side = 0.5f * (left[n] - right[n]) * s;
            const float mixedLeft = crossfade (dryLeft[n], mid + side, m);
            const float mixedRight = crossfade (dryRight[n], mid - side, m);
            left[n] = crossfade (mixedLeft, dryLeft[n], b);
            right[n] = crossfade (mixedRight, dryRight[n], b);
        }
    }

private:
    static constexpr float leastDrive = 0.001f;

    // Moves from a (amount 0) to b (amount 1). Weighting both ends, rather
    // than adding a scaled difference, makes the ends exact, so the bypassed
    // plug-in nulls against its delayed input.
    static float crossfade (float a, float b, float amount) noexcept { return a * (1.0f - amount) + b * amount; }

    // What a full-scale sample becomes at this gain; dividing by it keeps a
    // full-scale sample at full scale at any drive. The gain holds still
    // except while the drive ramps, so the value is kept until it moves.
    float drivenFullScale (float gain) noexcept
    {
        if (! sameBits (gain, fullScaleGain))
        {
            fullScaleGain = gain;
            fullScaleDriven = std::tanh (gain);
        }
        return fullScaleDriven;
    }

    juce::SmoothedValue<float> drive, width, mix, bypass;
    float fullScaleGain = 0.0f; // no gain yet: every drive gain exceeds 1
    float fullScaleDriven = 0.0f;
};
