/*
 * Turns per-frame pitch targets into notes, then gives the notes velocities from the audio. Frames
 * with the same rounded target are gathered into runs, runs of one note across a brief dropout are
 * joined, and runs that are still too short are dropped or merged into the note they lead to. The
 * notes leave that step with velocity 0, so the level pass has to follow, on the same take, before
 * they are used as MIDI.
 */
#include "MelodyNotes.h"

#include <algorithm>
#include <cmath>

namespace render
{
namespace
{
constexpr double longestBridgedGapSeconds = 0.03;
constexpr double shortestNoteSeconds = 0.04;

// The voice's RMS level mapped onto the velocities: this many decibels below
// full scale is the softest, full scale the loudest.
constexpr double softestLevelDb = -48.0;
constexpr int softestVelocity = 1;
constexpr int loudestVelocity = 127;
constexpr int levelReadBlock = 8192;

// Returns -1 for a frame that holds no note, so unvoiced stretches form runs of their own that can
// be skipped.
int heldTarget (const PitchFrame& frame)
{
    return frame.voiced && frame.targetNote >= 0.0f ? juce::roundToInt (frame.targetNote) : -1;
}

// Joins a run to the one before it when both hold the same note. With note 60 ending at 1.00 s,
// another 60 from 1.02 s extends it, while one from 1.05 s starts a new entry.
void appendOrBridge (std::vector<MelodyNote>& notes, const MelodyNote& run)
{
    if (! notes.empty() && notes.back().note == run.note && run.startSeconds - notes.back().endSeconds <= longestBridgedGapSeconds)
        notes.back().endSeconds = run.endSeconds;
    else
        notes.push_back (run);
}

double rmsOf (juce::AudioFormatReader& take, juce::int64 start, juce::int64 end, bool& readOk)
{
    juce::AudioBuffer<float> block ((int) take.numChannels, levelReadBlock);
    double sumOfSquares = 0.0;
    juce::int64 count = 0;

    for (auto position = start; position < end; position += levelReadBlock)
    {
        const auto length = (int) std::min ((juce::int64) levelReadBlock, end - position);

        if (! take.read (&block, 0, length, position, true, true))
        {
            // Only ever cleared, so one failed read stays visible after later notes succeed.
            readOk = false;
            return 0.0;
        }

        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            for (int i = 0; i < length; ++i)
                sumOfSquares += (double) block.getSample (channel, i) * block.getSample (channel, i);

        count += (juce::int64) length * block.getNumChannels();
    }

    // An empty range has no samples to average and counts as silence.
    return count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0;
}

// The floor also catches silence, which gives velocity 1. At -24 dB the proportion is 0.5, so the
// result is 1 + 63 = 64; levels above full scale are clamped to 127.
int velocityForLevel (double rms)
{
    const auto decibels = juce::Decibels::gainToDecibels (rms, softestLevelDb);
    const auto proportion = (decibels - softestLevelDb) / -softestLevelDb;
    return juce::jlimit (softestVelocity, loudestVelocity,
                         softestVelocity + juce::roundToInt (proportion * (loudestVelocity - softestVelocity)));
}
} // namespace

std::vector<MelodyNote> heldNotes (const std::vector<PitchFrame>& frames, double frameSeconds)
{
    std::vector<MelodyNote> runs;

    for (size_t i = 0; i < frames.size();)
    {
        const auto target = heldTarget (frames[i]);
        auto end = i + 1;

        while (end < frames.size() && heldTarget (frames[end]) == target)
            ++end;

        // A frame describes the update interval that ends at its time.
        if (target >= 0)
            appendOrBridge (runs, { frames[i].seconds - frameSeconds, frames[end - 1].seconds, target, 0 });

        i = end;
    }

    // A blip that leads straight into a note is the voice passing through a
    // scale note on its way there, so it counts as the start of that note.
    std::vector<MelodyNote> notes;
    // Start of a blip waiting for the next run to take it over; negative means there is none.
    auto pendingStart = -1.0;

    for (size_t i = 0; i < runs.size(); ++i)
    {
        auto run = runs[i];

        if (pendingStart >= 0.0)
            run.startSeconds = pendingStart;

        pendingStart = -1.0;
        const auto leadsIntoNext = i + 1 < runs.size() && runs[i + 1].startSeconds - run.endSeconds <= longestBridgedGapSeconds;

        // Tests the run's own length, not the length with a borrowed start, so a chain of blips
        // never adds up to a note. A blip on 59 from 1.00 to 1.02 s followed by 60 until 1.30 s
        // yields one note 60 from 1.00 s.
        if (runs[i].endSeconds - runs[i].startSeconds >= shortestNoteSeconds)
            notes.push_back (run);
        else if (leadsIntoNext)
            pendingStart = run.startSeconds;
    }

    return notes;
}

bool setVelocitiesFromLevel (juce::AudioFormatReader& take, std::vector<MelodyNote>& notes)
{
    bool readOk = true;

    for (auto& note : notes)
    {
        const auto start = juce::jlimit ((juce::int64) 0, take.lengthInSamples, (juce::int64) std::llround (note.startSeconds * take.sampleRate));
        // Limited from below by start, so a note that lies outside the take gives an empty range,
        // not a negative one.
        const auto end = juce::jlimit (start, take.lengthInSamples, (juce::int64) std::llround (note.endSeconds * take.sampleRate));
        note.velocity = velocityForLevel (rmsOf (take, start, end, readOk));
    }

    return readOk;
}
} // namespace render
