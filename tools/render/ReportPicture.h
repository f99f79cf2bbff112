#pragma once

#include "PitchReport.h"

#include <juce_graphics/juce_graphics.h>

namespace render
{
// A picture of the take: time across, pitch up, the allowed notes of the key
// and scale as labelled lines, the detected and the corrected pitch as two
// curves that break where the voice is unvoiced, and a title with the take's
// name, key, scale and the share of voiced time in tune.
class ReportPicture
{
public:
    static constexpr int width = 1200;
    static constexpr int height = 600;

    static juce::Image draw (const PitchReport& report);

    // "take.wav  -  A Minor  -  87% of voiced time in tune"
    static juce::String title (const PitchReport& report);

    // The title without the take's name.
    static juce::String summary (const PitchReport& report);

    // Writes the picture as PNG.
    static bool writePng (const PitchReport& report, juce::OutputStream& stream);
};
} // namespace render
