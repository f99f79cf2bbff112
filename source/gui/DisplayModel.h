#pragma once

#include "DisplaySnapshot.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

namespace vocalynx
{
// The pitch display's history and derived values: the latest output samples,
// the pitch trail, the falling spectrum bars with their peak markers, the
// presence level that fades the grid, and the followers of the trail centre
// and the scope gain. Everything is sized at construction; an update
// allocates nothing. Message thread only.
//
// The members are read by the display's painting; only viewMode is changed
// from outside (by clicks), everything else through pushSamples and update.
class DisplayModel
{
public:
    static constexpr int ringSize = 2048;
    static constexpr int fftOrder = 11;
    static constexpr int numBands = 128;
    static constexpr int trailLength = 128;
    static constexpr int scopeLength = 1024;

    enum ViewMode
    {
        trailView = 0,
        spectrumView = 1,
        scopeView = 2,
        numViewModes = 3
    };

    struct Band
    {
        double lowHz, highHz;
        int firstBin, lastBin;
    };

    DisplayModel();

    // Appends output samples to the ring, oldest first.
    void pushSamples (const float* samples, int count) noexcept;

    // Advances the model by one refresh with the given analysis values.
    void update (const DisplaySnapshot& snapshot) noexcept;

    // The frequency range and transform bins of spectrum band j at the
    // current sample rate.
    Band band (int j) const noexcept;

    // Sample i (0 = oldest) of the latest scopeLength samples in the ring.
    float recentSample (int i) const noexcept;

    int viewMode = trailView;
    double sampleRate = 48000.0;
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) ringSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::array<float, ringSize> ring {};
    int writeIndex = 0;
    std::array<float, 2 * ringSize> fftData {};
    std::array<float, numBands> bandLevel {};
    std::array<float, numBands> bandPeak {};
    std::array<int, numBands> bandHold {};
    std::array<float, trailLength> detectedTrail {};
    std::array<float, trailLength> correctedTrail {};
    std::array<bool, trailLength> voicedTrail {};
    int tickCount = 0;
    float centreNote = 60.0f;
    float gain = 1.0f;
    float peak = 0.0f;
    float level = 0.0f;
    float target = -1.0f;
    uint16_t scaleMask = allPitchClasses;

private:
    void measurePeak() noexcept;
    void updatePresence() noexcept;
    void advanceTrail (const DisplaySnapshot&) noexcept;
    void followCentre (const DisplaySnapshot&) noexcept;
    void followGain() noexcept;
    void updateSpectrum() noexcept;
    float bandValue (const Band&) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayModel)
};
} // namespace vocalynx
