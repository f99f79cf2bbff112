#pragma once

#include "StereoSample.h"

#include <algorithm>
#include <cmath>

// The mono voice the engine analyses and shifts, made from the two input
// channels.
//
// Two live channels give their average, as a stereo input should. A host may
// also connect a mono source to one input of the stereo plug-in and leave the
// other silent (LV2 hosts do so on a mono track): a channel that has carried
// nothing but exact zeros for half a second, or nothing at all since the
// start, counts as absent, and the live one then makes the voice at its own
// level instead of being averaged with silence. When a channel comes or goes
// while the other plays, the weights glide over 30 ms; when the input was
// silent they switch at once. The dry signal is not touched: it keeps each
// channel as the host gave it.
class InputFeed
{
public:
    void prepare (double sampleRate) noexcept;

    // As after prepare: no channel heard yet, both weighted equally.
    void reset() noexcept;

    float process (StereoSample in) noexcept
    {
        const bool wasHeard = isLive (leftSilence) || isLive (rightSilence);
        leftSilence = isSilent (in.left) ? std::min (leftSilence + 1, absentAfter) : 0;
        rightSilence = isSilent (in.right) ? std::min (rightSilence + 1, absentAfter) : 0;
        followLiveChannels (wasHeard);

        if (position == 0)
            return 0.5f * (in.left + in.right);

        const float rightShare = 0.5f + 0.5f * (float) position / (float) glideSteps;
        return in.left + (in.right - in.left) * rightShare;
    }

    // The same for a run of samples. Where no channel can come or go within
    // the run (a live one cannot fall silent for long enough, an absent one
    // brings nothing but silence) and the weights rest, every sample is mixed
    // with the same weights, and only the silences that end the run need
    // counting. A mono source on one input of a stereo plug-in, with the
    // other left silent, runs this way as well as two live channels.
    void process (const float* left, const float* right, float* voice, int count) noexcept
    {
        if (! steadyThrough (left, right, count))
        {
            for (int n = 0; n < count; ++n)
                voice[n] = process (StereoSample { left[n], right[n] });
            return;
        }

        if (position == 0)
        {
            for (int n = 0; n < count; ++n)
                voice[n] = 0.5f * (left[n] + right[n]);
        }
        else
        {
            const float rightShare = 0.5f + 0.5f * (float) position / (float) glideSteps;
            for (int n = 0; n < count; ++n)
                voice[n] = left[n] + (right[n] - left[n]) * rightShare;
        }

        leftSilence = silenceAfter (leftSilence, left, count);
        rightSilence = silenceAfter (rightSilence, right, count);
    }

private:
    static constexpr double absentSeconds = 0.5;
    static constexpr double glideSeconds = 0.03;

    static bool isSilent (float x) noexcept { return std::fpclassify (x) == FP_ZERO; }
    bool isLive (int silentSamples) const noexcept { return silentSamples < absentAfter; }

    // The count of silent samples after a run that began with silentSamples.
    int silenceAfter (int silentSamples, const float* x, int count) const noexcept
    {
        int trailing = 0;
        while (trailing < count && isSilent (x[count - 1 - trailing]))
            ++trailing;
        return trailing == count ? std::min (silentSamples + count, absentAfter) : trailing;
    }

    bool staysAsItIs (int silentSamples, const float* x, int count) const noexcept
    {
        if (isLive (silentSamples))
            return silentSamples + count < absentAfter;
        return std::all_of (x, x + count, isSilent);
    }

    // Whether the run leaves which channels count, and so the weights, as
    // they stand: the weights must already rest where those channels put
    // them.
    bool steadyThrough (const float* left, const float* right, int count) const noexcept
    {
        if (position != target || ! staysAsItIs (leftSilence, left, count) || ! staysAsItIs (rightSilence, right, count))
            return false;

        const bool leftLive = isLive (leftSilence);
        const bool rightLive = isLive (rightSilence);
        if (leftLive && rightLive)
            return target == 0;
        if (leftLive != rightLive)
            return target == (rightLive ? glideSteps : -glideSteps);
        return true;
    }

    void followLiveChannels (bool wasHeard) noexcept
    {
        const bool leftLive = isLive (leftSilence);
        const bool rightLive = isLive (rightSilence);

        if (leftLive != rightLive)
            target = rightLive ? glideSteps : -glideSteps;
        else if (leftLive)
            target = 0;

        if (! wasHeard)
            position = target;
        else if (position != target)
            position += position < target ? 1 : -1;
    }

    int absentAfter = 1;
    int glideSteps = 1;

    int leftSilence = 1;
    int rightSilence = 1;

    // The weights as a step of the glide: -glideSteps takes the left channel
    // alone, 0 both equally, +glideSteps the right alone.
    int position = 0;
    int target = 0;
};
