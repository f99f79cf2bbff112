#pragma once

#include "PitchReport.h"

#include <juce_graphics/juce_graphics.h>

namespace render
{
// A picture of the take: time across, pitch up, the allowed notes of the key
// and scale as labelled lines, the detected and the corrected pitch as two
// curves and the pitch tracked on the output as a third, each breaking where
// it is unvoiced, and a title with the take's
// name, key, scale, the share of voiced time in tune and the share measured
// on the output.
class ReportPicture
{
public:
    static constexpr int width = 1200;
    static constexpr int height = 600;

    static juce::Image draw (const PitchReport& report);

    // "take.wav  -  A Minor  -  87% of voiced time in tune  -  62 % of voiced time
    // within 10 cents of the note, measured on the output"
    static juce::String title (const PitchReport& report);

    // The title without the take's name.
    static juce::String summary (const PitchReport& report);

    // Writes the picture as PNG.
    static bool writePng (const PitchReport& report, juce::OutputStream& stream);
};
} // namespace render
