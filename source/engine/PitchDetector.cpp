#include "PitchDetector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
constexpr double analysisRate = 12000.0;

// The period is refined on the filtered voice at a rate of its own: the host
// rate divided by the largest power of two that divides the decimation and
// leaves at least this rate, so that its cost stops growing with the host
// rate (96 kHz refines at 48 kHz) while a period still spans enough samples
// for the precision a hard tune needs.
constexpr double lowestRefinementRate = 44100.0;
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

constexpr double flatParabola = 1e-9;
constexpr double maximumParabolicOffset = 0.5;

// Where no lag dips below the threshold, a weaker dip still shows a voice if
// the signal one period on resembles itself at whatever level (a vowel
// swelling or dying away, breathy or creaky voice, a voiced consonant) and
// the window is not dominated by a hiss. Starting a voice needs a deeper dip
// and a closer resemblance than keeping one near its period: the hysteresis
// that stops the decision toggling inside a phrase while breath and noise
// stay out.
constexpr float startingDipMargin = 0.25f; // above the threshold
constexpr double startingCorrelation = 0.7;
constexpr float keepingDipMargin = 0.35f;
constexpr double keepingCorrelation = 0.5;
constexpr int keepingReach = 4; // refinement lags per decimated one the period may move between analyses

// One analysis that misses every test keeps a voice only where the signal
// still resembles itself this well near the last period.
constexpr double bridgingCorrelation = 0.3;

// A voice out of silence is left to the threshold: while the older half of
// the window holds less than this share of the newer half's energy, the
// window is mostly the silence before the note.
constexpr double startingLevelShare = 0.1;

// The energy of the first difference over the energy of the signal: about
// 0.1 to 0.3 for a voice, whose energy lies low, near 2 for white noise and
// higher for a hiss. A window above this holds more hiss than voice.
constexpr double hissShare = 1.0;

// A dip whose depth is less than this share of the energy it compares is as
// good as perfect; comparing two such dips would only compare rounding. A
// fundamental 25 dB under the harmonics still leaves a few thousandths.
constexpr double perfectDipShare = 1e-4;

// A dip at a multiple of the period found first that is clearly deeper shows
// the true period: the first dip was a strong harmonic. Where the period
// found first is the true one, its multiples dip no deeper, as the voice
// drifts and jitters more over several periods than over one. Half the depth
// always counts as clearly deeper; a deep first dip (a choir, a breathy
// voice) needs only a quarter less, as long as that is a clear share of the
// energy.
constexpr double subMultipleDepthRatio = 0.5;
constexpr double lenientDepthRatio = 0.75;
constexpr double subMultipleDepthMargin = 0.02;

// Whatever the ratio, a multiple must dip deeper by at least this share of
// the energy: the parabola through whole lags misses the lowest point of a
// short period's narrow dip by about this much, differently at each lag.
constexpr double leastDepthGain = 0.003;

// The true period over the period of the first dip, for the harmonic k that
// outweighs the others repeating once or j times: k / j. Other ratios lead
// to a multiple of the true period, which the check for equal fractions then
// divides down. A dip j periods of the harmonic long comes first only where
// the harmonic's own period escaped the search: shorter than the range
// allows, or so short that its narrow dip fell between the decimated lags
// (see shortestScreenedPeriod). While the first dip is the period the voice
// already has, which a multiple must beat by far, those ratios are screened
// only there: a held note then pays for fewer screenings.
struct PeriodRatio
{
    int harmonic, repeats;
    double value() const noexcept { return (double) harmonic / repeats; }
};
constexpr std::array<PeriodRatio, 6> periodRatios { { { 4, 3 }, { 3, 2 }, { 2, 1 }, { 5, 2 }, { 3, 1 }, { 4, 1 } } };

// A fraction of the period found first whose dip is at most this much less
// deep (by ratio and by share of the energy), or clear, is the true period.
// After a multiple was taken for its depth only a fraction about as deep is,
// under the inverse of the lenient ratio, so that the two checks never undo
// each other. Where the period is the one the voice had a moment ago, a
// fraction a leap no singer makes away (see leastUnsungLeap) must dip
// clearly deeper, by the inverse of the strict rule. A fraction is measured
// only where the decimated function came within this margin of the
// threshold.
constexpr PitchDetector::FractionRule lenientFraction { 0.05, 1.5, 0.05 };
constexpr PitchDetector::FractionRule strictFraction { perfectDipShare, 1.25, 0.02 };
constexpr double nearlyAsDeepRatio = strictFraction.depthRatio;
constexpr PitchDetector::FractionRule heldFraction { perfectDipShare, 1.0 / nearlyAsDeepRatio, -strictFraction.depthMargin };
constexpr float fractionHintMargin = 0.3f;

