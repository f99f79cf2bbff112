#include "PitchShifter.h"
#include "SameBits.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double lowestFrequency = 50.0;

// How long an unvoiced report inside a voiced stretch is taken for the
// detector's doubt rather than a consonant. A switch to unvoiced grains and
// back drops the grains' period, marks and ratio, and costs the output its
// periodicity for longer than such a gap lasts; the detector doubts mostly
// for a frame or two at the edges of voiced stretches, and within them at
// quiet voiced consonants.
constexpr double bridgeSeconds = 0.06;

constexpr double unvoicedFrequency = 200.0;
constexpr double lookaheadPeriods = 1.25;
constexpr int lookaheadMargin = 4;
constexpr double ringSeconds = 0.5;
constexpr int ringLookaheads = 4;

constexpr int shortestPeriod = 16;
constexpr int resyncPeriods = 4;
constexpr int longestGrainPeriods = 8;
constexpr int shortestGrain = 8;

constexpr float lowestRate = 0.25f;
constexpr float highestRate = 4.0f;
constexpr float lowestGain = 0.2f;
constexpr float highestGain = 2.0f;

// A mark search stops short of the newest sample by the reach of the
// parabola that places the peak between samples.
constexpr int peakRefinementReach = 1;

// Among peaks of nearly the same height the one nearest the predicted mark
// wins: a peak at the edge of the search window must stand this share of the
// window's peak-to-peak height above one at the prediction. That keeps the
// marks on the same epoch from period to period where a rounded peak or two
// near-equal ones would let the plain maximum wander.
constexpr float predictionPreference = 0.1f;

// A peak within this many samples of the followed epoch pulls the mark this
// share of the way toward it.
constexpr int64_t epochPeakCapture = 3;
constexpr double epochPeakPull = 0.02;

// The input is read through a 6-tap Kaiser-windowed sinc, tabulated at 1024
// fractions of a sample; averaged over the fractions it stays within a
// tenth of a decibel of flat to 12 kHz and within 1 dB to 16 kHz at
// 44.1 kHz, where a linear interpolation would dull the highs of every grain
// read between samples.
constexpr int kernelTaps = 6;
constexpr int kernelTapsBefore = kernelTaps / 2 - 1; // taps before the sample at or below the position
constexpr int kernelTapsAfter = kernelTaps / 2;
constexpr int kernelFractionBits = 10;
constexpr int kernelFractions = 1 << kernelFractionBits;
constexpr double kernelKaiserBeta = 4.0;

