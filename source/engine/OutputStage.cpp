/*
 * Feeds the four ramps that process reads, with percentages as fractions and the bypass switch as
 * 0 or 1. prepare sets the ramp length and lands on the values, reset lands on them at the
 * existing length, and update moves only the targets, so that changes between blocks glide.
 */
#include "OutputStage.h"

namespace
{
constexpr double rampSeconds = 0.03;

float fraction (float percent) noexcept { return percent / 100.0f; }
float onOff (bool on) noexcept { return on ? 1.0f : 0.0f; }

void restart (juce::SmoothedValue<float>& smoother, double sampleRate, float value) noexcept
{
    // The length comes first, 1440 steps at 48 kHz; setting current and target values together
    // then leaves no ramp running.
    smoother.reset (sampleRate, rampSeconds);
    smoother.setCurrentAndTargetValue (value);
}
} // namespace

void OutputStage::prepare (double sampleRate, const Settings& initial) noexcept
{
    restart (drive, sampleRate, fraction (initial.drivePercent));
    restart (width, sampleRate, fraction (initial.widthPercent));
    restart (mix, sampleRate, fraction (initial.mixPercent));
    restart (bypass, sampleRate, onOff (initial.bypassed));
}

void OutputStage::reset (const Settings& settings) noexcept
{
    drive.setCurrentAndTargetValue (fraction (settings.drivePercent));
    width.setCurrentAndTargetValue (fraction (settings.widthPercent));
    mix.setCurrentAndTargetValue (fraction (settings.mixPercent));
    bypass.setCurrentAndTargetValue (onOff (settings.bypassed));
}

void OutputStage::update (const Settings& settings) noexcept
{
    drive.setTargetValue (fraction (settings.drivePercent));
    width.setTargetValue (fraction (settings.widthPercent));
    mix.setTargetValue (fraction (settings.mixPercent));
    bypass.setTargetValue (onOff (settings.bypassed));
}
