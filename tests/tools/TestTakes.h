#pragma once

#include "AudioFileIO.h"

#include <vector>

// Voice-like takes for the renderer's tests, built on the shared voice
// generator, with the truth about every note kept beside the audio.
namespace takes
{
struct SungNote
{
    double startSeconds;
    double endSeconds;
    float intendedNote; // MIDI note the singer means
    float centsOff;     // how far the sung pitch misses it
};

struct Take
{
    audiofile::Channels channels;
    double sampleRate = 48000.0;
    std::vector<SungNote> notes;

    double seconds() const { return channels.empty() ? 0.0 : (double) channels[0].size() / sampleRate; }
};

// Five notes of A minor, each sung 25 to 35 cents off, no vibrato, with a
// rest in the middle. Stereo takes carry the same melody on another vowel
// and level on the right.
Take detunedMelody (double sampleRate, int numChannels);

// One pitch held for the whole take, after and before a little silence.
Take steadyNote (float midiNote, float centsOff, double seconds, double sampleRate);

// Voice, then silence, then voice again.
Take voiceSilenceVoice (double sampleRate);
} // namespace takes