int64_t nextPowerOfTwoAtLeast (int64_t n)
{
    int64_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

int maxPeriodFor (double sampleRate) noexcept
{
    return (int) std::ceil (sampleRate / lowestFrequency);
}

// Read positions carry 40 binary places; the 24 whole-sample bits above them
// wrap at 2^24 samples, a multiple of any ring length up to that size
// (sample rates far beyond any host's).
constexpr int fractionBits = 40;
constexpr uint64_t fractionOne = uint64_t (1) << fractionBits;
constexpr uint64_t fractionMask = fractionOne - 1;

uint64_t toFixedPoint (float samples) noexcept
{
    return (uint64_t) std::llround ((double) samples * (double) fractionOne);
}

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 32; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Rows of kernelTaps weights for the fractions 0, 1/kernelFractions, ... 1,
// each row scaled to sum to one so that the level does not ripple with the
// fraction.
std::vector<float> interpolationKernelTable()
{
    std::vector<float> table ((size_t) (kernelFractions + 1) * kernelTaps);
    const double halfSpan = kernelTapsAfter;

    for (int row = 0; row <= kernelFractions; ++row)
    {
        const double fraction = (double) row / kernelFractions;
        double weights[kernelTaps];
        double sum = 0.0;

        for (int k = 0; k < kernelTaps; ++k)
        {
            const double u = fraction - (k - kernelTapsBefore);
            const double edge = u / halfSpan;
            const double phase = juce::MathConstants<double>::pi * u;
            const double sinc = std::abs (u) < 1e-12 ? 1.0 : std::sin (phase) / phase;
            const double window = std::abs (edge) < 1.0 ? besselI0 (kernelKaiserBeta * std::sqrt (1.0 - edge * edge)) / besselI0 (kernelKaiserBeta) : 0.0;
            weights[k] = sinc * window;
            sum += weights[k];
        }

        for (int k = 0; k < kernelTaps; ++k)
            table[(size_t) (row * kernelTaps + k)] = (float) (weights[k] / sum);
    }

    return table;
}

// Where between -1/2 and 1/2 a parabola through three equally spaced values
// peaks; 0 unless the middle value is a finite maximum, so that samples near
// the float range's ends cannot move a mark to a position that is no number.
double vertexOffset (double left, double centre, double right) noexcept
{
    const double curvature = left - 2.0 * centre + right;
    if (! (curvature < 0.0) || ! std::isfinite (curvature) || ! std::isfinite (left - right))
        return 0.0;
    return std::clamp (0.5 * (left - right) / curvature, -0.5, 0.5);
}

// A ratio of exactly 1, the pipeline's value for a voice that is unvoiced or
// not corrected; the next float either side of 1 already shifts.
bool shiftsNothing (float ratio) noexcept
{
    return std::abs (ratio - 1.0f) < 0.5f * std::numeric_limits<float>::epsilon();
}

// A ratio within a cent of 1 is a note already in tune, or a detector
// reading that wobbles by a fraction of a cent around it: the voice gives
// back its input untouched rather than resynthesising it.
constexpr double identityCents = 1.0;
const double identityTolerance = std::exp2 (identityCents / 1200.0) - 1.0;

bool withinIdentity (float ratio) noexcept
{
    return std::abs ((double) ratio - 1.0) < identityTolerance;
}

// How far per grain, as a share of the period, the delay may move on its
// way back to the latency: 3 cents of pitch while it moves, and a periodic
// voice's delay is never more than half a period away.
constexpr double identityGlideShare = 0.0017;

// How fast a grain off the epoch moves onto it: this share of how far the
// pitch is shifted per period, so the glide bends the pitch by a tenth of
// the shift at most, and never slower than the return to the latency.
constexpr double epochGlideShare = 0.1;

// Grains that read the input at offsets more than a few samples apart hold
// the voice's highs as unrelated noise: their overlap adds those in power,
// 3 r / 4 d of the input's for Hann windows of 2 periods at rate r spaced a
// period over d apart, while the gain r / d keeps the harmonics below in
// amplitude. The band above highBandHz is lifted by what the overlap takes;
// grains less than coherentOffsetSeconds apart still add in amplitude.
constexpr double highBandHz = 2000.0;
constexpr double butterworthQ = 0.70710678118654752;
constexpr double coherentOffsetSeconds = 1.0 / 12000.0;
constexpr double hannPowerShare = 0.75;
constexpr double liftFollowSeconds = 0.005;
constexpr float negligibleLift = 1e-4f;

// The splice match prefers the centre the marks chose: a lag at the edge of
// its reach must match better than that one by this share of the energy of
// the period compared, nearer lags by proportionally less (in the square of
// their distance).
constexpr float splicePreference = 0.25f;
// The splice match moves the centre by this much less than it found: on a
// steady voice the marks already sit on the epochs, and the parabola's own
// error would only add jitter.
constexpr double spliceIgnoredSamples = 0.5;

// Two grains whose reads lie closer than this many samples read the same
// input (the untouched voice, whose read positions differ by rounding alone).
constexpr double sameReadSamples = 1.0 / 64.0;

// The sum of squared differences of two runs of samples, kept in four
// running sums so that the additions overlap.
float squaredDifference (const float* a, const float* b, int64_t count) noexcept
{
    float sums[4] {};
    int64_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (int k = 0; k < 4; ++k)
        {
            const float d = a[i + k] - b[i + k];
            sums[k] += d * d;
        }
    for (; i < count; ++i)
    {
        const float d = a[i] - b[i];
        sums[0] += d * d;
    }
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

// The splice's match has a minimum near every lag where the waveform's
// strongest harmonic lines up again; where harmonics 2 to 5 dominate (speech,
// low male voices) those lie a fifth to a half of a period apart, and a walk
// downhill from the marked lag stops in whichever it starts in. The walk
// therefore starts from a coarse scan of the whole reach, at a step well
// under the spacing of those minima, in which a lag replaces the one kept
// only where it matches clearly better: on a voice whose cycles beat against
// each other (a choir) nearly equal minima lie all over the reach, and there
// the marks know better.
constexpr int64_t spliceScanSteps = 16;
constexpr float spliceScanMargin = 0.7f;

template <typename Score>
int64_t spliceWalkStart (const Score& scoreAt, int64_t start, int64_t lowest, int64_t highest) noexcept
{
    const int64_t step = std::max ((int64_t) 1, (highest - lowest) / spliceScanSteps);
    int64_t kept = start;
    float least = scoreAt (start);
    for (int64_t lag = lowest; lag <= highest; lag += step)
        if (const float score = scoreAt (lag); score < spliceScanMargin * least)
        {
            least = score;
            kept = lag;
        }
    return kept;
}

// A cycle whose sample-to-sample differences hold this share of its energy
// or more is mostly noise well above the voice's harmonics: a fricative or
// breath (the share is 2 for white noise, and reaches 0.5 for a sine at about
// a ninth of the sample rate). The waveform match has no cycle to continue
// there: the lag it finds moves the grains off the marks, and the highs they
// cut at a window's flank come out weaker.
constexpr float noiseDifferenceShare = 0.5f;

bool mostlyNoise (const float* cycle, int64_t count, float energy) noexcept
{
    float differences = 0.0f;
    for (int64_t i = 1; i < count; ++i)
    {
        const float d = cycle[i] - cycle[i - 1];
        differences += d * d;
    }
    return differences >= noiseDifferenceShare * energy;
}

int firstFreeSlot (uint32_t activeMask, int slots) noexcept
{
    for (int slot = 0; slot < slots; ++slot)
        if ((activeMask & (1u << slot)) == 0)
            return slot;

    return -1;
}
} // namespace

int lookaheadFor (double sampleRate) noexcept
{
    return (int) std::ceil (lookaheadPeriods * maxPeriodFor (sampleRate)) + lookaheadMargin;
}

void PitchShifter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    liftFollow = (float) (1.0 - std::exp (-1.0 / (liftFollowSeconds * newSampleRate)));
    maxPeriod = maxPeriodFor (newSampleRate);
    defaultPeriod = (int) std::lround (newSampleRate / unvoicedFrequency);
    lookahead = lookaheadFor (newSampleRate);
    bridgeSamples = (int64_t) std::lround (bridgeSeconds * newSampleRate);

    const auto ringLength = nextPowerOfTwoAtLeast ((int64_t) std::floor (newSampleRate * ringSeconds) + ringLookaheads * (int64_t) lookahead);
    // An epoch match reads a cycle and the one a lag of up to a period and a
    // quarter (and a sample) after it.
    mirroredLength = 2 * maxPeriod + maxPeriod / 4 + kernelTaps + 2;
    inputRing.assign ((size_t) (ringLength + mirroredLength), 0.0f);
    ringMask = ringLength - 1;

    if (interpolationKernels.empty())
        interpolationKernels = interpolationKernelTable();

    writeCount = 0;
    lastMark = 0.0;
    lastMarkVoiced = false;
    markCount = 0;
    voiced = false;
    bridging = false;
    setPeriod ((float) defaultPeriod, false);

    for (auto& voice : voices)
    {
        voice.nextCentre = 0.0;
        voice.activeMask = 0;
        voice.lengthPeriod = 0.0f;
        voice.delayOffset = 0.0;
        voice.epochOffset = 0.0;
        voice.lastCentre = 0.0;
        voice.lastCentreVoiced = false;
        voice.heldRatio = 1.0f;
        voice.heldRate = 1.0f;
        designBiquad (voice.highBand, Biquad::Kind::highPass, newSampleRate, highBandHz, butterworthQ);
        voice.highBand.reset();
        voice.lift = 0.0f;
        voice.wantedLift = 0.0f;
        voice.liftWanted = false;
        voice.lifting = false;
        voice.liftRatio = 1.0f;
        voice.liftRate = 1.0f;
        voice.newestSlot = -1;
        voice.previousSlot = -1;
        voice.spliceCoherence = 1.0f;
    }
}

