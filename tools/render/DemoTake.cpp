#include "DemoTake.h"

#include "AudioWriter.h"
#include "StagedFile.h"

#include <VoiceSignal.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace render
{
namespace
{
constexpr float voiceLevel = 0.12f;
constexpr float vibratoHz = 5.2f;
constexpr float vibratoCents = 12.0f;
constexpr float breathLevel = 0.04f;
constexpr double slideSeconds = 0.35;

// A3 = 57 ... A4 = 69; each note misses its pitch by the cents given. With
// the vibrato on top a note strays at most 44 cents, short of half a
// semitone, so the nearest note of A minor is always the meant one.
const std::vector<voice::Note>& firstPhrase()
{
    static const std::vector<voice::Note> notes {
        { 0.0f, 0.0f, 0.3, true },
        { 57.0f, 30.0f, 0.55 },
        { 60.0f, -28.0f, 0.5 },
        { 64.0f, 25.0f, 0.6 },
        { 62.0f, -32.0f, 0.45 },
        { 60.0f, 28.0f, 0.7 },
        { 0.0f, 0.0f, 0.35, true },
        { 60.0f, -20.0f, 0.45 },
    };
    return notes;
}

// Starts on the note the slide arrives at.
const std::vector<voice::Note>& secondPhrase()
{
    static const std::vector<voice::Note> notes {
        { 64.0f, 30.0f, 0.6 },
        { 62.0f, 20.0f, 0.45 },
        { 60.0f, -30.0f, 0.45 },
        { 59.0f, 32.0f, 0.45 },
        { 57.0f, -25.0f, 1.0 },
        { 0.0f, 0.0f, 0.4, true },
    };
    return notes;
}

float sungHz (const voice::Note& note)
{
    return voice::midiToHz (note.midiNote + note.centsOff / 100.0f);
}

// An even glide in pitch from one frequency to the other.
voice::Track slide (float fromHz, float toHz, double seconds)
{
    const auto length = (size_t) std::lround (seconds * DemoTake::sampleRate);
    voice::Track track (length);

    for (size_t i = 0; i < length; ++i)
        track[i] = fromHz * std::pow (toHz / fromHz, (float) i / (float) length);

    return track;
}

voice::Track demoTrack()
{
    auto track = voice::melodyTrack (firstPhrase(), DemoTake::sampleRate);
    const auto glide = slide (sungHz (firstPhrase().back()), sungHz (secondPhrase().front()), slideSeconds);
    const auto rest = voice::melodyTrack (secondPhrase(), DemoTake::sampleRate);

    track.insert (track.end(), glide.begin(), glide.end());
    track.insert (track.end(), rest.begin(), rest.end());
    return track;
}
} // namespace

juce::StringArray DemoTake::musicalContext()
{
    return { "key=A", "scale=Minor" };
}

std::vector<float> DemoTake::synthesise()
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.rms = voiceLevel;
    style.vibratoHz = vibratoHz;
    style.vibratoCents = vibratoCents;
    style.breathLevel = breathLevel;
    return voice::render (demoTrack(), style);
}

juce::Result DemoTake::write (const juce::File& file)
{
    const auto samples = synthesise();
    StagedFile staged (file);
    auto stream = staged.createStream();

    if (auto opened = staged.checkWritten(); opened.failed())
        return opened;

    juce::WavAudioFormat wav;
    auto writer = createAudioWriter (wav, std::move (stream), sampleRate, 1, bitsPerSample, 0);

    if (writer == nullptr)
        return juce::Result::fail ("cannot encode the demo input");

    const float* channels[] = { samples.data() };

    if (! writer->writeFromFloatArrays (channels, 1, (int) samples.size()))
        return juce::Result::fail ("cannot write the demo input " + file.getFullPathName());

    writer.reset();
    return staged.commit();
}
} // namespace render
