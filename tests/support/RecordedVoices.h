#pragma once

#include "Availability.h"

#include <string>
#include <vector>

// Recorded voices from Debian packages, rendered when a test asks for them:
// festival's diphone voices (recordings of real speakers, joined) speaking
// sentences, and the General MIDI sound font's sampled choir and "oo" voice
// singing notes through fluidsynth. Every render is cached for the rest of
// the process. When a program, voice or sound font is missing the material
// comes back without samples and says why, so a test can skip (a render that
// fails although everything is installed says so in failure instead):
//     const auto take = recorded::speech (recorded::Speaker::kal, 48000.0);
//     SKIP_OR_FAIL_UNLESS_AVAILABLE (take);
namespace recorded
{
// One note of a sung take, in seconds from the start of the take.
struct ScoreNote
{
    int midiNote = 60;
    double start = 0.0;
    double end = 0.0;
};

struct Material : Availability
{
    std::string name;
    std::vector<float> samples; // mono, peak at peakLevel
    double sampleRate = 0.0;
    std::vector<ScoreNote> score; // what is sung when; empty for speech
    double bandwidthHz = 0.0;     // half the rate of the recording: nothing lies above it
    double seconds() const { return sampleRate > 0.0 ? (double) samples.size() / sampleRate : 0.0; }
};

// Every take is scaled to this peak (-6 dBFS).
inline constexpr float peakLevel = 0.5f;

// festival's recorded diphone voices, by the speaker's name in festival.
enum class Speaker
{
    kal,       // American English, male (festvox-kallpc16k)
    ked,       // American English, male (festvox-kdlpc16k)
    italianPc, // Italian, male (festvox-itapc16k)
    italianLp, // Italian, female (festvox-italp16k)
    czechKrb   // Czech, a boy (festvox-czech-krb)
};

std::vector<Speaker> allSpeakers();
std::string nameOf (Speaker speaker);

// Three sentences in the speaker's language, 6 to 11 seconds, brought to the
// asked rate by a long windowed sinc. The English and Italian voices are
// 16 kHz recordings (nothing above 8 kHz), the Czech one 32 kHz; a rate below
// the recording's is a failure.
Material speech (Speaker speaker, double sampleRate);
Material speech (Speaker speaker, const std::string& text, double sampleRate);

// The two voice presets of the General MIDI sound font (their program
// numbers, counted from 0).
enum class SungVoice
{
    choirAahs = 52,
    voiceOohs = 53
};

std::string nameOf (SungVoice voice);

struct Note
{
    int midiNote = 60;
    double seconds = 1.0;   // how long the key is held
    double restAfter = 0.0; // silence before the next note
};

// How a note follows the one before when there is no rest between them:
// struck again at the same instant (the old sample's release overlaps the
// new note's attack, as a sampler plays legato), or the first note held on
// and bent to each new pitch in one step (a single voice, no overlap; a new
// key is struck only for a step of two octaves or more). A bent sample
// keeps its own slow drift of some 15 cents.
enum class Join
{
    restrike,
    bend
};

// The notes at velocity 100 on a dry sound font: no reverb, no chorus.
Material sung (SungVoice voice, const std::vector<Note>& melody, double sampleRate, Join join = Join::restrike);

// Each note held for secondsEach, separated by a rest of restSeconds.
Material heldNotes (SungVoice voice, const std::vector<int>& midiNotes, double secondsEach, double restSeconds, double sampleRate);

// From one note to the next without a gap, each held for secondsEach.
Material legatoStep (SungVoice voice, int fromNote, int toNote, double secondsEach, double sampleRate, Join join = Join::restrike);
} // namespace recorded
