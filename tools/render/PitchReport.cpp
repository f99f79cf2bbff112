#include "PitchReport.h"

#include <algorithm>

namespace render
{
namespace
{
constexpr int timeDecimals = 6;
constexpr int hertzDecimals = 3;
constexpr int noteDecimals = 4;

juce::String flag (bool value)
{
    return value ? "1" : "0";
}

juce::String csvLine (const PitchFrame& frame)
{
    return juce::String (frame.seconds, timeDecimals) + "," + juce::String (frame.detectedHz, hertzDecimals) + ","
           + juce::String (frame.detectedNote, noteDecimals) + "," + juce::String (frame.correctedNote, noteDecimals) + ","
           + juce::String (juce::roundToInt (frame.targetNote)) + "," + flag (frame.voiced) + "," + flag (frame.inTune) + "\n";
}
} // namespace

PitchReport::PitchReport (ReportHeading headingToUse, std::vector<PitchFrame> framesToUse)
    : heading (std::move (headingToUse)), frames (std::move (framesToUse))
{
}

bool PitchReport::hasVoicedFrames() const
{
    return std::any_of (frames.begin(), frames.end(), [] (const PitchFrame& f) { return f.voiced; });
}

double PitchReport::shareOfVoicedTimeInTune() const
{
    const auto voiced = std::count_if (frames.begin(), frames.end(), [] (const PitchFrame& f) { return f.voiced; });
    const auto inTune = std::count_if (frames.begin(), frames.end(), [] (const PitchFrame& f) { return f.voiced && f.inTune; });
    return voiced > 0 ? (double) inTune / (double) voiced : 0.0;
}

juce::String PitchReport::csvHeader()
{
    return "time_s,detected_hz,detected_note,corrected_note,target_note,voiced,in_tune";
}

void PitchReport::writeCsv (juce::OutputStream& stream) const
{
    stream << csvHeader() << "\n";

    for (const auto& frame : frames)
        stream << csvLine (frame);
}
} // namespace render
