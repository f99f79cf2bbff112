#pragma once

#include "FormantShift.h"
#include "PitchShifter.h"
#include "StereoSample.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// Up to three harmony voices, each rendered by its own shifter voice at a
// number of scale steps from the main voice's target, faded by a 50 ms level
// ramp and panned with an equal-power law. A voice that is off and has faded
// out is not rendered at all.
class HarmonyMix
{
public:
    static constexpr int numVoices = 3;

    // Values read once per block.
    struct Settings
    {
        std::array<float, numVoices> panPercent {}; // -100 left ... +100 right
    };

    // Every voice off and silent, ratios left as they were.
    void prepare (double sampleRate);

    // As after prepare at the same rate.
    void reset() noexcept;

    void update (const Settings& settings) noexcept;

    // At a voiced control update: each voice with steps != 0 sounds that many
    // allowed notes of scaleMask away from the target and carries the main
    // voice's shift (outputNote - inputNote); steps 0 switches a voice off.
    void followMainVoice (const std::array<int, numVoices>& steps,
                          float target,
                          float outputNote,
                          float inputNote,
                          uint16_t scaleMask) noexcept;

    // At an unvoiced control update every voice fades out.
    void silence() noexcept { enabled.fill (false); }

    bool mayBeAudible() const noexcept
    {
        for (size_t k = 0; k < (size_t) numVoices; ++k)
            if (enabled[k] || levels[k].isSmoothing() || levels[k].getTargetValue() > 0.0f)
                return true;
        return false;
    }

    // Adds the voices into out. The levels are read every sample, so a level
    // change ramps even inside a block: levelPercent (k) gives voice k's.
    template <typename LevelPercent>
    void mixInto (StereoSample& out, PitchShifter& shifter, const FormantShift& formant, LevelPercent&& levelPercent) noexcept
    {
        for (size_t k = 0; k < (size_t) numVoices; ++k)
        {
            auto& level = levels[k];
            level.setTargetValue (enabled[k] ? levelPercent (k) / 100.0f : 0.0f);
            const float t = level.getNextValue();

            if (t <= audibleLevel && ! level.isSmoothing())
                continue;

            const float y = shifter.render ((int) k + 1, ratios[k], formant.grainRateFor (ratios[k]));
            out.left += y * t * panLeft[k];
            out.right += y * t * panRight[k];
        }
    }

private:
    static constexpr float audibleLevel = 0.0001f;

    std::array<bool, numVoices> enabled {};
    std::array<float, numVoices> ratios { 1.0f, 1.0f, 1.0f };
    std::array<juce::SmoothedValue<float>, numVoices> levels;
    std::array<float, numVoices> panLeft {}, panRight {};
};
