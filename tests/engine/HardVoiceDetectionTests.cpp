#include "support/DetectorRun.h"
#include "support/HardVoiceTakes.h"
#include "support/PitchTruth.h"
#include <VoiceSignal.h>

#include <engine/PitchDetector.h>
#include <engine/VoiceRanges.h>

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

// The detector on the voices that used to throw it: a fundamental far under
// its harmonics or missing, a singer's true octave jump, legato steps, a
// breathy or creaky voice and the consonants around it. Every figure is
// measured against the take's own frequency track.
namespace
{
constexpr double rate = 48000.0;
constexpr float defaultSensitivity = 0.6f;
constexpr double grossErrorCents = 50.0;
constexpr int tenorIndex = 2;
constexpr int bassIndex = 3;

using detectorrun::Analysis;
using detectorrun::hopSamples;
using detectorrun::windowSamples;

ObservedDetector preparedDetector (int voiceType)
{
    const auto range = voiceRangeFor (voiceType);
    return detectorrun::prepared (rate, range.lowestHz, range.highestHz, defaultSensitivity);
}

// The input instant a reported value stands for: the middle of the window,
// one hop earlier for the median through which every estimate passes.
double describedSample (const ObservedDetector& detector, const Analysis& a)
{
    return (double) a.end - 0.5 * (double) windowSamples (detector) - (double) hopSamples (detector);
}

voice::Track withVibrato (const voice::Track& track, float hz, float cents)
{
    voice::Style style;
    style.sampleRate = rate;
    style.vibratoHz = hz;
    style.vibratoCents = cents;
    return voice::withVibrato (track, style);
}

// Whether a stretch holds anything above the floor of digital silence.
bool holdsSound (const std::vector<float>& signal, std::size_t from, std::size_t to)
{
    constexpr double silentRms = 1e-4;
    double sum = 0.0;
    for (std::size_t n = from; n < to; ++n)
        sum += (double) signal[n] * signal[n];
    return std::sqrt (sum / (double) (to - from)) > silentRms;
}

bool noVoiceIn (const voice::Track& sung, std::size_t from, std::size_t to)
{
    return std::all_of (sung.begin() + (std::ptrdiff_t) from, sung.begin() + (std::ptrdiff_t) std::min (to, sung.size()), [] (float hz) { return hz <= 0.0f; });
}

voice::Style singer (float breath)
{
    voice::Style style;
    style.sampleRate = rate;
    style.breathLevel = breath;
    return style;
}
} // namespace

// A fundamental 15 or 25 dB under the second harmonic, or none at all, with
// the odd harmonics weak: the signal nearly repeats every half period, and
// the first dip below the threshold lies there. Every analysis once the
// window holds the voice must give the true period, with a light vibrato
// and breath so that no two periods are quite alike.
TEST (HardVoiceDetection, WeakOrMissingFundamentalIsReadAtItsPeriod)
{
    struct Pitch
    {
        float hz;
        int voiceType;
    };

    const Pitch pitches[] = { { 65.7f, bassIndex }, { 98.7f, tenorIndex }, { 131.3f, tenorIndex }, { 197.3f, tenorIndex } };
    const float fundamentals[] = { -15.0f, -25.0f, -std::numeric_limits<float>::infinity() };

    for (const auto& pitch : pitches)
    {
        for (const float fundamentalDb : fundamentals)
        {
            const auto track = withVibrato (voice::steadyTrack (pitch.hz, 1.0, rate), 5.3f, 20.0f);
            const auto signal = hardtakes::weakFundamentalVoice (track, fundamentalDb, 0.02f, 0.1f, rate, 3);
            auto detector = preparedDetector (pitch.voiceType);

            int judged = 0, unvoiced = 0, wrong = 0;
            for (const auto& a : detectorrun::run (detector, signal))
            {
                if (a.end < windowSamples (detector) + 2 * hopSamples (detector))
                    continue;
                ++judged;
                if (! a.voiced)
                {
                    ++unvoiced;
                    continue;
                }
                const double truthHz = truth::meanFrequency (track, a.end - windowSamples (detector), a.end);
                wrong += std::abs (truth::cents (a.f0, truthHz)) > grossErrorCents ? 1 : 0;
            }

            std::cout << "[ figure   ] " << pitch.hz << " Hz, fundamental " << fundamentalDb << " dB: " << judged << " analyses, "
                      << wrong << " more than 50 cents off, " << unvoiced << " unvoiced" << std::endl;
            EXPECT_EQ (wrong, 0) << pitch.hz << " Hz, fundamental " << fundamentalDb << " dB";
            EXPECT_EQ (unvoiced, 0) << pitch.hz << " Hz, fundamental " << fundamentalDb << " dB";
        }
    }
}

