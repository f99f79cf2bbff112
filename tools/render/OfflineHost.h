#pragma once

#include "MidiSchedule.h"
#include "OutputPitchTracker.h"
#include "PitchFrame.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <plugin/VocalynxProcessor.h>

#include <functional>
#include <vector>

namespace render
{
// Drives the processor through a whole file as a host rendering offline
// does: the file's channel count on both buses, prepareToPlay at the file's
// rate, fixed-size blocks, MIDI at the events' positions. The reported
// latency is compensated by running the take on into silence and dropping
// the first latency samples, so the output lines up with the input.
class OfflineHost
{
public:
    // The processor runs its correction update and publishes its pitch
    // snapshot once every this many samples, counted across blocks.
    static constexpr int updateInterval = 32;

    OfflineHost (VocalynxProcessor& processor, double sampleRate, int numChannels, int blockSize);

    juce::Result configureBuses();

    // Call after the settings are in place, so that the processor starts
    // from them without ramps.
    void prepare();

    int getLatency() const { return processor.getLatencySamples(); }

    struct Take
    {
        juce::AudioFormatReader& reader;
        juce::AudioFormatWriter& writer;
        const MidiSchedule* midi = nullptr;
        bool keepLatency = false;
        // Filled, when given, with one frame per update interval of the take.
        // A snapshot describes the input as it was some time before the
        // update that published it, since the detector analyses a window of
        // the past; each frame is dated at the input instant it describes,
        // and the render runs on into silence until the take's last instant
        // is described.
        std::vector<PitchFrame>* pitchFrames = nullptr;
        std::function<void (double fractionDone)> onProgress;
        // Fed, when given, with every output sample as it is written.
        OutputPitchTracker* outputTracker = nullptr;
    };

    // The output holds the input's length, or with keepLatency the raw
    // stream of the input's length plus the latency.
    juce::Result render (const Take& take);

private:
    juce::int64 reportDelay() const;
    void processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, juce::int64 takeLength,
                       std::vector<PitchFrame>* pitchFrames);
    void processInUpdateSlices (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, juce::int64 takeLength,
                                std::vector<PitchFrame>& pitchFrames);
    PitchFrame snapshotAt (juce::int64 describedSample) const;

    VocalynxProcessor& processor;
    const double sampleRate;
    const int numChannels;
    const int blockSize;
    juce::int64 samplesProcessed = 0;
    juce::int64 framesDelay = 0; // samples from the instant a snapshot describes to its update
};
} // namespace render
