/*
 * Measures test signals: level, the amplitude of one tone, fundamental frequency, a smoothed
 * spectral envelope with its peaks, and simple statistics. The pitch estimate runs in two stages,
 * a normalised autocorrelation that finds the period to within a lag and a search that shifts the
 * frequency until its harmonics collect the most energy. The envelope averages the power of
 * overlapping FFT frames and smooths it across frequency. The functions share no state, and a Span
 * is read without bounds checks, so it has to lie inside its signal.
 */
#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace analysis
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double octaveGuard = 0.9;         // share of the highest autocorrelation peak the chosen one needs
constexpr double refineSearchShare = 0.015; // the coarse period is better than this relative error
constexpr int refineGridPoints = 21;
constexpr int refineIterations = 32;
constexpr double highestRefineHarmonicHz = 5000.0;
constexpr int mostRefineHarmonics = 12;
// Has to be a power of two for fft. At 48000 Hz it gives bins about 5.86 Hz apart.
constexpr std::size_t envelopeFrame = 8192;

const float* begin (Span span) { return span.signal.data() + span.start; }

// The half-sample offset makes the window symmetric over its length. Its very low side lobes keep
// one harmonic from leaking into the reading of another.
double blackmanHarris (std::size_t n, std::size_t length)
{
    const double x = twoPi * ((double) n + 0.5) / (double) length;
    return 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
}

std::vector<double> windowed (Span span)
{
    std::vector<double> out (span.length);
    const float* x = begin (span);
    for (std::size_t n = 0; n < span.length; ++n)
        out[n] = blackmanHarris (n, span.length) * (double) x[n];
    return out;
}

// Spectrum of an already windowed signal at one frequency.
std::complex<double> spectrumAt (const std::vector<double>& w, double sampleRate, double hz)
{
    const std::complex<double> step = std::polar (1.0, -twoPi * hz / sampleRate);
    std::complex<double> rotor (1.0, 0.0), sum (0.0, 0.0);

    for (std::size_t n = 0; n < w.size(); ++n)
    {
        sum += w[n] * rotor;
        rotor *= step;
        // Repeated multiplication lets rounding errors change the rotor's length; every 1024
        // samples it is scaled back to 1 with its phase kept.
        if ((n & 1023) == 1023)
            rotor /= std::abs (rotor);
    }

    return sum;
}

double harmonicEnergy (const std::vector<double>& w, double sampleRate, double f0)
{
    // At 48000 Hz an f0 of 200 Hz would have 25 harmonics below 5000 Hz and is cut to 12, while
    // 1000 Hz uses 5. The 0.45 keeps them below half the sample rate when that rate is low.
    const int harmonics = std::clamp ((int) (std::min (highestRefineHarmonicHz, 0.45 * sampleRate) / f0), 1, mostRefineHarmonics);
    double energy = 0.0;
    for (int h = 1; h <= harmonics; ++h)
        energy += std::norm (spectrumAt (w, sampleRate, h * f0));
    return energy;
}

// Offset of a parabola's vertex from the middle of three equally spaced points, in steps. For 0.8,
// 1.0, 0.9 it is 0.5 * -0.1 / -0.3, about 0.17 towards the third; three points on a line give 0.
double parabolicOffset (double a, double b, double c)
{
    const double den = a - 2.0 * b + c;
    return std::abs (den) > 1e-300 ? std::clamp (0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
}

// Each lag's correlation is divided by the energy of the very samples it overlaps, so values stay
// within -1 to 1 and long lags are not marked down for their shorter overlap. One lag past
// highestLag is also computed, because the peak test reads a right-hand neighbour.
std::vector<double> normalisedSquareDifference (Span span, int lowestLag, int highestLag)
{
    const float* x = begin (span);
    const auto n = (int) span.length;
    std::vector<double> nsdf ((size_t) highestLag + 2, 0.0);

    for (int lag = lowestLag; lag <= highestLag + 1 && lag < n; ++lag)
    {
        double r = 0.0, m = 0.0;
        for (int i = 0; i + lag < n; ++i)
        {
            r += (double) x[i] * x[i + lag];
            m += (double) x[i] * x[i] + (double) x[i + lag] * x[i + lag];
        }
        nsdf[(size_t) lag] = m > 0.0 ? 2.0 * r / m : 0.0;
    }

    return nsdf;
}

double refineByHarmonics (Span span, double sampleRate, double coarseHz)
{
    const auto w = windowed (span);
    const double low = coarseHz * (1.0 - refineSearchShare);
    const double high = coarseHz * (1.0 + refineSearchShare);
    // For a coarse 200 Hz the grid runs from 197 to 203 Hz in steps of 0.3 Hz. The grid comes
    // first because the search after it needs a bracket around a single maximum.
    const double gridStep = (high - low) / (refineGridPoints - 1);

    double bestHz = coarseHz, bestEnergy = -1.0;
    for (int i = 0; i < refineGridPoints; ++i)
    {
        const double hz = low + gridStep * i;
        if (const double e = harmonicEnergy (w, sampleRate, hz); e > bestEnergy)
        {
            bestEnergy = e;
            bestHz = hz;
        }
    }

    // Golden-section search within one grid step of the best grid point.
    const double ratio = 0.5 * (std::sqrt (5.0) - 1.0);
    double a = bestHz - gridStep, b = bestHz + gridStep;
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double ec = harmonicEnergy (w, sampleRate, c), ed = harmonicEnergy (w, sampleRate, d);

    // Each round shrinks the bracket to about 0.618 of its width and reuses one of the two
    // energies, so it costs one new evaluation. After 32 rounds a bracket of 0.6 Hz is about 1e-7
    // Hz wide.
    for (int i = 0; i < refineIterations; ++i)
    {
        if (ec > ed)
        {
            b = d;
            d = c;
            ed = ec;
            c = b - ratio * (b - a);
            ec = harmonicEnergy (w, sampleRate, c);
        }
        else
        {
            a = c;
            c = d;
            ec = ed;
            d = a + ratio * (b - a);
            ed = harmonicEnergy (w, sampleRate, d);
        }
    }

    return 0.5 * (a + b);
}
} // namespace

