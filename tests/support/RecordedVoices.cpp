/*
 * Makes test voices with external programs: speech from text through festival, and sung notes from
 * a generated MIDI file through fluidsynth. The public calls build a key from all that shapes a
 * take and pass it to a cache, which renders only when the key is new. Both kinds of render check
 * that their tools are installed, write an input file, run the program and end in readRendered,
 * which settles rate and level. A sung take also carries its score. Problems come back inside the
 * Material, as missing for something not installed and as failure for the rest.
 */
#include "RecordedVoices.h"

#include "ExternalTools.h"
#include "VoiceQuality.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace recorded
{
namespace
{
const juce::File soundFont ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
const juce::File festivalVoices ("/usr/share/festival/voices");

constexpr int ticksPerQuarter = 960;
constexpr double ticksPerSecond = 2.0 * ticksPerQuarter; // at the 120 bpm the file declares
// Must agree with ticksPerSecond: 500000 microseconds make half a second per quarter, so 960 ticks
// pass in 0.5 s, or 1920 in a second.
constexpr int microsecondsPerQuarter = 500000;
constexpr int midiChannel = 1;
constexpr juce::uint8 velocity = 100;
constexpr int bendRangeSemitones = 24;
constexpr int registeredParameterHigh = 101, registeredParameterLow = 100, dataEntryHigh = 6, dataEntryLow = 38; // controller numbers
constexpr int bendRangeParameter = 0;
// The pitch wheel is a 14-bit value from 0 to 16383, and 8192 means no bend.
constexpr int bendCentre = 8192;
constexpr double releaseTailSeconds = 0.3; // rendered after the last key is let go

// The members point to string literals, so a Voice can be copied and returned freely.
struct Voice
{
    const char* name;
    const char* language;      // folder under the festival voices
    const char* folder;        // the voice's own folder
    const char* selectCommand; // the Scheme call that selects it
    const char* package;
    const char* sentences;
};

Voice voiceOf (Speaker speaker)
{
    constexpr const char* english = "The quick brown fox jumps over the lazy dog. "
                                    "She sells sea shells by the sea shore. "
                                    "Please call me back when you are ready to sing.";
    constexpr const char* italian = "Buongiorno, come stai oggi? "
                                    "Il cielo sopra la piazza e molto azzurro. "
                                    "Vorrei cantare una canzone con te stasera.";
    constexpr const char* czech = "Dobry den, jak se mate? "
                                  "Dnes je venku krasne pocasi. "
                                  "Chtel bych zpivat pisnicku s kamarady.";
    switch (speaker)
    {
        case Speaker::ked: return { "ked", "english", "ked_diphone", "(voice_ked_diphone)", "festvox-kdlpc16k", english };
        case Speaker::italianPc: return { "italianPc", "italian", "pc_diphone", "(voice_pc_diphone)", "festvox-itapc16k", italian };
        case Speaker::italianLp: return { "italianLp", "italian", "lp_diphone", "(voice_lp_diphone)", "festvox-italp16k", italian };
        case Speaker::czechKrb: return { "czechKrb", "czech", "czech_krb", "(voice_czech_krb)", "festvox-czech-krb", czech };
        // Handled after the switch, so that the function returns a voice on every path.
        case Speaker::kal: break;
    }
    return { "kal", "english", "kal_diphone", "(voice_kal_diphone)", "festvox-kallpc16k", english };
}

// Renders are slow next to the tests that use them and the same take is
// asked for again and again, so each is made once per process.
template <typename Make>
Material cached (const std::string& key, Make&& make)
{
    static std::mutex lock;
    static std::map<std::string, Material> takes;

    // Held while make runs, so two threads asking for the same take cannot both render it, and
    // other takes wait too. make must therefore not call cached itself, as the mutex is not
    // recursive. Missing and failed results are stored as well and are not tried again in this
    // process.
    const std::lock_guard<std::mutex> guard (lock);
    if (const auto found = takes.find (key); found != takes.end())
        return found->second;

    return takes.emplace (key, make()).first->second;
}

Material notInstalled (std::string name, const juce::String& why)
{
    Material material;
    material.name = std::move (name);
    material.missing = why.toStdString();
    return material;
}

Material failed (std::string name, const juce::String& why)
{
    Material material;
    material.name = std::move (name);
    material.failure = why.toStdString();
    return material;
}

void scaleToPeak (std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float sample : samples)
        peak = std::max (peak, std::abs (sample));
    // A silent take stays as it is, which avoids dividing by zero.
    if (peak > 0.0f)
        for (auto& sample : samples)
            sample *= peakLevel / peak;
}

// festival's own rate conversion leaves images of the voice's spectrum
// above its recording's band (up to 25 dB under the voice), which would
// read as brightness a corrector keeps or loses; a long windowed sinc leaves
// that band empty. Its cut-off is the recording's, so it only raises rates.
std::vector<float> upsampled (const std::vector<float>& samples, double fromRate, double toRate)
{
    // Rounding down keeps each read position below the input's length. From 16000 to 48000 Hz, 100
    // samples become 300, and output sample 4 is read at position 1.333.
    const auto length = (std::size_t) std::floor ((double) samples.size() * toRate / fromRate);
    std::vector<float> result (length);
    for (std::size_t i = 0; i < length; ++i)
        result[i] = (float) quality::valueBetweenSamples (samples, (double) i * fromRate / toRate);
    return result;
}

// Reads what a program wrote and brings it to the rate that was asked for.
Material readRendered (std::string name, const juce::File& file, double sampleRate)
{
    auto audio = externaltools::readWav (file);
    if (audio.samples.empty())
        return failed (std::move (name), "no audio in " + file.getFullPathName());
    const double recordedRate = audio.sampleRate;
    // Rates within half a hertz count as equal, here and in the test for resampling below.
    if (recordedRate > sampleRate + 0.5)
        return failed (std::move (name), "recorded at " + juce::String (recordedRate) + " Hz, above the asked " + juce::String (sampleRate) + " Hz");
    if (recordedRate < sampleRate - 0.5)
        audio.samples = upsampled (audio.samples, recordedRate, sampleRate);

    Material material;
    material.name = std::move (name);
    material.sampleRate = sampleRate;
    // Follows the recording and not the delivered rate: a 16000 Hz recording delivered at 48000 Hz
    // still has a bandwidth of 8000 Hz.
    material.bandwidthHz = 0.5 * std::min (recordedRate, sampleRate);
    material.samples = std::move (audio.samples);
    // Comes after the resampling, since values interpolated between samples can exceed the peak of
    // the recorded ones.
    scaleToPeak (material.samples);
    return material;
}

Material renderSpeech (Speaker speaker, const std::string& text, double sampleRate)
{
    const auto voice = voiceOf (speaker);
    const std::string name = std::string ("speech-") + voice.name;

    if (const auto missing = externaltools::missingProgram ("text2wave", "festival"); missing.isNotEmpty())
        return notInstalled (name, missing);
    if (! festivalVoices.getChildFile (voice.language).getChildFile (voice.folder).isDirectory())
        return notInstalled (name, juce::String ("festival voice ") + voice.folder + " not installed (Debian package " + voice.package + ")");

    const auto textFile = externaltools::scratchFile (name, ".txt");
    const auto wavFile = externaltools::scratchFile (name, ".wav");
    if (! textFile.replaceWithText (text))
        return failed (name, "cannot write " + textFile.getFullPathName());

    // The -eval argument selects the voice before any text is spoken; without it festival would
    // use its default voice.
    const auto run = externaltools::run ({ "text2wave", "-otype", "riff", "-eval", voice.selectCommand, "-o", wavFile.getFullPathName(), textFile.getFullPathName() });
    if (! run.succeeded)
        return failed (name, run.problem);

    return readRendered (name, wavFile, sampleRate);
}

// Lays the melody out in time, one note after the other, and fills score with the pitch and times
// of each note alongside the MIDI events. With Join::bend, notes that touch are played by moving
// the pitch wheel under one held key, as long as the interval fits the bend range.
juce::MidiFile scoreFile (SungVoice voice, const std::vector<Note>& melody, Join join, std::vector<ScoreNote>& score)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter), 0.0);
    // The enum's value is sent as the program number, so SungVoice must keep zero-based MIDI
    // program numbers.
    track.addEvent (juce::MidiMessage::programChange (midiChannel, (int) voice), 0.0);

    // Registered parameter 0 is the pitch-bend range: two octaves each way.
    track.addEvent (juce::MidiMessage::controllerEvent (midiChannel, registeredParameterHigh, bendRangeParameter), 0.0);
    track.addEvent (juce::MidiMessage::controllerEvent (midiChannel, registeredParameterLow, bendRangeParameter), 0.0);
    // Data entry acts on the parameter selected last, so the two selections above have to come
    // first. The high part counts semitones, the low part cents.
    track.addEvent (juce::MidiMessage::controllerEvent (midiChannel, dataEntryHigh, bendRangeSemitones), 0.0);
    track.addEvent (juce::MidiMessage::controllerEvent (midiChannel, dataEntryLow, 0), 0.0);

    double seconds = 0.0;
    // The key that is physically down, or -1 for none. During a bend it stays the key first
    // struck, not the pitch now heard.
    int soundingKey = -1;
    for (size_t index = 0; index < melody.size(); ++index)
    {
        const auto& note = melody[index];
        const double start = seconds;
        const double end = start + note.seconds;
        // The distance is taken from the held key, not from the previous note: in 60, 72, 84 the
        // second note is bent, but the third lies 24 away and is struck anew. The bound is strict
        // because a full 24 upwards would need 16384, one more than the wheel can hold.
        const bool bendsFromHeldKey = join == Join::bend && soundingKey >= 0 && std::abs (note.midiNote - soundingKey) < bendRangeSemitones;

        // Reached when a key was held on for a bend but the next note turned out to be too far
        // away.
        if (soundingKey >= 0 && ! bendsFromHeldKey)
            track.addEvent (juce::MidiMessage::noteOff (midiChannel, soundingKey), start * ticksPerSecond);

        if (bendsFromHeldKey)
        {
            // With key 60 held, note 62 gives 8192 + round (8192 * 2 / 24) = 8192 + 683 = 8875.
            const auto bend = bendCentre + (int) std::lround (bendCentre * (note.midiNote - soundingKey) / (double) bendRangeSemitones);
            track.addEvent (juce::MidiMessage::pitchWheel (midiChannel, std::clamp (bend, 0, 2 * bendCentre - 1)), start * ticksPerSecond);
        }
        else
        {
            // The wheel acts on the whole channel, so it must be back at the centre before the new
            // key sounds, or an earlier bend would detune it.
            track.addEvent (juce::MidiMessage::pitchWheel (midiChannel, bendCentre), start * ticksPerSecond);
            track.addEvent (juce::MidiMessage::noteOn (midiChannel, note.midiNote, velocity), start * ticksPerSecond);
            soundingKey = note.midiNote;
        }

        const bool last = index + 1 == melody.size();
        // A rest or the end of the melody releases the key, so no key is left down when the track
        // ends.
        const bool keyHeldOn = join == Join::bend && note.restAfter <= 0.0 && ! last;
        if (! keyHeldOn)
        {
            // Names the key that was struck, which after a bend differs from note.midiNote; a
            // note-off for the latter would leave the old key sounding.
            track.addEvent (juce::MidiMessage::noteOff (midiChannel, soundingKey), end * ticksPerSecond);
            soundingKey = -1;
        }

        // The end excludes the rest: two notes of 0.5 s with rests of 0.1 s are scored as 0 to 0.5
        // and 0.6 to 1.1.
        score.push_back ({ note.midiNote, start, end });
        seconds = end + note.restAfter;
    }

    // Events at the same tick keep the order they were added in, so a key
    // let go and struck again at one instant ends the old note first.
    track.addEvent (juce::MidiMessage::endOfTrack(), (seconds + releaseTailSeconds) * ticksPerSecond);
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (track);
    return file;
}

