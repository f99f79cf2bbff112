/*
 * Measures how well a take was corrected from its list of pitch frames and writes the result as
 * CSV. Two views are kept apart: the processor's own in-tune flag, and the pitch tracked on the
 * rendered audio compared with the target note. The second rests on hasNote and outputOnTheNote,
 * which the share and the list of misses both use, so the two agree on what a miss is. Shares
 * count frames, so they stand for time only as long as the frames are evenly spaced.
 */
#include "PitchReport.h"

#include <algorithm>
#include <cmath>

namespace render
{
namespace
{
constexpr int timeDecimals = 6;
constexpr int hertzDecimals = 3;
constexpr int noteDecimals = 4;
constexpr int centsDecimals = 1;
constexpr int shareDecimals = 4;
constexpr float centsPerSemitone = 100.0f;

bool hasNote (const PitchFrame& frame)
{
    return frame.voiced && frame.targetNote >= 0.0f;
}

float outputCentsOff (const PitchFrame& frame)
{
    // Positive when the output is sharp: 60.12 against a target of 60 is about 12 cents. The
    // result means something only for a frame with a target note and a voiced output.
    return (frame.outputNote - frame.targetNote) * centsPerSemitone;
}

bool outputOnTheNote (const PitchFrame& frame)
{
    // An output without a pitch counts as off the note, so a dropout over a sung note is a miss.
    return frame.outputVoiced && std::abs (outputCentsOff (frame)) <= PitchReport::measuredToleranceCents;
}

// Takes a copy because nth_element reorders the values. An even count yields the upper of the two
// middle values: -20, 12, 15, 30 gives 15.
float medianOf (std::vector<float> values)
{
    if (values.empty())
        return 0.0f;

    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

juce::String flag (bool value)
{
    return value ? "1" : "0";
}

juce::String csvLine (const PitchFrame& frame)
{
    // The fields have to stay in the order of csvHeader. An unvoiced output writes 0 for its note,
    // whatever the frame holds.
    return juce::String (frame.seconds, timeDecimals) + "," + juce::String (frame.detectedHz, hertzDecimals) + ","
           + juce::String (frame.detectedNote, noteDecimals) + "," + juce::String (frame.correctedNote, noteDecimals) + ","
           + juce::String (juce::roundToInt (frame.targetNote)) + "," + flag (frame.voiced) + "," + flag (frame.inTune) + ","
           + juce::String (frame.outputVoiced ? frame.outputNote : 0.0f, noteDecimals) + "," + flag (frame.outputVoiced) + "\n";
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

double PitchReport::shareOfVoicedTimeMeasuredOnTheNote() const
{
    const auto withNote = std::count_if (frames.begin(), frames.end(), hasNote);
    const auto onNote = std::count_if (frames.begin(), frames.end(), [] (const PitchFrame& f) { return hasNote (f) && outputOnTheNote (f); });
    return withNote > 0 ? (double) onNote / (double) withNote : 0.0;
}

std::vector<PitchReport::Miss> PitchReport::worstStretches() const
{
    std::vector<Miss> misses;
    std::vector<float> cents;

    for (size_t i = 0; i < frames.size();)
    {
        // Only a frame with a target note that the output missed starts a stretch; a frame without
        // a note or on the note ends it.
        if (! hasNote (frames[i]) || outputOnTheNote (frames[i]))
        {
            ++i;
            continue;
        }

        cents.clear();
        const auto first = i;

        // Runs at least once, since the frame at first has just failed the same test, so frames[i
        // - 1] below belongs to the stretch. Unvoiced outputs lengthen the stretch but add nothing
        // to the median.
        for (; i < frames.size() && hasNote (frames[i]) && ! outputOnTheNote (frames[i]); ++i)
            if (frames[i].outputVoiced)
                cents.push_back (outputCentsOff (frames[i]));

        // A frame's time marks the end of its update, so the stretch starts one frame earlier.
        // With frames every 0.01 s, misses from 0.05 to 0.08 run from 0.04 to 0.08. The first
        // frame of the take reaches back to 0.
        const auto frameLength = first > 0 ? frames[first].seconds - frames[first - 1].seconds : frames[first].seconds;
        misses.push_back ({ frames[first].seconds - frameLength, frames[i - 1].seconds, medianOf (cents), ! cents.empty() });
    }

    // Limits the sort to the entries that exist: eight misses are cut to five, two stay two.
    // Stretches of equal length come in no fixed order.
    const auto longest = std::min ((size_t) worstStretchesListed, misses.size());
    std::partial_sort (misses.begin(), misses.begin() + (std::ptrdiff_t) longest, misses.end(), [] (const Miss& a, const Miss& b) {
        return a.endSeconds - a.startSeconds > b.endSeconds - b.startSeconds;
    });
    misses.resize (longest);
    return misses;
}

juce::String PitchReport::csvHeader()
{
    return "time_s,detected_hz,detected_note,corrected_note,target_note,voiced,in_tune,output_note,output_voiced";
}

void PitchReport::writeCsv (juce::OutputStream& stream) const
{
    stream << csvHeader() << "\n";

    for (const auto& frame : frames)
        stream << csvLine (frame);

    stream << "# share_in_tune_by_target," << juce::String (shareOfVoicedTimeInTune(), shareDecimals) << "\n";
    // The label spells out the tolerance, so it has to change together with
    // measuredToleranceCents.
    stream << "# share_within_10_cents_measured_on_output," << juce::String (shareOfVoicedTimeMeasuredOnTheNote(), shareDecimals) << "\n";

    for (const auto& miss : worstStretches())
        stream << "# worst_stretch," << juce::String (miss.startSeconds, timeDecimals) << "," << juce::String (miss.endSeconds, timeDecimals)
               << "," << (miss.outputVoiced ? juce::String (miss.centsOff, centsDecimals) : juce::String ("no pitch")) << "\n";
}
} // namespace render
