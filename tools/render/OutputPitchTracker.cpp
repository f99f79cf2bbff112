#include "OutputPitchTracker.h"

#include "SpareWorkers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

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

// Frames analysed together: 0.32 s of output, long enough that handing a run
// to another thread costs little beside its analysis, short enough that the
// audio kept for it stays small.
constexpr int framesPerRun = 64;

int decimationFor (double sampleRate)
{
    return std::max (1, (int) std::floor (sampleRate / analysisRate));
}

// Independent partial sums let the compiler keep several lanes of the sum in
// vector registers instead of waiting on one running total. Each square is
// exact in double, so the total differs from a one-by-one sum only in the
// last bits of a double, far below the float the difference is kept in.
constexpr int sumLanes = 8;

double sumOfSquaredDifferences (const float* a, const float* b, int length) noexcept
{
    std::array<double, sumLanes> lanes {};
    int j = 0;

    for (; j + sumLanes <= length; j += sumLanes)
        for (int lane = 0; lane < sumLanes; ++lane)
        {
            const auto delta = (double) (a[j + lane] - b[j + lane]);
            lanes[(size_t) lane] += delta * delta;
        }

    auto sum = std::accumulate (lanes.begin(), lanes.end(), 0.0);

    for (; j < length; ++j)
    {
        const auto delta = (double) (a[j] - b[j]);
        sum += delta * delta;
    }

    return sum;
}
} // namespace

OutputPitchTracker::OutputPitchTracker (double rate, float lowestHz, double outputStartSeconds, SpareWorkers* spare)
    : decimation (decimationFor (rate)),
      analysis { rate / decimation, outputStartSeconds, (int) std::lround (frameSeconds * rate / decimation),
                 (int) std::ceil (rate / decimation / lowestHz), (int) std::lround (hopSeconds * rate / decimation) },
      spareWorkers (spare),
      samplesPerRun ((size_t) ((framesPerRun - 1) * analysis.hopLength + analysis.frameLength()))
{
    pending.reserve (samplesPerRun);
}

OutputPitchTracker::~OutputPitchTracker()
{
    waitForRunsInAnalysis();
}

void OutputPitchTracker::push (const juce::AudioBuffer<float>& block, int start, int count)
{
    const auto numChannels = block.getNumChannels();

    for (int i = start; i < start + count; ++i)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            sumOfGroup += block.getSample (channel, i);

        if (++samplesInGroup < decimation)
            continue;

        pending.push_back (sumOfGroup / (float) (numChannels * decimation));
        sumOfGroup = 0.0f;
        samplesInGroup = 0;

        if (pending.size() == samplesPerRun)
            startRun (framesPerRun);
    }
}

// The run takes the audio of its frames; the next run starts with the audio
// they share with it.
void OutputPitchTracker::startRun (int numFrames)
{
    auto run = std::make_unique<Run>();
    run->firstFrame = firstPendingFrame;
    run->numFrames = numFrames;
    run->samples.assign (pending.begin(), pending.begin() + (numFrames - 1) * analysis.hopLength + analysis.frameLength());

    const auto consumed = std::min (pending.size(), (size_t) numFrames * (size_t) analysis.hopLength);
    pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) consumed);
    firstPendingFrame += numFrames;

    auto* started = run.get();
    {
        const std::lock_guard<std::mutex> lock (runsMutex);
        runs.push_back (std::move (run));
        ++runsInAnalysis;
    }

    const auto analyseOnSpareThread = [this, started] {
        Scratch spareScratch;
        started->analyse (analysis, spareScratch);
        const std::lock_guard<std::mutex> lock (runsMutex);
        started->analysed = true;
        --runsInAnalysis;
        runAnalysed.notify_all();
    };

    if (spareWorkers == nullptr || ! spareWorkers->tryHandOver (analyseOnSpareThread))
    {
        started->analyse (analysis, scratch);
        const std::lock_guard<std::mutex> lock (runsMutex);
        started->analysed = true;
        --runsInAnalysis;
    }

    takeAnalysedRuns();
}

// The estimates are kept in the order of the frames, whichever thread
// analysed them.
void OutputPitchTracker::takeAnalysedRuns()
{
    const std::lock_guard<std::mutex> lock (runsMutex);

    while (! runs.empty() && runs.front()->analysed)
    {
        const auto& run = *runs.front();
        estimates.insert (estimates.end(), run.estimates.begin(), run.estimates.end());
        runs.pop_front();
    }
}

