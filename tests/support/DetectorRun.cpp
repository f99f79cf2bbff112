/*
 * Sets up a detector, pushes a signal through it and records its state once per hop. The detector
 * counts hops, lags and integration in decimated samples, so hopSamples() and windowSamples()
 * multiply by the decimation to get input samples.
 */
#include "DetectorRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace detectorrun
{
ObservedDetector prepared (double sampleRate, float lowestHz, float highestHz, float sensitivity)
{
    ObservedDetector detector;
    detector.prepare (sampleRate);
    detector.setVoiceRange (lowestHz, highestHz);
    detector.setSensitivity (sensitivity);
    return detector;
}

std::size_t hopSamples (const ObservedDetector& detector)
{
    return (std::size_t) (PitchDetector::hopLength * detector.getDecimation());
}

std::size_t windowSamples (const ObservedDetector& detector)
{
    return (std::size_t) ((detector.getMaxLag() + PitchDetector::integrationLength) * detector.getDecimation());
}

std::vector<Analysis> run (ObservedDetector& detector, const std::vector<float>& signal)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto hop = hopSamples (detector);
    std::vector<Analysis> analyses;
    analyses.reserve (signal.size() / hop);

    for (std::size_t n = 0; n < signal.size(); ++n)
    {
        detector.push (signal[n]);
        // The test uses n + 1 because the sample is already pushed: with a hop of 256 the first
        // reading follows n = 255. A tail shorter than a hop gives no reading.
        if ((n + 1) % hop == 0)
            analyses.push_back ({ n + 1, detector.isVoiced(), detector.getF0(), detector.getConfidence() });
    }

    return analyses;
}
} // namespace detectorrun
