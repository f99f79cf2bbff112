#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace render
{
// The events of a standard MIDI file, all tracks merged, placed at the sample
// position their time (with the file's tempo map) gives at the render's rate.
class MidiSchedule
{
public:
    juce::Result load (const juce::File& file, double sampleRate);

    // Adds the events with positions in [blockStart, blockStart + numSamples)
    // to the buffer, at their offsets from the block's start.
    void addEventsInBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& buffer) const;

    int getNumEvents() const noexcept { return (int) events.size(); }

private:
    struct TimedEvent
    {
        juce::int64 samplePosition;
        juce::MidiMessage message;
    };

    std::vector<TimedEvent> events;
};
} // namespace render
