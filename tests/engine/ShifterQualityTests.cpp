/*
 * Voice-like tones of known pitch are rendered and sent through the pitch shifter, and the output
 * is measured against the input. The period and ratio are worked out from the known pitch and
 * handed over in a `Drive`, so no detector error enters the figures. One test shifts clean,
 * jittered and breathy versions of a tone and judges pitch, jitter and noise in turn. The other
 * leaves the ratio alone and expects the input back, delayed by the lookahead. Both skip the first
 * quarter second and print their figures along with the checks.
 */
#include "support/ShifterDrive.h"
#include "support/SungVoice.h"
#include "support/VoiceQuality.h"
#include <VoiceSignal.h>

#include <engine/PitchShifter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using shifterdrive::Drive;
using shifterdrive::shifted;

namespace
{
constexpr double judgedFrom = 0.25; // seconds: the shifter has settled
constexpr double centsPerOctave = 1200.0;

// Positive when `hz` is sharp of the reference, negative when flat; both must be above zero for
// the logarithm.
double centsOff (double hz, double referenceHz)
{
    return centsPerOctave * std::log2 (hz / referenceHz);
}

// A frame goes to exactly one of the three, so an octave slip is counted instead of pulling the
// median and the spread.
struct PitchFigures
{
    std::vector<double> cents; // per frame, signed, against the wanted pitch
    int subharmonicFrames = 0;
    int unpitchedFrames = 0;
};

PitchFigures pitchAgainst (const std::vector<float>& signal, size_t from, size_t to, double sampleRate, double wantedHz)
{
    PitchFigures figures;
    // The search reaches down past a third of the wanted pitch, so period doubling and tripling
    // can be found. For 220 Hz it spans 68.75 to 330 Hz, which takes in 110 and 73.3 Hz.
    for (const auto& frame : quality::pitchTrack (signal, from, to, sampleRate, wantedHz / 3.2, wantedHz * 1.5))
    {
        // Tested first, because a frame without pitch would otherwise pass as a subharmonic one.
        // The next limit, 0.75, lies between the octave below and the note: 165 Hz for a wanted
        // 220 Hz.
        if (frame.hz <= 0.0)
            ++figures.unpitchedFrames;
        else if (frame.hz < 0.75 * wantedHz)
            ++figures.subharmonicFrames;
        else
            figures.cents.push_back (centsOff (frame.hz, wantedHz));
    }
    return figures;
}

voice::Style styleAt (double sampleRate, voice::Vowel vowel, float breath)
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.vowel = vowel;
    style.breathLevel = breath;
    return style;
}
} // namespace