// In-place forward transform without scaling; the length has to be a power of two.
void fft (std::vector<std::complex<double>>& data)
{
    const std::size_t n = data.size();

    // Bit-reversal order: j counts with its bits mirrored, so for n = 8 index 1 pairs with 4 and 3
    // with 6. The i < j test swaps each pair once; a second swap would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> step = std::polar (1.0, -twoPi / (double) length);
        for (std::size_t i = 0; i < n; i += length)
        {
            std::complex<double> rotor (1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                const auto u = data[i + k];
                const auto v = data[i + k + length / 2] * rotor;
                data[i + k] = u + v;
                data[i + k + length / 2] = u - v;
                rotor *= step;
            }
        }
    }
}

double rms (Span span)
{
    const float* x = begin (span);
    double sum = 0.0;
    for (std::size_t n = 0; n < span.length; ++n)
        sum += (double) x[n] * x[n];
    return span.length > 0 ? std::sqrt (sum / (double) span.length) : 0.0;
}

double peak (Span span)
{
    const float* x = begin (span);
    double highest = 0.0;
    for (std::size_t n = 0; n < span.length; ++n)
        highest = std::max (highest, (double) std::abs (x[n]));
    return highest;
}

double toDecibels (double amplitudeRatio)
{
    // The floor turns silence into -600 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (amplitudeRatio, 1e-30));
}

// Both frequencies have to be above 0; 880 against 440 Hz gives 1200.
double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

double toneAmplitude (Span span, double sampleRate, double hz)
{
    const auto w = windowed (span);
    double windowSum = 0.0;
    for (std::size_t n = 0; n < span.length; ++n)
        windowSum += blackmanHarris (n, span.length);
    // A real tone splits its energy between hz and -hz, hence the factor 2; dividing by the
    // window's sum makes a sine of amplitude 0.5 read about 0.5. Close to 0 Hz or half the sample
    // rate the two halves overlap and the reading is off.
    return 2.0 * std::abs (spectrumAt (w, sampleRate, hz)) / windowSum;
}

PitchEstimate fundamental (Span span, double sampleRate, double lowestHz, double highestHz)
{
    // A lag of at least 2 keeps the left-hand neighbour at 1 or more. At 48000 Hz, 60 to 800 Hz
    // means lags 800 down to 60, and the span then needs more than 1602 samples.
    const int lowestLag = std::max (2, (int) std::floor (sampleRate / highestHz));
    const int highestLag = (int) std::ceil (sampleRate / lowestHz);
    if ((int) span.length <= 2 * highestLag + 2 || rms (span) <= 0.0)
        return {};

    const auto nsdf = normalisedSquareDifference (span, lowestLag - 1, highestLag);

    std::vector<int> peaks;
    double highest = 0.0;
    for (int lag = lowestLag; lag <= highestLag; ++lag)
    {
        const double v = nsdf[(size_t) lag];
        // The unequal comparisons count a flat top of two equal lags once, at the later one.
        if (v > 0.0 && v >= nsdf[(size_t) lag - 1] && v > nsdf[(size_t) lag + 1])
        {
            peaks.push_back (lag);
            highest = std::max (highest, v);
        }
    }

    if (peaks.empty())
        return {};

    // A periodic signal peaks at multiples of its period too, and one of those may be highest.
    // Taking the first peak near the top avoids landing an octave low: with 0.95 at lag 240 and
    // 0.98 at lag 480 the bound is 0.882, so 240 wins. The highest peak passes its own test, so
    // the search always finds one.
    const auto chosen = *std::find_if (peaks.begin(), peaks.end(), [&] (int lag) { return nsdf[(size_t) lag] >= octaveGuard * highest; });
    const double lag = chosen + parabolicOffset (nsdf[(size_t) chosen - 1], nsdf[(size_t) chosen], nsdf[(size_t) chosen + 1]);

    PitchEstimate estimate;
    estimate.clarity = nsdf[(size_t) chosen];
    estimate.hz = refineByHarmonics (span, sampleRate, sampleRate / lag);
    return estimate;
}

