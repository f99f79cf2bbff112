#include "support/ObservedDetector.h"
#include "support/RecordedVoices.h"
#include "support/ReferencePitch.h"

#include <engine/PitchDetector.h>
#include <engine/VoiceRanges.h>

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>

// The detector on recorded voices, frame by frame against an independent
// tracker (Praat) run on the same take: how much of the voiced input it
// keeps, how often its voicing toggles inside a voiced stretch, how often it
// lands an octave or more away and how often it voices breath or a
// consonant. What a corrector does with a frame starts from these.
namespace
{
constexpr double rate = 48000.0;
constexpr float defaultSensitivity = 0.6f;
constexpr int tenorIndex = 2;
constexpr int bassIndex = 3;
constexpr double offCents = 50.0;
constexpr double octaveCents = 600.0; // nearer an octave (or more) away than the note itself

struct RecordedCase
{
    const char* name;
    std::function<recorded::Material()> take;
    reference::Range range;
    int voiceType;
    double leastVoicedKept;
    double mostTogglesPerSecond;
    double mostOctaveShare;
    double mostFalselyVoiced; // share of the frames the tracker finds unvoiced
};

std::vector<RecordedCase> recordedCases()
{
    using recorded::Speaker;
    return {
        { "SpeechKal", [] { return recorded::speech (Speaker::kal, rate); }, { 60.0, 400.0 }, tenorIndex, 0.92, 8.0, 0.01, 0.12 },
        { "SpeechKed", [] { return recorded::speech (Speaker::ked, rate); }, { 60.0, 400.0 }, tenorIndex, 0.92, 8.0, 0.01, 0.12 },
        { "SpeechItalianWoman", [] { return recorded::speech (Speaker::italianLp, rate); }, { 75.0, 600.0 }, tenorIndex, 0.92, 8.0, 0.01, 0.12 },
        { "SpeechCzechBoy", [] { return recorded::speech (Speaker::czechKrb, rate); }, { 75.0, 600.0 }, tenorIndex, 0.96, 4.0, 0.01, 0.12 },
        { "ChoirLowNotes", [] { return recorded::heldNotes (recorded::SungVoice::choirAahs, { 36, 38, 43, 48, 50 }, 1.2, 0.3, rate); }, { 55.0, 400.0 }, bassIndex, 0.85, 6.0, 0.04, 0.12 },
    };
}

void PrintTo (const RecordedCase& row, std::ostream* stream)
{
    *stream << row.name;
}

struct Report
{
    bool voiced;
    float f0;
};

// The detector's report standing for each reference frame: the one whose
// window middle, one hop earlier for the median, lies nearest the frame's
// centre.
std::vector<Report> reportsPerFrame (const std::vector<float>& signal, int voiceType, std::size_t frames)
{
    const auto range = voiceRangeFor (voiceType);
    ObservedDetector detector;
    detector.prepare (rate);
    detector.setVoiceRange (range.lowestHz, range.highestHz);
    detector.setSensitivity (defaultSensitivity);

    const auto hop = (std::size_t) (PitchDetector::hopLength * detector.getDecimation());
    const double delay = 0.5 * (detector.getMaxLag() + PitchDetector::integrationLength) * detector.getDecimation() + (double) hop;
    const auto frameSamples = reference::frameSeconds * rate;

    std::vector<Report> reports (frames, Report { false, 0.0f });
    const juce::ScopedNoDenormals noDenormals;
    for (std::size_t n = 0; n < signal.size(); ++n)
    {
        detector.push (signal[n]);
        if ((n + 1) % hop != 0)
            continue;
        const double described = (double) (n + 1) - delay;
        const auto frame = (long) std::lround (described / frameSamples - 0.5);
        if (frame >= 0 && (std::size_t) frame < frames)
            reports[(std::size_t) frame] = { detector.isVoiced(), detector.getF0() };
    }

    return reports;
}

// The pitch each frame should be read at: the score's note from 50 ms after
// its start where the take is sung (the tracker itself slips an octave on a
// choir now and then; the sound font's choir sits up to 62 cents flat of its
// keys, well inside an octave), the tracker's pitch where it is spoken; 0
// where nothing is to be judged.
std::vector<double> expectedPitch (const recorded::Material& take, const reference::Track& track)
{
    constexpr double settleSeconds = 0.05;
    if (take.score.empty())
        return track.hz;

    std::vector<double> hz (track.frames(), 0.0);
    for (const auto& note : take.score)
        for (std::size_t k = 0; k < hz.size(); ++k)
        {
            const double centre = ((double) k + 0.5) * reference::frameSeconds;
            if (centre >= note.start + settleSeconds && centre < note.end)
                hz[k] = 440.0 * std::exp2 ((note.midiNote - 69) / 12.0);
        }
    return hz;
}

double frameTime (std::size_t frame)
{
    return ((double) frame + 0.5) * reference::frameSeconds;
}

// A frame voiced where the tracker finds none this close to one it finds
// voiced is a disagreement over where a voiced stretch begins or ends, not a
// consonant or breath taken for a voice.
constexpr std::size_t edgeFrames = 2;

bool nextToAVoicedFrame (const reference::Track& track, std::size_t frame)
{
    const auto first = frame >= edgeFrames ? frame - edgeFrames : 0;
    const auto last = std::min (track.frames() - 1, frame + edgeFrames);
    for (auto k = first; k <= last; ++k)
        if (track.voiced (k))
            return true;
    return false;
}

class RecordedDetection : public ::testing::TestWithParam<RecordedCase>
{
};
} // namespace