Material renderSung (SungVoice voice, const std::vector<Note>& melody, double sampleRate, Join join)
{
    const std::string name = "sung-" + nameOf (voice);
    if (const auto missing = externaltools::missingProgram ("fluidsynth", "fluidsynth"); missing.isNotEmpty())
        return notInstalled (name, missing);
    if (! soundFont.existsAsFile())
        return notInstalled (name, soundFont.getFullPathName() + " not found (Debian package fluid-soundfont-gm)");

    std::vector<ScoreNote> score;
    const auto midi = scoreFile (voice, melody, join, score);
    const auto midiFile = externaltools::scratchFile (name, ".mid");
    const auto wavFile = externaltools::scratchFile (name, ".wav");
    {
        // The inner scope closes the stream, and so flushes the file, before fluidsynth opens it.
        juce::FileOutputStream stream (midiFile);
        if (stream.failedToOpen() || ! midi.writeTo (stream))
            return failed (name, "cannot write " + midiFile.getFullPathName());
    }

    // -R 0 and -C 0 switch off reverb and chorus, which would otherwise smear one note into the
    // next. The rate is passed as a whole number; the rounding stays within the half hertz that
    // readRendered allows.
    const auto run = externaltools::run ({ "fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-r", juce::String ((int) std::lround (sampleRate)),
                                           "-T", "wav", "-O", "float", "-F", wavFile.getFullPathName(), soundFont.getFullPathName(),
                                           midiFile.getFullPathName() });
    if (! run.succeeded)
        return failed (name, run.problem);

    auto material = readRendered (name, wavFile, sampleRate);
    material.score = std::move (score);
    return material;
}

