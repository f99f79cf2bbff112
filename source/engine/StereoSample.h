#pragma once

// One sample of each side of a stereo signal.
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};
