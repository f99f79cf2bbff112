/*
 * Builds synthetic sung takes whose correct pitches and note times are known beforehand. Each
 * public function only writes down a list of notes and rests; the shared helper turns that list
 * into a timeline of sung notes and into one or two rendered channels, so the truth and the audio
 * come from the same data.
 */
#include "TestTakes.h"

#include <VoiceSignal.h>

namespace takes
{
namespace
{
constexpr double leadInSeconds = 0.2;
constexpr float rightChannelGain = 0.7f;

// Renders the notes (rests included) and records where each sung note lies.
Take sing (const std::vector<voice::Note>& notes, double sampleRate, int numChannels, float vibratoCents = 0.0f)
{
    Take take;
    take.sampleRate = sampleRate;

    // Rests move the clock but leave no entry. In detunedMelody the first note runs from 0.2 to
    // 0.8 s, and the rest after the third puts the fourth at 2.25 s.
    double time = 0.0;
    for (const auto& note : notes)
    {
        if (! note.rest)
            take.notes.push_back ({ time, time + note.seconds, note.midiNote, note.centsOff });
        time += note.seconds;
    }

    const auto track = voice::melodyTrack (notes, sampleRate);

    voice::Style left;
    left.sampleRate = sampleRate;
    left.breathLevel = 0.03f;
    left.vibratoHz = 5.0f;
    left.vibratoCents = vibratoCents;
    take.channels.push_back (voice::render (track, left));

    // Both channels render the same track, so pitch and timing agree between them. Any count above
    // 1 gives exactly two channels.
    if (numChannels > 1)
    {
        auto right = left;
        right.vowel = voice::vowelE();
        right.rms = left.rms * rightChannelGain;
        right.seed = 7;
        take.channels.push_back (voice::render (track, right));
    }

    return take;
}
} // namespace

Take detunedMelody (double sampleRate, int numChannels)
{
    return sing ({ { 0.0f, 0.0f, leadInSeconds, true },
                   { 57.0f, 30.0f, 0.6 },
                   { 60.0f, -28.0f, 0.6 },
                   { 64.0f, 35.0f, 0.6 },
                   { 0.0f, 0.0f, 0.25, true },
                   { 62.0f, -32.0f, 0.6 },
                   { 59.0f, 25.0f, 0.6 },
                   { 0.0f, 0.0f, leadInSeconds, true } },
                 sampleRate, numChannels);
}

Take steadyNote (float midiNote, float centsOff, double seconds, double sampleRate)
{
    // The given seconds cover the note alone; the two silences add 0.4 s to the take.
    return sing ({ { 0.0f, 0.0f, leadInSeconds, true },
                   { midiNote, centsOff, seconds },
                   { 0.0f, 0.0f, leadInSeconds, true } },
                 sampleRate, 1);
}

Take voiceSilenceVoice (double sampleRate)
{
    return sing ({ { 57.0f, 20.0f, 1.5 }, { 0.0f, 0.0f, 1.5, true }, { 62.0f, -20.0f, 1.5 } }, sampleRate, 1);
}
} // namespace takes