void PitchShifter::setPeriod (float periodInSamples, bool isVoiced) noexcept
{
    if (! isVoiced && voiced)
    {
        if (! bridging)
        {
            bridging = true;
            bridgeEnd = writeCount + bridgeSamples;
        }
        if (writeCount < bridgeEnd)
            return;
    }

    bridging = false;
    voiced = isVoiced;
    period = isVoiced ? std::clamp (periodInSamples, (float) shortestPeriod, (float) maxPeriod) : (float) defaultPeriod;
    markSpacing = std::max ((int64_t) shortestPeriod, (int64_t) std::lround (period));
    nextPlacementAt = writeCount;
}

void PitchShifter::push (float x) noexcept
{
    const auto index = (size_t) (writeCount & ringMask);
    inputRing[index] = x;
    if (index < (size_t) mirroredLength)
        inputRing[index + (size_t) ringMask + 1] = x;

    ++writeCount;
    if (writeCount >= nextPlacementAt)
        placeMarks();
}

// The furthest predicted mark whose whole search window has arrived.
double PitchShifter::markSearchHorizon() const noexcept
{
    const auto newest = (double) (writeCount - 1);
    return newest - (double) searchHalfWidth() - (double) peakRefinementReach;
}

void PitchShifter::placeMarks() noexcept
{
    const double horizon = markSearchHorizon();
    const double spacing = voiced ? (double) period : (double) markSpacing;

    // Marks restart one period back when the newest one lies ahead of the
    // horizon by more than a period (after prepare, or when the period
    // shrinks below how far a peak search moved the last mark forward) or
    // implausibly far behind it.
    if (horizon - lastMark > resyncPeriods * (double) maxPeriod || lastMark > horizon + spacing)
        lastMark = horizon - spacing;

    while (lastMark + spacing <= horizon)
    {
        const double predicted = lastMark + spacing;
        const double mark = voiced ? voicedMarkNear (predicted) : predicted;
        addMark (std::max (mark, lastMark + (double) closestMarkGap()));
        lastMarkVoiced = voiced;
    }

    scheduleNextPlacement();
}

