#pragma once

#include "Availability.h"

#include <cstddef>
#include <string>
#include <vector>

// An independent judge of pitch, voicing and noise: Praat (the phoneticians'
// program, Debian package praat), run on a buffer in a child process. It
// shares nothing with the engine's detector. Frame k covers the 10 ms from
// k * frameSeconds and is read at its centre.
namespace reference
{
inline constexpr double frameSeconds = 0.01;

// What Praat gives for a frame with no signal at all.
inline constexpr double silentHnrDb = -200.0;

struct Range
{
    double lowHz = 60.0;   // lowest pitch looked for; also sets Praat's window (3 periods)
    double highHz = 800.0; // highest
};

struct Track : Availability
{
    std::vector<double> hz;    // per frame; 0 where Praat finds the frame unvoiced
    std::vector<double> hnrDb; // per frame harmonics-to-noise ratio (cross-correlation method), silentHnrDb where silent
    double jitter = -1.0;      // local jitter of the periods over all voiced stretches, a share; -1 when none was found
    std::size_t frames() const { return hz.size(); }
    bool voiced (std::size_t frame) const { return frame < hz.size() && hz[frame] > 0.0; }
};

// Praat's autocorrelation pitch ("To Pitch (ac)") with its standard settings,
// its harmonicity ("To Harmonicity (cc)") and the jitter of its periodic
// point process ("Get jitter (local)").
Track analyse (const std::vector<float>& signal, double sampleRate, Range range = {});
} // namespace reference
