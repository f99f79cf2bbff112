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

    static juce::String csvHeader();

    // The header line and one line per frame, with "\n" line ends, written
    // line by line, so that a long take's report is never held whole.
    void writeCsv (juce::OutputStream& stream) const;

private:
    ReportHeading heading;
    std::vector<PitchFrame> frames;
};
} // namespace render
