/*
 * Loads a MIDI file into one list of events ordered by sample position, then hands out the part
 * that falls into a given audio block. The block lookup is a binary search that relies on the
 * sorting done at load time. It keeps no playback position, so blocks may be requested in any
 * order.
 */
#include "MidiSchedule.h"

#include "MidiFileCheck.h"

#include <algorithm>
#include <cmath>

namespace render
{
juce::Result MidiSchedule::load (const juce::File& file, double sampleRate)
{
    const auto& path = file.getFullPathName();

    if (! file.exists())
        return juce::Result::fail ("MIDI file not found: " + path);

    juce::MemoryBlock bytes;

    if (file.isDirectory() || ! file.loadFileAsData (bytes))
        return juce::Result::fail ("cannot read MIDI file: " + path);

    if (auto checked = checkMidiFile (bytes); checked.failed())
        return juce::Result::fail ("damaged MIDI file " + path + ": " + checked.getErrorMessage());

    juce::MidiFile midiFile;
    juce::MemoryInputStream stream (bytes, false);

    if (! midiFile.readFrom (stream))
        return juce::Result::fail ("not a standard MIDI file: " + path);

    // Applies the file's tempo events, so they are no longer needed when the loop below leaves out
    // meta events. At 48000 Hz, a message at 0.5 s goes to sample 24000.
    midiFile.convertTimestampTicksToSeconds();
    // Cleared only after the last step that can fail, so a failed load leaves the earlier events
    // in place.
    events.clear();

    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        for (const auto* holder : *midiFile.getTrack (track))
            if (const auto& message = holder->message; ! message.isMetaEvent())
                events.push_back ({ (juce::int64) std::llround (message.getTimeStamp() * sampleRate), message });

    // Stable, so that events at one position keep the order of their tracks.
    std::stable_sort (events.begin(), events.end(),
                      [] (const TimedEvent& a, const TimedEvent& b) { return a.samplePosition < b.samplePosition; });

    return juce::Result::ok();
}

void MidiSchedule::addEventsInBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& buffer) const
{
    const auto first = std::lower_bound (events.begin(), events.end(), blockStart,
                                         [] (const TimedEvent& e, juce::int64 position) { return e.samplePosition < position; });

    // The block's end is exclusive: for a block of 512 samples from 512, an event at 700 gets
    // offset 188, and one at 1024 belongs to the next block.
    for (auto e = first; e != events.end() && e->samplePosition < blockStart + numSamples; ++e)
        buffer.addEvent (e->message, (int) (e->samplePosition - blockStart));
}
} // namespace render
