#pragma once

#include "PitchDetector.h"

// Hands the detector its settings once per block: the voice type's pitch
// range only when the choice changes, the sensitivity every block.
class DetectorSettings
{
public:
    // Forgets the applied voice type, so the next apply sets the range.
    void reset() noexcept { appliedVoiceType = -1; }

    void apply (PitchDetector& detector, int voiceType, float sensitivityPercent) noexcept;

private:
    int appliedVoiceType = -1;
};
