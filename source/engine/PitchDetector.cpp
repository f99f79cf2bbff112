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

constexpr double lowestServedHz = 35.0; // the longest period the buffers are sized for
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

// A voice already found is held while the signal still correlates this well
// with itself one period on, and its period moves by at most this many
// full-rate samples per decimated one.
constexpr double holdCorrelation = 0.8;
constexpr int holdReach = 4;

// A dip whose depth is less than this share of the energy it compares is as
// good as perfect; comparing two such dips would only compare rounding.
constexpr double clearDipShare = 0.05;

// A dip at a multiple of the period found first that is less than this share
// of its depth shows the true period: the first dip was a strong harmonic.
constexpr double subMultipleDepthRatio = 0.5;
constexpr int highestMultiple = 4;

// A fraction of the period found first whose dip is at most this much less
// deep is the true period. It is measured only where the decimated function
// came within this margin of the threshold.
constexpr double nearlyAsDeepRatio = 1.5;
constexpr float fractionHintMargin = 0.3f;

// How many full-rate lags the refinement may walk, per decimated sample: the
// period found at the decimated rate is within about one of them; the dip
// that a strong harmonic makes may lie a few away from a true fraction of the
// period, and multiplying the period multiplies that.
constexpr int refinementReach = 2;
constexpr int multipleReach = 3;

// The median lets a change through one hop late, and a result is read on
// average half a hop after its analysis.
constexpr double medianDelayHops = 1.0;
constexpr double meanReadingDelayHops = 0.5;

// The difference function is evaluated only as far as the search for the
// period reads it, a few lags at a time so the vector loop stays busy.
constexpr int lagsPerExtension = 8;
constexpr float maximumParabolicOffset = 0.5f;

// Independent partial sums fill the vector lanes: sixteen, so that even the
// widest build has four chains of additions in flight instead of waiting on
// one. A fixed lane count keeps the order of the additions, and so every
// result, the same whichever instruction set runs the code; the products of
// two floats are exact in double, so fused multiply-adds round exactly like
// separate ones.
constexpr int differenceLanes = 16;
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

// The terms of the difference function at a lag start this far into the
// window, so that they sit in its middle whatever the lag.
inline int centredStart (int windowLength, int terms, int lag) noexcept
{
    return (windowLength - terms - lag) / 2;
}

// Extends the cumulative-mean-normalised difference from lag firstLag to
// lastLag inclusive, carrying the running sum of the differences in lag order.
VOCALYNX_WIDE_VECTOR_CLONES
void extendNormalisedDifference (const float* frame, int windowLength, int firstLag, int lastLag, double& running, float* cmndf) noexcept
{
    for (int lag = firstLag; lag <= lastLag; ++lag)
    {
        const double d = differenceAtLag (frame + centredStart (windowLength, PitchDetector::integrationLength, lag), lag);
        running += d;
        cmndf[lag] = running > 0.0 ? (float) (lag * d / running) : 1.0f;
    }
}

// Sum over i < terms of (x[i] - x[i + lag])^2 in double.
VOCALYNX_WIDE_VECTOR_CLONES
double fullRateDifference (const float* x, int terms, int lag) noexcept
{
    double lanes[differenceLanes] {};
    const int whole = terms - terms % differenceLanes;

    for (int i = 0; i < whole; i += differenceLanes)
    {
        for (int j = 0; j < differenceLanes; ++j)
        {
            const auto difference = (double) (x[i + j] - x[i + j + lag]);
            lanes[j] += difference * difference;
        }
    }

    for (int i = whole; i < terms; ++i)
    {
        const auto difference = (double) (x[i] - x[i + lag]);
        lanes[i - whole] += difference * difference;
    }

    double sum = 0.0;
    for (const double lane : lanes)
        sum += lane;

    return sum;
}

float medianOfThree (float a, float b, float c) noexcept
{
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}

// Runs on every sample, where a division would cost more than the filters.
inline int nextRingIndex (int index, int size) noexcept
{
    return index + 1 == size ? 0 : index + 1;
}

int decimationFor (double sampleRate) noexcept
{
    return std::max (1, (int) std::lround (sampleRate / analysisRate));
}

int longestPeriodFor (double detectorRate) noexcept
{
    return (int) std::ceil (detectorRate / lowestServedHz);
}

int longestLagFor (double detectorRate, float lowestHz) noexcept
{
    return std::min ((int) std::ceil (detectorRate / lowestHz), longestPeriodFor (detectorRate) + lagCapacityMargin - 1);
}
} // namespace

