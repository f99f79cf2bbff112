#pragma once

#include "StereoSample.h"

#include <algorithm>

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
        leftSilence = in.left == 0.0f ? std::min (leftSilence + 1, absentAfter) : 0;
        rightSilence = in.right == 0.0f ? std::min (rightSilence + 1, absentAfter) : 0;
        followLiveChannels (wasHeard);

        if (rightShare == evenShare)
            return 0.5f * (in.left + in.right);

        return in.left + (in.right - in.left) * rightShare;
    }

private:
    static constexpr float evenShare = 0.5f;
    static constexpr double absentSeconds = 0.5;
    static constexpr double glideSeconds = 0.03;

    bool isLive (int silentSamples) const noexcept { return silentSamples < absentAfter; }

    void followLiveChannels (bool wasHeard) noexcept
    {
        const bool leftLive = isLive (leftSilence);
        const bool rightLive = isLive (rightSilence);

        if (leftLive != rightLive)
            targetShare = rightLive ? 1.0f : 0.0f;
        else if (leftLive)
            targetShare = evenShare;

        if (! wasHeard)
            rightShare = targetShare;
        else if (rightShare < targetShare)
            rightShare = std::min (targetShare, rightShare + glideStep);
        else if (rightShare > targetShare)
            rightShare = std::max (targetShare, rightShare - glideStep);
    }

    int absentAfter = 1;
    float glideStep = 1.0f;

    int leftSilence = 1;
    int rightSilence = 1;
    float rightShare = evenShare; // 0 takes the left channel alone, 1 the right alone
    float targetShare = evenShare;
};
