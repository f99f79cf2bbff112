#include "PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double analysisRate = 12000.0;
constexpr double antiAliasCutoffRatio = 0.42; // of the decimated rate
constexpr double butterworthQFirst = 0.5412;  // the two sections together form a 4th-order Butterworth
constexpr double butterworthQSecond = 1.3066;

constexpr double lowestServedHz = 35.0;       // the longest period the buffers are sized for
constexpr int lagCapacityMargin = 2;
constexpr int ringMargin = 266;

constexpr double provisionalHighestHz = 700.0;
constexpr double provisionalLowestHz = 80.0;
constexpr int smallestLag = 2;

constexpr float yinThresholdAtZero = 0.08f;
constexpr float yinThresholdRange = 0.32f;
constexpr float gateDbAtZero = -38.0f;
constexpr float gateDbRange = -30.0f;

constexpr float flatParabola = 1e-9f;

// The difference function is evaluated only as far as the search for the
// period reads it, a few lags at a time so the vector loop stays busy.
constexpr int lagsPerExtension = 8;
constexpr float maximumParabolicOffset = 0.5f;

// Independent partial sums fill the vector lanes. A fixed lane count keeps the
// order of the additions, and so every result, the same whichever instruction
// set runs the code; the products of two floats are exact in double, so fused
// multiply-adds round exactly like separate ones.
constexpr int differenceLanes = 8;
static_assert (PitchDetector::integrationLength % differenceLanes == 0);

// ThreadSanitizer instruments the load-time resolver that picks a clone, and
// that resolver runs before the sanitizer's runtime is up; such builds keep
// the one portable version.
#if defined(__SANITIZE_THREAD__)
 #define VOCALYNX_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define VOCALYNX_THREAD_SANITIZER 1
 #endif
#endif

// The difference function dominates the detector's cost; where the platform
// can choose at load time, a build for wider vectors runs on processors that
// have them.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(VOCALYNX_THREAD_SANITIZER)
 #define VOCALYNX_WIDE_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define VOCALYNX_WIDE_VECTOR_CLONES
#endif

// Sum over i < integrationLength of (frame[i] - frame[i + lag])^2, each
// difference in float, squared and summed in double.
inline double differenceAtLag (const float* frame, int lag) noexcept
{
    const float* shifted = frame + lag;
    double lanes[differenceLanes] {};

    for (int i = 0; i < PitchDetector::integrationLength; i += differenceLanes)
    {
        for (int j = 0; j < differenceLanes; ++j)
        {
            const auto difference = (double) (frame[i + j] - shifted[i + j]);
            lanes[j] += difference * difference;
        }
    }

    double sum = 0.0;
    for (const double lane : lanes)
        sum += lane;

    return sum;
}

double sumOfSquares (const float* x, int count) noexcept
{
    double lanes[differenceLanes] {};
    const int whole = count - count % differenceLanes;

    for (int i = 0; i < whole; i += differenceLanes)
        for (int j = 0; j < differenceLanes; ++j)
            lanes[j] += (double) x[i + j] * (double) x[i + j];

    for (int i = whole; i < count; ++i)
        lanes[i - whole] += (double) x[i] * (double) x[i];

    double sum = 0.0;
    for (const double lane : lanes)
        sum += lane;

    return sum;
}

// Extends the cumulative-mean-normalised difference from lag firstLag to
// lastLag inclusive, carrying the running sum of the differences in lag order.
VOCALYNX_WIDE_VECTOR_CLONES
void extendNormalisedDifference (const float* frame, int firstLag, int lastLag, double& running, float* cmndf) noexcept
{
    for (int lag = firstLag; lag <= lastLag; ++lag)
    {
        const double d = differenceAtLag (frame, lag);
        running += d;
        cmndf[lag] = running > 0.0 ? (float) (lag * d / running) : 1.0f;
    }
}

float medianOfThree (float a, float b, float c) noexcept
{
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}
} // namespace

void PitchDetector::prepare (double sampleRate)
{
    decim = std::max (1, (int) std::lround (sampleRate / analysisRate));
    detRate = sampleRate / decim;

    designBiquad (lowpass1, Biquad::Kind::lowPass, sampleRate, antiAliasCutoffRatio * detRate, butterworthQFirst);
    designBiquad (lowpass2, Biquad::Kind::lowPass, sampleRate, antiAliasCutoffRatio * detRate, butterworthQSecond);
    lowpass1.reset();
    lowpass2.reset();

    const auto longestPeriod = (int) std::ceil (detRate / lowestServedHz);
    lagCap = longestPeriod + lagCapacityMargin;
    ring.assign ((size_t) longestPeriod + (size_t) ringMargin, 0.0f);
    frame.assign (ring.size(), 0.0f);
    cmndf.assign ((size_t) lagCap + 2, 1.0f);

    setVoiceRange ((float) provisionalLowestHz, (float) provisionalHighestHz);

    decimCounter = 0;
    writeIndex = 0;
    hopCounter = 0;
    f0 = 0.0f;
    confidence = 0.0f;
    voiced = false;
    history.fill (0.0f);
}