// The push after which the horizon reaches the next predicted mark, so that
// the pushes in between skip the placement.
void PitchShifter::scheduleNextPlacement() noexcept
{
    const double spacing = voiced ? (double) period : (double) markSpacing;
    const double newestNeeded = lastMark + spacing + (double) searchHalfWidth() + (double) peakRefinementReach;
    nextPlacementAt = (int64_t) std::ceil (newestNeeded) + 1;
}

void PitchShifter::addMark (double mark) noexcept
{
    lastMark = mark;
    marks[(size_t) (markCount % markHistory)] = mark;
    ++markCount;
}

// A voiced mark follows the epoch of the one before it: the lag at which the
// cycle before the previous mark best matches the cycle after it, refined
// between samples. Matching whole cycles averages away the breath noise that
// moves a single peak by samples. The waveform's main peak pulls the mark
// back slowly, so that small errors of the match do not add up, and starts
// the chain after an unvoiced stretch or where the match finds no minimum.
double PitchShifter::voicedMarkNear (double predicted) const noexcept
{
    const int halfWidth = (int) searchHalfWidth();
    if (! lastMarkVoiced)
        return findPeakNear (predicted, halfWidth, 0.0f);

    const auto cycle = markSpacing;
    const auto end = (int64_t) std::lround (lastMark);
    const auto expected = (int64_t) std::lround (predicted - lastMark);

    const float* earlier = inputRing.data() + ((end - cycle) & ringMask);
    auto differenceAt = [&] (int64_t lag) { return squaredDifference (earlier, earlier + lag, cycle); };

    // Downhill from the expected lag, one lag at a time: the match mostly
    // sits within a sample of it, and where the period moves faster than the
    // detector follows (a quick glide) the walk goes on, within the peak
    // search window.
    const float atExpected = differenceAt (expected);
    float below = differenceAt (expected - 1), above = differenceAt (expected + 1);
    int64_t bestLag = expected;
    const int64_t direction = below < atExpected ? -1 : 1;
    float least = atExpected;

    if (const float neighbour = direction < 0 ? below : above; neighbour < atExpected)
    {
        float behind = atExpected;
        float ahead = neighbour;
        bestLag += direction;
        least = neighbour;
        while (std::abs (bestLag + direction - expected) <= halfWidth)
        {
            const float next = differenceAt (bestLag + direction);
            if (! (next < least))
            {
                ahead = next;
                break;
            }
            behind = least;
            least = next;
            bestLag += direction;
            ahead = std::numeric_limits<float>::quiet_NaN();
        }
        below = direction < 0 ? ahead : behind;
        above = direction < 0 ? behind : ahead;
    }

    if (! (least <= below && least <= above))
        return findPeakNear (predicted, halfWidth, predictionPreference);

    const double followed = lastMark + (double) bestLag + vertexOffset (-(double) below, -(double) least, -(double) above);

    const double peak = localPeakNear (followed);
    return std::isnan (peak) ? followed : followed + epochPeakPull * (peak - followed);
}

// The waveform's peak within epochPeakCapture samples of the position,
// between samples; no number when the highest sample there is at an edge,
// that is when no peak lies that close.
double PitchShifter::localPeakNear (double position) const noexcept
{
    const auto centre = (int64_t) std::lround (position);
    auto at = [this] (int64_t i) { return inputRing[(size_t) (i & ringMask)]; };

    int64_t best = centre - epochPeakCapture;
    for (int64_t i = best + 1; i <= centre + epochPeakCapture; ++i)
        if (at (i) > at (best))
            best = i;

    if (best == centre - epochPeakCapture || best == centre + epochPeakCapture)
        return std::numeric_limits<double>::quiet_NaN();
    return (double) best + vertexOffset (at (best - 1), at (best), at (best + 1));
}

