#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// The formant parameters as the rate at which the shifter reads its grains.
// The formant shift is a smoothed rate 2^(semitones / 12), whose power is
// taken again only while the ramp moves. With formant preservation the
// grains keep that rate alone, so the formants stay in place as the pitch
// moves; without it they move with the pitch. A correction of less than a
// quarter tone moves the formants with the pitch even when they are kept:
// no one hears formants move by so little, and grains read at the pitch
// ratio overlap on the same input samples, where grains read at the formant
// rate would overlap a few samples apart and comb-filter the highs. Between
// a quarter and a half tone the grains move from one rate to the other.
class FormantShift
{
public:
    // Values read once per block.
    struct Settings
    {
        float semitones = 0.0f;
        bool preserveFormants = true;
    };

    // The ramp starts at the given shift.
    void prepare (double sampleRate, const Settings& initial)
    {
        smooth.reset (sampleRate, rampSeconds);
        smooth.setCurrentAndTargetValue (initial.semitones);
        update (initial);
    }

    // As after prepare at the same rate: the ramp stands at the given shift.
    void reset (const Settings& settings) noexcept
    {
        smooth.setCurrentAndTargetValue (settings.semitones);
        update (settings);
    }

    void update (const Settings& settings) noexcept
    {
        smooth.setTargetValue (settings.semitones);
        preserveFormants = settings.preserveFormants;

        // A ramp of no steps (at a rate below 34 Hz) jumps at once.
        if (! smooth.isSmoothing())
            takeRate (smooth.getCurrentValue());
    }

    // Moves the ramp on by one sample.
    void advance() noexcept
    {
        const bool moving = smooth.isSmoothing();
        const float semitones = smooth.getNextValue();
        if (moving)
            takeRate (semitones);
    }

    // The grain rate for a voice shifted by pitchRatio, at this sample.
    float grainRateFor (float pitchRatio) const noexcept
    {
        if (! preserveFormants)
            return rate * pitchRatio;

        // Most ratios fall outside the blend, where no power is needed.
        const float distance = std::max (pitchRatio, 1.0f / pitchRatio);
        if (distance >= keptFromRatio)
            return rate;
        if (distance <= movedBelowRatio)
            return rate * pitchRatio;

        const float octaves = std::log2 (pitchRatio);
        const float share = (keptFromCents - centsPerOctave * std::abs (octaves)) / (keptFromCents - movedBelowCents);
        return rate * std::exp2 (share * octaves);
    }

private:
    static constexpr double rampSeconds = 0.03;
    static constexpr float centsPerOctave = 1200.0f;
    static constexpr float movedBelowCents = 50.0f;
    static constexpr float keptFromCents = 100.0f;
    inline static const float movedBelowRatio = std::exp2 (movedBelowCents / centsPerOctave);
    inline static const float keptFromRatio = std::exp2 (keptFromCents / centsPerOctave);

    void takeRate (float semitones) noexcept
    {
        rate = std::exp2 (semitones / 12.0f);
    }

    juce::SmoothedValue<float> smooth;
    float rate = 1.0f;
    bool preserveFormants = true;
};
