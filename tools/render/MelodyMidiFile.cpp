/*
 * Builds a one-track MIDI sequence from a list of notes and, when pitch frames are given, adds
 * wheel moves that trace the corrected pitch around each note. Times in seconds become ticks at a
 * fixed tempo that the track also states, so both must come from the same constants. The notes add
 * their events in turn, and the sequence is sorted and its note-ons paired with their note-offs
 * before it goes into the file.
 */
#include "MelodyMidiFile.h"

#include <cmath>

namespace render
{
namespace
{
constexpr int channel = 1;
constexpr int trackNameMetaType = 3;
constexpr double secondsPerMinute = 60.0;
constexpr double microsecondsPerSecond = 1.0e6;
// 960 ticks per quarter at 120 quarters per minute make 1920 ticks per second, so 1.5 s falls on
// tick 2880.
constexpr double ticksPerSecond = MelodyMidiFile::ticksPerQuarterNote * MelodyMidiFile::beatsPerMinute / secondsPerMinute;

// A new bend is written only when the deviation moved by more than this.
constexpr float smallestBendStepSemitones = 0.01f;

constexpr int rpnMsb = 101, rpnLsb = 100, dataEntryMsb = 6, dataEntryLsb = 38;
constexpr int pitchBendRangeRpn = 0;

double ticksAt (double seconds)
{
    return std::round (std::max (0.0, seconds) * ticksPerSecond);
}

// The first two controllers select the parameter and the last two set its value, so their order
// matters; events added at the same time keep the order they were added in.
void addBendRange (juce::MidiMessageSequence& track)
{
    for (const auto& [controller, value] : { std::pair { rpnMsb, pitchBendRangeRpn }, std::pair { rpnLsb, pitchBendRangeRpn },
                                             std::pair { dataEntryMsb, MelodyMidiFile::bendRangeSemitones }, std::pair { dataEntryLsb, 0 } })
        track.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), 0.0);
}

// A deviation outside the range is clamped to it: 0 semitones gives 8192, -1 gives 4096, and -3
// gives the same 0 as -2.
int bendValueFor (float semitones)
{
    constexpr auto range = (float) MelodyMidiFile::bendRangeSemitones;
    return juce::MidiMessage::pitchbendToPitchwheelPos (juce::jlimit (-range, range, semitones), range);
}

// The bends inside one note, after the centred bend that starts it.
void addBendsOfNote (juce::MidiMessageSequence& track, const MelodyNote& note, const std::vector<PitchFrame>& frames)
{
    auto lastDeviation = 0.0f;

    for (const auto& frame : frames)
    {
        if (frame.seconds <= note.startSeconds || frame.seconds > note.endSeconds || ! frame.voiced)
            continue;

        const auto deviation = frame.correctedNote - (float) note.note;

        if (std::abs (deviation - lastDeviation) > smallestBendStepSemitones)
        {
            track.addEvent (juce::MidiMessage::pitchWheel (channel, bendValueFor (deviation)), ticksAt (frame.seconds));
            // Moves only when a bend is written, so slow drift adds up: deviations of 0.006 and
            // then 0.012 write one bend, at the second.
            lastDeviation = deviation;
        }
    }
}
} // namespace

juce::MidiFile MelodyMidiFile::build (const std::vector<MelodyNote>& notes, const std::vector<PitchFrame>* bendFrames,
                                      const juce::String& trackName)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (secondsPerMinute / beatsPerMinute * microsecondsPerSecond)), 0.0);
    track.addEvent (juce::MidiMessage::textMetaEvent (trackNameMetaType, trackName), 0.0);

    if (bendFrames != nullptr)
        addBendRange (track);

    for (const auto& note : notes)
    {
        // Centres the wheel ahead of the note-on; otherwise the note would start with the last
        // bend of the note before it.
        if (bendFrames != nullptr)
            track.addEvent (juce::MidiMessage::pitchWheel (channel, bendValueFor (0.0f)), ticksAt (note.startSeconds));

        track.addEvent (juce::MidiMessage::noteOn (channel, note.note, (juce::uint8) note.velocity), ticksAt (note.startSeconds));

        if (bendFrames != nullptr)
            addBendsOfNote (track, note, *bendFrames);

        track.addEvent (juce::MidiMessage::noteOff (channel, note.note), ticksAt (note.endSeconds));
    }

    track.sort();
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (track);
    return file;
}

bool MelodyMidiFile::write (const juce::MidiFile& file, juce::OutputStream& stream)
{
    return file.writeTo (stream, 1);
}
} // namespace render