// The waveform's main peak within halfWidth of the prediction, refined
// between samples by a parabola through the peak sample and its neighbours.
// A preference above 0 favours peaks near the prediction (see
// predictionPreference); the first mark of a voiced stretch takes the plain
// maximum.
double PitchShifter::findPeakNear (double predicted, int halfWidth, float preference) const noexcept
{
    const auto first = (int64_t) std::ceil (predicted - halfWidth);
    const auto last = (int64_t) std::floor (predicted + halfWidth);
    auto at = [this] (int64_t i) { return inputRing[(size_t) (i & ringMask)]; };

    float lowest = at (first), highest = lowest;
    for (int64_t i = first + 1; i <= last; ++i)
    {
        lowest = std::min (lowest, at (i));
        highest = std::max (highest, at (i));
    }

    const float penalty = preference * (highest - lowest) / (float) (halfWidth * halfWidth);
    int64_t best = first;
    float bestScore = -std::numeric_limits<float>::infinity();

    for (int64_t i = first; i <= last; ++i)
    {
        const auto offset = (float) ((double) i - predicted);
        const float score = at (i) - penalty * offset * offset;
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }

    return (double) best + vertexOffset (at (best - 1), at (best), at (best + 1));
}

// The index of the newest mark no later than `latest` that lies nearest the
// instant; -1 before the first mark.
int64_t PitchShifter::markIndexNearest (double instant, double latest) const noexcept
{
    const int64_t oldest = std::max ((int64_t) 0, markCount - markHistory);
    int64_t best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();

    for (int64_t i = markCount - 1; i >= oldest; --i)
    {
        const double mark = markAt (i);
        if (mark > latest)
            continue;

        const double distance = std::abs (mark - instant);
        if (distance > bestDistance)
            break;
        best = i;
        bestDistance = distance;
    }

    return best;
}

// A grain of a voice that shifts nothing stands for exactly its due instant,
// so that the overlap-add gives back the input at the latency. Coming from a
// shift, the delay returns there in steps too small to hear as a pitch
// change; on a voiced stretch it first drops whole periods, which a periodic
// voice does not notice.
double PitchShifter::identityCentre (ShifterVoice& voice, double dueInstant, double latestCentre) const noexcept
{
    const auto grainPeriod = (double) period;
    double offset = 0.0;

    if (voiced)
    {
        offset = voice.delayOffset - grainPeriod * std::round (voice.delayOffset / grainPeriod);
        const double step = identityGlideShare * grainPeriod;
        offset -= std::clamp (offset, -step, step);
    }

    const double centre = std::min (dueInstant + offset, latestCentre);
    const int64_t nearest = markIndexNearest (centre, std::numeric_limits<double>::infinity());
    voice.epochOffset = voiced && nearest >= 0 ? centre - markAt (nearest) : 0.0;
    return centre;
}

// A shifting grain is cut around the mark nearest its due instant, so the
// delay stays within half a period of the latency and the same steady input
// gives the same marks every period. Where the voice came from a grain off
// the epoch (the untouched input, or the first grains after it) the offset
// from the mark is carried over and shrinks grain by grain, faster the
// further the pitch moves.
double PitchShifter::shiftedCentre (ShifterVoice& voice, double dueInstant, double latestCentre, double spacing) const noexcept
{
    const auto grainPeriod = (double) period;
    const double step = grainPeriod * std::max (identityGlideShare, epochGlideShare * std::abs (1.0 - spacing / grainPeriod));
    const double epochOffset = voice.epochOffset - std::clamp (voice.epochOffset, -step, step);

    const int64_t nearest = markIndexNearest (dueInstant - voice.epochOffset, latestCentre - epochOffset);
    if (nearest < 0)
    {
        voice.epochOffset = 0.0;
        return latestCentre;
    }

    voice.epochOffset = epochOffset;
    return splicedCentre (voice, markAt (nearest) + epochOffset, latestCentre);
}

