#pragma once

#include "MechanicalMode.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// The per-sample mechanical modes on the main voice, after the shifter and
// before the harmonies are added: Ring multiplies the voice by a sine at the
// mode's frequency, Comb runs it through a feedback comb tuned to that
// frequency. (Robot acts on the pitch target, inside the correction.) Only
// the selected mode's state advances; the mix is smoothed.
class MechanicalVoice
{
public:
    // The parameters, in their own units; read once per block.
    struct Settings
    {
        int mode = mechOff;
        float frequencyHz = 110.0f;
        float mixPercent = 100.0f;
    };

    // Sizes the comb for this rate and clears it; the mix starts at its value.
    void prepare (double sampleRate, const Settings& initial);

    // As after prepare at the same rate: comb and ring cleared, the mix at
    // the given value.
    void reset (const Settings& settings) noexcept;

    // Takes the mode, the ring step and comb delay for the block, and the
    // mix as the target of its ramp.
    void update (const Settings& settings) noexcept;

    float process (float v) noexcept
    {
        const float mix = mixSmooth.getNextValue();

        if (mode == mechRing)
            return v + ((float) std::sin (juce::MathConstants<double>::twoPi * advanceRing()) * v - v) * mix;

        if (mode == mechComb)
            return v + (combOutputGain * nextCombOutput (v) - v) * mix;

        return v;
    }

private:
    double advanceRing() noexcept
    {
        ringPhase += (double) ringIncrement;
        ringPhase -= std::floor (ringPhase);
        return ringPhase;
    }

    float nextCombOutput (float v) noexcept
    {
        // The indices wrap by a comparison: a division per sample costs more
        // than the rest of the comb.
        const auto size = (int) combBuffer.size();
        int readIndex = combIndex - combDelay;
        if (readIndex < 0)
            readIndex += size;
        const float y = combBuffer[(size_t) readIndex] * combFeedback + v;
        combBuffer[(size_t) combIndex] = y;
        if (++combIndex == size)
            combIndex = 0;
        return y;
    }

    static constexpr float combFeedback = 0.82f;
    static constexpr float combOutputGain = 0.45f;

    double sampleRate = 48000.0;
    int mode = mechOff;
    juce::SmoothedValue<float> mixSmooth;

    float ringIncrement = 0.0f;
    double ringPhase = 0.0;

    std::vector<float> combBuffer;
    int combIndex = 0;
    int combDelay = 1;
};