double PitchDetector::resultDelayFor (double sampleRate, float lowestHz) noexcept
{
    const int decimation = decimationFor (sampleRate);
    const int window = longestLagFor (sampleRate / decimation, lowestHz) + integrationLength;
    return (0.5 * window + (medianDelayHops + meanReadingDelayHops) * hopLength) * decimation;
}

void PitchDetector::prepare (double sampleRate)
{
    decim = decimationFor (sampleRate);
    detRate = sampleRate / decim;

    designBiquad (lowpass1, Biquad::Kind::lowPass, sampleRate, antiAliasCutoffRatio * detRate, butterworthQFirst);
    designBiquad (lowpass2, Biquad::Kind::lowPass, sampleRate, antiAliasCutoffRatio * detRate, butterworthQSecond);
    lowpass1.reset();
    lowpass2.reset();

    const auto longestPeriod = longestPeriodFor (detRate);
    lagCap = longestPeriod + lagCapacityMargin;
    ring.assign ((size_t) longestPeriod + (size_t) ringMargin, 0.0f);
    frame.assign (ring.size(), 0.0f);
    cmndf.assign ((size_t) lagCap + 2, 1.0f);
    fullRateRing.assign (ring.size() * (size_t) decim, 0.0f);
    fullRateFrame.assign (fullRateRing.size(), 0.0f);
    fullRateWriteIndex = 0;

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
    maxLag = longestLagFor (detRate, lowestHz);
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

    // Before the first prepare there is no storage to analyse.
    if (ring.empty())
        return;

    fullRateRing[(size_t) fullRateWriteIndex] = y;
    fullRateWriteIndex = nextRingIndex (fullRateWriteIndex, (int) fullRateRing.size());

    if (++decimCounter < decim)
        return;

    decimCounter = 0;

    ring[(size_t) writeIndex] = y;
    writeIndex = nextRingIndex (writeIndex, (int) ring.size());

    if (++hopCounter == hopLength)
    {
        hopCounter = 0;
        analyse();
    }
}

void PitchDetector::analyse() noexcept
{
    windowLength = maxLag + integrationLength;
    const double energy = copyNewestWindow (windowLength);

    if (std::sqrt (energy / windowLength) < (double) rmsThreshold)
    {
        markUnvoiced();
        return;
    }

    startNormalisedDifference();

    int lag = firstLagBelowThreshold (yinThreshold);
    if (lag < 0)
    {
        holdOrRelease();
        return;
    }

    copyNewestFullRateWindow (windowLength * decim);
    lag = descendToLocalMinimum (lag);
    confidence = std::clamp (1.0f - cmndf[(size_t) lag], 0.0f, 1.0f);

    const double coarsePeriod = ((double) lag + (double) parabolicOffset (lag)) * decim;
    const auto dip = shortestEqualFraction (deeperMultiple (refinedDip (coarsePeriod, refinementReach * decim)));
    acceptEstimate ((float) (detRate * decim / dip.lag));
}

// The normalised difference punishes a change of level as much as a change of
// shape, so a vowel dying away or a breathy stretch can miss the threshold
// while it still plainly repeats. A voice already found is held as long as
// the signal one period on, at whatever level, still resembles itself;
// noise does not. Called after a search that found nothing, which has
// evaluated every lag.
void PitchDetector::holdOrRelease() noexcept
{
    if (voiced)
    {
        copyNewestFullRateWindow (windowLength * decim);
        const auto dip = refinedDip (detRate * decim / f0, holdReach * decim);
        if (dip.lag > 0.0 && dip.correlation >= holdCorrelation)
        {
            const auto nearestLag = std::clamp ((int) std::lround (dip.lag / decim), minLag, maxLag);
            confidence = std::clamp (1.0f - cmndf[(size_t) nearestLag], 0.0f, 1.0f);
            acceptEstimate ((float) (detRate * decim / dip.lag));
            return;
        }
    }

    markUnvoiced();
}

double PitchDetector::copyNewestWindow (int length) noexcept
{
    const int size = (int) ring.size();
    const int start = (writeIndex - length + size) % size;
    const int firstPart = std::min (length, size - start);

    std::memcpy (frame.data(), ring.data() + start, (size_t) firstPart * sizeof (float));
    std::memcpy (frame.data() + firstPart, ring.data(), (size_t) (length - firstPart) * sizeof (float));

    return sumOfSquares (frame.data(), length);
}