// Where the marks do not fit the voice's cycles (speech, creak, voices that
// beat against each other) the cycle a grain is cut around need not look
// like the one the grain before it played, and the overlap of the two is
// heard as a rough, noisy frame. The centre is moved, within a quarter
// period, to where a period of input around it best matches the period
// around the last grain's centre, with a preference for staying where the
// marks put it. The offset is the grain's own and is not carried on: the
// next grain is judged against its own marks again, so whatever a burst of
// damaged input did to one grain is gone by the next.
double PitchShifter::splicedCentre (const ShifterVoice& voice, double candidate, double latestCentre) const noexcept
{
    if (! voice.lastCentreVoiced || ! lastMarkVoiced)
        return candidate;

    const int64_t span = markSpacing;
    const int64_t half = span / 2;
    const int64_t reach = searchHalfWidth();
    const auto previous = (int64_t) std::lround (voice.lastCentre);
    const double markedLag = candidate - voice.lastCentre;
    const auto expected = (int64_t) std::lround (markedLag);
    const auto newest = writeCount - 1;
    const int64_t latestLag = std::min ((int64_t) std::floor (latestCentre) - previous, newest - peakRefinementReach - (span - half) - previous);
    if (expected - reach > latestLag || expected < 0)
        return candidate;

    const float* earlier = inputRing.data() + ((previous - half) & ringMask);
    float energy = 0.0f;
    for (int64_t i = 0; i < span; ++i)
        energy += earlier[i] * earlier[i];
    if (! (energy > 0.0f) || mostlyNoise (earlier, span, energy))
        return candidate;

    const float penalty = splicePreference * energy / (float) (reach * reach);
    auto scoreAt = [&] (int64_t lag) {
        const float* later = inputRing.data() + ((previous + lag - half) & ringMask);
        const auto away = (float) ((double) lag - markedLag);
        return squaredDifference (earlier, later, span) + penalty * away * away;
    };

    const int64_t lowestLag = std::max ((int64_t) 0, expected - reach);
    const int64_t highestLag = std::min (latestLag, expected + reach);
    int64_t lag = spliceWalkStart (scoreAt, std::clamp (expected, lowestLag, highestLag), lowestLag, highestLag);
    float least = scoreAt (lag);
    float below = lag > lowestLag ? scoreAt (lag - 1) : std::numeric_limits<float>::infinity();
    float above = lag < highestLag ? scoreAt (lag + 1) : std::numeric_limits<float>::infinity();
    const int64_t direction = below < least ? -1 : 1;

    while ((direction < 0 ? below : above) < least)
    {
        lag += direction;
        if (direction < 0)
        {
            above = least;
            least = below;
            below = lag > lowestLag ? scoreAt (lag - 1) : std::numeric_limits<float>::infinity();
        }
        else
        {
            below = least;
            least = above;
            above = lag < highestLag ? scoreAt (lag + 1) : std::numeric_limits<float>::infinity();
        }
    }

    const double refined = std::isfinite (below) && std::isfinite (above) ? vertexOffset (-(double) below, -(double) least, -(double) above) : 0.0;
    const double moved = voice.lastCentre + (double) lag + refined - candidate;
    const double kept = std::clamp (moved, -spliceIgnoredSamples, spliceIgnoredSamples);
    return std::min (candidate + moved - kept, latestCentre);
}

double PitchShifter::grainLength (ShifterVoice& voice, float rate) const noexcept
{
    if (! sameBits (period, voice.lengthPeriod) || ! sameBits (rate, voice.lengthRate))
    {
        voice.lengthPeriod = period;
        voice.lengthRate = rate;
        voice.length = std::clamp (2.0 * (double) period / (double) rate, (double) shortestGrain, (double) longestGrainPeriods * maxPeriod);
    }
    return voice.length;
}

void PitchShifter::startGrain (ShifterVoice& voice, float pitchRatio, float rate, double length) noexcept
{
    const float spacingRatio = voiced ? std::clamp (pitchRatio, lowestRate, highestRate) : 1.0f;
    const auto grainPeriod = (double) period;
    const double halfLength = 0.5 * length;

    // The grain's exact onset lies `phase` samples before this output
    // sample, so that its centre falls where the clock wants it; window and
    // read position are evaluated from there. A grain that is late (after
    // prepare, or when its length grew) starts now and the clock follows it.
    const double phase = std::clamp (halfLength - voice.nextCentre, 0.0, 1.0 - 1e-9);
    const double centreDistance = halfLength - phase;

    if (const int slot = firstFreeSlot (voice.activeMask, grainsPerVoice); slot >= 0)
    {
        auto& grain = voice.grains[(size_t) slot];
        const auto now = (double) (writeCount - 1);

        // The input instant the grain's centre stands for, one look-ahead
        // behind the output time at which it will play. No grain is cut
        // where it would read samples that have not yet arrived.
        const double dueInstant = now + centreDistance - (double) lookahead;
        const double firstReadAhead = -(double) rate * phase;
        const double lastReadAhead = (1.0 - (double) rate) * length - phase;
        const double latestCentre = now + grainPeriod + std::min (firstReadAhead, lastReadAhead) - (double) kernelTapsAfter;
        const double centre = shiftsNothing (spacingRatio) ? identityCentre (voice, dueInstant, latestCentre)
                                                           : shiftedCentre (voice, dueInstant, latestCentre, grainPeriod / (double) spacingRatio);
        voice.delayOffset = centre - dueInstant;
        voice.lastCentre = centre;
        voice.lastCentreVoiced = voiced;

        const double firstRead = centre - grainPeriod + (double) rate * phase;
        const auto ringLength = (double) (ringMask + 1);
        const double wrapped = firstRead - ringLength * std::floor (firstRead / ringLength);

        grain.readPosition = (uint64_t) std::llround (wrapped * (double) fractionOne);
        grain.readStep = toFixedPoint (rate);
        grain.samplesLeft = (int32_t) std::ceil (length - phase);
        grain.gain = std::clamp (rate / spacingRatio, lowestGain, highestGain);

        noteSplice (voice, slot);

        const double step = juce::MathConstants<double>::twoPi / length;
        grain.windowCos = std::cos (phase * step);
        grain.windowSin = std::sin (phase * step);
        grain.stepCos = std::cos (step);
        grain.stepSin = std::sin (step);

        voice.activeMask |= 1u << slot;
    }

    voice.nextCentre = centreDistance + std::max (grainPeriod / (double) spacingRatio, 1.0);
}

