#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

// The formant parameters as the rate at which the shifter reads its grains.
// The formant shift is a smoothed rate 2^(semitones / 12), whose power is
// taken again only while the ramp moves. With formant preservation the
// grains keep that rate alone, so the formants stay in place as the pitch
// moves; without it they move with the pitch.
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
        takeRate (initial.semitones);
        update (initial);
    }

    void update (const Settings& settings) noexcept
    {
        smooth.setTargetValue (settings.semitones);
        preserveFormants = settings.preserveFormants;
    }

    // Moves the ramp on by one sample.
    void advance() noexcept
    {
        // Exact on purpose: every step of the ramp moves the rate.
        if (const float s = smooth.getNextValue(); std::not_equal_to<float>() (s, rateSemitones))
            takeRate (s);
    }

    // The grain rate for a voice shifted by pitchRatio, at this sample.
    float grainRateFor (float pitchRatio) const noexcept
    {
        return preserveFormants ? rate : rate * pitchRatio;
    }

private:
    static constexpr double rampSeconds = 0.03;

    void takeRate (float semitones) noexcept
    {
        rateSemitones = semitones;
        rate = std::exp2 (semitones / 12.0f);
    }

    juce::SmoothedValue<float> smooth;
    float rateSemitones = 0.0f;
    float rate = 1.0f;
    bool preserveFormants = true;
};