// A singer's real octave jump, up or down, with no gap: once the terms of
// the difference function hold only the new note, the detector must report
// it within two hops (the median lets a change through one hop late), and
// stay voiced throughout.
TEST (HardVoiceDetection, RealOctaveJumpIsFollowedWithinTwoHops)
{
    struct Case
    {
        float fromNote, toNote;
    };

    const Case cases[] = { { 45.3f, 57.3f }, { 57.3f, 45.3f }, { 52.6f, 64.6f }, { 64.6f, 52.6f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.fromNote << " to " << c.toNote);
        const auto track = voice::melodyTrack ({ { c.fromNote, 0.0f, 0.5 }, { c.toNote, 0.0f, 0.5 } }, rate, 0.0);
        const auto signal = voice::render (track, singer (0.02f));
        auto detector = preparedDetector (tenorIndex);
        const auto jump = (std::size_t) std::lround (0.5 * rate);
        const double newHz = voice::midiToHz (c.toNote);

        // The terms for the new period sit in the middle of the window; the
        // first analysis whose terms start after the jump sees only the new note.
        const double termsSpan = PitchDetector::integrationLength * detector.getDecimation() + rate / newHz;
        const double termsStartOffset = 0.5 * ((double) windowSamples (detector) + termsSpan);

        int hopsAfterClean = -1, unvoiced = 0;
        for (const auto& a : detectorrun::run (detector, signal))
        {
            if (a.end < windowSamples (detector))
                continue;
            unvoiced += a.voiced ? 0 : 1;
            if ((double) a.end - termsStartOffset < (double) jump)
                continue;
            ++hopsAfterClean;
            if (hopsAfterClean >= 2)
            {
                EXPECT_LT (std::abs (truth::cents (a.f0, newHz)), grossErrorCents) << "analysis " << hopsAfterClean << " after the clean window";
            }
        }

        EXPECT_GT (hopsAfterClean, 20);
        EXPECT_EQ (unvoiced, 0);
    }
}

// Steps of up to a fifth with no gap, up and down: the reported pitch must
// reach within 10 cents of the new note within 40 ms of the step, counted at
// the input instant each report stands for, and no analysis in between may
// be unvoiced.
TEST (HardVoiceDetection, LegatoStepsReachTheNewNoteWithin40Ms)
{
    constexpr double settleSeconds = 0.040;
    constexpr double withinCents = 10.0;

    struct Case
    {
        float fromNote, toNote;
    };

    const Case cases[] = { { 57.2f, 59.2f }, { 59.2f, 57.2f }, { 57.2f, 61.2f }, { 57.2f, 64.2f }, { 64.2f, 57.2f }, { 50.7f, 57.7f }, { 62.4f, 69.4f } };

    double slowestMs = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.fromNote << " to " << c.toNote);
        const auto track = voice::melodyTrack ({ { c.fromNote, 0.0f, 0.6 }, { c.toNote, 0.0f, 0.6 } }, rate, 0.0);
        const auto signal = voice::render (track, singer (0.02f));
        auto detector = preparedDetector (tenorIndex);
        const auto step = (double) std::lround (0.6 * rate);
        const double newHz = voice::midiToHz (c.toNote);

        int unvoiced = 0;
        double lastOffMs = 0.0;
        for (const auto& a : detectorrun::run (detector, signal))
        {
            if (a.end < windowSamples (detector))
                continue;
            unvoiced += a.voiced ? 0 : 1;
            const double afterStepMs = 1000.0 * (describedSample (detector, a) - step) / rate;
            if (afterStepMs < 0.0)
                continue;
            if (! a.voiced || std::abs (truth::cents (a.f0, newHz)) > withinCents)
                lastOffMs = afterStepMs;
        }

        slowestMs = std::max (slowestMs, lastOffMs);
        std::cout << "[ figure   ] legato " << c.fromNote << " to " << c.toNote << ": last report more than 10 cents off the new note "
                  << lastOffMs << " ms after the step, " << unvoiced << " unvoiced analyses" << std::endl;
        EXPECT_LT (lastOffMs, 1000.0 * settleSeconds);
        EXPECT_EQ (unvoiced, 0);
    }

    RecordProperty ("slowestLegatoMs", std::to_string (slowestMs));
}

