/*
 * Runs synthetic singing through the whole processor and measures the pitch that comes out. The
 * note list is rendered to samples, hard-tuned by a freshly built harness, and then used again as
 * the timetable for judging the output, so rendering and judging must be given the same melody.
 * The last test measures no pitch: it checks that harsh input under random parameters and MIDI
 * notes keeps the output finite and bounded.
 */
#include "support/ConfiguredHarness.h"
#include "support/DetunedTakes.h"
#include "support/SignalAnalysis.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace
{
constexpr double fs48k = 48000.0;
// Holds for 48 kHz only. The judged frames are shifted by this amount, so a wrong value would let
// them slide into the neighbouring note.
constexpr int latencyAt48k = 1204;
constexpr int hardTunePreset = 1;
// Frames of 25 ms every 2 ms: short enough to show flutter inside a note.
constexpr size_t judgedFrame = 1200;
constexpr size_t frameHop = 96;
constexpr double settleSeconds = 0.03; // each note's first 30 ms are not judged

// Both melodies close on middle C.
std::vector<voice::Note> detunedMelody()
{
    return detunedtakes::detunedMelody ({ 60, -45, 0.8 });
}

std::vector<voice::Note> melodyForVibrato()
{
    return detunedtakes::melodyForVibrato ({ 60, -15, 0.8 });
}

struct PitchErrors
{
    std::vector<double> cents; // absolute error of every judged frame

    void report (const char* what) const
    {
        std::printf ("%s: %zu frames, median %.2f cents, %.1f %% within 5 cents, %.1f %% within 10 cents\n", what, cents.size(),
                     analysis::median (cents), 100.0 * analysis::shareAtMost (cents, 5.0), 100.0 * analysis::shareAtMost (cents, 10.0));
    }
};

// Measures the output's pitch frame by frame and compares it with the given
// note of each sung note. A frame is judged when the input it was made from
// (the output trails by the latency) lies wholly inside a note, after the
// note's first 30 ms.
PitchErrors pitchErrors (const std::vector<float>& output, const std::vector<voice::Note>& notes, bool againstSungPitch)
{
    PitchErrors errors;
    double noteStart = 0.0;

    for (const auto& note : notes)
    {
        const double noteEnd = noteStart + note.seconds;
        if (! note.rest)
        {
            // A note 60 sung 45 cents flat is wanted at 59.55 when judged against the sung pitch,
            // and at 60 otherwise.
            const float wantedNote = againstSungPitch ? note.midiNote + note.centsOff / 100.0f : note.midiNote;
            const double wantedHz = voice::midiToHz (wantedNote);
            const double trail = latencyAt48k;
            // Rounding up here and down at the end keeps frames inside the note. A note from 0 to
            // 0.8 s is judged from sample 1440 + 1204 = 2644 to 38400 + 1204 = 39604.
            const auto first = (size_t) std::ceil ((noteStart + settleSeconds) * fs48k + trail);
            const auto last = (size_t) std::floor (noteEnd * fs48k + trail);

            // Because of the trail, the end of the last note can lie past the output, hence the
            // second bound.
            for (size_t start = first; start + judgedFrame <= last && start + judgedFrame <= output.size(); start += frameHop)
            {
                // The search reaches about 386 cents either side of the wanted pitch, so a reading
                // an octave away cannot be returned.
                const auto estimate = analysis::fundamental ({ output, start, judgedFrame }, fs48k, wantedHz * 0.8, wantedHz * 1.25);
                // A frame without a pitch counts as an octave off instead of being dropped, so
                // lost voicing lowers the share that passes.
                errors.cents.push_back (estimate.hz > 0.0 ? std::abs (analysis::centsBetween (estimate.hz, wantedHz)) : 1200.0);
            }
        }
        // Rests move the clock on too, or every later note would be judged too early.
        noteStart = noteEnd;
    }

    return errors;
}

std::vector<float> sing (const std::vector<voice::Note>& notes, float vibratoCents, uint32_t seed = 1)
{
    auto style = detunedtakes::singingStyle (vibratoCents);
    style.seed = seed;
    return voice::render (voice::melodyTrack (notes, fs48k), style);
}

std::vector<float> hardTuned (const std::vector<float>& input, float correctionPercent = 100.0f)
{
    ProcessorHarness harness;
    harness.set ("key", 0.0f);
    harness.set ("scale", 1.0f);
    harness->setCurrentProgram (hardTunePreset);
    // Set after the program is chosen, so that a correction value belonging to the program cannot
    // replace the one asked for.
    harness.set ("correction", correctionPercent);
    harness->prepareToPlay (fs48k, 512);
    return harness.process (copies (input, 2))[0];
}
} // namespace

