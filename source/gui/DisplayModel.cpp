/*
 * Turns output samples and published analysis values into what the pitch display draws. Samples
 * collect in a ring; each update reads it for the peak and the spectrum, so samples must be pushed
 * before the update meant to show them. The peak is measured first because the presence level and
 * the scope gain both depend on it. Rates and hold times count updates, so motion on screen speeds
 * up or slows down with the refresh rate.
 */
#include "DisplayModel.h"

#include <algorithm>
#include <cmath>

namespace vocalynx
{
namespace
{
// Masking wraps an index correctly only while ringSize is a power of two.
constexpr int ringMask = DisplayModel::ringSize - 1;

constexpr float presenceThreshold = 0.0015f;
constexpr float presenceRise = 0.12f;
constexpr float presenceFall = 0.012f;
constexpr int ticksPerTrailColumn = 2;
constexpr float centreFollowRate = 0.06f;
constexpr float gainFollowRate = 0.1f;
constexpr float minimumGainPeak = 0.05f;

constexpr double lowestBandHz = 40.0;
constexpr double highestBandHz = 16000.0;
constexpr int firstUsableBin = 1;
constexpr int lastUsableBin = DisplayModel::ringSize / 2 - 1;

// A sine of amplitude 0.5 centred on a bin reads 0 dB.
constexpr float magnitudeScale = 1.0f / 512.0f;
constexpr float silenceDb = -100.0f;
constexpr float displayRangeDb = 72.0f;
constexpr float barFall = 0.02f;
constexpr int peakHoldTicks = 24;
constexpr float peakFall = 0.008f;
} // namespace

DisplayModel::DisplayModel() = default;

void DisplayModel::pushSamples (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        ring[(size_t) writeIndex] = samples[i];
        writeIndex = (writeIndex + 1) & ringMask;
    }
}

float DisplayModel::recentSample (int i) const noexcept
{
    // The index can be negative before masking: with writeIndex 0 and i 0, -1024 & 2047 gives slot
    // 1024.
    return ring[(size_t) ((writeIndex - scopeLength + i) & ringMask)];
}

void DisplayModel::update (const DisplaySnapshot& snapshot) noexcept
{
    ++tickCount;
    scaleMask = snapshot.scaleMask;
    target = snapshot.targetNote;

    measurePeak();
    updatePresence();

    if (tickCount % ticksPerTrailColumn == 0)
        advanceTrail (snapshot);

    if (snapshot.voiced)
        followCentre (snapshot);

    followGain();
    updateSpectrum();
}

void DisplayModel::measurePeak() noexcept
{
    peak = 0.0f;

    for (int i = 0; i < scopeLength; ++i)
        peak = std::max (peak, std::abs (recentSample (i)));
}

void DisplayModel::updatePresence() noexcept
{
    // From empty to full takes 9 updates and back 84, so short pauses barely dim the level.
    if (peak > presenceThreshold)
        level = std::min (level + presenceRise, 1.0f);
    else
        level = std::max (level - presenceFall, 0.0f);
}

void DisplayModel::advanceTrail (const DisplaySnapshot& snapshot) noexcept
{
    // Rotating brings the oldest column to the back, where the new values overwrite it.
    std::rotate (detectedTrail.begin(), detectedTrail.begin() + 1, detectedTrail.end());
    std::rotate (correctedTrail.begin(), correctedTrail.begin() + 1, correctedTrail.end());
    std::rotate (voicedTrail.begin(), voicedTrail.begin() + 1, voicedTrail.end());

    detectedTrail.back() = snapshot.detectedNote;
    correctedTrail.back() = snapshot.correctedNote;
    voicedTrail.back() = snapshot.voiced;
}

void DisplayModel::followCentre (const DisplaySnapshot& snapshot) noexcept
{
    const auto aim = snapshot.targetNote >= 0.0f ? snapshot.targetNote : snapshot.correctedNote;
    centreNote += (aim - centreNote) * centreFollowRate;
}

void DisplayModel::followGain() noexcept
{
    // The floor limits the aimed gain to 20 in silence. A peak of 0.5 aims at 2, so a gain of 1
    // becomes 1.1 after one update.
    gain += (1.0f / std::max (peak, minimumGainPeak) - gain) * gainFollowRate;
}

DisplayModel::Band DisplayModel::band (int j) const noexcept
{
    const auto binHz = sampleRate / (double) ringSize;
    const auto top = std::min (0.5 * sampleRate, highestBandHz);
    const auto ratio = top / lowestBandHz;

    Band result;
    result.lowHz = lowestBandHz * std::pow (ratio, (double) j / numBands);
    result.highHz = lowestBandHz * std::pow (ratio, (double) (j + 1) / numBands);
    result.firstBin = juce::jlimit (firstUsableBin, lastUsableBin, (int) (result.lowHz / binHz));

    // At 96 kHz a bin spans 46.9 Hz, so band 0 (40 to 41.9 Hz) falls in bin 0. Its firstBin is
    // clamped to 1, and lastBin must follow or the band would have no bin to read.
    const auto upper = (int) (result.highHz / binHz);
    result.lastBin = upper < result.firstBin ? result.firstBin : std::min (upper, lastUsableBin);
    return result;
}

float DisplayModel::bandValue (const Band& b) const noexcept
{
    auto magnitude = 0.0f;

    for (int k = b.firstBin; k <= b.lastBin; ++k)
        magnitude = std::max (magnitude, fftData[(size_t) k]);

    magnitude *= magnitudeScale;

    const auto db = magnitude > 0.0f ? std::max (20.0f * std::log10 (magnitude), silenceDb) : silenceDb;
    // Maps -72 dB to 0 and 0 dB to 1, so -36 dB gives 0.5.
    return juce::jlimit (0.0f, 1.0f, (db + displayRangeDb) / displayRangeDb);
}

void DisplayModel::updateSpectrum() noexcept
{
    // Copying starts at the oldest sample so that the window tapers the true ends of the signal,
    // not the ring's seam.
    for (int i = 0; i < ringSize; ++i)
        fftData[(size_t) i] = ring[(size_t) ((writeIndex + i) & ringMask)];

    std::fill (fftData.begin() + ringSize, fftData.end(), 0.0f);
    window.multiplyWithWindowingTable (fftData.data(), (size_t) ringSize);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    for (int j = 0; j < numBands; ++j)
    {
        const auto v = bandValue (band (j));
        auto& bar = bandLevel[(size_t) j];
        auto& peakMarker = bandPeak[(size_t) j];
        auto& hold = bandHold[(size_t) j];

        bar = v > bar ? v : std::max (bar - barFall, 0.0f);

        // A bar level with its marker restarts the hold; once the bar drops below, the marker
        // waits 24 updates and then sinks more slowly than the bar.
        if (bar >= peakMarker)
        {
            peakMarker = bar;
            hold = peakHoldTicks;
        }
        else if (hold > 0)
        {
            --hold;
        }
        else
        {
            peakMarker = std::max (peakMarker - peakFall, 0.0f);
        }
    }
}
} // namespace vocalynx
