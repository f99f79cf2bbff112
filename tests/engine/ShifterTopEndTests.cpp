#include "support/ConfiguredHarness.h"
#include "support/DetunedTakes.h"
#include "support/ShifterDrive.h"
#include "support/VoiceQuality.h"
#include <VoiceSignal.h>

#include <engine/FormantShift.h>
#include <engine/PitchShifter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

// The long-term spectrum's top end through the shifter with the formants
// kept: the voice's air and brilliance stay at the input's level whether
// the shift is a few cents or a fifth.
namespace
{
constexpr double fs48k = 48000.0;
constexpr double judgedFrom = 0.25; // seconds
constexpr double bandTolerance = 0.5;
constexpr int hardTunePreset = 1;
const std::vector<double> topBands { 4000.0, 8000.0, 16000.0 };

std::vector<double> bandChange (const std::vector<float>& input, const std::vector<float>& output)
{
    const auto from = (size_t) (judgedFrom * fs48k);
    const auto latency = (size_t) lookaheadFor (fs48k);
    const auto length = output.size() - from;
    const auto in = quality::bandLevelsDb (input, from - latency, length, fs48k, topBands);
    const auto out = quality::bandLevelsDb (output, from, length, fs48k, topBands);
    return { out[0] - in[0], out[1] - in[1] };
}

voice::Style breathyVowel (voice::Vowel vowel, float breath)
{
    voice::Style style;
    style.sampleRate = fs48k;
    style.vowel = vowel;
    style.breathLevel = breath;
    return style;
}
} // namespace

TEST (ShifterTopEnd, KeptFormantsKeepTheHighBandsAtEveryShift)
{
    struct Input
    {
        const char* name;
        double hz;
        voice::Style style;
    };

    const Input inputs[] = {
        { "vowel A at 196 Hz with breath", 196.0, breathyVowel (voice::vowelA(), 0.05f) },
        { "vowel E at 130.81 Hz with breath", 130.81, breathyVowel (voice::vowelE(), 0.1f) },
        { "vowel O at 311.13 Hz with breath", 311.13, breathyVowel (voice::vowelO(), 0.05f) },
    };

    FormantShift keptFormants;
    keptFormants.prepare (fs48k, { 0.0f, true });

    for (const auto& in : inputs)
    {
        const auto input = voice::render (voice::steadyTrack ((float) in.hz, 1.5, fs48k), in.style);
        for (const double semitones : { 0.3, -0.4, 2.0, -2.0, 4.0, -4.0, 7.0, -7.0 })
        {
            shifterdrive::Drive drive;
            drive.periodBeforeFirstSample = true;
            drive.period = fs48k / in.hz;
            drive.ratio = (float) std::exp2 (semitones / 12.0);
            drive.formantRate = keptFormants.grainRateFor (drive.ratio);
            const auto change = bandChange (input, shifterdrive::shifted (input, drive));
            const auto label = std::string (in.name) + ", " + std::to_string (semitones) + " semitones";
            std::printf ("%s: 4-8 kHz %+.2f dB, 8-16 kHz %+.2f dB\n", label.c_str(), change[0], change[1]);
            EXPECT_NEAR (change[0], 0.0, bandTolerance) << label;
            EXPECT_NEAR (change[1], 0.0, bandTolerance) << label;
        }
    }
}

// Hard Tune on a take sung 10 to 45 cents off every note, as a user first
// tries it: the top end stays where it was.
TEST (ShifterTopEnd, HardTuneOnADetunedTakeKeepsTheHighBands)
{
    const auto style = detunedtakes::singingStyle (0.0f);
    const auto input = voice::render (voice::melodyTrack (detunedtakes::detunedMelody ({ 59, -20, 0.8 }), fs48k), style);

    for (const float preserve : { 1.0f, 0.0f })
    {
        ProcessorHarness harness;
        harness->setCurrentProgram (hardTunePreset);
        harness.set ("key", 0);
        harness.set ("scale", 1);
        harness.set ("formantPreserve", preserve);
        harness->prepareToPlay (fs48k, 512);
        const auto output = harness.process (copies (input, 2))[0];
        const auto change = bandChange (input, output);
        std::printf ("hard tune, formants %s: 4-8 kHz %+.2f dB, 8-16 kHz %+.2f dB\n", preserve > 0.5f ? "kept" : "moving", change[0], change[1]);
        EXPECT_NEAR (change[0], 0.0, bandTolerance) << preserve;
        EXPECT_NEAR (change[1], 0.0, bandTolerance) << preserve;
    }
}

// Two sung notes sounding at once, as where a restruck note's release
// overlaps the next one's attack: the marks follow the new note's period
// through a waveform that does not repeat at it, so overlapping grains read
// the input apart, and their highs must not come out weaker for it.
TEST (ShifterTopEnd, OverlappingNotesKeepTheHighBandsThroughASmallCorrection)
{
    constexpr double oldHz = 261.63, newHz = 329.63;
    const auto style = breathyVowel (voice::vowelO(), 0.05f);
    const auto oldNote = voice::render (voice::steadyTrack ((float) oldHz, 1.5, fs48k), style);
    const auto newNote = voice::render (voice::steadyTrack ((float) newHz, 1.5, fs48k), style);

    std::vector<float> input (oldNote.size());
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = 0.5f * (oldNote[n] + newNote[n]);

    FormantShift keptFormants;
    keptFormants.prepare (fs48k, { 0.0f, true });
    for (const double cents : { 12.0, -20.0, 35.0 })
    {
        shifterdrive::Drive drive;
        drive.periodBeforeFirstSample = true;
        drive.period = fs48k / newHz;
        drive.ratio = (float) std::exp2 (cents / 1200.0);
        drive.formantRate = keptFormants.grainRateFor (drive.ratio);
        const auto change = bandChange (input, shifterdrive::shifted (input, drive));
        std::printf ("%+.0f cents: 4-8 kHz %+.2f dB, 8-16 kHz %+.2f dB\n", cents, change[0], change[1]);
        EXPECT_NEAR (change[0], 0.0, bandTolerance) << cents;
        EXPECT_NEAR (change[1], 0.0, bandTolerance) << cents;
    }
}