TEST (EndToEnd, HardTuneLandsAHeldMelodyOnItsNotes)
{
    const auto out = hardTuned (sing (detunedMelody(), 0.0f));
    const auto errors = pitchErrors (out, detunedMelody(), false);
    errors.report ("hard tune, held notes");

    // A share taken over a handful of frames would prove little, so enough frames must have been
    // judged first.
    ASSERT_GT (errors.cents.size(), 500u);
    EXPECT_GE (analysis::shareAtMost (errors.cents, 5.0), 0.95);
}

TEST (EndToEnd, HardTuneLandsAVibratoTakeOnItsNotes)
{
    const auto out = hardTuned (sing (melodyForVibrato(), 30.0f, 2));
    const auto errors = pitchErrors (out, melodyForVibrato(), false);
    errors.report ("hard tune, 30 cent vibrato");

    ASSERT_GT (errors.cents.size(), 500u);
    EXPECT_GE (analysis::shareAtMost (errors.cents, 5.0), 0.99);
}

TEST (EndToEnd, NoCorrectionLeavesTheVoiceWhereItWasSung)
{
    const auto out = hardTuned (sing (detunedMelody(), 0.0f), 0.0f);
    const auto errors = pitchErrors (out, detunedMelody(), true);
    errors.report ("correction 0 %, against the sung pitch");

    ASSERT_GT (errors.cents.size(), 500u);
    EXPECT_GE (analysis::shareAtMost (errors.cents, 5.0), 0.95);

    // The same output is judged again, now against the true notes, and has to miss them. Otherwise
    // the take would be too nearly in tune for the check above to tell untouched from corrected.
    const auto againstNotes = pitchErrors (out, detunedMelody(), false);
    EXPECT_GT (analysis::median (againstNotes.cents), 9.0) << "the detuning stays audible";
}

TEST (EndToEnd, OutputStaysFiniteWhateverTheInputAndSettings)
{
    // A hostile take: silence, full-scale square and noise, DC, clicks, a
    // voice below and a tone above the detector's ranges, and a sung phrase.
    std::vector<float> take (4800, 0.0f);
    std::mt19937 random (17);
    std::uniform_real_distribution<float> fullScale (-1.0f, 1.0f);

    // The sign flips every 120 samples, a 200 Hz square at 48 kHz. The same samples are replayed
    // at each rate below, so it becomes 400 Hz at 96 kHz.
    for (int n = 0; n < 24000; ++n)
        take.push_back ((n / 120) % 2 == 0 ? 1.0f : -1.0f);
    for (int n = 0; n < 24000; ++n)
        take.push_back (fullScale (random));
    take.insert (take.end(), 12000, 1.0f);
    for (int n = 0; n < 24000; ++n)
        take.push_back (n % 4000 == 0 ? 1.0f : 0.0f);

    voice::Style loud;
    loud.rms = 0.6f;
    const auto low = voice::steadyVoice (45.0f, 0.5, loud);
    const auto high = voice::steadyVoice (1500.0f, 0.5, loud);
    const auto phrase = sing (detunedMelody(), 60.0f, 5);
    take.insert (take.end(), low.begin(), low.end());
    take.insert (take.end(), high.begin(), high.end());
    // Needs a phrase of at least 96000 samples, two seconds at 48 kHz; a shorter melody would make
    // this read past its end.
    take.insert (take.end(), phrase.begin(), phrase.begin() + 96000);

    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        ProcessorHarness harness (sampleRate, 2, 2, 1024);
        // Created anew with a fixed seed for each rate, so a failure can be repeated.
        std::mt19937 automation (23);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        const auto out = harness.process (copies (take, 2), ProcessorHarness::randomBlocks (1024, 29),
                                          [&] (int, juce::MidiBuffer& midi) {
                                              // The host-facing value is normalised, so 0 to 1
                                              // covers each parameter's whole range.
                                              for (auto* parameter : harness->getParameters())
                                                  parameter->setValueNotifyingHost (unit (automation));
                                              // Draws from note 48 upwards, 0.5 giving note 60. No
                                              // note-off is ever added here, so held notes pile
                                              // up.
                                              midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (int) (unit (automation) * 24.0f), (juce::uint8) 100), 0);
                                          });

        // The limit of 1000 is 60 dB above full scale: it catches a runaway before it reaches
        // infinity and is no test of loudness.
        for (size_t channel = 0; channel < out.size(); ++channel)
            for (size_t n = 0; n < out[channel].size(); ++n)
                ASSERT_TRUE (std::isfinite (out[channel][n]) && std::abs (out[channel][n]) < 1000.0f)
                    << sampleRate << " Hz, channel " << channel << ", sample " << n << ": " << out[channel][n];
    }
}
