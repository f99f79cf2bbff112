#pragma once

#include "ControlClock.h"
#include "TargetNotes.h"

#include <cstdint>

// The control-rate correction of the main voice. Each update takes the
// detector's reading and decides how far, in semitones, the voice is shifted
// at this moment: the target note and the glide toward it, the human feel,
// flex and onset, the correction amount, the added vibrato, the Robot pull
// and the speed glide. While unvoiced the shift decays and the target is
// forgotten after 80 ms. Plain state, no allocation, audio thread only.
class PitchCorrection
{
public:
    // Values for one update, in the units of the parameters.
    struct Settings
    {
        float tickMs = controlIntervalMs (48000.0); // duration of one update
        float referenceHz = 440.0f;
        float correctionPercent = 100.0f;
        float speedMs = 0.0f;
        float noteTransitionMs = 0.0f;
        float flexCents = 0.0f;
        float humanPercent = 0.0f;
        float onsetPercent = 0.0f; // the fade-in lasts 2 x onset ms
        float vibratoCents = 0.0f; // a negative depth inverts the wave
        float vibratoRateHz = 5.5f;
        float vibratoDelayMs = 200.0f;
        int vibratoShape = 0; // 0 sine, 1 triangle, 2 square
        float tightenPercent = 0.0f;
        uint16_t scaleMask = allPitchClasses;
        int followedNote = -1; // the held MIDI note to follow, or -1 for the scale
        bool robot = false;
        int keyPitchClass = 0; // the Robot's root
        float robotMixPercent = 100.0f;
    };

    // The state of a new object: no previous voice, no target, no shift, the
    // glide, note age and vibrato phase at their start.
    void reset() noexcept;

    // Runs one update. Returns true when it was a voiced update (the detector
    // reports voiced with a frequency above 0).
    bool update (bool detectorVoiced, float f0, const Settings& settings) noexcept;

    // The detector voiced, a target chosen and the corrected note less than
    // 0.1 semitone from it.
    static bool isInTune (bool detectorVoiced, float target, float correctedNote) noexcept;
    bool isInTune (bool detectorVoiced) const noexcept { return isInTune (detectorVoiced, currentTarget, outputNote); }

    float getInputNote() const noexcept { return inputNote; }
    float getOutputNote() const noexcept { return outputNote; }
    float getCurrentTarget() const noexcept { return currentTarget; }
    float getAppliedShift() const noexcept { return appliedShift; }
    float getMainRatio() const noexcept { return mainRatio; }

private:
    void updateVoiced (float f0, const Settings& settings) noexcept;
    void updateUnvoiced (const Settings& settings) noexcept;
    float chooseTarget (const Settings& settings) const noexcept;
    void followTarget (float target) noexcept;
    void advanceGlide (const Settings& settings) noexcept;
    float flexFactor (const Settings& settings) const noexcept;
    float onsetFactor (const Settings& settings) const noexcept;
    float vibratoOffset (const Settings& settings) noexcept;
    void applyShift (float shift, float speedMs, float tickMs) noexcept;

    float inputNote = 57.0f;
    float slowNote = 57.0f;
    float outputNote = 57.0f;
    float currentTarget = -1.0f;
    float glideStart = 0.0f;
    float glideValue = 0.0f;
    float glideProgress = 1.0f;
    float noteAge = 0.0f;
    float vibPhase = 0.0f;
    float appliedShift = 0.0f;
    float mainRatio = 1.0f;
    bool wasVoiced = false;
    int unvoicedTicks = 0;
};
