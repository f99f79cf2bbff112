#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace render
{
// Tracks the pitch of the rendered output, independently of the plug-in's
// own detector, so that the report can say where the output really sat: YIN
// (the cumulative mean normalised difference) over short frames, with its
// own voicing from the frame's level and the depth of the difference dip.
// Fed block by block; keeps only one frame of audio.
class OutputPitchTracker
{
public:
    struct Estimate
    {
        double seconds = 0.0; // centre of the analysed frame, in the take's time
        float note = 0.0f;    // fractional MIDI note
        bool voiced = false;
    };

    static constexpr double frameSeconds = 0.02;
    static constexpr double hopSeconds = 0.005;

    // lowestHz bounds the longest period looked for; the output's first
    // sample is at startSeconds of the take.
    OutputPitchTracker (double sampleRate, float lowestHz, double startSeconds);

    void push (const juce::AudioBuffer<float>& block, int start, int count);

    const std::vector<Estimate>& getEstimates() const noexcept { return estimates; }

    // The estimate nearest to a time; unvoiced when none is within a hop.
    Estimate at (double seconds) const;

private:
    void analyseFrame();
    float periodOfFrame();

    const int decimation;
    const double sampleRate; // of the analysed signal
    const double startSeconds;
    const int windowLength, longestLag, hopLength;
    float sumOfGroup = 0.0f;
    int samplesInGroup = 0;
    std::vector<float> pending;
    std::vector<float> difference;
    juce::int64 framesAnalysed = 0;
    std::vector<Estimate> estimates;
};
} // namespace render