void PitchDetector::setVoiceRange (float lowestHz, float highestHz) noexcept
{
    minLag = std::max (smallestLag, (int) std::floor (detRate / highestHz));
    maxLag = std::min ((int) std::ceil (detRate / lowestHz), lagCap - 1);
}

void PitchDetector::setSensitivity (float sensitivity) noexcept
{
    const float s = std::clamp (sensitivity, 0.0f, 1.0f);
    yinThreshold = yinThresholdAtZero + yinThresholdRange * s;
    rmsThreshold = std::pow (10.0f, (gateDbAtZero + gateDbRange * s) / 20.0f);
}

void PitchDetector::push (float x) noexcept
{
    const float y = lowpass2.process (lowpass1.process (x));

    if (++decimCounter < decim)
        return;

    decimCounter = 0;

    // Before the first prepare there is no storage to analyse.
    if (ring.empty())
        return;

    ring[(size_t) writeIndex] = y;
    writeIndex = (writeIndex + 1) % (int) ring.size();

    if (++hopCounter == hopLength)
    {
        hopCounter = 0;
        analyse();
    }
}

void PitchDetector::analyse() noexcept
{
    const int windowLength = maxLag + integrationLength;
    const double energy = copyNewestWindow (windowLength);

    if (std::sqrt (energy / windowLength) < (double) rmsThreshold)
    {
        markUnvoiced();
        return;
    }

    startNormalisedDifference();

    int lag = firstLagBelowThreshold();
    if (lag < 0)
    {
        markUnvoiced();
        return;
    }

    lag = descendToLocalMinimum (lag);
    const float estimate = (float) (detRate / ((double) lag + (double) parabolicOffset (lag)));
    confidence = std::clamp (1.0f - cmndf[(size_t) lag], 0.0f, 1.0f);
    acceptEstimate (estimate);
}

double PitchDetector::copyNewestWindow (int windowLength) noexcept
{
    const int size = (int) ring.size();
    const int start = (writeIndex - windowLength + size) % size;
    const int firstPart = std::min (windowLength, size - start);

    std::memcpy (frame.data(), ring.data() + start, (size_t) firstPart * sizeof (float));
    std::memcpy (frame.data() + firstPart, ring.data(), (size_t) (windowLength - firstPart) * sizeof (float));

    return sumOfSquares (frame.data(), windowLength);
}

void PitchDetector::startNormalisedDifference() noexcept
{
    cmndf[0] = 1.0f;
    runningDifference = 0.0;
    computedLags = 0;
}

float PitchDetector::normalisedDifferenceAt (int lag) noexcept
{
    if (lag > computedLags)
    {
        const int last = std::min (maxLag, std::max (lag, computedLags + lagsPerExtension));
        extendNormalisedDifference (frame.data(), computedLags + 1, last, runningDifference, cmndf.data());
        computedLags = last;
    }

    return cmndf[(size_t) lag];
}

int PitchDetector::firstLagBelowThreshold() noexcept
{
    for (int lag = minLag; lag < maxLag; ++lag)
        if (normalisedDifferenceAt (lag) < yinThreshold)
            return lag;

    return -1;
}

int PitchDetector::descendToLocalMinimum (int lag) noexcept
{
    while (lag + 1 < maxLag && normalisedDifferenceAt (lag) > normalisedDifferenceAt (lag + 1))
        ++lag;

    return lag;
}

float PitchDetector::parabolicOffset (int lag) noexcept
{
    if (lag <= 1 || lag >= maxLag)
        return 0.0f;

    const float a = normalisedDifferenceAt (lag - 1);
    const float b = normalisedDifferenceAt (lag);
    const float c = normalisedDifferenceAt (lag + 1);
    const float den = a + c - 2.0f * b;

    if (std::abs (den) <= flatParabola)
        return 0.0f;

    return std::clamp (0.5f * (a - c) / den, -maximumParabolicOffset, maximumParabolicOffset);
}

void PitchDetector::acceptEstimate (float estimate) noexcept
{
    // A fresh voice starts its median from its own first estimate.
    if (! voiced)
        history[1] = history[2] = estimate;

    history[0] = history[1];
    history[1] = history[2];
    history[2] = estimate;

    voiced = true;
    f0 = medianOfThree (history[0], history[1], history[2]);
}

void PitchDetector::markUnvoiced() noexcept
{
    voiced = false;
    confidence = 0.0f;
}
