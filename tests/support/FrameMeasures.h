#pragma once

#include <cstddef>
#include <vector>

// Short frames of a voice, measured as a listener hears a note change: how
// periodic each frame is and how loud.
namespace framemeasures
{
struct Frame
{
    std::size_t start = 0; // first sample of the frame
    double hnrDb = 0.0;    // harmonics-to-noise ratio from the frame's periodicity
    double levelDb = 0.0;  // rms level
};

// Frames of frameSeconds every frameSeconds over [from, to). A frame's
// periodicity is the highest normalised correlation r of the frame with the
// signal one lag later, over the lags of lowHz to highHz, refined between
// lags by a parabola; its harmonics-to-noise ratio is 10 log10 (r / (1 - r)),
// as phoneticians take it from the autocorrelation.
std::vector<Frame> frames (const std::vector<float>& signal,
                           std::size_t from,
                           std::size_t to,
                           double sampleRate,
                           double lowHz,
                           double highHz,
                           double frameSeconds = 0.01);
} // namespace framemeasures
