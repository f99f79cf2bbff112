#pragma once

#include <vector>

// Runs the pitch shifter on its own, fed the way the processing pipeline
// feeds it, with a fixed period and fixed ratios.
namespace shifterdrive
{
struct Drive
{
    double sampleRate = 48000.0;
    double period = 240.0; // samples
    bool voiced = true;
    float ratio = 1.0f;
    float formantRate = 1.0f;
    bool periodBeforeFirstSample = false; // also give the period before the first push

    // A stretch reported unvoiced inside the voiced one, as the pipeline
    // reports it: no period, and a ratio of 1.
    double gapStartSeconds = 0.0;
    double gapSeconds = 0.0;
};

// Feeds the shifter as the pipeline does: push, the period every 32 samples,
// then one rendered sample of voice 0.
// Inside the gap the period is reported unvoiced and the ratio is 1.
std::vector<float> shifted (const std::vector<float>& input, const Drive& drive);
} // namespace shifterdrive
