/*
 * Measures pitch, cycle regularity, harmonic and band energy, and the match between two signals.
 * The pitch and cycle figures rest on the squared difference between a stretch and its copy one
 * lag later; whole lags are searched first, then refinedLag moves between samples through a
 * tabulated windowed sinc. The spectral figures add up the power of windowed frames that overlap
 * by half. Only the sinc table is shared state, and it does not change once built.
 */
#include "VoiceQuality.h"

#include <juce_core/juce_core.h>

#include "SignalAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numeric>

namespace quality
{
namespace
{

// Band-limited reconstruction: 32 taps of a Kaiser-windowed sinc, tabulated
// at 512 phases and interpolated linearly between them.
constexpr int sincHalfTaps = 16;
constexpr int sincTaps = 2 * sincHalfTaps;
constexpr int sincPhases = 512;
constexpr double kaiserBeta = 9.0;

// Sums the power series of the modified Bessel function of order zero, each term being the one
// before times (x / 2k) squared. For arguments up to kaiserBeta the terms have long become
// negligible when the loop ends.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The weight of a sample u samples away from the point being read. The early return ends the
// kernel at sincHalfTaps and also keeps the argument of the square root below from going negative.
double windowedSinc (double u)
{
    const double edge = u / sincHalfTaps;
    if (std::abs (edge) >= 1.0)
        return 0.0;
    // At u = 0 the quotient would be 0 / 0, so its limit of 1 is used.
    const double sinc = std::abs (u) < 1e-12 ? 1.0 : std::sin (juce::MathConstants<double>::pi * u) / (juce::MathConstants<double>::pi * u);
    return sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - edge * edge)) / besselI0 (kaiserBeta);
}

using Kernel = std::array<double, sincTaps>;

// Weights of the samples at offsets -15 .. 16 from floor (t) for the fraction t - floor (t).
const std::vector<Kernel>& sincTable()
{
    // Built once, on the first call, because each entry takes two Bessel sums.
    static const std::vector<Kernel> table = [] {
        // One row more than there are phases: the last one holds fraction 1, so that kernelFor can
        // blend any row with the next.
        std::vector<Kernel> rows (sincPhases + 1);
        for (int p = 0; p <= sincPhases; ++p)
        {
            const double fraction = (double) p / sincPhases;
            // Tap k belongs to the sample at offset k - 15. For a fraction of 0.25, tap 15 is
            // weighted by the kernel at 0.25 and tap 16 by the kernel at -0.75.
            for (int k = 0; k < sincTaps; ++k)
                rows[(size_t) p][(size_t) k] = windowedSinc (fraction - (k - (sincHalfTaps - 1)));
        }
        return rows;
    }();
    return table;
}

Kernel kernelFor (double fraction)
{
    const auto& table = sincTable();
    const double scaled = fraction * sincPhases;
    // A fraction of 0.3 scales to 153.6, so rows 153 and 154 are blended with a share of 0.6 for
    // the second. The clamp keeps row + 1 inside the table even for a fraction of 1.
    const int row = std::clamp ((int) std::floor (scaled), 0, sincPhases - 1);
    const double blend = scaled - row;
    Kernel weights {};
    for (size_t k = 0; k < weights.size(); ++k)
        weights[k] = table[(size_t) row][k] + blend * (table[(size_t) row + 1][k] - table[(size_t) row][k]);
    return weights;
}

// Reads the signal as silence beyond both ends, so that a kernel or a lag may overhang them.
double sampleOr0 (const std::vector<float>& x, long n)
{
    return n >= 0 && n < (long) x.size() ? (double) x[(size_t) n] : 0.0;
}

// Sum over j in [start, start + length) of (x[j] - x(j + lag))^2 and the two
// energies, with the lag fractional.
struct Difference
{
    double difference = 0.0, energy = 0.0;
    // 0 for a perfect repeat, about 1 for unrelated stretches and 2 for an inverted copy, which is
    // the most it can reach. Silence has no energy to divide by and counts as unrelated.
    double normalised() const { return energy > 0.0 ? difference / energy : 1.0; }
};