// A voice keeps its octave: while the period found first is the one the
// voice already has, a multiple replaces it only where it dips far deeper (a
// creaky or rough stretch dips a little deeper every second or third period
// without the pitch a listener hears dropping), and a multiple that is the
// period the voice already has needs only to dip deeper than the period
// found first. Periods within this ratio of each other count as the same.
constexpr double samePeriodRatio = 1.06;
constexpr double heldSubMultipleDepthRatio = 0.4;

// A voice keeps its period across a short gap (an unvoiced consonant, a
// glottal stop): a speaker does not leap an octave between two syllables, so
// the period it had this long ago still counts as the one it has.
constexpr double shortGapSeconds = 0.1;

// Only a period the voice has held this many analyses in a row counts: one
// that the chord of a restruck note's release and the next attack made up
// for a moment must not hold the voice.
constexpr int leastSteadyAnalyses = 3;

// A singer leaps an octave from one analysis to the next, but not three
// times the pitch or more: a dip at such a fraction of the period the voice
// has is one of its harmonics, and the period needs only to dip nearly as
// deep to stay.
constexpr int leastUnsungLeap = 3;

// How many lags of the refinement rate the refinement may walk, per decimated
// sample: the period found at the decimated rate is within about one of them;
// the dip that a strong harmonic makes may lie a few away from a true
// fraction of the period, and multiplying the period multiplies that.
constexpr int refinementReach = 2;

// A multiple's screening walks this many decimated lags per multiple of the
// period, but never beyond this share of the period, so that it cannot reach
// the next multiple.
constexpr double multipleReach = 3.0;
constexpr double multipleReachShare = 0.25;

// Multiples of a period shorter than this many decimated samples are screened
// at the refinement rate: the harmonics that shape so narrow a dip come near
// the decimated signal's band edge, where its few samples per cycle leave the
// depth of a dip to chance.
constexpr double shortestScreenedPeriod = 24.0;

// The median lets a change through one hop late, and a result is read on
// average half a hop after its analysis.
constexpr double medianDelayHops = 1.0;
constexpr double meanReadingDelayHops = 0.5;

// The difference function is evaluated only as far as the search for the
// period reads it, a few lags at a time so the vector loop stays busy.
constexpr int lagsPerExtension = 8;

constexpr int differenceLanes = 16;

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

// The terms of the difference function at a lag start this far into the
// window, so that they sit in its middle whatever the lag.
inline int centredStart (int windowLength, int terms, int lag) noexcept
{
    return (windowLength - terms - lag) / 2;
}

// One kernel for every sum the detector takes: sixteen independent partial
// sums fill the vector lanes, so that even the widest build has four chains
// of additions in flight instead of waiting on one. A fixed lane count keeps
// the order of the additions, and so every result, the same whichever
// instruction set runs the code; the products of two floats are exact in
// double, so fused multiply-adds round exactly like separate ones.
template <typename Term>
inline double laneSum (int count, Term term) noexcept
{
    double lanes[differenceLanes] {};
    const int whole = count - count % differenceLanes;

    for (int i = 0; i < whole; i += differenceLanes)
        for (int j = 0; j < differenceLanes; ++j)
            lanes[j] += term (i + j);

    for (int i = whole; i < count; ++i)
        lanes[i - whole] += term (i);

    double sum = 0.0;
    for (const double lane : lanes)
        sum += lane;

    return sum;
}

// Sum over i < count of (a[i] - b[i])^2, each difference in float, squared
// and summed in double.
inline double squaredDifferenceTerms (const float* a, const float* b, int count) noexcept
{
    return laneSum (count,
                    [a, b] (int i) {
                        const auto difference = (double) (a[i] - b[i]);
                        return difference * difference;
                    });
}

VOCALYNX_WIDE_VECTOR_CLONES
double squaredDifference (const float* a, const float* b, int count) noexcept
{
    return squaredDifferenceTerms (a, b, count);
}

