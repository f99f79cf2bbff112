#include "PitchDetector.h"

void PitchDetector::prepare (double)
{
    f0 = 0.0f;
    confidence = 0.0f;
    voiced = false;
}

void PitchDetector::setVoiceRange (float, float) noexcept {}

void PitchDetector::setSensitivity (float) noexcept {}

void PitchDetector::push (float) noexcept {}