Difference differenceAt (const std::vector<float>& x, long start, long length, double lag)
{
    const double whole = std::floor (lag);
    const auto offset = (long) whole;
    Difference result;

    // A whole lag with both stretches inside the signal needs neither interpolation nor a bounds
    // check for each sample. The two routes below form the same sums for the remaining cases.
    if (lag - whole < 1e-9 && start >= 0 && start + length + offset <= (long) x.size() && offset >= 0)
    {
        const float* a = x.data() + start;
        const float* b = a + offset;
        double difference = 0.0, energy = 0.0;
        for (long j = 0; j < length; ++j)
        {
            const double d = (double) a[j] - (double) b[j];
            difference += d * d;
            energy += (double) a[j] * a[j] + (double) b[j] * b[j];
        }
        return { difference, energy };
    }

    if (lag - whole < 1e-9)
    {
        for (long j = start; j < start + length; ++j)
        {
            const double a = sampleOr0 (x, j), b = sampleOr0 (x, j + offset);
            result.difference += (a - b) * (a - b);
            result.energy += a * a + b * b;
        }
        return result;
    }

    // The fraction is the same for every j, so one set of weights serves the whole stretch.
    const auto weights = kernelFor (lag - whole);
    for (long j = start; j < start + length; ++j)
    {
        double b = 0.0;
        for (int k = 0; k < sincTaps; ++k)
            b += weights[(size_t) k] * sampleOr0 (x, j + offset + k - (sincHalfTaps - 1));
        const double a = sampleOr0 (x, j);
        result.difference += (a - b) * (a - b);
        result.energy += a * a + b * b;
    }
    return result;
}

// Offset from the centre, in steps, of the lowest point of the parabola through three equally
// spaced values. Values 4, 1, 2 have a curvature of 4 and give 0.5 * (4 - 2) / 4 = 0.25. Flat or
// downward-curving values have no minimum and give 0, and the clamp never lets the result pass a
// neighbour.
double parabolicMinimum (double left, double centre, double right)
{
    const double curvature = left - 2.0 * centre + right;
    return curvature > 1e-300 ? std::clamp (0.5 * (left - right) / curvature, -1.0, 1.0) : 0.0;
}

// The lag near `lag` at which the difference is least, to about a
// thousandth of a sample: a parabola through whole lags, then one through
// lags an eighth of a sample apart.
double refinedLag (const std::vector<float>& x, long start, long length, double lag)
{
    auto at = [&] (double l) { return differenceAt (x, start, length, l).difference; };

    double best = lag + parabolicMinimum (at (lag - 1.0), at (lag), at (lag + 1.0));
    // Each pass starts from the result of the one before with a step eight times finer. As an
    // offset is at most one step, the two passes together move the lag by no more than about 0.14
    // samples.
    for (const double step : { 0.125, 0.015625 })
        best += step * parabolicMinimum (at (best - step), at (best), at (best + step));
    return best;
}

constexpr double dipMargin = 0.03; // how much shallower than the deepest the chosen dip may be

// Power spectrum (bins 0 .. n/2) of one frame under the given window.
template <typename Window>
std::vector<double> framePower (const std::vector<float>& x, std::size_t start, std::size_t n, Window window)
{
    // The samples are read without a bounds check, so the caller keeps start + n within the
    // signal; n must be a power of two for the FFT.
    std::vector<std::complex<double>> data (n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = window (i, n) * (double) x[start + i];
    analysis::fft (data);

    std::vector<double> power (n / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (data[k]);
    return power;
}

// Taken at i + 0.5, so that samples i and n - 1 - i get the same weight and the window is
// symmetric within the frame.
double blackmanHarris (std::size_t i, std::size_t n)
{
    const double t = juce::MathConstants<double>::twoPi * ((double) i + 0.5) / (double) n;
    return 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
}

double hann (std::size_t i, std::size_t n)
{
    return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * ((double) i + 0.5) / (double) n);
}

constexpr std::size_t hnrFrame = 8192;
constexpr double hnrHalfWidthBins = 5.0; // the Blackman-Harris main lobe and a little pitch spread
constexpr std::size_t bandFrame = 4096;
} // namespace

double valueBetweenSamples (const std::vector<float>& signal, double position)
{
    const double whole = std::floor (position);
    const auto weights = kernelFor (position - whole);
    double sum = 0.0;
    for (int k = 0; k < sincTaps; ++k)
        sum += weights[(size_t) k] * sampleOr0 (signal, (long) whole + k - (sincHalfTaps - 1));
    return sum;
}