// How alike the newest grain reads the input to the grain started before
// it, at the newest one's onset, while that one still plays.
void PitchShifter::noteSplice (ShifterVoice& voice, int slot) const noexcept
{
    voice.previousSlot = voice.newestSlot;
    voice.newestSlot = slot;
    voice.spliceCoherence = 1.0f;
    if (voice.previousSlot < 0 || (voice.activeMask & (1u << voice.previousSlot)) == 0)
        return;

    const auto ringLength = (double) (ringMask + 1);
    const auto wholeSamples = [] (uint64_t position) { return (double) position / (double) fractionOne; };
    double apart = wholeSamples (voice.grains[(size_t) slot].readPosition) - wholeSamples (voice.grains[(size_t) voice.previousSlot].readPosition);
    apart -= ringLength * std::round (apart / ringLength);
    if (std::abs (apart) < sameReadSamples)
        return;

    voice.spliceCoherence = (float) std::clamp (1.0 - std::abs (apart) / (coherentOffsetSeconds * sampleRate), 0.0, 1.0);
}

// What to add of the high band while two grains that read apart overlap,
// so that the highs' power comes out as the windows' amplitude: partly
// alike highs add in power plus the alike share of their cross term.
float PitchShifter::spliceLift (float coherence, float previousWindow, float newestWindow) noexcept
{
    const float amplitude = previousWindow + newestWindow;
    const float power = previousWindow * previousWindow + newestWindow * newestWindow + 2.0f * coherence * previousWindow * newestWindow;
    if (! (power > 0.0f))
        return 0.0f;
    return amplitude / std::sqrt (power) - 1.0f;
}

namespace
{
// The index of the lowest set bit of a non-zero mask.
int lowestSetBit (uint32_t bits) noexcept
{
    return __builtin_ctz (bits);
}
} // namespace

// The ring, its mask and the kernels come in as values the caller holds in
// registers: read through the object they would be loaded again for every
// grain, as the grains' own updates might, for all the compiler knows,
// change them.
inline float PitchShifter::readInput (const float* ring, int64_t mask, const float* kernels, uint64_t position) noexcept
{
    const auto index = (int64_t) (position >> fractionBits);
    const auto fraction = position & fractionMask;
    const auto row = (size_t) ((fraction + (fractionOne >> (kernelFractionBits + 1))) >> (fractionBits - kernelFractionBits));
    const float* weights = kernels + row * kernelTaps;
    const float* taps = ring + ((index - kernelTapsBefore) & mask);

    // Summed as a tree rather than in a chain, so the additions overlap.
    static_assert (kernelTaps == 6);
    const float a = weights[0] * taps[0] + weights[1] * taps[1];
    const float b = weights[2] * taps[2] + weights[3] * taps[3];
    const float c = weights[4] * taps[4] + weights[5] * taps[5];
    return (a + b) + c;
}

