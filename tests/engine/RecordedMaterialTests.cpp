#include "support/CorrectionFigures.h"
#include "support/HardTuneRender.h"
#include "support/PeerCorrector.h"
#include "support/RecordedVoices.h"
#include "support/ReferencePitch.h"
#include "support/SignalAnalysis.h"
#include "support/SungVoice.h"
#include "support/VoiceQuality.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

// The recorded material, the reference tracker and the two correctors that
// the recorded-voice figures rest on, each checked on what it must deliver: a
// take at the rate asked for and on the notes of its score, a pitch track
// that follows a voice of known pitch, and renders lined up with their input.
namespace
{
constexpr double rate = 48000.0;

double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

double voicedShare (const reference::Track& track)
{
    std::size_t voiced = 0;
    for (std::size_t k = 0; k < track.frames(); ++k)
        voiced += track.voiced (k) ? 1U : 0U;
    return track.frames() > 0 ? (double) voiced / (double) track.frames() : 0.0;
}

double medianVoicedHz (const reference::Track& track, std::size_t first, std::size_t end)
{
    std::vector<double> voiced;
    for (auto k = first; k < std::min (end, track.frames()); ++k)
        if (track.voiced (k))
            voiced.push_back (track.hz[k]);
    return voiced.empty() ? 0.0 : analysis::median (voiced);
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float x : samples)
        peak = std::max (peak, std::abs (x));
    return peak;
}

struct SpeakerCase
{
    recorded::Speaker speaker;
    double sampleRate;
    double lowestHz, highestHz; // where the speaker's median pitch lies
};

void PrintTo (const SpeakerCase& row, std::ostream* stream)
{
    *stream << recorded::nameOf (row.speaker) << " at " << row.sampleRate << " Hz";
}

class RecordedSpeech : public ::testing::TestWithParam<SpeakerCase>
{
};

// A man speaks around 85-180 Hz, a woman around 165-255 Hz, a boy higher
// still; a take at the wrong rate or played at the wrong speed lands outside.
TEST_P (RecordedSpeech, SpeaksAtTheAskedRateWithTheSpeakersPitch)
{
    const auto& row = GetParam();
    const auto take = recorded::speech (row.speaker, row.sampleRate);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (take);

    EXPECT_EQ (take.sampleRate, row.sampleRate);
    EXPECT_GT (take.seconds(), 4.0);
    EXPECT_NEAR (peakOf (take.samples), recorded::peakLevel, 1e-6f);
    EXPECT_TRUE (take.score.empty());

    // Brought from its recording's rate to the asked one, the voice leaves
    // the band above its recording's empty: no images of its spectrum there.
    ASSERT_GT (take.bandwidthHz, 0.0);
    ASSERT_LE (take.bandwidthHz, 0.5 * take.sampleRate);
    if (take.bandwidthHz < 0.4 * take.sampleRate)
    {
        const auto levels = quality::bandLevelsDb (take.samples, 0, take.samples.size(), take.sampleRate,
                                                   { 0.0, 4000.0, 1.15 * take.bandwidthHz, 0.5 * take.sampleRate });
        EXPECT_LT (levels[2] - levels[0], -60.0);
    }

    const auto track = reference::analyse (take.samples, take.sampleRate, { 60.0, 500.0 });
    SKIP_OR_FAIL_UNLESS_AVAILABLE (track);
    EXPECT_EQ (track.frames(), (std::size_t) (take.seconds() / reference::frameSeconds));

    // Speech is voiced for about half of the time, with pauses and unvoiced consonants between.
    const double voiced = voicedShare (track);
    EXPECT_GT (voiced, 0.3);
    EXPECT_LT (voiced, 0.9);

    const double median = medianVoicedHz (track, 0, track.frames());
    EXPECT_GT (median, row.lowestHz);
    EXPECT_LT (median, row.highestHz);
}