std::vector<PitchFrame> pitchTrack (const std::vector<float>& signal,
                                    std::size_t from,
                                    std::size_t to,
                                    double sampleRate,
                                    double lowHz,
                                    double highHz,
                                    double windowSeconds,
                                    double hopSeconds)
{
    const auto window = (long) std::lround (windowSeconds * sampleRate);
    // At least one sample, or the loop over the frames would never advance.
    const auto hop = (std::size_t) std::max (1L, std::lround (hopSeconds * sampleRate));
    // A lower limit of 2 keeps the extra lag below the range, read as a neighbour further down, at
    // 1 or more.
    const auto shortestLag = std::max (2L, (long) std::floor (sampleRate / highHz));
    const auto longestLag = (long) std::ceil (sampleRate / lowHz);
    // Room for the window, its copy at the longest lag and the right half of the sinc kernel. At
    // 48000 Hz with a window of 0.025 s and lowHz at 80, that is 1200 + 600 + 17 = 1817 samples; a
    // frame that would need more than is left before to is not measured.
    const auto reach = (std::size_t) (window + longestLag + sincHalfTaps + 1);

    std::vector<PitchFrame> frames;
    std::vector<double> normalised ((size_t) longestLag + 2);

    for (std::size_t start = from; start + reach <= to; start += hop)
    {
        PitchFrame frame;
        frame.centre = start + (std::size_t) window / 2;

        double deepest = 2.0;
        // One lag more is measured at each end of the range, so that the outermost lags can be
        // compared with both neighbours. These extra lags do not count towards the deepest dip.
        for (long lag = shortestLag - 1; lag <= longestLag + 1; ++lag)
        {
            normalised[(size_t) lag] = differenceAt (signal, (long) start, window, (double) lag).normalised();
            if (lag >= shortestLag && lag <= longestLag)
                deepest = std::min (deepest, normalised[(size_t) lag]);
        }

        // Stays -1 when no lag in the range is a local minimum close enough to the deepest value,
        // for example when the difference is still falling at the edge of the range.
        long chosen = -1;
        for (long lag = shortestLag; lag <= longestLag && chosen < 0; ++lag)
        {
            const double v = normalised[(size_t) lag];
            if (v <= deepest + dipMargin && v <= normalised[(size_t) lag - 1] && v <= normalised[(size_t) lag + 1])
                chosen = lag;
        }

        // Otherwise the frame keeps its defaults of 0 Hz and aperiodicity 1, but it is still
        // added, so that frames stay evenly spaced.
        if (chosen > 0 && deepest < 0.5)
        {
            const double lag = refinedLag (signal, (long) start, window, (double) chosen);
            frame.hz = sampleRate / lag;
            // Measured again at the refined lag, because the value at the whole lag includes the
            // mismatch caused by rounding the period.
            frame.aperiodicity = differenceAt (signal, (long) start, window, lag).normalised();
        }

        frames.push_back (frame);
    }

    return frames;
}

std::vector<double> cycleLengths (const std::vector<float>& signal, std::size_t from, std::size_t to, double approximatePeriod)
{
    std::vector<double> lengths;
    const auto cycle = (long) std::lround (approximatePeriod);
    // Only lags within 15 % of the expected period are tried, 85 to 115 for a period of 100, which
    // keeps the search away from half and double periods.
    const auto shortest = (long) std::floor (0.85 * approximatePeriod);
    const auto longest = (long) std::ceil (1.15 * approximatePeriod);
    double position = (double) from;

    // Stops while the cycle, its copy at the longest lag and the sinc kernel still fit before to.
    while ((std::size_t) position + (std::size_t) (cycle + longest + sincHalfTaps + 2) < to)
    {
        // Only the start of the comparison is rounded. The position itself stays fractional, so
        // rounding errors do not add up over the cycles.
        const auto start = (long) std::lround (position);
        long best = shortest;
        double least = 1e300;
        for (long lag = shortest; lag <= longest; ++lag)
            if (const double d = differenceAt (signal, start, cycle, (double) lag).difference; d < least)
            {
                least = d;
                best = lag;
            }

        const double length = refinedLag (signal, start, cycle, (double) best);
        lengths.push_back (length);
        position += length;
    }

    return lengths;
}

// Lengths of 100, 102 and 100 change by 2 each time; divided by their mean of 100.67, that gives
// about 0.02. Fewer than two lengths have no change to measure and give 0.
double localJitter (const std::vector<double>& lengths)
{
    if (lengths.size() < 2)
        return 0.0;
    double change = 0.0;
    for (std::size_t i = 1; i < lengths.size(); ++i)
        change += std::abs (lengths[i] - lengths[i - 1]);
    return (change / (double) (lengths.size() - 1)) / mean (lengths);
}