float PitchShifter::render (int voiceIndex, float pitchRatio, float formantRate) noexcept
{
    auto& voice = voices[(size_t) voiceIndex];

    // The clock counts to the next grain's centre rather than its onset: the
    // centres carry the output's pitch periods, and a grain's half-length
    // follows the detected period, which moves with vibrato.
    float rate = std::clamp (formantRate, lowestRate, highestRate);
    if (bridging)
    {
        pitchRatio = voice.heldRatio;
        rate = voice.heldRate;
    }
    else
    {
        voice.heldRatio = pitchRatio;
        voice.heldRate = rate;
    }

    if (voiced && withinIdentity (pitchRatio) && withinIdentity (rate))
    {
        pitchRatio = 1.0f;
        rate = 1.0f;
    }

    const double length = grainLength (voice, rate);
    voice.nextCentre -= 1.0;
    if (voice.nextCentre <= 0.5 * length)
        startGrain (voice, pitchRatio, rate, length);

    float sum = 0.0f;
    const float spacingRatio = voiced ? std::clamp (pitchRatio, lowestRate, highestRate) : 1.0f;
    if (! sameBits (spacingRatio, voice.liftRatio) || ! sameBits (rate, voice.liftRate))
        updateWantedLift (voice, spacingRatio, rate);

    // The splice is judged only where the ratio's own lift is not at work:
    // that one already counts every pair of grains as reading apart.
    const bool spliceApart = voice.spliceCoherence < 1.0f && ! voice.liftWanted;
    float previousWindow = 0.0f, newestWindow = 0.0f;

    const float* ring = inputRing.data();
    const float* kernels = interpolationKernels.data();
    const int64_t mask = ringMask;
    const int previousSlot = voice.previousSlot;
    const int newestSlot = voice.newestSlot;

    // Slot order fixes the order of the additions: the lowest pending slot
    // is taken first, and cleared from the pending bits once played.
    for (uint32_t pending = voice.activeMask; pending != 0; pending &= pending - 1)
    {
        const auto slot = (uint32_t) lowestSetBit (pending);
        auto& grain = voice.grains[slot];

        const float sample = readInput (ring, mask, kernels, grain.readPosition);
        const auto window = (float) (0.5 - 0.5 * grain.windowCos);
        sum += window * sample * grain.gain;
        if ((int) slot == previousSlot)
            previousWindow = window * grain.gain;
        else if ((int) slot == newestSlot)
            newestWindow = window * grain.gain;

        const double c = grain.windowCos;
        grain.windowCos = c * grain.stepCos - grain.windowSin * grain.stepSin;
        grain.windowSin = grain.windowSin * grain.stepCos + c * grain.stepSin;
        grain.readPosition += grain.readStep;

        if (--grain.samplesLeft <= 0)
        {
            voice.activeMask &= ~(1u << slot);
            if ((int) slot == previousSlot)
                voice.spliceCoherence = 1.0f;
        }
    }

    const float splice = spliceApart ? spliceLift (voice.spliceCoherence, previousWindow, newestWindow) : 0.0f;

    // The lift follows a change of ratio over a few milliseconds, so that
    // the highs do not step; once it has died away the voice is exact again.
    // While nothing is lifted the band filter rests; it starts again from
    // its old state under a lift that rises from nothing over milliseconds.
    if (! voice.lifting && ! spliceApart)
        return sum;

    const float highs = voice.highBand.process (sum);
    if (! voice.lifting)
        return sum + splice * highs;

    voice.lift += liftFollow * (voice.wantedLift - voice.lift);
    if (std::abs (voice.lift) < negligibleLift && ! voice.liftWanted)
    {
        voice.lift = 0.0f;
        voice.lifting = false;
    }

    return sum + (voice.lift + splice) * highs;
}

// The lift's aim, worked out again only when the ratio or the rate moves
// (at most once per control update): render asks only then.
void PitchShifter::updateWantedLift (ShifterVoice& voice, float spacingRatio, float rate) const noexcept
{
    voice.liftRatio = spacingRatio;
    voice.liftRate = rate;
    const double coherence = grainCoherence (spacingRatio, rate);
    voice.liftWanted = coherence < 1.0;
    voice.wantedLift = voice.liftWanted ? highBandLift (coherence, spacingRatio, rate) : 0.0f;
    voice.lifting = voice.lifting || voice.liftWanted;
}

// 1 while overlapping grains read the input at the same offsets (the
// untouched input, or grains read at the pitch ratio), falling to 0 as their
// offsets part by more than the highs stay alike over.
double PitchShifter::grainCoherence (float spacingRatio, float rate) const noexcept
{
    const double offset = (double) period * std::abs (1.0 - (double) rate / (double) spacingRatio);
    return std::clamp (1.0 - offset / (coherentOffsetSeconds * sampleRate), 0.0, 1.0);
}

// What to add of the high band, so that its power comes out as it went in.
float PitchShifter::highBandLift (double coherence, float spacingRatio, float rate) noexcept
{
    const double powerKept = coherence + (1.0 - coherence) * hannPowerShare * (double) rate / (double) spacingRatio;
    return (float) (1.0 / std::sqrt (powerKept) - 1.0);
}
