/*
 * Cuts a stretch of signal into adjoining frames and measures how periodic and how loud each one
 * is. frames() correlates a frame with the signal after it through correlationAt(), takes the
 * highest local peak as sharpened by refinedPeak(), and turns it into decibels. A frame needs room
 * for the longest lag behind it, so a short stretch gives no frames.
 */
#include "FrameMeasures.h"

#include <algorithm>
#include <cmath>

namespace framemeasures
{
namespace
{
// Periodicity is held below 1 so that a perfectly periodic frame gives a
// finite ratio (90 dB).
constexpr double mostPeriodic = 1.0 - 1e-9;
// Stands in when no positive peak is found, giving about -90 dB instead of the logarithm of zero.
constexpr double leastPeriodic = 1e-9;

// Dividing by the energy of both windows keeps a fade from lowering the result. Silence in either
// gives 0. The caller must leave length + lag samples after start.
double correlationAt (const std::vector<float>& x, std::size_t start, std::size_t length, std::size_t lag)
{
    double cross = 0.0, early = 0.0, late = 0.0;
    for (std::size_t n = start; n < start + length; ++n)
    {
        const double a = x[n], b = x[n + lag];
        cross += a * b;
        early += a * a;
        late += b * b;
    }
    return early > 0.0 && late > 0.0 ? cross / std::sqrt (early * late) : 0.0;
}

double refinedPeak (double left, double centre, double right)
{
    const double curvature = left - 2.0 * centre + right;
    // Negated so that NaN, like a flat or rising curve, falls back to the centre value.
    if (! (curvature < 0.0))
        return centre;
    // With 0.8, 0.9 and 0.84 the curvature is -0.16, the offset 0.125 and the peak 0.90125.
    const double offset = std::clamp (0.5 * (left - right) / curvature, -0.5, 0.5);
    return centre - 0.25 * (left - right) * offset;
}
} // namespace

std::vector<Frame> frames (const std::vector<float>& signal,
                           std::size_t from,
                           std::size_t to,
                           double sampleRate,
                           double lowHz,
                           double highHz,
                           double frameSeconds)
{
    const auto length = (std::size_t) std::lround (frameSeconds * sampleRate);
    // At least 2, so that the neighbour at lag - 1 is never lag 0, where a frame matches itself
    // perfectly.
    const auto shortestLag = std::max ((std::size_t) 2, (std::size_t) std::floor (sampleRate / highHz));
    const auto longestLag = (std::size_t) std::ceil (sampleRate / lowHz);
    std::vector<Frame> result;

    for (std::size_t start = from; start + length + longestLag + 1 < std::min (to, signal.size()); start += length)
    {
        std::vector<double> r (longestLag + 2, 0.0);
        for (std::size_t lag = shortestLag - 1; lag <= longestLag + 1; ++lag)
            r[lag] = correlationAt (signal, start, length, lag);

        double best = leastPeriodic;
        // Only a local peak counts, so a slope running out of the lag range is not taken for a
        // period.
        for (std::size_t lag = shortestLag; lag <= longestLag; ++lag)
            if (r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
                best = std::max (best, refinedPeak (r[lag - 1], r[lag], r[lag + 1]));

        double energy = 0.0;
        for (std::size_t n = start; n < start + length; ++n)
            energy += (double) signal[n] * signal[n];

        const double periodicity = std::clamp (best, leastPeriodic, mostPeriodic);
        Frame frame;
        frame.start = start;
        // A periodicity of 0.99 gives 10 log10 (99), about 20 dB.
        frame.hnrDb = 10.0 * std::log10 (periodicity / (1.0 - periodicity));
        frame.levelDb = 10.0 * std::log10 (std::max (energy / (double) length, 1e-20));
        result.push_back (frame);
    }

    return result;
}
} // namespace framemeasures
