#pragma once

#include "Biquad.h"

#include <array>
#include <cmath>

// The voice's clean-up before analysis and resynthesis: a high-pass low cut,
// three notches on the mains hum and its second and third harmonics, and a
// downward gate that pulls the noise between phrases down by 34 dB. It never
// touches the dry signal. Audio thread only; nothing allocates.
class CleanupChain
{
public:
    // The parameters, in their own units; read once per block.
    struct Settings
    {
        bool on = false;
        float lowCutHz = 20.0f;
        int humChoice = 0;           // 0 off, 1 50 Hz, 2 60 Hz
        float cleanupPercent = 0.0f; // the gate's amount; 0 leaves the gate out
    };

    // Clears every memory and forgets the filter designs, so the next update
    // designs them all for this rate.
    void prepare (double sampleRate) noexcept;

    // As after prepare at the same rate: filter memories and gate cleared.
    void reset() noexcept { prepare (sampleRate); }

    // Redesigns the filters whose parameter moved and takes the gate's
    // threshold; filter memories carry on, so a moving cutoff does not click.
    void update (const Settings& settings) noexcept;

    // While switched off every stage stands still and x passes unchanged.
    float process (float x) noexcept
    {
        if (! on)
            return x;

        x = lowCut.process (x);

        if (humOn)
            for (auto& notch : humNotches)
                x = notch.process (x);

        if (gateOn)
            x *= nextGateGain (x);

        return x;
    }

    // The same for a run of samples, in place.
    void process (float* x, int count) noexcept
    {
        if (! on)
            return;

        for (int n = 0; n < count; ++n)
            x[n] = process (x[n]);
    }

private:
    float nextGateGain (float x) noexcept
    {
        gateEnvelope = std::max (gateEnvelope * gateRelease, std::abs (x));
        const float target = gateEnvelope > gateThreshold ? 1.0f : gateFloorGain;
        gateGain += (target - gateGain) * (target > gateGain ? gateOpening : gateClosing);
        return gateGain;
    }

    static constexpr float gateFloorGain = 0.02f; // -34 dB

    double sampleRate = 48000.0;

    Biquad lowCut;
    std::array<Biquad, 3> humNotches;
    float designedLowCutHz = -1.0f;
    int designedHumChoice = -1;

    bool on = false;
    bool humOn = false;
    bool gateOn = false;
    float gateThreshold = 0.0f;
    float gateRelease = 0.0f;
    float gateOpening = 0.0f;
    float gateClosing = 0.0f;
    float gateEnvelope = 0.0f;
    float gateGain = 1.0f;
};
