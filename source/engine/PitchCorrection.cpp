/*
 * Turns one detector reading per control tick into a shift in semitones and its frequency ratio. A
 * voiced update forms a corrected note from the target, the singer's own movement, vibrato and
 * Robot, then smooths and limits the distance to it. The order of steps matters: followTarget sets
 * the note age and glide start that advanceGlide, onsetFactor and vibratoOffset read afterwards.
 */
#include "PitchCorrection.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float slowNoteTimeMs = 150.0f;
constexpr float unvoicedDecayMs = 20.0f;
constexpr float targetMemoryMs = 80.0f;
constexpr float targetChangeThreshold = 0.01f;
constexpr float inTuneTolerance = 0.1f;
constexpr float largestShift = 24.0f;
constexpr float minimumVibratoDepth = 0.0001f;
constexpr float vibratoFadeMs = 250.0f;
constexpr float centsPerSemitone = 100.0f;
constexpr float secondsPerMillisecond = 0.001f;

enum VibratoShape
{
    sineShape = 0,
    triangleShape = 1,
    squareShape = 2
};

float fraction (float percent) noexcept { return percent / 100.0f; }

// One period of the vibrato for phase 0 <= phase < 1, between -1 and +1.
float vibratoWave (int shape, float phase) noexcept
{
    switch (shape)
    {
        // The triangle starts at its trough: phase 0 gives -1, 0.25 gives 0 and 0.5 gives +1.
        case triangleShape: return 1.0f - 4.0f * std::abs (phase - 0.5f);
        case squareShape: return phase < 0.5f ? 1.0f : -1.0f;
        default: return std::sin (juce::MathConstants<float>::twoPi * phase);
    }
}
} // namespace

void PitchCorrection::reset() noexcept
{
    *this = PitchCorrection {};
}

bool PitchCorrection::update (bool detectorVoiced, float f0, const Settings& settings) noexcept
{
    const bool voicedUpdate = detectorVoiced && f0 > 0.0f;

    if (voicedUpdate)
        updateVoiced (f0, settings);
    else
        updateUnvoiced (settings);

    // Keeps the detector's flag rather than voicedUpdate, so a voiced reading without a frequency
    // does not make the next update restart the slow average.
    wasVoiced = detectorVoiced;
    return voicedUpdate;
}

bool PitchCorrection::isInTune (bool detectorVoiced, float target, float correctedNote) noexcept
{
    return detectorVoiced && target >= 0.0f && std::abs (correctedNote - target) < inTuneTolerance;
}

void PitchCorrection::updateVoiced (float f0, const Settings& settings) noexcept
{
    unvoicedTicks = 0;
    inputNote = noteFromFrequency (f0, settings.referenceHz);

    // A voice that starts again restarts the slow average at its own pitch.
    // (When the target was forgotten, the new target below also restarts the
    // note's age, and with it the onset fade and the vibrato delay.)
    if (! wasVoiced)
        slowNote = inputNote;

    followTarget (chooseTarget (settings));
    advanceGlide (settings);
    // The exponential makes the 150 ms time constant independent of the tick length. What the
    // input does around this average is the movement that humanPercent gives back.
    slowNote += (1.0f - std::exp (-settings.tickMs / slowNoteTimeMs)) * (inputNote - slowNote);

    const float aim = glideValue + fraction (settings.humanPercent) * (inputNote - slowNote);
    // With input 60.4, aim 60, both factors at 1 and 50 % correction, the result is 60.2.
    float corrected = inputNote + fraction (settings.correctionPercent) * flexFactor (settings) * onsetFactor (settings) * (aim - inputNote);
    corrected += vibratoOffset (settings);

    float speedMs = settings.speedMs;

    if (settings.robot)
    {
        const float mix = fraction (settings.robotMixPercent);
        const float robotNote = nearestNoteOfPitchClass (settings.keyPitchClass, slowNote);
        corrected += (robotNote - corrected) * mix;
        // A full Robot mix brings the speed to 0, which applyShift takes as no smoothing.
        speedMs *= 1.0f - mix;
    }

    applyShift (corrected - inputNote, speedMs, settings.tickMs);
    // The age grows only after its use, so the first update of a note sees age 0.
    noteAge += settings.tickMs;
}