std::string melodyKey (const std::vector<Note>& melody)
{
    std::string key;
    // std::to_string writes six decimals, so a note of 0.5 s on key 60 without a rest becomes
    // "60/0.500000/0.000000;". Durations that differ only beyond the sixth decimal share a key.
    for (const auto& note : melody)
        key += std::to_string (note.midiNote) + "/" + std::to_string (note.seconds) + "/" + std::to_string (note.restAfter) + ";";
    return key;
}
} // namespace

std::vector<Speaker> allSpeakers()
{
    // Kept by hand: a new speaker needs an entry here and a case in voiceOf, which otherwise
    // answers with kal.
    return { Speaker::kal, Speaker::ked, Speaker::italianPc, Speaker::italianLp, Speaker::czechKrb };
}

std::string nameOf (Speaker speaker)
{
    return voiceOf (speaker).name;
}

std::string nameOf (SungVoice voice)
{
    // Any value but choirAahs gets the second name. As the name is part of the cache key, a
    // further voice needs its own name, or it would be given the takes of another.
    return voice == SungVoice::choirAahs ? "choir-aahs" : "voice-oohs";
}

Material speech (Speaker speaker, double sampleRate)
{
    return speech (speaker, voiceOf (speaker).sentences, sampleRate);
}

Material speech (Speaker speaker, const std::string& text, double sampleRate)
{
    // The free text comes last, so slashes in it cannot be mistaken for the separators of the
    // other fields.
    const auto key = "speech/" + nameOf (speaker) + "/" + std::to_string (sampleRate) + "/" + text;
    return cached (key, [&] { return renderSpeech (speaker, text, sampleRate); });
}