void PitchDetector::copyNewestFullRateWindow (int length) noexcept
{
    const int size = (int) fullRateRing.size();
    const int start = (fullRateWriteIndex - length + size) % size;
    const int firstPart = std::min (length, size - start);

    std::memcpy (fullRateFrame.data(), fullRateRing.data() + start, (size_t) firstPart * sizeof (float));
    std::memcpy (fullRateFrame.data() + firstPart, fullRateRing.data(), (size_t) (length - firstPart) * sizeof (float));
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
        extendNormalisedDifference (frame.data(), windowLength, computedLags + 1, last, runningDifference, cmndf.data());
        computedLags = last;
    }

    return cmndf[(size_t) lag];
}

int PitchDetector::firstLagBelowThreshold (float threshold) noexcept
{
    for (int lag = minLag; lag < maxLag; ++lag)
        if (normalisedDifferenceAt (lag) < threshold)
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

// A narrow dip, as a strong high harmonic makes, can fall between the lags of
// the decimated search, which then stops at a multiple of the period. A
// fraction of the period whose dip is nearly as deep, or perfect, is the
// period. Only fractions where the decimated search saw at least a hint of a
// dip are measured at the full rate.
PitchDetector::Dip PitchDetector::shortestEqualFraction (Dip dip) noexcept
{
    const double decimatedLag = dip.lag / decim;
    const float hint = yinThreshold + fractionHintMargin;

    for (int fraction = (int) (decimatedLag / minLag); fraction >= 2; --fraction)
    {
        const double centre = decimatedLag / fraction;
        const int first = std::max (minLag, (int) std::floor (centre) - 1);
        const int last = std::min (maxLag - 1, (int) std::ceil (centre) + 1);

        bool hinted = false;
        for (int lag = first; lag <= last && ! hinted; ++lag)
            hinted = normalisedDifferenceAt (lag) < hint;

        if (! hinted)
            continue;

        const auto candidate = refinedDip (dip.lag / fraction, refinementReach * decim);
        if (candidate.lag > 0.0 && candidate.depth < std::max (clearDipShare, nearlyAsDeepRatio * dip.depth))
            return candidate;
    }

    return dip;
}

// A voice whose second or third harmonic outweighs the fundamental dips below
// the threshold at a fraction of its period; at the true period the dip is
// far deeper. Returns the dip of the shortest such multiple, or the given one.
PitchDetector::Dip PitchDetector::deeperMultiple (Dip dip) noexcept
{
    if (dip.depth <= clearDipShare)
        return dip;

    for (int multiple = 2; multiple <= highestMultiple; ++multiple)
    {
        const auto candidate = refinedDip (multiple * dip.lag, multipleReach * multiple * decim);
        if (candidate.lag <= 0.0)
            break;
        if (candidate.depth < subMultipleDepthRatio * dip.depth)
            return candidate;
    }

    return dip;
}

// The dip of the difference function of the filtered full-rate signal
// nearest to a period given in full-rate samples: walks downhill over whole
// lags, at most reach of them, then lays a parabola through the lowest and
// its neighbours. The terms stay in one place during the walk, so every lag
// compares the same stretch of the voice. A period beyond the window gives
// lag 0.
PitchDetector::Dip PitchDetector::refinedDip (double period, int reach) noexcept
{
    const int span = windowLength * decim;
    const int terms = integrationLength * decim;
    int lag = (int) std::lround (period);
    const int start = std::max (0, centredStart (span, terms, lag + reach + 1));
    const int longest = span - terms - start - 1;

    if (lag < smallestLag || lag >= longest)
        return { 0.0, 0.0, 0.0 };

    const float* x = fullRateFrame.data() + start;
    double a = fullRateDifference (x, terms, lag - 1);
    double b = fullRateDifference (x, terms, lag);
    double c = fullRateDifference (x, terms, lag + 1);

    for (int step = 0; step < reach; ++step)
    {
        if (a < b && a <= c && lag - 1 > smallestLag)
        {
            --lag;
            c = b;
            b = a;
            a = fullRateDifference (x, terms, lag - 1);
        }
        else if (c < b && lag + 1 < longest)
        {
            ++lag;
            a = b;
            b = c;
            c = fullRateDifference (x, terms, lag + 1);
        }
        else
        {
            break;
        }
    }

    if (a < b || c < b)
        return { period, 1.0, 0.0 };

    const double den = a + c - 2.0 * b;
    const double offset = den > 0.0 ? 0.5 * (a - c) / den : 0.0;
    const double earlier = sumOfSquares (x, terms), later = sumOfSquares (x + lag, terms);
    const double energy = earlier + later;
    const double depth = b - 0.25 * (a - c) * offset;
    const double product = std::sqrt (earlier * later);
    return { (double) lag + offset, energy > 0.0 ? depth / energy : 0.0, product > 0.0 ? 0.5 * (energy - b) / product : 0.0 };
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
