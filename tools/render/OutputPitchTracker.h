#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace render
{
class SpareWorkers;

// Tracks the pitch of the rendered output, independently of the plug-in's
// own detector, so that the report can say where the output really sat: YIN
// (the cumulative mean normalised difference) over short frames, with its
// own voicing from the frame's level and the depth of the difference dip.
//
// Fed block by block, it gathers the frames in runs of a fixed count and
// analyses each run as soon as its audio is in, keeping no more audio than
// one run needs (and a copy for each run a spare thread is at work on).
// Every frame is analysed from its own samples alone, so a run may go to a
// spare thread of a batch and the estimates stay the same.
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
    // sample is at startSeconds of the take. Runs of frames are offered to
    // the spare threads when given.
    OutputPitchTracker (double sampleRate, float lowestHz, double startSeconds, SpareWorkers* spareWorkers = nullptr);
    ~OutputPitchTracker();

    OutputPitchTracker (const OutputPitchTracker&) = delete;
    OutputPitchTracker& operator= (const OutputPitchTracker&) = delete;

    void push (const juce::AudioBuffer<float>& block, int start, int count);

    // Call once the whole output is pushed, before reading the estimates:
    // analyses the last frames and waits for the runs handed over.
    void finish();

    const std::vector<Estimate>& getEstimates() const noexcept { return estimates; }

    // The estimate nearest to a time; unvoiced when none is within a hop.
    Estimate at (double seconds) const;

private:
    // Working space of one analysing thread.
    struct Scratch
    {
        std::vector<double> hopSums; // per hop of a run, the squared differences at every lag
        std::vector<bool> hopSummed;
        std::vector<float> difference;
    };

    // What every frame is analysed with, shared by every thread.
    struct FrameAnalysis
    {
        double sampleRate; // of the analysed signal
        double startSeconds;
        int windowLength, longestLag, hopLength;

        int frameLength() const noexcept { return windowLength + longestLag; }
        void analyseRun (const float* samples, juce::int64 firstFrame, int numFrames, Estimate* out, Scratch& scratch) const;
        void sumHop (const float* samples, int hop, Scratch& scratch) const;
        float periodFrom (const std::vector<float>& difference) const;
    };

    // A run of consecutive frames and the audio they cover.
    struct Run
    {
        juce::int64 firstFrame = 0;
        int numFrames = 0;
        std::vector<float> samples;
        std::vector<Estimate> estimates;
        bool analysed = false; // guarded by runsMutex

        void analyse (const FrameAnalysis& analysis, Scratch& scratch);
    };

    void startRun (int numFrames);
    void takeAnalysedRuns();
    void waitForRunsInAnalysis();

    const int decimation;
    const FrameAnalysis analysis;
    SpareWorkers* const spareWorkers;
    float sumOfGroup = 0.0f;
    int samplesInGroup = 0;
    std::vector<float> pending; // from the first frame not yet in a run
    juce::int64 firstPendingFrame = 0;
    const size_t samplesPerRun;
    Scratch scratch;
    std::deque<std::unique_ptr<Run>> runs; // not yet in the estimates, oldest first
    std::vector<Estimate> estimates;

    std::mutex runsMutex;
    std::condition_variable runAnalysed;
    int runsInAnalysis = 0; // started and not yet analysed
};
} // namespace render