VOCALYNX_WIDE_VECTOR_CLONES
double energyOf (const float* x, int count) noexcept
{
    return laneSum (count, [x] (int i) { return (double) x[i] * (double) x[i]; });
}

// Extends the cumulative-mean-normalised difference of the decimated window
// from lag firstLag to lastLag inclusive, carrying the running sum of the
// differences in lag order. The number of terms is known here, so the whole
// sum unrolls.
VOCALYNX_WIDE_VECTOR_CLONES
void extendNormalisedDifference (const float* frame, int windowLength, int firstLag, int lastLag, double& running, float* cmndf) noexcept
{
    for (int lag = firstLag; lag <= lastLag; ++lag)
    {
        const float* terms = frame + centredStart (windowLength, PitchDetector::integrationLength, lag);
        const double d = squaredDifferenceTerms (terms, terms + lag, PitchDetector::integrationLength);
        running += d;
        cmndf[lag] = running > 0.0 ? (float) (lag * d / running) : 1.0f;
    }
}

// The lowest point of the parabola through three equally spaced values, as
// an offset from the middle one (limited to half a step either way) and the
// value there.
struct Vertex
{
    double offset;
    double value;
};

Vertex parabolaThrough (double before, double at, double after) noexcept
{
    const double den = before + after - 2.0 * at;
    if (std::abs (den) <= flatParabola)
        return { 0.0, at };

    const double offset = std::clamp (0.5 * (before - after) / den, -maximumParabolicOffset, maximumParabolicOffset);
    return { offset, at - 0.25 * (before - after) * offset };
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

// Every step-th sample. The common decimations keep four refinement-rate
// samples per decimated one; a step known to the compiler lets the loop run
// in vector registers.
template <int step>
void gatherEvery (const float* source, int count, float* destination) noexcept
{
    for (int i = 0; i < count; ++i)
        destination[i] = source[i * step];
}

void gatherEvery (int step, const float* source, int count, float* destination) noexcept
{
    constexpr int commonStep = 4;
    if (step == commonStep)
    {
        gatherEvery<commonStep> (source, count, destination);
        return;
    }

    for (int i = 0; i < count; ++i)
        destination[i] = source[i * step];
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

int PitchDetector::halvingsFor (double sampleRate, int decimation) noexcept
{
    int halvings = 0;
    while (halvings < mostHalvings && decimation % (2 << halvings) == 0 && sampleRate / (2 << halvings) >= lowestRefinementRate)
        ++halvings;

    return halvings;
}

double PitchDetector::resultDelayFor (double sampleRate, float lowestHz) noexcept
{
    const int decimation = decimationFor (sampleRate);
    const int window = longestLagFor (sampleRate / decimation, lowestHz) + integrationLength;
    return (0.5 * window + (medianDelayHops + meanReadingDelayHops) * hopLength) * decimation;
}

void PitchDetector::prepare (double sampleRate)
{
    preparedRate = sampleRate;
    decim = decimationFor (sampleRate);
    detRate = sampleRate / decim;
    halvings = halvingsFor (sampleRate, decim);
    finePerCoarse = decim >> halvings;
    halvingStages.fill (HalvingStage {});

    designBiquad (lowpass1, Biquad::Kind::lowPass, fineRate(), antiAliasCutoffRatio * detRate, butterworthQFirst);
    designBiquad (lowpass2, Biquad::Kind::lowPass, fineRate(), antiAliasCutoffRatio * detRate, butterworthQSecond);
    lowpass1.reset();
    lowpass2.reset();

    const auto longestPeriod = longestPeriodFor (detRate);
    lagCap = longestPeriod + lagCapacityMargin;
    ringLength = longestPeriod + ringMargin;
    frame.assign ((size_t) ringLength, 0.0f);
    cmndf.assign ((size_t) lagCap + 2, 1.0f);
    fineRingLength = ringLength * finePerCoarse;
    fineRing.assign ((size_t) fineRingLength, 0.0f);
    fineFrame.assign (fineRing.size(), 0.0f);
    fineWriteIndex = 0;
    samplesToAnalysis = hopLength * finePerCoarse;

    setVoiceRange ((float) provisionalLowestHz, (float) provisionalHighestHz);

    f0 = 0.0f;
    confidence = 0.0f;
    voiced = false;
    history.fill (0.0f);
    bridging = false;
    lastVoicedPeriod = 0.0;
    steadyAnalyses = 0;
    analysesSinceVoiced = 0;
    recentAnalyses = (int) std::lround (shortGapSeconds * detRate / hopLength);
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
    // One test on the common rates, which need no halving.
    if (halvings != 0 && ! reachedRefinementRate (x))
        return;

    fineRing[(size_t) fineWriteIndex] = lowpass2.process (lowpass1.process (x));
    fineWriteIndex = nextRingIndex (fineWriteIndex, fineRingLength);

    if (--samplesToAnalysis == 0)
    {
        samplesToAnalysis = hopLength * finePerCoarse;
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
    copyNewestFineWindow (windowLength * finePerCoarse);

    if (const int lag = firstLagBelowThreshold (yinThreshold); lag >= 0)
    {
        acceptClearDip (descendToLocalMinimum (lag));
        return;
    }

    if (mostlyHiss (energy))
    {
        markUnvoiced();
        return;
    }

    Dip nearby {};
    if (! keepVoiceNearItsPeriod (nearby) && ! weakDipCarriesVoice())
        bridgeOrRelease (nearby);
}

// Inside a phrase a single analysis can miss every test while the voice goes
// on (a glottal stop, a burst of creak, a fast formant move). Where the
// difference function still dips near the last period, that one analysis
// keeps the voice at the dip; a voice is released when two analyses in a row
// find no period, when the period has moved out of reach (a fast glide, where
// a held pitch would be wrong), and at once in silence or hiss.
void PitchDetector::bridgeOrRelease (const Dip& nearby) noexcept
{
    if (voiced && ! bridging && nearby.lag > 0.0 && nearby.correlation >= bridgingCorrelation)
    {
        acceptDip (nearby);
        bridging = true;
        return;
    }

    markUnvoiced();
}

void PitchDetector::acceptClearDip (int lag) noexcept
{
    confidence = std::clamp (1.0f - cmndf[(size_t) lag], 0.0f, 1.0f);
    const double coarsePeriod = ((double) lag + coarseOffset (lag)) * finePerCoarse;
    acceptDip (octaveChecked (refinedDip (coarsePeriod, refinementReach * finePerCoarse)));
}

// The normalised difference punishes a change of level as much as a change of
// shape, so a vowel dying away or a breathy stretch can miss the threshold
// while it still plainly repeats. A voice already found is kept as long as
// the signal one period on, at whatever level, still resembles itself; noise
// does not. Called after a search that found nothing, which has evaluated
// every lag; the dip it looked at is handed back either way.
bool PitchDetector::keepVoiceNearItsPeriod (Dip& nearby) noexcept
{
    if (! voiced)
        return false;

    const auto dip = refinedDip (fineRate() / f0, keepingReach * finePerCoarse);
    nearby = dip;
    if (dip.lag <= 0.0 || dip.correlation < keepingCorrelation)
        return false;

    const auto nearestLag = std::clamp ((int) std::lround (dip.lag / finePerCoarse), minLag, maxLag);
    if (cmndf[(size_t) nearestLag] >= yinThreshold + keepingDipMargin)
        return false;

    confidence = std::clamp (1.0f - cmndf[(size_t) nearestLag], 0.0f, 1.0f);
    acceptDip (dip);
    return true;
}

// The first periods of a voice after a consonant share the window with what
// came before, a voice that swells fast differs from itself one period on by
// its level alone, and across a legato step the window holds two periods:
// the deepest dip of the range may then stay above the threshold. It carries
// the voice when the signal resembles itself there at whatever level, more
// closely to start a voice than to keep one.
bool PitchDetector::weakDipCarriesVoice() noexcept
{
    if (! voiced)
    {
        const int half = windowLength / 2;
        if (energyOf (frame.data(), half) < startingLevelShare * energyOf (frame.data() + half, windowLength - half))
            return false;
    }

    const int lag = deepestLag();
    if (cmndf[(size_t) lag] >= yinThreshold + (voiced ? keepingDipMargin : startingDipMargin))
        return false;

    const double period = ((double) lag + coarseOffset (lag)) * finePerCoarse;
    auto dip = refinedDip (period, refinementReach * finePerCoarse);

    // Across a legato step the newest stretch holds the new note alone.
    if (voiced && dip.correlation < keepingCorrelation)
        dip = refinedDip (period, refinementReach * finePerCoarse, Placement::newest);

    if (dip.lag <= 0.0 || dip.correlation < (voiced ? keepingCorrelation : startingCorrelation))
        return false;

    confidence = std::clamp (1.0f - cmndf[(size_t) lag], 0.0f, 1.0f);
    acceptDip (octaveChecked (dip));
    return true;
}

int PitchDetector::deepestLag() noexcept
{
    int deepest = minLag;
    for (int lag = minLag + 1; lag < maxLag; ++lag)
        if (normalisedDifferenceAt (lag) < normalisedDifferenceAt (deepest))
            deepest = lag;

    return deepest;
}

// Unvoiced consonants are noise with most of their energy high up; where
// they fill the window no weak dip is taken for a voice.
bool PitchDetector::mostlyHiss (double energy) const noexcept
{
    const double change = squaredDifference (frame.data() + 1, frame.data(), windowLength - 1);
    return change > hissShare * energy;
}

// The decimated samples are the refinement-rate ones a whole number of
// decimation steps before the newest; they are gathered in at most two
// stretches, before and after the end of the ring.
double PitchDetector::copyNewestWindow (int length) noexcept
{
    int index = fineWriteIndex - 1 - (length - 1) * finePerCoarse;
    if (index < 0)
        index += fineRingLength;

    for (int copied = 0; copied < length;)
    {
        const int count = std::min (length - copied, (fineRingLength - 1 - index) / finePerCoarse + 1);
        gatherEvery (finePerCoarse, fineRing.data() + index, count, frame.data() + copied);

        copied += count;
        index += count * finePerCoarse - fineRingLength;
    }

    return energyOf (frame.data(), length);
}

void PitchDetector::copyNewestFineWindow (int length) noexcept
{
    const int size = fineRingLength;
    const int start = (fineWriteIndex - length + size) % size;
    const int firstPart = std::min (length, size - start);

    std::memcpy (fineFrame.data(), fineRing.data() + start, (size_t) firstPart * sizeof (float));
    std::memcpy (fineFrame.data() + firstPart, fineRing.data(), (size_t) (length - firstPart) * sizeof (float));
}

void PitchDetector::startNormalisedDifference() noexcept
{
    cmndf[0] = 1.0f;
    runningDifference = 0.0;
    computedLags = 0;
}

// The difference function is evaluated only as far as the search for the
// period reads it.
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

// Between decimated lags, where the lowest point of the normalised difference
// lies.
double PitchDetector::coarseOffset (int lag) noexcept
{
    if (lag <= 1 || lag >= maxLag)
        return 0.0;

    return parabolaThrough (normalisedDifferenceAt (lag - 1), normalisedDifferenceAt (lag), normalisedDifferenceAt (lag + 1)).offset;
}

// A multiple taken for its depth, or the period the voice had a moment ago,
// is only divided again where a fraction of it dips as deep; otherwise a
// fraction nearly as deep, or clear, wins.
PitchDetector::Dip PitchDetector::octaveChecked (Dip dip) noexcept
{
    const auto multiple = deeperMultiple (dip);
    const bool moved = std::abs (multiple.lag - dip.lag) > 0.5;
    if (withinRatio (multiple.lag, recentPeriod(), samePeriodRatio))
        return shortestEqualFraction (multiple, strictFraction, heldFraction);

    const auto& rule = moved ? strictFraction : lenientFraction;
    return shortestEqualFraction (multiple, rule, rule);
}

// A narrow dip, as a strong high harmonic makes, can fall between the lags of
// the decimated search, which then stops at a multiple of the period. A
// fraction of the period whose dip is nearly as deep, or below a share of the
// energy that counts as clear, is the period. Only fractions where the
// decimated search saw at least a hint of a dip are measured at the full
// rate.
PitchDetector::Dip PitchDetector::shortestEqualFraction (Dip dip, const FractionRule& octaveRule, const FractionRule& leapRule) noexcept
{
    const double decimatedLag = dip.lag / finePerCoarse;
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

        const auto candidate = refinedDip (dip.lag / fraction, refinementReach * finePerCoarse);
        const auto& rule = fraction < leastUnsungLeap ? octaveRule : leapRule;
        if (candidate.lag > 0.0 && candidate.depth < std::max (rule.clearDepth, std::min (rule.depthRatio * dip.depth, dip.depth + rule.depthMargin)))
            return candidate;
    }

    return dip;
}

// A voice whose fundamental is weak dips below the threshold where one of its
// strong harmonics repeats: at a fraction of its period, or at a few periods
// of that harmonic when its own period is shorter than the range allows
// (two fifths of the period for a strong fifth harmonic). At the true period
// every harmonic repeats and the dip is far deeper, however weak the
// fundamental. The candidates are screened on the decimated signal; the
// shortest of the deepest is refined at the refinement rate.
PitchDetector::Dip PitchDetector::deeperMultiple (Dip dip) noexcept
{
    if (dip.depth <= perfectDipShare)
        return dip;

    if (const auto recent = multipleAtRecentPeriod (dip); recent.lag > 0.0)
        return recent;

    const double longestReach = multipleReachShare * dip.lag / finePerCoarse;
    std::array<Dip, periodRatios.size()> candidates {};
    const bool held = isCurrentPeriod (dip.lag);
    const double needed = held ? std::min (dip.depth - leastDepthGain, heldSubMultipleDepthRatio * dip.depth)
                               : std::min (dip.depth - leastDepthGain,
                                           std::max (subMultipleDepthRatio * dip.depth, std::min (lenientDepthRatio * dip.depth, dip.depth - subMultipleDepthMargin)));
    double deepest = needed;
    for (size_t k = 0; k < periodRatios.size(); ++k)
    {
        if (held && ! harmonicPeriodEscapedSearch (dip.lag, periodRatios[k].repeats))
            continue;

        const double ratio = periodRatios[k].value();
        const auto reach = (int) std::min (std::ceil (multipleReach * ratio), longestReach);
        candidates[k] = screenedDip (ratio * dip.lag, reach, dip.lag / finePerCoarse >= shortestScreenedPeriod);
        if (candidates[k].lag > 0.0 && isCurrentPeriod (candidates[k].lag) && candidates[k].depth < dip.depth - leastDepthGain)
        {
            const auto refined = refinedDip (candidates[k].lag, refinementReach * finePerCoarse);
            return refined.lag > 0.0 ? refined : dip;
        }
        if (candidates[k].lag > 0.0)
            deepest = std::min (deepest, candidates[k].depth);
    }

    if (deepest >= needed)
        return dip;

    for (const auto& candidate : candidates)
    {
        if (candidate.lag > 0.0 && candidate.depth <= std::max (perfectDipShare, nearlyAsDeepRatio * deepest))
        {
            const auto refined = refinedDip (candidate.lag, refinementReach * finePerCoarse);
            return refined.lag > 0.0 ? refined : dip;
        }
    }

    return dip;
}

// A voice read at one of its harmonics for a moment (a fast fall, a burst of
// creak, the first periods after a consonant) still dips deeper at the
// period it had a moment ago, whichever whole multiple of the dip that is:
// the fixed ratios above stop at four, and a harmonic that outweighs the
// others can lie higher. Gives lag 0 where that period does not win.
PitchDetector::Dip PitchDetector::multipleAtRecentPeriod (const Dip& dip) noexcept
{
    const double recent = recentPeriod();
    const double multiple = std::round (recent / dip.lag);
    if (multiple < 2.0 || ! withinRatio (multiple * dip.lag, recent, samePeriodRatio))
        return {};

    const auto reach = (int) std::min (std::ceil (multipleReach * multiple), multipleReachShare * dip.lag / finePerCoarse);
    const auto candidate = screenedDip (multiple * dip.lag, reach, dip.lag / finePerCoarse >= shortestScreenedPeriod);
    const double needed = multiple < (double) leastUnsungLeap ? dip.depth - leastDepthGain
                                                              : std::min (nearlyAsDeepRatio * dip.depth, dip.depth + subMultipleDepthMargin);
    if (candidate.lag <= 0.0 || candidate.depth >= needed)
        return {};

    return refinedDip (candidate.lag, refinementReach * finePerCoarse);
}

// Whether a dip that lies this many periods of a strong harmonic long can be
// the first the search met.
bool PitchDetector::harmonicPeriodEscapedSearch (double lag, int repeats) const noexcept
{
    const double harmonicPeriod = lag / finePerCoarse / repeats;
    return repeats == 1 || harmonicPeriod < minLag || harmonicPeriod < shortestScreenedPeriod;
}

double PitchDetector::recentPeriod() const noexcept
{
    return analysesSinceVoiced <= recentAnalyses && steadyAnalyses >= leastSteadyAnalyses ? lastVoicedPeriod : 0.0;
}

double PitchDetector::currentPeriod() const noexcept
{
    return voiced && f0 > 0.0f ? fineRate() / f0 : 0.0;
}

bool PitchDetector::isCurrentPeriod (double lag) const noexcept
{
    return voiced && withinRatio (lag, currentPeriod(), samePeriodRatio);
}

bool PitchDetector::withinRatio (double a, double b, double ratio) noexcept
{
    return a > 0.0 && b > 0.0 && a < ratio * b && b < ratio * a;
}

PitchDetector::Dip PitchDetector::refinedDip (double period, int reach, Placement placement) noexcept
{
    return dipNear (fineFrame.data(), windowLength * finePerCoarse, integrationLength * finePerCoarse, period, reach, placement);
}

// A first look at a dip, with the reach in decimated lags: on the decimated
// signal, a quarter of the cost at 48 kHz, or at the refinement rate. The lag
// comes back in samples of the refinement rate either way.
PitchDetector::Dip PitchDetector::screenedDip (double period, int reach, bool decimated) noexcept
{
    if (! decimated)
        return refinedDip (period, reach * finePerCoarse);

    auto dip = dipNear (frame.data(), windowLength, integrationLength, period / finePerCoarse, reach, Placement::centred);
    dip.lag *= finePerCoarse;
    return dip;
}

// The dip of the difference function nearest to a period given in samples of
// the signal x: walks downhill over whole lags, at most reach of them, then
// lays a parabola through the lowest and its neighbours. The terms stay in one
// place during the walk, so every lag compares the same stretch of the voice.
// A period beyond the window gives lag 0.
PitchDetector::Dip PitchDetector::dipNear (const float* x, int span, int terms, double period, int reach, Placement placement) noexcept
{
    int lag = (int) std::lround (period);
    const int widest = lag + reach + 1;
    const int start = std::max (0, placement == Placement::centred ? centredStart (span, terms, widest) : span - terms - widest - 1);
    const int longest = span - terms - start - 1;

    if (lag < smallestLag || lag >= longest)
        return { 0.0, 0.0, 0.0 };

    const float* stretch = x + start;
    auto differenceAt = [stretch, terms] (int l) { return squaredDifference (stretch, stretch + l, terms); };
    double a = differenceAt (lag - 1);
    double b = differenceAt (lag);
    double c = differenceAt (lag + 1);

    for (int step = 0; step < reach; ++step)
    {
        if (a < b && a <= c && lag - 1 > smallestLag)
        {
            --lag;
            c = b;
            b = a;
            a = differenceAt (lag - 1);
        }
        else if (c < b && lag + 1 < longest)
        {
            ++lag;
            a = b;
            b = c;
            c = differenceAt (lag + 1);
        }
        else
        {
            break;
        }
    }

    if (a < b || c < b)
        return { period, 1.0, 0.0 };

    // The depth is taken whatever the levels of the two stretches, so that a
    // voice swelling or dying away is not judged less periodic at its longer
    // lags: one minus their correlation at the lowest point.
    const auto vertex = parabolaThrough (a, b, c);
    const double earlier = energyOf (stretch, terms), later = energyOf (stretch + lag, terms);
    const double product = std::sqrt (earlier * later);
    const double correlation = product > 0.0 ? 0.5 * (earlier + later - vertex.value) / product : 0.0;
    return { (double) lag + vertex.offset, std::max (0.0, 1.0 - correlation), correlation };
}

void PitchDetector::acceptDip (const Dip& dip) noexcept
{
    bridging = false;
    const auto estimate = (float) (fineRate() / dip.lag);

    // A fresh voice starts its median from its own first estimate.
    if (! voiced)
        history[1] = history[2] = estimate;

    history[0] = history[1];
    history[1] = history[2];
    history[2] = estimate;

    voiced = true;
    f0 = medianOfThree (history[0], history[1], history[2]);
    const double period = fineRate() / f0;
    steadyAnalyses = withinRatio (period, lastVoicedPeriod, samePeriodRatio) ? std::min (steadyAnalyses + 1, leastSteadyAnalyses) : 0;
    lastVoicedPeriod = period;
    analysesSinceVoiced = 0;
}

void PitchDetector::markUnvoiced() noexcept
{
    analysesSinceVoiced = std::min (analysesSinceVoiced + 1, recentAnalyses + 1);
    bridging = false;
    voiced = false;
    confidence = 0.0f;
}
