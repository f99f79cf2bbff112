#pragma once

#include "Biquad.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The latency the plug-in reports: how far behind the input the wet voice
// plays. It leaves room, behind the newest sample, for a grain of the longest
// period centred on its mark plus the quarter-period search that placed the
// mark.
int lookaheadFor (double sampleRate) noexcept;

// Resynthesises the mono voice at new pitches by pitch-synchronous overlap-add.
// Pitch marks are placed one period apart on waveform peaks, between samples,
// as far ahead as the look-ahead leaves room for their search. Each voice
// lays down two-period Hann-windowed grains, one every period divided by its
// pitch ratio, each starting at its exact fractional onset and centred on the
// mark nearest the input instant its centre will play (output time minus the
// look-ahead), so the wet voice keeps the latency the host is told. The input
// is read at the voice's formant rate through a short windowed sinc. Voice 0
// is the main voice, voices 1 to 3 the harmony voices; they share the input
// ring and the marks but keep their own grains and onset clocks, so a voice
// that is not rendered stands still. An unvoiced report that comes and goes
// within a few tens of milliseconds of a voiced stretch is bridged: the
// voices keep their period, marks and ratios through it.
class PitchShifter
{
public:
    static constexpr int numVoices = 4;
    static constexpr int grainsPerVoice = 16;

    void prepare (double sampleRate);
    // As after prepare at the same rate; allocates nothing.
    void reset() { prepare (sampleRate); }
    void push (float x) noexcept;
    float render (int voice, float pitchRatio, float formantRate) noexcept;
    void setPeriod (float periodInSamples, bool isVoiced) noexcept;

    int getLookahead() const noexcept { return lookahead; }

protected:
    // The longest period the marks follow and the spacing they keep while
    // unvoiced, both for the prepared rate.
    int maxPeriod = 0;
    int defaultPeriod = 0;

    double lastMark = 0.0; // absolute input position of the newest pitch mark, between samples

private:
    // The read position start + rate x age is kept in fixed point, modulo a
    // multiple of the ring length, and advanced by the rate each output
    // sample: exact integer steps instead of a double whose precision would
    // shrink as the absolute sample count grows.
    struct Grain
    {
        uint64_t readPosition = 0;
        uint64_t readStep = 0;

        // The window's cosine term advanced by a rotation each output sample:
        // (windowCos, windowSin) is the unit vector at the phase of the
        // current age, (stepCos, stepSin) the rotation by one sample.
        double windowCos = 1.0, windowSin = 0.0;
        double stepCos = 1.0, stepSin = 0.0;

        float gain = 1.0f;
        int32_t samplesLeft = 0;
    };

    struct ShifterVoice
    {
        std::array<Grain, grainsPerVoice> grains;
        uint32_t activeMask = 0; // bit i set while grains[i] plays
        double nextCentre = 0.0; // output samples until the next grain's centre

        // The grain length for the period and rate it was worked out from:
        // the period moves at control updates and the rate only while the
        // formant ramp moves, so the division is not taken every sample.
        double length = 0.0;
        float lengthPeriod = 0.0f, lengthRate = 0.0f;

        // Where the last grain was cut: its centre less the input instant it
        // stood for (0 is the input at the latency), and less the mark it
        // followed (0 is on the epoch). Both move a little per grain, so that
        // the voice glides between the untouched input and epoch-synchronous
        // grains instead of jumping.
        double delayOffset = 0.0;
        double epochOffset = 0.0;

        // The input position the last grain was centred on, and whether it
        // was cut on a voiced stretch: the cycle a shifting grain continues.
        double lastCentre = 0.0;
        bool lastCentreVoiced = false;

        // The ratio and rate of the last render on a voiced stretch, which
        // a bridged gap keeps.
        float heldRatio = 1.0f, heldRate = 1.0f;

        // The voice's highs, lifted where overlapping grains add them in
        // power rather than in amplitude.
        Biquad highBand;
        float lift = 0.0f;                       // the share of the high band added
        float wantedLift = 0.0f;                 // what the lift moves toward
        bool liftWanted = false;                 // the grains overlap apart, so the highs want a lift
        bool lifting = false;                    // the lift or its filter still moves
        float liftRatio = 1.0f, liftRate = 1.0f; // what wantedLift was worked out for

        // The newest grain and the one before it, and how alike the input
        // they read at the newest one's onset: where the cut skipped or
        // repeated a period, or the marks stood off the period, the two read
        // apart and their overlap adds the highs in power.
        int newestSlot = -1, previousSlot = -1;
        float spliceCoherence = 1.0f;
    };

    void placeMarks() noexcept;
    void scheduleNextPlacement() noexcept;
    double markSearchHorizon() const noexcept;
    // How far either side of a predicted mark the peak search looks, and how
    // close two marks may come: a quarter and a half of the whole-sample period.
    int64_t searchHalfWidth() const noexcept { return markSpacing / 4; }
    int64_t closestMarkGap() const noexcept { return markSpacing / 2; }
    double voicedMarkNear (double predicted) const noexcept;
    double findPeakNear (double predicted, int halfWidth, float preference) const noexcept;
    double localPeakNear (double position) const noexcept;
    void addMark (double mark) noexcept;
    int64_t markIndexNearest (double instant, double latest) const noexcept;
    double markAt (int64_t index) const noexcept { return marks[(std::size_t) (index % markHistory)]; }
    double identityCentre (ShifterVoice& voice, double dueInstant, double latestCentre) const noexcept;
    double shiftedCentre (ShifterVoice& voice, double dueInstant, double latestCentre, double spacing) const noexcept;
    double splicedCentre (const ShifterVoice& voice, double candidate, double latestCentre) const noexcept;
    double grainLength (ShifterVoice& voice, float rate) const noexcept;
    void startGrain (ShifterVoice& voice, float pitchRatio, float rate, double length) noexcept;
    static float readInput (const float* ring, int64_t mask, const float* kernels, uint64_t position) noexcept;
    void noteSplice (ShifterVoice& voice, int slot) const noexcept;
    static float spliceLift (float coherence, float previousWindow, float newestWindow) noexcept;
    void updateWantedLift (ShifterVoice& voice, float spacingRatio, float rate) const noexcept;
    double grainCoherence (float spacingRatio, float rate) const noexcept;
    static float highBandLift (double coherence, float spacingRatio, float rate) noexcept;

    static constexpr int markHistory = 256; // marks back to the oldest a new grain may need

    double sampleRate = 48000.0;
    float liftFollow = 0.0f; // per-sample step of the lift toward its aim
    int lookahead = lookaheadFor (48000.0);

    // The ring holds a copy of its first samples past its end, so that an
    // interpolation reads its taps, and an epoch match its two cycles, in
    // one run.
    std::vector<float> inputRing;
    int64_t mirroredLength = 0;
    int64_t ringMask = 0;
    int64_t writeCount = 0;

    std::vector<float> interpolationKernels;

    std::array<double, markHistory> marks {};
    int64_t markCount = 0;
    int64_t nextPlacementAt = 0; // the write count at which a mark may next be due
    bool lastMarkVoiced = false;

    float period = 0.0f;
    int64_t markSpacing = 0; // the period in whole samples, at least the shortest
    bool voiced = false;

    // A short unvoiced report inside a voiced stretch is bridged: the voice
    // keeps its period, marks and ratio until the write count reaches
    // bridgeEnd, so one doubtful reading does not break its periodicity.
    bool bridging = false;
    int64_t bridgeEnd = 0;
    int64_t bridgeSamples = 0;

protected:
    std::array<ShifterVoice, numVoices> voices;
};
