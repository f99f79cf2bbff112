#include "ShifterDrive.h"

#include <engine/PitchShifter.h>

#include <cstddef>

namespace shifterdrive
{
namespace
{
constexpr std::size_t controlInterval = 32;
} // namespace

std::vector<float> shifted (const std::vector<float>& input, const Drive& drive)
{
    PitchShifter shifter;
    shifter.prepare (drive.sampleRate);
    if (drive.periodBeforeFirstSample)
        shifter.setPeriod ((float) drive.period, drive.voiced);
    std::vector<float> out (input.size());

    for (std::size_t n = 0; n < input.size(); ++n)
    {
        shifter.push (input[n]);
        if ((n + 1) % controlInterval == 0)
            shifter.setPeriod ((float) drive.period, drive.voiced);
        out[n] = shifter.render (0, drive.ratio, drive.formantRate);
    }

    return out;
}
} // namespace shifterdrive
