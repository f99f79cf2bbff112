#pragma once

#include "PitchFrame.h"

#include <engine/TargetNotes.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace render
{
// What the report says about the take besides the pitch frames.
struct ReportHeading
{
    juce::String takeName;
    juce::String keyName;
    juce::String scaleName;
    uint16_t scaleMask = allPitchClasses; // bit p set: pitch class p (0 = C) is allowed
    bool midiFollow = false;
    double durationSeconds = 0.0;
};

// The pitch of a take as the processor saw and corrected it, one frame per
// correction update.
class PitchReport
{
public:
    PitchReport (ReportHeading heading, std::vector<PitchFrame> frames);

    const ReportHeading& getHeading() const noexcept { return heading; }
    const std::vector<PitchFrame>& getFrames() const noexcept { return frames; }

    bool hasVoicedFrames() const;

    // In tune updates as a share of the voiced ones; 0 when none is voiced.
    double shareOfVoicedTimeInTune() const;

    // Of the voiced updates with a target note, the share where the output,
    // as tracked on the audio, was voiced and within this many cents of it.
    static constexpr float measuredToleranceCents = 10.0f;
    double shareOfVoicedTimeMeasuredOnTheNote() const;

    // A stretch of voiced time where the output missed its note.
    struct Miss
    {
        double startSeconds, endSeconds;
        float centsOff; // median over the stretch where the output had a pitch; 0 if it had none
        bool outputVoiced;
    };

    static constexpr int worstStretchesListed = 5;

    // The longest stretches off the note, longest first.
    std::vector<Miss> worstStretches() const;

    static juce::String csvHeader();

    // The header line, one line per frame and then the summary lines, which
    // start with "#", with "\n" line ends, written line by line, so that a
    // long take's report is never held whole.
    void writeCsv (juce::OutputStream& stream) const;

private:
    ReportHeading heading;
    std::vector<PitchFrame> frames;
};
} // namespace render
