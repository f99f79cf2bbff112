/*
 * Passes the voice type's pitch range and the sensitivity to the detector, remembering the last
 * type so that an unchanged choice skips the range.
 */
#include "DetectorSettings.h"

#include "VoiceRanges.h"

#include <algorithm>

void DetectorSettings::apply (PitchDetector& detector, int voiceType, float sensitivityPercent) noexcept
{
    if (voiceType != appliedVoiceType)
    {
        const auto range = voiceRangeFor (voiceType);
        detector.setVoiceRange (range.lowestHz, range.highestHz);
        appliedVoiceType = voiceType;
    }

    detector.setSensitivity (std::clamp (sensitivityPercent / 100.0f, 0.0f, 1.0f));
}
