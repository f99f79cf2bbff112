#pragma once

#include <engine/PitchShifter.h>

#include <bitset>
#include <cstddef>

// The shifter with its inner state readable: the sizes prepare worked out,
// the newest pitch mark and how many grains each voice plays. It processes
// exactly as the shifter the engine runs.
class ObservedShifter : public PitchShifter
{
public:
    int getMaxPeriod() const noexcept { return maxPeriod; }
    int getDefaultPeriod() const noexcept { return defaultPeriod; }

    // Absolute input position of the newest pitch mark, between samples.
    double getLastMark() const noexcept { return lastMark; }

    int getActiveGrainCount (int voice) const noexcept
    {
        return (int) std::bitset<grainsPerVoice> (voices[(std::size_t) voice].activeMask).count();
    }
};
