#include "PitchShifter.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace
{
constexpr double lowestFrequency = 50.0;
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

constexpr double pi = 3.141592653589793238462643383279502884;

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
constexpr float fractionScale = 1.0f / (float) fractionOne;

uint64_t toFixedPoint (float samples) noexcept
{
    return (uint64_t) std::llround ((double) samples * (double) fractionOne);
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
    maxPeriod = maxPeriodFor (newSampleRate);
    defaultPeriod = (int) std::lround (newSampleRate / unvoicedFrequency);
    lookahead = lookaheadFor (newSampleRate);

    const auto ringLength = nextPowerOfTwoAtLeast ((int64_t) std::floor (newSampleRate * ringSeconds) + ringLookaheads * (int64_t) lookahead);
    inputRing.assign ((size_t) ringLength, 0.0f);
    ringMask = ringLength - 1;

    writeCount = 0;
    lastMark = 0;
    setPeriod ((float) defaultPeriod, false);

    for (auto& voice : voices)
    {
        voice.nextOnset = 0.0;
        voice.activeMask = 0;
    }
}

void PitchShifter::setPeriod (float periodInSamples, bool isVoiced) noexcept
{
    voiced = isVoiced;
    period = isVoiced ? std::clamp (periodInSamples, (float) shortestPeriod, (float) maxPeriod) : (float) defaultPeriod;
    markSpacing = std::max ((int64_t) shortestPeriod, (int64_t) std::lround (period));
}

int PitchShifter::getActiveGrainCount (int voice) const noexcept
{
    return (int) std::bitset<grainsPerVoice> (voices[(size_t) voice].activeMask).count();
}

void PitchShifter::push (float x) noexcept
{
    inputRing[(size_t) (writeCount & ringMask)] = x;
    ++writeCount;
    placeMarks();
}

void PitchShifter::placeMarks() noexcept
{
    const int64_t analysisPoint = writeCount - lookahead - 1;

    // Marks restart one period back when the newest one lies ahead of the
    // analysis point by more than a period (after prepare, or when the period
    // shrinks below how far a peak search moved the last mark forward) or
    // implausibly far behind it.
    if (analysisPoint - lastMark > resyncPeriods * (int64_t) maxPeriod || lastMark > analysisPoint + markSpacing)
        lastMark = analysisPoint - markSpacing;

    while (analysisPoint - lastMark >= markSpacing)
    {
        const int64_t predicted = lastMark + markSpacing;
        const int64_t mark = voiced ? findPeakNear (predicted, (int) (markSpacing / 4)) : predicted;
        lastMark = std::max (mark, lastMark + markSpacing / 2);
    }
}

int64_t PitchShifter::findPeakNear (int64_t predicted, int halfWidth) const noexcept
{
    int64_t best = predicted - halfWidth;
    float bestValue = inputRing[(size_t) (best & ringMask)];

    for (int64_t i = best + 1; i <= predicted + halfWidth; ++i)
    {
        const float value = inputRing[(size_t) (i & ringMask)];
        if (value > bestValue)
        {
            bestValue = value;
            best = i;
        }
    }

    return best;
}

void PitchShifter::startGrain (ShifterVoice& voice, float pitchRatio, float formantRate) noexcept
{
    const float spacingRatio = voiced ? std::clamp (pitchRatio, lowestRate, highestRate) : 1.0f;
    const float rate = std::clamp (formantRate, lowestRate, highestRate);
    const float grainPeriod = period;

    if (const int slot = firstFreeSlot (voice.activeMask, grainsPerVoice); slot >= 0)
    {
        auto& grain = voice.grains[(size_t) slot];

        const auto wanted = std::lround (2.0 * (double) grainPeriod / (double) rate);
        const auto longest = (long) longestGrainPeriods * maxPeriod;

        grain.readPosition = ((uint64_t) (lastMark & ringMask) << fractionBits) - toFixedPoint (grainPeriod);
        grain.readStep = toFixedPoint (rate);
        grain.length = (int32_t) (wanted > longest ? longest : std::max (wanted, (long) shortestGrain));
        grain.age = 0;
        grain.gain = std::clamp (rate / spacingRatio, lowestGain, highestGain);

        const double step = 2.0 * pi / (double) grain.length;
        grain.windowCos = std::cos (0.5 * step);
        grain.windowSin = std::sin (0.5 * step);
        grain.stepCos = std::cos (step);
        grain.stepSin = std::sin (step);

        voice.activeMask |= 1u << slot;
    }

    voice.nextOnset += std::max ((double) grainPeriod / (double) spacingRatio, 1.0);
}

float PitchShifter::readInput (uint64_t position) const noexcept
{
    const auto index = (int64_t) (position >> fractionBits);
    const auto fraction = (float) (position & fractionMask) * fractionScale;
    const float a = inputRing[(size_t) (index & ringMask)];
    const float b = inputRing[(size_t) ((index + 1) & ringMask)];
    return a + (b - a) * fraction;
}

float PitchShifter::render (int voiceIndex, float pitchRatio, float formantRate) noexcept
{
    auto& voice = voices[(size_t) voiceIndex];

    voice.nextOnset -= 1.0;
    if (voice.nextOnset <= 0.0)
        startGrain (voice, pitchRatio, formantRate);

    float sum = 0.0f;

    // Slot order fixes the order of the additions.
    for (uint32_t pending = voice.activeMask, slot = 0; pending != 0; pending >>= 1, ++slot)
    {
        if ((pending & 1u) == 0)
            continue;

        auto& grain = voice.grains[slot];

        const float sample = readInput (grain.readPosition);
        const auto window = (float) (0.5 - 0.5 * grain.windowCos);
        sum += window * sample * grain.gain;

        const double c = grain.windowCos;
        grain.windowCos = c * grain.stepCos - grain.windowSin * grain.stepSin;
        grain.windowSin = grain.windowSin * grain.stepCos + c * grain.stepSin;
        grain.readPosition += grain.readStep;

        if (++grain.age >= grain.length)
            voice.activeMask &= ~(1u << slot);
    }

    return sum;
}
