#pragma once

#include <engine/PitchDetector.h>

// The detector with the sizes and thresholds prepare and the settings worked
// out made readable. It analyses exactly as the detector the engine runs.
class ObservedDetector : public PitchDetector
{
public:
    int getDecimation() const noexcept { return decim; }
    double getDetectorRate() const noexcept { return detRate; }
    int getLagCapacity() const noexcept { return lagCap; }
    int getRingSize() const noexcept { return ringLength; }
    int getMinLag() const noexcept { return minLag; }
    int getMaxLag() const noexcept { return maxLag; }
    float getYinThreshold() const noexcept { return yinThreshold; }
    float getRmsThreshold() const noexcept { return rmsThreshold; }
};