INSTANTIATE_TEST_SUITE_P (Speakers,
                          RecordedSpeech,
                          ::testing::Values (SpeakerCase { recorded::Speaker::kal, rate, 80.0, 180.0 },
                                             SpeakerCase { recorded::Speaker::kal, 44100.0, 80.0, 180.0 },
                                             SpeakerCase { recorded::Speaker::ked, rate, 80.0, 180.0 },
                                             SpeakerCase { recorded::Speaker::italianPc, rate, 80.0, 180.0 },
                                             SpeakerCase { recorded::Speaker::italianLp, rate, 150.0, 300.0 },
                                             SpeakerCase { recorded::Speaker::czechKrb, rate, 180.0, 400.0 }),
                          [] (const auto& test) { return recorded::nameOf (test.param.speaker) + "At" + std::to_string ((int) test.param.sampleRate); });

struct SungCase
{
    const char* name;
    recorded::SungVoice voice;
    std::vector<recorded::Note> melody;
    recorded::Join join;
    reference::Range range;
    double toleranceCents; // how far the sound font's samples sit from their keys
};

void PrintTo (const SungCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class RecordedSinging : public ::testing::TestWithParam<SungCase>
{
};

constexpr double oohCents = 12.0;
constexpr double choirCents = 70.0;

// The score says which note sounds when; the reference tracker must find it
// there, in the middle half of each note. The sound font's "oo" samples sit
// within 10 cents of their keys; its choir samples are flat, by 60 cents at
// worst (D2), 10 to 25 cents on most keys: still the note, but not in tune.
TEST_P (RecordedSinging, SoundsEachNoteOfTheScoreWhenTheScoreSays)
{
    const auto& row = GetParam();
    const auto take = recorded::sung (row.voice, row.melody, rate, row.join);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (take);
    ASSERT_EQ (take.score.size(), row.melody.size());
    EXPECT_NEAR (peakOf (take.samples), recorded::peakLevel, 1e-6f);

    const auto track = reference::analyse (take.samples, take.sampleRate, row.range);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (track);

    for (const auto& note : take.score)
    {
        const auto quarter = (note.end - note.start) / 4.0;
        const auto first = (std::size_t) ((note.start + quarter) / reference::frameSeconds);
        const auto end = (std::size_t) ((note.end - quarter) / reference::frameSeconds);
        const double median = medianVoicedHz (track, first, end);
        ASSERT_GT (median, 0.0) << "note " << note.midiNote << " at " << note.start << " s is not voiced";
        EXPECT_NEAR (centsBetween (median, voice::midiToHz ((float) note.midiNote)), 0.0, row.toleranceCents)
            << "note " << note.midiNote << " at " << note.start << " s sounds at " << median << " Hz";
    }
}

// Joined by a bend, the voice never stops between the notes.
TEST (RecordedSinging, ABentLegatoStepStaysVoicedAcrossTheStep)
{
    const auto take = recorded::legatoStep (recorded::SungVoice::voiceOohs, 60, 64, 0.6, rate, recorded::Join::bend);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (take);
    const auto track = reference::analyse (take.samples, take.sampleRate, { 100.0, 800.0 });
    SKIP_OR_FAIL_UNLESS_AVAILABLE (track);

    const auto first = (std::size_t) ((take.score.front().start + 0.1) / reference::frameSeconds);
    const auto end = (std::size_t) ((take.score.back().end - 0.1) / reference::frameSeconds);
    for (auto k = first; k < end; ++k)
        EXPECT_TRUE (track.voiced (k)) << "frame " << k;
}

INSTANTIATE_TEST_SUITE_P (
    Scores,
    RecordedSinging,
    ::testing::Values (SungCase { "ChoirLowNotes", recorded::SungVoice::choirAahs, { { 36, 1.0, 0.3 }, { 48, 1.0, 0.3 }, { 50, 1.0, 0.0 } }, recorded::Join::restrike, { 55.0, 400.0 }, choirCents },
                       SungCase { "OohsLowNotes", recorded::SungVoice::voiceOohs, { { 38, 1.0, 0.3 }, { 43, 1.0, 0.3 }, { 50, 1.0, 0.0 } }, recorded::Join::restrike, { 55.0, 400.0 }, oohCents },
                       SungCase { "OohsLegatoRestruck", recorded::SungVoice::voiceOohs, { { 57, 0.8 }, { 59, 0.8 }, { 64, 0.8 }, { 67, 0.8 }, { 72, 0.8 } }, recorded::Join::restrike, { 100.0, 800.0 }, oohCents },
                       SungCase { "ChoirLegatoBent", recorded::SungVoice::choirAahs, { { 60, 0.8 }, { 64, 0.8 }, { 67, 0.8 }, { 72, 0.8 } }, recorded::Join::bend, { 100.0, 800.0 }, choirCents }),
    [] (const auto& test) { return std::string (test.param.name); });

// A generated voice whose pitch is known at every sample, with a period that
// is not a whole number of samples, between silences.
struct KnownVoice
{
    std::vector<float> samples;
    double hz;
    double voicedFrom, voicedUntil; // seconds
};

KnownVoice knownVoice (double hz, float breath)
{
    constexpr double silence = 0.3, sung = 1.0;
    voice::Style style;
    style.breathLevel = breath;
    const auto sound = voice::steadyVoice ((float) hz, sung, style);

    KnownVoice known { std::vector<float> ((size_t) (silence * rate), 0.0f), hz, silence, silence + sung };
    known.samples.insert (known.samples.end(), sound.begin(), sound.end());
    known.samples.resize (known.samples.size() + (size_t) (silence * rate), 0.0f);
    return known;
}

TEST (ReferenceTrack, FollowsAVoiceOfKnownPitchAndFindsItsSilences)
{
    const auto known = knownVoice (131.7, 0.0f);
    const auto track = reference::analyse (known.samples, rate);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (track);

    // Praat's window spans three periods of its lowest pitch, so the frames
    // within 50 ms of an edge see both sides of it.
    constexpr double edge = 0.05;
    for (std::size_t k = 0; k < track.frames(); ++k)
    {
        const double centre = ((double) k + 0.5) * reference::frameSeconds;
        if (centre > known.voicedFrom + edge && centre < known.voicedUntil - edge)
        {
            ASSERT_TRUE (track.voiced (k)) << "frame " << k;
            EXPECT_NEAR (centsBetween (track.hz[k], known.hz), 0.0, 2.0) << "frame " << k;
            EXPECT_GT (track.hnrDb[k], 20.0) << "frame " << k;
        }
        else if (centre < known.voicedFrom - edge || centre > known.voicedUntil + edge)
        {
            EXPECT_FALSE (track.voiced (k)) << "frame " << k;
        }
    }
}

// Breath between the harmonics lowers the harmonics-to-noise ratio, and
// cycle-to-cycle changes of the period raise the jitter.
TEST (ReferenceTrack, HearsBreathAsNoiseAndIrregularCyclesAsJitter)
{
    const auto clean = knownVoice (187.3, 0.0f);
    const auto breathy = knownVoice (187.3, 0.3f);
    voice::Style style;
    const auto jittered = voice::render (voice::withJitter (voice::steadyTrack (187.3f, 1.0, rate), rate, 0.01, 7), style);

    const auto cleanTrack = reference::analyse (clean.samples, rate);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (cleanTrack);
    const auto breathyTrack = reference::analyse (breathy.samples, rate);
    const auto jitteredTrack = reference::analyse (jittered, rate);
    ASSERT_TRUE (breathyTrack.available() && jitteredTrack.available()) << breathyTrack.failure << jitteredTrack.failure;

    EXPECT_GT (figures::medianHnrDb (cleanTrack, cleanTrack), figures::medianHnrDb (breathyTrack, breathyTrack) + 6.0);
    ASSERT_GE (cleanTrack.jitter, 0.0);
    EXPECT_GT (jitteredTrack.jitter, 3.0 * cleanTrack.jitter);
    EXPECT_GT (jitteredTrack.jitter, 0.005);
}

// Where a signal's level, in windows of 1 ms, first reaches a tenth of its
// highest: the onset of a note out of silence, whatever its pitch.
double onsetSeconds (const std::vector<float>& signal)
{
    constexpr std::size_t window = 48;
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= signal.size(); start += window)
        levels.push_back (analysis::rms ({ signal, start, window }));
    const double highest = *std::max_element (levels.begin(), levels.end());
    const auto first = std::find_if (levels.begin(), levels.end(), [highest] (double level) { return level >= 0.1 * highest; });
    return (double) (first - levels.begin()) * (double) window / rate;
}

