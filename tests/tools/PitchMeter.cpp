/*
 * Measures pitch by comparing a short window of signal with itself at a range of lags. medianHz
 * steps windowHz through a time span and takes the median of the windows that gave a pitch; 0
 * means no pitch throughout. The last two functions convert between frequency, cents and MIDI
 * notes.
 */
#include "PitchMeter.h"

#include <algorithm>
#include <cmath>

namespace pitchmeter
{
namespace
{
constexpr double windowSeconds = 0.04;
constexpr double hopSeconds = 0.02;
constexpr double strongPeakShare = 0.9; // of the highest correlation
constexpr double periodicCorrelation = 0.6;
constexpr double silentRms = 1e-4;

// Dividing by both energies makes the result independent of level and keeps it within -1 to 1.
// Reads length + lag samples from x.
double correlation (const float* x, int length, int lag)
{
    double cross = 0.0, energyA = 0.0, energyB = 0.0;

    for (int i = 0; i < length; ++i)
    {
        cross += (double) x[i] * x[i + lag];
        energyA += (double) x[i] * x[i];
        energyB += (double) x[i + lag] * x[i + lag];
    }

    const auto norm = std::sqrt (energyA * energyB);
    return norm > 0.0 ? cross / norm : 0.0;
}
} // namespace

float windowHz (const std::vector<float>& signal, int start, double sampleRate, Range range)
{
    const auto length = (int) std::lround (windowSeconds * sampleRate);
    const auto minLag = std::max (2, (int) std::floor (sampleRate / range.highestHz));
    const auto maxLag = (int) std::ceil (sampleRate / range.lowestHz);

    // The longest lag tried is maxLag + 1, so a window near the end is refused rather than read
    // past the signal.
    if (start < 0 || start + length + maxLag + 1 > (int) signal.size())
        return 0.0f;

    const float* x = signal.data() + start;
    double energy = 0.0;
    for (int i = 0; i < length; ++i)
        energy += (double) x[i] * x[i];

    if (std::sqrt (energy / length) < silentRms)
        return 0.0f;

    // Indexed by lag, with one extra lag on each side so that peaks at the limits have neighbours.
    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
        r[(size_t) lag] = correlation (x, length, lag);

    const auto highest = *std::max_element (r.begin() + minLag, r.begin() + maxLag + 1);

    if (highest < periodicCorrelation)
        return 0.0f;

    // The earliest peak nearly as high as the highest one is the period; later
    // ones are its multiples.
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const auto here = r[(size_t) lag];

        if (here < strongPeakShare * highest || here < r[(size_t) lag - 1] || here < r[(size_t) lag + 1])
            continue;

        const auto before = r[(size_t) lag - 1], after = r[(size_t) lag + 1];
        const auto curvature = before - 2.0 * here + after;
        // Vertex of the parabola through three points: 0.8, 0.9, 0.85 give -0.025 / -0.15, about
        // 0.17 of a lag towards the higher neighbour.
        const auto offset = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
        return (float) (sampleRate / (lag + offset));
    }

    // Reached when the correlation only climbs towards a limit of the range, leaving no peak
    // inside it.
    return 0.0f;
}

float medianHz (const std::vector<float>& signal, double sampleRate, double fromSeconds, double toSeconds, Range range)
{
    std::vector<float> estimates;
    const auto hop = std::max (1, (int) std::lround (hopSeconds * sampleRate));

    for (auto start = (int) std::lround (fromSeconds * sampleRate); start < (int) std::lround (toSeconds * sampleRate); start += hop)
        if (const auto hz = windowHz (signal, start, sampleRate, range); hz > 0.0f)
            estimates.push_back (hz);

    if (estimates.empty())
        return 0.0f;

    // With an even count this picks the upper of the two middle values.
    std::nth_element (estimates.begin(), estimates.begin() + (long) estimates.size() / 2, estimates.end());
    return estimates[estimates.size() / 2];
}

float centsBetween (float hz, float referenceHz)
{
    return 1200.0f * std::log2 (hz / referenceHz);
}

float hzOfNote (float midiNote)
{
    return 440.0f * std::exp2 ((midiNote - 69.0f) / 12.0f);
}
} // namespace pitchmeter