void PitchCorrection::updateUnvoiced (const Settings& settings) noexcept
{
    appliedShift *= std::exp (-settings.tickMs / unvoicedDecayMs);
    // The ratio returns to 1 at once, while the fading shift remains the starting point of the
    // speed glide should the voice come back.
    mainRatio = 1.0f;
    ++unvoicedTicks;

    if ((float) unvoicedTicks * settings.tickMs > targetMemoryMs)
        currentTarget = -1.0f;
}

float PitchCorrection::chooseTarget (const Settings& settings) const noexcept
{
    if (settings.followedNote >= 0)
        return nearestNoteOfPitchClass (pitchClassOf (settings.followedNote), inputNote);

    return quantizeToScale (inputNote, settings.scaleMask, currentTarget, hysteresisForTighten (settings.tightenPercent));
}

void PitchCorrection::followTarget (float target) noexcept
{
    if (std::abs (target - currentTarget) <= targetChangeThreshold)
        return;

    // The first note after none is taken at once; later ones glide from
    // wherever the previous glide stands.
    if (currentTarget < 0.0f)
    {
        glideStart = target;
        glideProgress = 1.0f;
    }
    else
    {
        // A glide from 60 to 62 interrupted halfway continues from 61, without a jump.
        glideStart = glideValue;
        glideProgress = 0.0f;
    }

    currentTarget = target;
    noteAge = 0.0f;
}

void PitchCorrection::advanceGlide (const Settings& settings) noexcept
{
    // Progress is linear: 10 ms ticks in a 100 ms transition add 0.1 each, whatever the interval.
    if (settings.noteTransitionMs > 0.0f)
        glideProgress = std::min (glideProgress + settings.tickMs / settings.noteTransitionMs, 1.0f);
    else
        glideProgress = 1.0f;

    glideValue = glideStart + (currentTarget - glideStart) * glideProgress;
}

float PitchCorrection::flexFactor (const Settings& settings) const noexcept
{
    if (settings.flexCents <= 0.0f)
        return 1.0f;

    // With flexCents at 50, a voice 25 cents off gets a quarter of the correction, and one 50
    // cents or more away gets all of it.
    const float zone = std::min (std::abs (inputNote - glideValue) * centsPerSemitone / settings.flexCents, 1.0f);
    return zone * zone;
}

float PitchCorrection::onsetFactor (const Settings& settings) const noexcept
{
    const float fadeMs = 2.0f * settings.onsetPercent;
    return fadeMs > 0.0f ? std::min (noteAge / fadeMs, 1.0f) : 1.0f;
}

float PitchCorrection::vibratoOffset (const Settings& settings) noexcept
{
    const float depth = settings.vibratoCents / centsPerSemitone;

    if (std::abs (depth) <= minimumVibratoDepth)
    {
        // Vibrato that is turned up again later starts from phase 0.
        vibPhase = 0.0f;
        return 0.0f;
    }

    // The phase stands still until the delay has passed.
    if (noteAge <= settings.vibratoDelayMs)
        return 0.0f;

    vibPhase += settings.vibratoRateHz * settings.tickMs * secondsPerMillisecond;
    vibPhase -= std::floor (vibPhase);

    // With a 200 ms delay, a note aged 325 ms has half the vibrato depth.
    const float fade = std::min ((noteAge - settings.vibratoDelayMs) / vibratoFadeMs, 1.0f);
    return vibratoWave (settings.vibratoShape, vibPhase) * depth * fade;
}

void PitchCorrection::applyShift (float shift, float speedMs, float tickMs) noexcept
{
    if (speedMs > 0.0f)
        shift = appliedShift + (1.0f - std::exp (-tickMs / speedMs)) * (shift - appliedShift);

    // The limited value is what gets stored, so the next smoothing step, the output note and the
    // ratio all agree on it.
    appliedShift = std::clamp (shift, -largestShift, largestShift);
    outputNote = inputNote + appliedShift;
    mainRatio = ratioFromSemitones (appliedShift);
}
