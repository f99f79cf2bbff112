#pragma once

#include "Biquad.h"

#include <array>
#include <cstddef>
#include <vector>

// Finds the fundamental frequency of the mono voice with the YIN method on a
// copy of it decimated to about 12 kHz, then refines the period on the
// filtered signal at the refinement rate: the host rate, halved toward 48 kHz
// where the decimation divides evenly (96 and 192 kHz). Fed every host
// sample; the results change only inside push, on an analysis hop (every 64
// decimated samples). Nothing allocates outside prepare.
//
// Each analysis describes the middle of its window: the terms of the
// difference function are centred in it whatever the lag. Besides the first
// dip below the threshold it checks whole and rational multiples of that
// period (a voice whose fundamental lies far under its harmonics dips at a
// harmonic's period first) and fractions of it. Where no lag dips below the
// threshold, a weaker dip at which the signal resembles itself whatever its
// level keeps a voice or, more strictly, starts one, unless a hiss fills the
// window; one analysis that finds nothing inside a phrase is bridged.
class PitchDetector
{
public:
    static constexpr int hopLength = 64;          // decimated samples between two analyses
    static constexpr int integrationLength = 256; // terms of the difference function per lag

    void prepare (double sampleRate);
    // As after prepare at the same rate; allocates nothing.
    void reset() { prepare (preparedRate); }
    void setVoiceRange (float lowestHz, float highestHz) noexcept;
    void setSensitivity (float sensitivity) noexcept;

    void push (float x) noexcept;

    bool isVoiced() const noexcept { return voiced; }
    float getF0() const noexcept { return f0; }
    float getConfidence() const noexcept { return confidence; }

    // How many samples the input instant a result describes lies before the
    // moment it is read, on average over the hop during which it stands: half
    // the window, one hop for the median to follow a change, and half a hop.
    // Depends only on the sample rate and the lowest frequency of the range.
    static double resultDelayFor (double sampleRate, float lowestHz) noexcept;

    // When a fraction of a period is taken for the period: its depth below
    // clearDepth, or below both depthRatio times the period's and the
    // period's plus depthMargin.
    struct FractionRule
    {
        double clearDepth;
        double depthRatio;
        double depthMargin;
    };

private:
    struct Dip
    {
        double lag;         // samples of the refinement rate
        double depth;       // how unlike the stretch is to itself one period on, whatever their levels: 0 for a perfect period
        double correlation; // of the stretch with itself one period on, whatever their levels
    };

    void analyse() noexcept;
    void acceptClearDip (int lag) noexcept;
    bool keepVoiceNearItsPeriod (Dip& nearby) noexcept;
    bool weakDipCarriesVoice() noexcept;
    int deepestLag() noexcept;
    bool mostlyHiss (double energy) const noexcept;
    double copyNewestWindow (int length) noexcept;
    void copyNewestFineWindow (int length) noexcept;
    void startNormalisedDifference() noexcept;
    float normalisedDifferenceAt (int lag) noexcept;
    int firstLagBelowThreshold (float threshold) noexcept;
    int descendToLocalMinimum (int lag) noexcept;
    double coarseOffset (int lag) noexcept;
    Dip octaveChecked (Dip dip) noexcept;
    Dip deeperMultiple (Dip dip) noexcept;
    Dip multipleAtRecentPeriod (const Dip& dip) noexcept;
    bool harmonicPeriodEscapedSearch (double lag, int repeats) const noexcept;
    Dip shortestEqualFraction (Dip dip, const FractionRule& octaveRule, const FractionRule& leapRule) noexcept;
    // Where the terms of a dip's difference function lie in the window.
    enum class Placement
    {
        centred,
        newest
    };

    // The period the voice has now, in samples of the refinement rate; 0
    // while unvoiced.
    double currentPeriod() const noexcept;
    bool isCurrentPeriod (double lag) const noexcept;
    // The period the voice had at its last voiced analysis, where it had
    // held it for a few analyses and that lies no more than a short gap
    // back; 0 otherwise.
    double recentPeriod() const noexcept;
    static bool withinRatio (double a, double b, double ratio) noexcept;
    Dip refinedDip (double period, int reach, Placement placement = Placement::centred) noexcept;
    Dip screenedDip (double period, int reach, bool decimated) noexcept;
    static Dip dipNear (const float* x, int span, int terms, double period, int reach, Placement placement) noexcept;
    void acceptDip (const Dip& dip) noexcept;
    void bridgeOrRelease (const Dip& nearby) noexcept;
    void markUnvoiced() noexcept;

