#pragma once

#include <VoiceSignal.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Takes that trouble a pitch tracker, each with its truth: notes starting
// out of silence, breath or a hiss; a low speaking voice with the cycle-to-
// cycle irregularity of real speech; voices at the edges of a range whose
// second or third harmonic outweighs the fundamental.
namespace hardtakes
{
struct Take
{
    std::vector<float> signal;
    voice::Track sung;               // true frequency of every sample, 0 where nothing is voiced
    std::vector<std::size_t> onsets; // first sample of each voiced stretch
    std::vector<std::size_t> ends;   // one past the last sample of each voiced stretch
    double sampleRate = 48000.0;
};

// What comes right before each note.
enum class Lead
{
    silence,
    breath,   // low, broad noise at a third of the voice's level
    fricative // a hiss above 3 kHz at half the voice's level, running into the vowel
};

// Notes between lowestHz and highestHz (spread evenly in log frequency,
// shuffled), each 250 to 400 ms long with a 5 to 25 ms attack, every one of
// them after its lead. The source falls at 6 dB per octave, as a chest
// voice's does, through one of five vowels, so the harmonics near the first
// formant outweigh the fundamental of a low note.
Take onsets (Lead lead, int noteCount, float lowestHz, float highestHz, double sampleRate, uint32_t seed);

struct Irregularity
{
    float jitter = 0.005f;  // standard deviation of each cycle's frequency, relative
    float shimmer = 0.035f; // standard deviation of each cycle's amplitude, relative
    float breath = 0.15f;   // noise rms relative to the voice rms
};

// A low speaking voice: syllables of 120 to 350 ms between 91 and 126 Hz,
// each drifting within 20 cents of a note of the equal-tempered scale (the
// jitter aside), separated by 70 to 200 ms of silence, breath or hiss.
// Every syllable centres on a whole note so that a corrector has one clear
// target per syllable.
Take lowSpeech (double seconds, const Irregularity& irregularity, double sampleRate, uint32_t seed);

// The note each sample's true pitch belongs to (nearest whole MIDI note), -1
// where nothing is voiced.
std::vector<int> nearestNotes (const voice::Track& sung);

// A harmonic voice whose boostedHarmonic (2 or 3) stands boostDb above the
// fundamental, the rest falling at 12 dB per octave, following the track.
std::vector<float> strongHarmonicVoice (const voice::Track& track, int boostedHarmonic, float boostDb, float rms, double sampleRate);

// A harmonic voice whose fundamental stands fundamentalDb under the strongest
// of harmonics 2 to 4, or is missing altogether when fundamentalDb is not
// finite (a band-limited line). The second harmonic leads and the fourth is
// 3 dB under it; the odd ones start 20 dB under it, so the signal nearly
// repeats every half period, as a choir's low notes can; above them both
// series fall at 12 dB per octave. Breath noise at breath times the rms is
// added (seeded).
std::vector<float> weakFundamentalVoice (const voice::Track& track, float fundamentalDb, float breath, float rms, double sampleRate, uint32_t seed);

// A glide from startHz to endHz and back, exponential in frequency.
voice::Track glideThereAndBack (float startHz, float endHz, double seconds, double sampleRate);
} // namespace hardtakes
