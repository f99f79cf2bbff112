/*
 * Drives a single PitchShifter sample by sample: a push, a control update on each 32nd sample,
 * then one render, so the output has the input's length and still contains any delay of the
 * shifter.
 */
#include "ShifterDrive.h"

#include <engine/PitchShifter.h>

#include <cmath>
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
    const auto gapStart = (std::size_t) std::lround (drive.gapStartSeconds * drive.sampleRate);
    const auto gapEnd = gapStart + (std::size_t) std::lround (drive.gapSeconds * drive.sampleRate);

    // The period and the ratio change together, at a control update.
    bool inGap = false;
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        shifter.push (input[n]);
        if ((n + 1) % controlInterval == 0)
        {
            // Edges take effect at the next update: with a gap start at sample 480, n = 479 is
            // still outside and the gap begins at n = 511.
            inGap = n >= gapStart && n < gapEnd;
            if (inGap)
                shifter.setPeriod (0.0f, false);
            else
                shifter.setPeriod ((float) drive.period, drive.voiced);
        }
        out[n] = shifter.render (0, inGap ? 1.0f : drive.ratio, drive.formantRate);
    }

    return out;
}
} // namespace shifterdrive