    double preparedRate = 48000.0;
    // Halves the host rate on the way to the refinement rate.
    struct HalvingStage
    {
        float pairFirst = 0.0f;                            // the first input of the pair being completed
        float previousFirst = 0.0f, previousSecond = 0.0f; // the pair before it
        bool odd = false;                                  // the next input completes a pair
    };

    static constexpr int mostHalvings = 3; // a 384 kHz host still refines at 48 kHz
    static int halvingsFor (double sampleRate, int decimation) noexcept;
    // Inline below, so that push, called on every host sample, folds them in.
    static bool halve (HalvingStage& stage, float& x) noexcept;
    bool reachedRefinementRate (float& x) noexcept;
    double fineRate() const noexcept { return detRate * finePerCoarse; }

    static constexpr int notPrepared = -1;
    int halvings = notPrepared; // halving stages on the way to the refinement rate
    int finePerCoarse = 4;      // refinement-rate samples per decimated one
    std::array<HalvingStage, mostHalvings> halvingStages {};

    Biquad lowpass1, lowpass2;

    std::vector<float> frame, cmndf;
    // The filtered signal at the refinement rate; the decimated signal is
    // every finePerCoarse-th of its samples, ending with the newest at each
    // analysis, so it needs no store of its own.
    std::vector<float> fineRing, fineFrame;
    int fineRingLength = 0;
    int fineWriteIndex = 0;
    int samplesToAnalysis = 0; // of the refinement rate
    int windowLength = 0;
    double runningDifference = 0.0;
    int computedLags = 0; // cmndf holds lags 0 ... computedLags of the current analysis

    float f0 = 0.0f;
    float confidence = 0.0f;
    bool voiced = false;
    bool bridging = false; // the last analysis found no period but the voice was kept
    std::array<float, 3> history {};
    double lastVoicedPeriod = 0.0; // samples of the refinement rate
    int steadyAnalyses = 0;        // in a row, each at the period of the one before
    int analysesSinceVoiced = 0;
    int recentAnalyses = 0; // how many unvoiced analyses still count as a short gap

protected:
    // The decimated rate the difference function runs at, and how many host
    // samples make one of its samples.
    double detRate = 12000.0;
    int decim = 4;

    // The lags the buffers serve and those the voice range searches, in
    // decimated samples.
    int lagCap = 400;
    int minLag = 8;
    int maxLag = 200;

    int ringLength = 0; // decimated samples of history kept

    // The dip a period must reach, and the level under which a window is
    // silence; both follow the sensitivity.
    float yinThreshold = 0.2f;
    float rmsThreshold = 0.001f;
};

// Two samples in, one out: the taps 1 3 3 1 put three zeros at the input's
// Nyquist frequency, so what would fold onto the voice's band comes out at
// least 47 dB down, while 5 kHz loses 0.35 dB at a 96 kHz input. The
// low-pass at the halved rate then removes the rest above the voice.
inline bool PitchDetector::halve (HalvingStage& stage, float& x) noexcept
{
    stage.odd = ! stage.odd;
    if (stage.odd)
    {
        stage.pairFirst = x;
        return false;
    }

    const float second = x;
    x = 0.125f * (second + stage.previousFirst) + 0.375f * (stage.pairFirst + stage.previousSecond);
    stage.previousFirst = stage.pairFirst;
    stage.previousSecond = second;
    return true;
}

// False while a halving stage waits for the second sample of its pair, and
// before the first prepare, when there is no storage to analyse.
inline bool PitchDetector::reachedRefinementRate (float& x) noexcept
{
    if (halvings == notPrepared)
        return false;

    for (int stage = 0; stage < halvings; ++stage)
        if (! halve (halvingStages[(std::size_t) stage], x))
            return false;

    return true;
}