// A voice 35 cents flat of A3 comes out on A3 from both correctors, lined up
// with the input: the corrected pitch, and the note starting when it did.
struct CorrectorCase
{
    const char* name;
    peer::Render (*render) (const std::vector<float>&);
};

void PrintTo (const CorrectorCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class Correctors : public ::testing::TestWithParam<CorrectorCase>
{
};

TEST_P (Correctors, TuneAFlatVoiceToItsNoteAndReturnItLinedUp)
{
    const auto a3 = (double) voice::midiToHz (57.0f);
    const auto flat = knownVoice (a3 * std::pow (2.0, -35.0 / 1200.0), 0.0f);
    const auto render = GetParam().render (flat.samples);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (render);
    ASSERT_EQ (render.output.size(), flat.samples.size());

    const auto track = reference::analyse (render.output, rate);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (track);
    const auto firstHeld = (std::size_t) ((flat.voicedFrom + 0.3) / reference::frameSeconds);
    const auto endHeld = (std::size_t) ((flat.voicedUntil - 0.1) / reference::frameSeconds);
    EXPECT_NEAR (centsBetween (medianVoicedHz (track, firstHeld, endHeld), a3), 0.0, 5.0);

    // A correctly reported latency leaves the output's onset where the input's is.
    const double onsetLag = onsetSeconds (render.output) - onsetSeconds (flat.samples);
    EXPECT_NEAR (onsetLag, 0.0, 0.003);
}

INSTANTIATE_TEST_SUITE_P (Both,
                          Correctors,
                          ::testing::Values (CorrectorCase { "Vocalynx", [] (const std::vector<float>& input) { return peer::vocalynxHardTune (input, rate); } },
                                             CorrectorCase { "Fat1", [] (const std::vector<float>& input) { return peer::fat1 (input, rate); } }),
                          [] (const auto& test) { return std::string (test.param.name); });

// fat1 follows the notes it is given: with only G and B enabled, the voice
// near A goes to one of them.
TEST (Fat1Peer, TakesTheEnabledNotesFromTheScaleMask)
{
    const auto a3 = (double) voice::midiToHz (57.0f);
    const auto voiceNearA = knownVoice (a3 * std::pow (2.0, -20.0 / 1200.0), 0.0f);
    peer::Fat1Settings settings;
    settings.scaleMask = (1 << 7) | (1 << 11);
    const auto render = peer::fat1 (voiceNearA.samples, rate, settings);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (render);

    const auto track = reference::analyse (render.output, rate);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (track);
    const auto firstHeld = (std::size_t) ((voiceNearA.voicedFrom + 0.3) / reference::frameSeconds);
    const auto endHeld = (std::size_t) ((voiceNearA.voicedUntil - 0.1) / reference::frameSeconds);
    const double cents = centsBetween (medianVoicedHz (track, firstHeld, endHeld), a3);
    EXPECT_TRUE (std::abs (cents + 200.0) < 5.0 || std::abs (cents - 200.0) < 5.0) << cents << " cents from A3";
}
} // namespace
