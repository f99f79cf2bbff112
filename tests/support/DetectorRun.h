#pragma once

#include "ObservedDetector.h"

#include <cstddef>
#include <vector>

// The detector driven as the tests of it drive it: prepared for a rate, a
// voice range and a sensitivity, fed a signal sample by sample with
// denormals flushed (as inside processBlock), and read after every hop.
namespace detectorrun
{
struct Analysis
{
    std::size_t end; // samples pushed when the analysis ran
    bool voiced;
    float f0;
    float confidence;
};

ObservedDetector prepared (double sampleRate, float lowestHz, float highestHz, float sensitivity);

std::size_t hopSamples (const ObservedDetector& detector);

// The input one analysis looks at: the longest lag and the integration.
std::size_t windowSamples (const ObservedDetector& detector);

std::vector<Analysis> run (ObservedDetector& detector, const std::vector<float>& signal);
} // namespace detectorrun