double harmonicsToNoiseDb (const std::vector<float>& signal, std::size_t from, std::size_t length, double sampleRate, double f0, double highestHz)
{
    const double binHz = sampleRate / (double) hnrFrame;
    double harmonic = 0.0, noise = 0.0;

    for (std::size_t start = from; start + hnrFrame <= from + length; start += hnrFrame / 2)
    {
        const auto power = framePower (signal, start, hnrFrame, blackmanHarris);
        for (std::size_t k = 0; k < power.size(); ++k)
        {
            const double hz = (double) k * binHz;
            // Below half of f0 the nearest multiple would be 0, so that energy near 0 Hz would
            // count as harmonic.
            if (hz < 0.5 * f0 || hz > highestHz)
                continue;
            // At 48000 Hz a bin is about 5.86 Hz wide, so with f0 at 200 the bins from about 171
            // to 229 Hz belong to the first harmonic. With f0 below about 59 Hz these zones would
            // meet and leave nothing to count as noise.
            const double nearestHarmonic = std::round (hz / f0) * f0;
            (std::abs (hz - nearestHarmonic) <= hnrHalfWidthBins * binHz ? harmonic : noise) += power[k];
        }
    }

    return 10.0 * std::log10 (harmonic / std::max (noise, 1e-300));
}

// The power is summed over the bins of a band and over all frames, so wider bands and longer
// stretches read higher; compare levels taken over equal lengths.
std::vector<double> bandLevelsDb (const std::vector<float>& signal, std::size_t from, std::size_t length, double sampleRate, const std::vector<double>& edgesHz)
{
    std::vector<double> sums (edgesHz.empty() ? 0 : edgesHz.size() - 1, 0.0);
    const double binHz = sampleRate / (double) bandFrame;

    for (std::size_t start = from; start + bandFrame <= from + length; start += bandFrame / 2)
    {
        const auto power = framePower (signal, start, bandFrame, hann);
        for (std::size_t k = 0; k < power.size(); ++k)
        {
            const double hz = (double) k * binHz;
            // The upper edge is exclusive, so a bin on an edge shared by two bands counts once.
            for (std::size_t b = 0; b < sums.size(); ++b)
                if (hz >= edgesHz[b] && hz < edgesHz[b + 1])
                    sums[b] += power[k];
        }
    }

    // The floor turns a band without any power into -3000 dB instead of minus infinity.
    for (auto& s : sums)
        s = 10.0 * std::log10 (std::max (s, 1e-300));
    return sums;
}

double delayByCorrelation (const std::vector<float>& reference,
                           const std::vector<float>& delayed,
                           std::size_t from,
                           std::size_t length,
                           int lowestDelay,
                           int highestDelay)
{
    // Samples of delayed are read unchecked, so from + length must lie within it, while the
    // reference counts as silence outside its ends.
    auto correlation = [&] (int delay) {
        double sum = 0.0;
        for (std::size_t n = from; n < from + length; ++n)
            sum += (double) delayed[n] * sampleOr0 (reference, (long) n - delay);
        return sum;
    };

    int best = lowestDelay;
    double highest = -1e300;
    for (int delay = lowestDelay; delay <= highestDelay; ++delay)
        if (const double c = correlation (delay); c > highest)
        {
            highest = c;
            best = delay;
        }

    return best - parabolicMinimum (-correlation (best - 1), -highest, -correlation (best + 1));
}

// An error with a hundredth of the reference's amplitude gives 40 dB. The floor under the error
// keeps the figure finite for an exact match.
double signalToErrorDb (const std::vector<float>& reference, const std::vector<float>& output, std::size_t from, std::size_t length, int delay)
{
    double signal = 0.0, error = 0.0;
    for (std::size_t n = from; n < from + length; ++n)
    {
        const double x = sampleOr0 (reference, (long) n - delay);
        signal += x * x;
        error += (output[n] - x) * (output[n] - x);
    }
    return 10.0 * std::log10 (signal / std::max (error, 1e-300));
}

double mean (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : std::accumulate (values.begin(), values.end(), 0.0) / (double) values.size();
}

double standardDeviation (const std::vector<double>& values)
{
    if (values.size() < 2)
        return 0.0;
    const double m = mean (values);
    double sum = 0.0;
    for (const double v : values)
        sum += (v - m) * (v - m);
    // Divides by one less than the count, the estimate for a sample: 1, 2, 3 gives 1.
    return std::sqrt (sum / (double) (values.size() - 1));
}

double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    // Picks the nearest value in sorted order without interpolating: for five values and a share
    // of 0.9, 3.6 rounds to index 4, the largest. The clamp covers shares outside 0 to 1.
    const auto index = (std::size_t) std::clamp (std::lround (share * (double) (values.size() - 1)), 0L, (long) values.size() - 1);
    return values[index];
}
} // namespace quality