void OutputPitchTracker::finish()
{
    const auto frameLength = (size_t) analysis.frameLength();

    if (pending.size() >= frameLength)
        startRun ((int) ((pending.size() - frameLength) / (size_t) analysis.hopLength) + 1);

    waitForRunsInAnalysis();
    takeAnalysedRuns();
}

void OutputPitchTracker::waitForRunsInAnalysis()
{
    std::unique_lock<std::mutex> lock (runsMutex);
    runAnalysed.wait (lock, [this] { return runsInAnalysis == 0; });
}

void OutputPitchTracker::Run::analyse (const FrameAnalysis& frameAnalysis, Scratch& scratch)
{
    estimates.resize ((size_t) numFrames);
    frameAnalysis.analyseRun (samples.data(), firstFrame, numFrames, estimates.data(), scratch);
    samples = {};
}

// A frame's window is a few hops long, and neighbouring frames share all but
// one hop of it; so the squared differences are summed hop by hop, once for
// every hop of the run, and each frame adds up the hops of its window (and
// what its window holds beyond whole hops). Hops that only quiet frames
// cover are never summed.
void OutputPitchTracker::FrameAnalysis::analyseRun (const float* samples, juce::int64 firstFrame, int numFrames, Estimate* out,
                                                    Scratch& scratch) const
{
    const auto hopsPerWindow = windowLength / hopLength;
    const auto beyondWholeHops = windowLength % hopLength;
    const auto numHops = (size_t) (numFrames + hopsPerWindow - 1);
    const auto lags = (size_t) longestLag + 1;
    scratch.hopSums.resize (numHops * lags);
    scratch.hopSummed.assign (numHops, false);
    scratch.difference.resize (lags);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto* frame = samples + (size_t) i * (size_t) hopLength;
        auto& estimate = out[i];
        estimate = {};
        estimate.seconds = startSeconds + ((double) (firstFrame + i) * hopLength + 0.5 * frameLength()) / sampleRate;

        double energy = 0.0;
        for (int j = 0; j < windowLength; ++j)
            energy += (double) frame[j] * frame[j];

        if (std::sqrt (energy / windowLength) < quietestVoicedRms)
            continue;

        for (int hop = i; hop < i + hopsPerWindow; ++hop)
            sumHop (samples, hop, scratch);

        const auto* rest = frame + (size_t) hopsPerWindow * (size_t) hopLength;
        auto& d = scratch.difference;
        double runningSum = 0.0;
        d[0] = 1.0f;

        for (int lag = 1; lag <= longestLag; ++lag)
        {
            auto sum = sumOfSquaredDifferences (rest, rest + lag, beyondWholeHops);
            for (int hop = i; hop < i + hopsPerWindow; ++hop)
                sum += scratch.hopSums[(size_t) hop * lags + (size_t) lag];

            runningSum += sum;
            d[(size_t) lag] = runningSum > 0.0 ? (float) (sum * lag / runningSum) : 1.0f;
        }

        if (const auto period = periodFrom (d); period > 0.0f)
        {
            estimate.voiced = true;
            estimate.note = referenceNote + semitonesPerOctave * std::log2 ((float) sampleRate / period / referenceHz);
        }
    }
}

void OutputPitchTracker::FrameAnalysis::sumHop (const float* samples, int hop, Scratch& scratch) const
{
    if (scratch.hopSummed[(size_t) hop])
        return;

    const auto lags = (size_t) longestLag + 1;
    const auto* x = samples + (size_t) hop * (size_t) hopLength;
    auto* sums = scratch.hopSums.data() + (size_t) hop * lags;

    for (int lag = 1; lag <= longestLag; ++lag)
        sums[lag] = sumOfSquaredDifferences (x, x + lag, hopLength);

    scratch.hopSummed[(size_t) hop] = true;
}

// The period's lag, taken to the bottom of its dip in the cumulative mean
// normalised difference and refined by a parabola; 0 when the frame is not
// periodic.
float OutputPitchTracker::FrameAnalysis::periodFrom (const std::vector<float>& d) const
{
    const auto shortestLag = std::max (2, (int) (shortestPeriodSeconds * sampleRate));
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
