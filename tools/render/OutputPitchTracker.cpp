#include "OutputPitchTracker.h"

#include <algorithm>
#include <cmath>

namespace render
{
namespace
{
// The period is the first dip below dipThreshold; where none reaches it, the
// deepest dip, if below aperiodicLimit (a real voice, with its jitter and
// moving pitch, often stays above the first threshold).
constexpr float dipThreshold = 0.2f;
constexpr float aperiodicLimit = 0.35f;
constexpr float quietestVoicedRms = 0.003f; // about -50 dBFS
constexpr double shortestPeriodSeconds = 1.0 / 1200.0;
constexpr float referenceHz = 440.0f;
constexpr float referenceNote = 69.0f;
constexpr float semitonesPerOctave = 12.0f;

// The output is analysed at about this rate, averaging neighbouring samples,
// which keeps the voice's fundamentals and makes long takes affordable.
constexpr double analysisRate = 16000.0;

int decimationFor (double sampleRate)
{
    return std::max (1, (int) std::floor (sampleRate / analysisRate));
}
} // namespace

OutputPitchTracker::OutputPitchTracker (double rate, float lowestHz, double outputStartSeconds)
    : decimation (decimationFor (rate)), sampleRate (rate / decimation), startSeconds (outputStartSeconds), windowLength ((int) std::lround (frameSeconds * rate / decimation)),
      longestLag ((int) std::ceil (rate / decimation / lowestHz)), hopLength ((int) std::lround (hopSeconds * rate / decimation))
{
    pending.reserve ((size_t) (windowLength + longestLag + hopLength));
    difference.resize ((size_t) longestLag + 1);
}

void OutputPitchTracker::push (const juce::AudioBuffer<float>& block, int start, int count)
{
    const auto numChannels = block.getNumChannels();
    const auto frameLength = (size_t) (windowLength + longestLag);

    for (int i = start; i < start + count; ++i)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            sumOfGroup += block.getSample (channel, i);

        if (++samplesInGroup < decimation)
            continue;

        pending.push_back (sumOfGroup / (float) (numChannels * decimation));
        sumOfGroup = 0.0f;
        samplesInGroup = 0;

        if (pending.size() == frameLength)
        {
            analyseFrame();
            pending.erase (pending.begin(), pending.begin() + hopLength);
        }
    }
}

void OutputPitchTracker::analyseFrame()
{
    Estimate estimate;
    const auto centre = (double) framesAnalysed * hopLength + 0.5 * (windowLength + longestLag);
    estimate.seconds = startSeconds + centre / sampleRate;
    ++framesAnalysed;

    double energy = 0.0;
    for (int j = 0; j < windowLength; ++j)
        energy += (double) pending[(size_t) j] * pending[(size_t) j];

    if (std::sqrt (energy / windowLength) >= quietestVoicedRms)
    {
        if (const auto period = periodOfFrame(); period > 0.0f)
        {
            estimate.voiced = true;
            estimate.note = referenceNote + semitonesPerOctave * std::log2 ((float) sampleRate / period / referenceHz);
        }
    }

    estimates.push_back (estimate);
}

// The period's lag, taken to the bottom of its dip and refined by a
// parabola; 0 when the frame is not periodic.
float OutputPitchTracker::periodOfFrame()
{
    auto& d = difference;
    const auto* x = pending.data();
    const auto shortestLag = std::max (2, (int) (shortestPeriodSeconds * sampleRate));
    double runningSum = 0.0;
    d[0] = 1.0f;

    for (int lag = 1; lag <= longestLag; ++lag)
    {
        double sum = 0.0;
        for (int j = 0; j < windowLength; ++j)
        {
            const auto delta = x[j] - x[j + lag];
            sum += (double) delta * delta;
        }

        runningSum += sum;
        d[(size_t) lag] = runningSum > 0.0 ? (float) (sum * lag / runningSum) : 1.0f;
    }

    auto lag = shortestLag;

    while (lag < longestLag && d[(size_t) lag] >= dipThreshold)
        ++lag;

    if (lag >= longestLag)
    {
        lag = (int) (std::min_element (d.begin() + shortestLag, d.begin() + longestLag) - d.begin());

        if (d[(size_t) lag] >= aperiodicLimit)
            return 0.0f;
    }

    while (lag + 1 < longestLag && d[(size_t) lag + 1] < d[(size_t) lag])
        ++lag;

    const auto before = d[(size_t) lag - 1], here = d[(size_t) lag], after = d[(size_t) lag + 1];
    const auto curvature = before - 2.0f * here + after;
    const auto shift = curvature > 0.0f ? 0.5f * (before - after) / curvature : 0.0f;
    return (float) lag + juce::jlimit (-0.5f, 0.5f, shift);
}

OutputPitchTracker::Estimate OutputPitchTracker::at (double seconds) const
{
    if (estimates.empty())
        return {};

    const auto first = estimates.front().seconds;
    const auto index = juce::jlimit (0, (int) estimates.size() - 1, (int) std::lround ((seconds - first) / hopSeconds));
    const auto& nearest = estimates[(size_t) index];
    return std::abs (nearest.seconds - seconds) <= hopSeconds ? nearest : Estimate {};
}
} // namespace render