Envelope spectralEnvelope (Span span, double sampleRate, double smoothingHz)
{
    const float* x = begin (span);

    // Second difference: +12 dB per octave below a quarter of the sample rate.
    std::vector<double> emphasised (span.length, 0.0);
    for (std::size_t n = 2; n < span.length; ++n)
        emphasised[n] = (double) x[n] - 2.0 * x[n - 1] + (double) x[n - 2];

    std::vector<double> power (envelopeFrame / 2 + 1, 0.0);
    std::vector<std::complex<double>> frame (envelopeFrame);
    int frames = 0;

    // Starts at 2 because the first two differences were never computed. Frames overlap by half,
    // and a span shorter than 8194 samples yields none, leaving all bins at -300 dB.
    for (std::size_t start = 2; start + envelopeFrame <= span.length; start += envelopeFrame / 2, ++frames)
    {
        for (std::size_t n = 0; n < envelopeFrame; ++n)
            frame[n] = emphasised[start + n] * (0.5 - 0.5 * std::cos (twoPi * ((double) n + 0.5) / (double) envelopeFrame));
        fft (frame);
        for (std::size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm (frame[k]);
    }

    Envelope envelope;
    envelope.binHz = sampleRate / (double) envelopeFrame;
    envelope.powerDb.assign (power.size(), -300.0);
    if (frames == 0)
        return envelope;

    const double sigmaBins = smoothingHz / envelope.binHz;
    // The Gaussian is cut at four sigmas, where it has fallen to about 0.0003. With 100 Hz
    // smoothing at 48000 Hz, sigma is about 17.07 bins and reach is 69. smoothingHz has to be
    // above 0, as it ends up as a divisor.
    const auto reach = (int) std::ceil (4.0 * sigmaBins);
    std::vector<double> kernel ((size_t) (2 * reach + 1));
    for (int i = -reach; i <= reach; ++i)
        kernel[(size_t) (i + reach)] = std::exp (-0.5 * (i / sigmaBins) * (i / sigmaBins));

    for (int k = 0; k < (int) power.size(); ++k)
    {
        double sum = 0.0, weight = 0.0;
        for (int i = -reach; i <= reach; ++i)
        {
            const int j = k + i;
            if (j < 0 || j >= (int) power.size())
                continue;
            sum += kernel[(size_t) (i + reach)] * power[(size_t) j];
            weight += kernel[(size_t) (i + reach)];
        }
        // Dividing by the weight actually used keeps the first and last bins from sagging where
        // the kernel hangs over the edge.
        envelope.powerDb[(size_t) k] = 10.0 * std::log10 (std::max (sum / weight / frames, 1e-300));
    }

    return envelope;
}

double envelopePeakHz (const Envelope& envelope, double lowHz, double highHz)
{
    const auto first = (int) std::ceil (lowHz / envelope.binHz);
    const auto last = std::min ((int) std::floor (highHz / envelope.binHz), (int) envelope.powerDb.size() - 1);
    if (first < 1 || last <= first)
        return -1.0;

    int best = first;
    for (int k = first + 1; k <= last; ++k)
        if (envelope.powerDb[(size_t) k] > envelope.powerDb[(size_t) best])
            best = k;

    // A maximum on the edge of the range may be just the slope of a peak outside it, so it counts
    // as no peak.
    if (best == first || best == last)
        return -1.0;

    const auto& db = envelope.powerDb;
    return (best + parabolicOffset (db[(size_t) best - 1], db[(size_t) best], db[(size_t) best + 1])) * envelope.binHz;
}

// Takes a copy because nth_element reorders it. For 1, 2, 3, 4 the middle element is 3 and the
// largest before it 2, giving 2.5. An empty list gives NaN, which fails any ordered comparison.
double median (std::vector<double> values)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();

    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;

    const double upper = *middle;
    const double lower = *std::max_element (values.begin(), middle);
    return 0.5 * (lower + upper);
}

double shareAtMost (const std::vector<double>& values, double bound)
{
    if (values.empty())
        return 0.0;

    // A NaN is never at most the bound, yet it still counts in the total and lowers the share.
    const auto count = std::count_if (values.begin(), values.end(), [bound] (double v) { return v <= bound; });
    return (double) count / (double) values.size();
}
} // namespace analysis