TEST_P (RecordedDetection, KeepsTheVoiceAndItsOctave)
{
    const auto& c = GetParam();
    const auto take = c.take();
    SKIP_OR_FAIL_UNLESS_AVAILABLE (take);
    const auto track = reference::analyse (take.samples, take.sampleRate, c.range);
    SKIP_OR_FAIL_UNLESS_AVAILABLE (track);

    const auto reports = reportsPerFrame (take.samples, c.voiceType, track.frames());
    const auto expected = expectedPitch (take, track);

    int referenceVoiced = 0, kept = 0, both = 0, off = 0, octave = 0, toggles = 0, referenceUnvoiced = 0, falselyVoiced = 0, atAnEdge = 0;
    std::ostringstream octaveFrames, falselyVoicedFrames;
    for (std::size_t k = 0; k < track.frames(); ++k)
    {
        if (! track.voiced (k))
        {
            ++referenceUnvoiced;
            falselyVoiced += reports[k].voiced ? 1 : 0;
            atAnEdge += reports[k].voiced && nextToAVoicedFrame (track, k) ? 1 : 0;
            if (reports[k].voiced)
                falselyVoicedFrames << ' ' << frameTime (k) << " s (" << reports[k].f0 << " Hz)";
        }
        if (expected[k] <= 0.0)
            continue;

        ++referenceVoiced;
        if (k > 0 && expected[k - 1] > 0.0 && reports[k].voiced != reports[k - 1].voiced)
            ++toggles;
        if (! reports[k].voiced)
            continue;

        ++kept;
        ++both;
        const double cents = std::abs (1200.0 * std::log2 (reports[k].f0 / expected[k]));
        off += cents > offCents ? 1 : 0;
        octave += cents > octaveCents ? 1 : 0;
        if (cents > octaveCents)
            octaveFrames << ' ' << frameTime (k) << " s (" << reports[k].f0 << " Hz for " << expected[k] << ")";
    }

    ASSERT_GT (referenceVoiced, 100);
    const double voicedKept = (double) kept / referenceVoiced;
    const double togglesPerSecond = toggles / (referenceVoiced * reference::frameSeconds);
    const double octaveShare = (double) octave / std::max (both, 1);

    std::cout << "[ figure   ] detector on " << c.name << ": voiced kept " << 100.0 * voicedKept << " % of " << referenceVoiced
              << " voiced frames, toggles " << togglesPerSecond << " per voiced second, more than 50 cents off "
              << 100.0 * off / std::max (both, 1) << " %, an octave or more off " << 100.0 * octaveShare << " %, voiced where the reference is not "
              << 100.0 * falselyVoiced / std::max (referenceUnvoiced, 1) << " % (" << atAnEdge << " of those " << falselyVoiced
              << " frames within " << edgeFrames * reference::frameSeconds * 1000.0 << " ms of a voiced one)" << std::endl;
    std::cout << "[ frames   ] an octave or more off at" << octaveFrames.str() << "\n[ frames   ] voiced where the reference is not at"
              << falselyVoicedFrames.str() << std::endl;
    RecordProperty ("voicedKeptPercent", std::to_string (100.0 * voicedKept));
    RecordProperty ("togglesPerVoicedSecond", std::to_string (togglesPerSecond));
    RecordProperty ("octaveErrorPercent", std::to_string (100.0 * octaveShare));

    EXPECT_GE (voicedKept, c.leastVoicedKept);
    EXPECT_LE (togglesPerSecond, c.mostTogglesPerSecond);
    EXPECT_LE (octaveShare, c.mostOctaveShare);
    EXPECT_LE ((double) falselyVoiced / std::max (referenceUnvoiced, 1), c.mostFalselyVoiced);
}

INSTANTIATE_TEST_SUITE_P (Recorded, RecordedDetection, ::testing::ValuesIn (recordedCases()), [] (const auto& test) { return std::string (test.param.name); });