// Voicing follows the voice: a breathy vowel dying away and a creaky,
// breathy speaking voice stay voiced wherever they repeat, without the
// decision toggling, while the breath and the hiss around the notes stay
// unvoiced.
TEST (HardVoiceDetection, VoicingFollowsTheVoiceAndLeavesNoiseAlone)
{
    {
        SCOPED_TRACE ("breathy vowel dying away by 36 dB");
        auto track = voice::steadyTrack (voice::midiToHz (47.3f), 0.8, rate);
        auto signal = voice::render (track, singer (0.3f));
        constexpr double decayDb = 36.0;
        for (std::size_t n = 0; n < signal.size(); ++n)
            signal[n] *= (float) std::pow (10.0, -decayDb * (double) n / (double) signal.size() / 20.0);

        auto detector = preparedDetector (tenorIndex);
        int judged = 0, voiced = 0;
        for (const auto& a : detectorrun::run (detector, signal))
        {
            if (a.end < windowSamples (detector))
                continue;
            ++judged;
            voiced += a.voiced ? 1 : 0;
        }
        std::cout << "[ figure   ] breathy vowel dying away: voiced " << 100.0 * voiced / judged << " % of " << judged << " analyses" << std::endl;
        EXPECT_GE ((double) voiced / judged, 0.98);
    }

    {
        SCOPED_TRACE ("creaky breathy speech");
        const hardtakes::Irregularity creak { 0.02f, 0.12f, 0.3f };
        const auto take = hardtakes::lowSpeech (12.0, creak, rate, 9);
        auto detector = preparedDetector (tenorIndex);
        const auto window = windowSamples (detector);

        int trulyVoiced = 0, found = 0, truthSwitches = 0, reportedSwitches = 0, noiseOnly = 0, falselyVoiced = 0;
        bool lastTruth = false, lastReported = false;
        for (const auto& a : detectorrun::run (detector, take.signal))
        {
            if (a.end < window)
                continue;
            const bool voicedTruth = truth::meanFrequency (take.sung, a.end - window, a.end) > 0.0;
            if (noVoiceIn (take.sung, a.end - window, a.end) && holdsSound (take.signal, a.end - window, a.end))
            {
                ++noiseOnly;
                falselyVoiced += a.voiced ? 1 : 0;
            }
            truthSwitches += voicedTruth != lastTruth ? 1 : 0;
            reportedSwitches += a.voiced != lastReported ? 1 : 0;
            lastTruth = voicedTruth;
            lastReported = a.voiced;
            if (! voicedTruth)
                continue;
            ++trulyVoiced;
            found += a.voiced ? 1 : 0;
        }

        std::cout << "[ figure   ] creaky breathy speech (jitter 2 %, shimmer 12 %, breath -10 dB): truly voiced analyses reported voiced "
                  << 100.0 * found / trulyVoiced << " %, voicing switches " << reportedSwitches << " against " << truthSwitches
                  << " in the truth; analyses of breath or hiss alone voiced " << falselyVoiced << " of " << noiseOnly << std::endl;
        EXPECT_GE ((double) found / trulyVoiced, 0.98);
        EXPECT_LE (reportedSwitches, (int) std::floor (1.1 * truthSwitches));
        EXPECT_GT (noiseOnly, 20);
        EXPECT_EQ (falselyVoiced, 0);
    }

    for (const auto lead : { hardtakes::Lead::breath, hardtakes::Lead::fricative })
    {
        SCOPED_TRACE (lead == hardtakes::Lead::breath ? "breath before the notes" : "hiss before the notes");
        const auto take = hardtakes::onsets (lead, 24, 80.0f, 300.0f, rate, 31);
        auto detector = preparedDetector (tenorIndex);
        const auto window = windowSamples (detector);

        int noiseOnly = 0, falselyVoiced = 0;
        for (const auto& a : detectorrun::run (detector, take.signal))
        {
            if (a.end < window)
                continue;
            bool touchesVoice = false;
            for (std::size_t k = 0; k < take.onsets.size() && ! touchesVoice; ++k)
                touchesVoice = take.onsets[k] < a.end && take.ends[k] > a.end - window;
            if (touchesVoice || ! holdsSound (take.signal, a.end - window, a.end))
                continue;
            ++noiseOnly;
            falselyVoiced += a.voiced ? 1 : 0;
        }

        EXPECT_GT (noiseOnly, 20);
        EXPECT_EQ (falselyVoiced, 0);
    }
}