// A voice-like tone held 30 cents flat and tuned to its note, as Hard Tune
// does, at fundamentals whose periods are not whole samples.
TEST (ShifterQuality, SteadyVoiceLandsOnItsNoteWithoutJitterOrRoughness)
{
    struct Case
    {
        double sampleRate;
        double targetHz;
        voice::Vowel vowel;
        double semitones; // the shift; 30 cents flat unless set
        const char* what;
    };

    std::vector<Case> cases;
    for (const double sampleRate : { 44100.0, 48000.0 })
        for (const double hz : { 110.0, 130.81, 220.0, 349.23, 466.16, 523.25, 880.0 })
            cases.push_back ({ sampleRate, hz, voice::vowelA(), 0.3, "vowel A, 30 cents up" });
    cases.push_back ({ 48000.0, 220.0, voice::vowelU(), 0.3, "rounded-peak vowel U, 30 cents up" });
    cases.push_back ({ 44100.0, 174.61, voice::vowelU(), 0.3, "rounded-peak vowel U, 30 cents up" });
    cases.push_back ({ 48000.0, 261.63, voice::vowelA(), 4.0, "vowel A, 4 semitones up, formants kept" });
    cases.push_back ({ 48000.0, 261.63, voice::vowelO(), -4.0, "vowel O, 4 semitones down, formants kept" });
    cases.push_back ({ 44100.0, 196.0, voice::vowelE(), 4.0, "vowel E, 4 semitones up, formants kept" });

    constexpr double seconds = 1.0;
    constexpr double naturalJitter = 0.003;
    constexpr float breath = 0.02f;

    for (const auto& c : cases)
    {
        // The tone is sung off by the shift so that the output lands on the target. For 220 Hz and
        // 0.3 semitones, 220 * 2^(-0.025) gives about 216.22 Hz and a ratio near 1.0175; a shift
        // of -4 gives a sung pitch above the target and a ratio near 0.794.
        const double sungHz = c.targetHz * std::exp2 (-c.semitones / 12.0);
        const auto label = std::to_string ((int) c.sampleRate) + " Hz, " + std::to_string (c.targetHz) + " Hz, " + c.what;
        const auto steady = voice::steadyTrack ((float) sungHz, seconds, c.sampleRate);

        Drive drive;
        drive.periodBeforeFirstSample = true;
        drive.sampleRate = c.sampleRate;
        // In input samples, from the sung pitch and not the target. The same drive serves all
        // three renders, so the jittered one is shifted with the mean period while its cycles
        // vary.
        drive.period = c.sampleRate / sungHz;
        drive.ratio = (float) (c.targetHz / sungHz);
        const auto from = (size_t) (judgedFrom * c.sampleRate);

        // Pitch, from a clean tone.
        const auto clean = voice::render (steady, styleAt (c.sampleRate, c.vowel, 0.0f));
        const auto out = shifted (clean, drive);
        const auto pitch = pitchAgainst (out, from, out.size(), c.sampleRate, c.targetHz);
        // The two figures separate two errors: a steady mistuning moves the median and leaves the
        // spread small, while a wobble around the right note does the reverse.
        const double spread = quality::standardDeviation (pitch.cents);
        const double medianError = quality::percentile (pitch.cents, 0.5);

        // Jitter, from a tone with a singer's cycle-to-cycle jitter.
        const auto jittered = voice::render (voice::withJitter (steady, c.sampleRate, naturalJitter, 7), styleAt (c.sampleRate, c.vowel, 0.0f));
        const auto jitteredOut = shifted (jittered, drive);
        // Input and output cycles differ in length after a shift, so each measurement is given its
        // own expected period.
        const double jitterIn = quality::localJitter (quality::cycleLengths (jittered, from, jittered.size(), drive.period));
        const double jitterOut = quality::localJitter (quality::cycleLengths (jitteredOut, from, jitteredOut.size(), c.sampleRate / c.targetHz));

        // Noise between the harmonics, from a tone with breath.
        const auto breathy = voice::render (steady, styleAt (c.sampleRate, c.vowel, breath));
        const auto breathyOut = shifted (breathy, drive);
        // Each signal is measured at its own fundamental, since harmonics looked for at the wrong
        // pitch would count as noise. The third argument is a length here, whereas `pitchAgainst`
        // takes an end index.
        const double hnrIn = quality::harmonicsToNoiseDb (breathy, from, breathy.size() - from, c.sampleRate, sungHz);
        const double hnrOut = quality::harmonicsToNoiseDb (breathyOut, from, breathyOut.size() - from, c.sampleRate, c.targetHz);

        std::printf ("%s: pitch sd %.3f, median %+.3f cents; jitter %.3f %% -> %.3f %%; HNR %.1f -> %.1f dB\n", label.c_str(), spread, medianError,
                     100.0 * jitterIn, 100.0 * jitterOut, hnrIn, hnrOut);

        // Too few pitched frames would make a small spread meaningless. As an ASSERT, it also ends
        // the test for the cases still to come.
        ASSERT_GT (pitch.cents.size(), 300u) << label;
        EXPECT_EQ (pitch.subharmonicFrames, 0) << label;
        EXPECT_EQ (pitch.unpitchedFrames, 0) << label;
        EXPECT_LE (spread, 1.0) << label;
        EXPECT_LE (std::abs (medianError), 0.3) << label;
        // Relative to the input, whose jitter is intended: 0.30 % going in allows 0.36 % coming
        // out.
        EXPECT_LE (jitterOut, 1.2 * jitterIn) << label;
        // Uncorrelated breath in overlapping Hann windows adds in power, which
        // leaves up to about 1.3 dB less noise between the harmonics; the
        // shifter must not add any.
        EXPECT_GE (hnrOut, hnrIn - 1.0) << label;
    }
}

// At ratio 1 the shifter is an overlap-add of the input at exactly the
// reported latency: no comb against the dry path, no dulled highs.
TEST (ShifterQuality, RatioOneGivesBackTheInputAtTheLatency)
{
    const std::vector<double> edges { 100, 500, 1000, 2000, 4000, 8000, 12000, 14000, 16000 };
    // The first six bands end at 12000 Hz and are held to 0.5 dB; the two above, up to 16000 Hz,
    // are allowed 1 dB.
    const size_t bandsTo12k = 6;

    for (const double sampleRate : { 44100.0, 48000.0 })
    {
        const int lookahead = lookaheadFor (sampleRate);
        const auto from = (size_t) (judgedFrom * sampleRate);

        for (const double hz : { 130.81, 220.0, 466.16 })
        {
            const auto input = voice::render (voice::steadyTrack ((float) hz, 1.0, sampleRate), styleAt (sampleRate, voice::vowelE(), 0.02f));
            Drive drive;
            drive.periodBeforeFirstSample = true;
            drive.sampleRate = sampleRate;
            drive.period = sampleRate / hz;
            const auto output = shifted (input, drive);
            const auto label = std::to_string ((int) sampleRate) + " Hz, " + std::to_string (hz) + " Hz";

            // The comparison is shifted by the lookahead, so a wrong latency fails as surely as a
            // changed sound. 50 dB leaves an error of about 0.3 % of the signal's amplitude.
            const double ser = quality::signalToErrorDb (input, output, from, output.size() - from, lookahead);
            EXPECT_GE (ser, 50.0) << label;

            // The input window starts earlier by the lookahead and has the same length, so both
            // windows hold the same stretch of voice. `from` must not be smaller than the
            // lookahead, or the unsigned subtraction wraps.
            const auto inputBands = quality::bandLevelsDb (input, from - (size_t) lookahead, input.size() - from, sampleRate, edges);
            const auto bands = quality::bandLevelsDb (output, from, output.size() - from, sampleRate, edges);
            std::printf ("%s, ratio 1: signal-to-error %.1f dB at the latency; band levels against the input", label.c_str(), ser);
            for (size_t b = 0; b < bands.size(); ++b)
            {
                std::printf (" %+.3f", bands[b] - inputBands[b]);
                EXPECT_NEAR (bands[b], inputBands[b], b < bandsTo12k ? 0.5 : 1.0) << label << ", band from " << edges[b] << " Hz";
            }
            std::printf (" dB\n");
        }
    }
}