Material sung (SungVoice voice, const std::vector<Note>& melody, double sampleRate, Join join)
{
    // The join belongs in the key because the same melody gives a different sound when bent than
    // when struck.
    const auto key = "sung/" + nameOf (voice) + "/" + std::to_string (sampleRate) + "/" + std::to_string ((int) join) + "/" + melodyKey (melody);
    return cached (key, [&] { return renderSung (voice, melody, sampleRate, join); });
}

Material heldNotes (SungVoice voice, const std::vector<int>& midiNotes, double secondsEach, double restSeconds, double sampleRate)
{
    std::vector<Note> melody;
    melody.reserve (midiNotes.size());
    // The rest follows the last note too and lengthens the end of the take.
    for (const int midiNote : midiNotes)
        melody.push_back ({ midiNote, secondsEach, restSeconds });
    return sung (voice, melody, sampleRate);
}

Material legatoStep (SungVoice voice, int fromNote, int toNote, double secondsEach, double sampleRate, Join join)
{
    // Without rests the notes touch. Join::bend then keeps one key down for both if they lie less
    // than 24 semitones apart; otherwise the first key is released and the second struck at the
    // same tick.
    return sung (voice, { { fromNote, secondsEach, 0.0 }, { toNote, secondsEach, 0.0 } }, sampleRate, join);
}
} // namespace recorded
