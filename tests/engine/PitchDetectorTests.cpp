/*
 * Checks PitchDetector on generated signals: first the buffer sizes, lag limits and thresholds it
 * derives from its settings, then what it reports for sines, voices, noise and silence. In a
 * typical pitch test preparedDetector sets the rate, voice range and sensitivity, detectorrun::run
 * pushes the signal and returns Analysis records, and analysesAfter drops those whose window
 * reaches back before the sound. What remains is compared with the known pitch. Record positions
 * count host samples while lags count samples at the decimated detector rate, so lags and hops
 * must be multiplied by the decimation before the two are combined.
 */
#include "support/DetectorRun.h"
#include "support/PitchTruth.h"
#include "support/Tone.h"
#include <VoiceSignal.h>

#include <engine/PitchDetector.h>

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <random>

namespace
{

// Pairs a search range with a note to sing in it. preparedDetector hands the two limits to the
// detector; the name only labels failure messages and recorded figures.
struct VoiceType
{
    const char* name;
    float lowestHz, highestHz;
    float sungHz; // a note well inside the range
};

// The ranges of the voiceType choices.
const VoiceType soprano { "Soprano", 170.0f, 1100.0f, 349.23f };
const VoiceType alto { "Alto", 120.0f, 800.0f, 261.63f };
const VoiceType tenor { "Tenor", 80.0f, 700.0f, 220.0f };
const VoiceType bass { "Bass", 55.0f, 420.0f, 110.0f };
const VoiceType instrument { "Instrument", 50.0f, 1400.0f, 82.41f };
// Holds copies of the constants above. The test across voice types and sample rates loops over
// this array, so a new type is covered there only once it is added here.
const VoiceType allVoiceTypes[] = { soprano, alto, tenor, bass, instrument };

// Gives a difference threshold of 0.272 and a level gate of -56 dB, the values in the second row
// of the sensitivity test.
constexpr float defaultSensitivity = 0.6f;

using detectorrun::Analysis;

ObservedDetector preparedDetector (double sampleRate, const VoiceType& type, float sensitivity = defaultSensitivity)
{
    return detectorrun::prepared (sampleRate, type.lowestHz, type.highestHz, sensitivity);
}

// Rounds to the nearest sample, as the test across sample rates does for its onset, so the sound
// that follows starts at exactly the expected index: 0.05 s at 22050 Hz is 1102.5 samples and
// gives 1103.
std::vector<float> silence (double seconds, double sampleRate)
{
    return std::vector<float> ((std::size_t) std::lround (seconds * sampleRate), 0.0f);
}

// Takes the first part by value, so appending leaves the caller's vector as it was and calls can
// be nested to chain three parts.
std::vector<float> joined (std::vector<float> first, const std::vector<float>& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

// Converts an amplitude ratio, hence the divisor 20: -20 dB gives 0.1 and -60 dB gives 0.001.
float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

// The default rms of 0.1 is -20 dBFS, 36 dB above the gate at the default sensitivity. Tests that
// keep it therefore exercise the pitch search and not the level gate.
voice::Style voiceStyle (double sampleRate, float rms = 0.1f)
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.rms = rms;
    style.breathLevel = 0.03f;
    return style;
}

// Analyses whose whole window lies at or after the given sample.
std::vector<Analysis> analysesAfter (const std::vector<Analysis>& analyses, std::size_t sample, std::size_t windowSamples)
{
    std::vector<Analysis> result;
    // A window starts at a.end - windowSamples. Comparing against the sum instead keeps the
    // unsigned arithmetic from wrapping for the first analyses, which end before a full window has
    // arrived.
    for (const auto& a : analyses)
        if (a.end >= sample + windowSamples)
            result.push_back (a);
    return result;
}

// Analyses that fit in one window: by then the window holds nothing but the
// new sound.
int analysesPerWindow (const ObservedDetector& detector)
{
    // Both terms and hopLength count samples at the detector rate, so no decimation factor is
    // needed. The division rounds up because a window that fills partway through a hop is seen
    // only by the next analysis: 401 samples at a hop of 100 would give 5.
    const int window = detector.getMaxLag() + PitchDetector::integrationLength;
    return (window + PitchDetector::hopLength - 1) / PitchDetector::hopLength;
}

// Index of the first voiced analysis that ends after the onset, counted from
// the first analysis after the onset; -1 when none is voiced.
int analysesUntilVoiced (const std::vector<Analysis>& analyses, std::size_t onsetSample)
{
    int index = 0;
    for (const auto& a : analyses)
    {
        // An analysis that ends at or before the onset holds none of the new sound and is not
        // counted, so index 0 is the first one that contains at least one sample of it.
        if (a.end <= onsetSample)
            continue;
        if (a.voiced)
            return index;
        ++index;
    }
    // Callers must check for this value separately, because -1 would satisfy their upper bound on
    // the delay.
    return -1;
}
} // namespace

// The expected decimation is a whole number that brings the listed rates down to between 8 and
// 12.6 kHz, for instance 88200 / 7 = 12600. In each row the ring is 264 samples longer than the
// lag capacity (609 - 345 = 264), so the two columns have to change together.
TEST (PitchDetectorSizes, FollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int decimation;
        double detectorRate;
        int ringSize, lagCapacity;
    };

    const Case cases[] = {
        { 8000.0, 1, 8000.0, 495, 231 },
        { 22050.0, 2, 11025.0, 581, 317 },
        { 44100.0, 4, 11025.0, 581, 317 },
        { 48000.0, 4, 12000.0, 609, 345 },
        { 88200.0, 7, 12600.0, 626, 362 },
        { 96000.0, 8, 12000.0, 609, 345 },
        { 192000.0, 16, 12000.0, 609, 345 },
    };

    for (const auto& c : cases)
    {
        ObservedDetector detector;
        detector.prepare (c.sampleRate);
        EXPECT_EQ (detector.getDecimation(), c.decimation) << c.sampleRate;
        EXPECT_DOUBLE_EQ (detector.getDetectorRate(), c.detectorRate) << c.sampleRate;
        EXPECT_EQ (detector.getRingSize(), c.ringSize) << c.sampleRate;
        EXPECT_EQ (detector.getLagCapacity(), c.lagCapacity) << c.sampleRate;
        EXPECT_FALSE (detector.isVoiced()) << c.sampleRate;
    }
}

// A lag is the detector rate divided by a frequency, so the highest note sets the shortest lag.
// The shortest lag is rounded down and the longest up, which keeps both ends of the range
// searchable: for Bass at 12 kHz, 12000 / 420 = 28.6 gives 28 and 12000 / 55 = 218.2 gives 219.
TEST (PitchDetectorSizes, VoiceTypesGiveTheirLagRanges)
{
    struct Case
    {
        VoiceType type;
        int minLag, maxLag;
    };

    const Case cases[] = { { soprano, 10, 71 }, { alto, 15, 100 }, { tenor, 17, 150 }, { bass, 28, 219 }, { instrument, 8, 240 } };

    for (const auto& c : cases)
    {
        const auto detector = preparedDetector (48000.0, c.type);
        EXPECT_EQ (detector.getMinLag(), c.minLag) << c.type.name;
        EXPECT_EQ (detector.getMaxLag(), c.maxLag) << c.type.name;
    }

    // Without a call to setVoiceRange, prepare has to leave limits that match the Tenor range:
    // 12000 / 700 = 17.1 gives 17 and 12000 / 80 gives 150.
    ObservedDetector provisional;
    provisional.prepare (48000.0);
    EXPECT_EQ (provisional.getMinLag(), 17) << "700 Hz";
    EXPECT_EQ (provisional.getMaxLag(), 150) << "80 Hz";

    ObservedDetector limited;
    limited.prepare (48000.0);
    // Asks for more than the buffers can serve: 12000 / 20000 is less than one sample and 12000 /
    // 10 is 1200 lags. The limits must be pulled in to 2 and to 344, one below the capacity of
    // 345.
    limited.setVoiceRange (10.0f, 20000.0f);
    EXPECT_EQ (limited.getMinLag(), 2) << "shortest lag";
    EXPECT_EQ (limited.getMaxLag(), limited.getLagCapacity() - 1) << "longest lag the buffers serve";
}

// Covers audio that arrives before prepare. The getters already return values, some of them unlike
// those prepare sets at 48 kHz (a lag capacity of 400 rather than 345), and a tenth of a second of
// a clear tone must leave the detector unvoiced at 0 Hz.
TEST (PitchDetectorSizes, BeforePrepareHoldsTheDefaultsAndIgnoresInput)
{
    ObservedDetector detector;
    EXPECT_EQ (detector.getDecimation(), 4);
    EXPECT_DOUBLE_EQ (detector.getDetectorRate(), 12000.0);
    EXPECT_EQ (detector.getLagCapacity(), 400);
    EXPECT_EQ (detector.getMinLag(), 8);
    EXPECT_EQ (detector.getMaxLag(), 200);
    EXPECT_FLOAT_EQ (detector.getYinThreshold(), 0.2f);
    EXPECT_FLOAT_EQ (detector.getRmsThreshold(), 0.001f);

    for (const float x : tone::sine (tone::Frequency { 440.0f }, tone::Peak { 0.5f }, tone::Duration { 0.1 }))
        detector.push (x);

    EXPECT_FALSE (detector.isVoiced());
    EXPECT_EQ (detector.getF0(), 0.0f);
}

// Both thresholds follow straight lines in the sensitivity s: 0.08 + 0.32 s for the difference and
// -38 - 30 s dB for the gate, so 0.6 gives 0.272 and -56 dB. The last two rows show that values
// outside 0 to 1 act like the nearer end.
TEST (PitchDetectorSensitivity, SetsBothThresholds)
{
    struct Case
    {
        float sensitivity;
        float yinThreshold;
        float gateDb;
    };

    const Case cases[] = {
        { 0.0f, 0.08f, -38.0f },
        { 0.6f, 0.272f, -56.0f },
        { 1.0f, 0.4f, -68.0f },
        { -0.5f, 0.08f, -38.0f },
        { 1.5f, 0.4f, -68.0f },
    };

    for (const auto& c : cases)
    {
        ObservedDetector detector;
        detector.prepare (48000.0);
        detector.setSensitivity (c.sensitivity);
        EXPECT_NEAR (detector.getYinThreshold(), c.yinThreshold, 1e-6f) << c.sensitivity;
        // The getter returns a linear rms. Converting it to decibels makes the tolerance equally
        // strict at -38 and at -68 dB.
        EXPECT_NEAR (20.0f * std::log10 (detector.getRmsThreshold()), c.gateDb, 1e-3f) << c.sensitivity;
    }
}

// Judges the onset and the steady part separately. While the window still holds some silence an
// estimate may be missing or off, so pitch and confidence are checked only once the whole window
// lies in the sine.
TEST (PitchDetector, SineIsVoicedWithinAFewAnalysesAndAccurate)
{
    auto detector = preparedDetector (48000.0, tenor);
    const auto signal = joined (silence (0.1, 48000.0), tone::sine (tone::Frequency { 440.0f }, tone::Peak { 0.1f }, tone::Duration { 0.5 }));
    // Equals the 0.1 s of leading silence at 48 kHz; the two must be changed together.
    const auto onset = (std::size_t) 4800;
    const auto analyses = detectorrun::run (detector, signal);

    const int untilVoiced = analysesUntilVoiced (analyses, onset);
    EXPECT_GE (untilVoiced, 0);
    EXPECT_LE (untilVoiced, analysesPerWindow (detector));

    const auto steady = analysesAfter (analyses, onset, detectorrun::windowSamples (detector));
    // Without this the loop below would pass without checking anything if the signal were shorter
    // than a window.
    ASSERT_FALSE (steady.empty());
    for (const auto& a : steady)
    {
        ASSERT_TRUE (a.voiced) << a.end;
        EXPECT_NEAR (a.f0, 440.0f, 0.5f) << a.end;
        EXPECT_GT (a.confidence, 0.95f) << a.end;
    }
}

// Runs each voice type at each rate. The fixed tolerance of 0.5 Hz is tighter in cents for higher
// notes: about 2.5 cents at 349.23 Hz, but about 10 cents at 82.41 Hz.
TEST (PitchDetector, VoiceIsFoundAcrossVoiceTypesAndSampleRates)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    constexpr double leadIn = 0.05, voiceSeconds = 0.4;

    for (const double rate : rates)
    {
        for (const auto& type : allVoiceTypes)
        {
            auto detector = preparedDetector (rate, type);
            const auto onset = (std::size_t) std::lround (leadIn * rate);
            const auto signal = joined (silence (leadIn, rate), voice::steadyVoice (type.sungHz, voiceSeconds, voiceStyle (rate)));
            const auto analyses = detectorrun::run (detector, signal);

            const int untilVoiced = analysesUntilVoiced (analyses, onset);
            EXPECT_GE (untilVoiced, 0) << type.name << " at " << rate;
            EXPECT_LE (untilVoiced, analysesPerWindow (detector)) << type.name << " at " << rate;

            const auto steady = analysesAfter (analyses, onset, detectorrun::windowSamples (detector));
            ASSERT_GE (steady.size(), 10u) << type.name << " at " << rate;

            for (const auto& a : steady)
            {
                ASSERT_TRUE (a.voiced) << type.name << " at " << rate << ", sample " << a.end;
                EXPECT_NEAR (a.f0, type.sungHz, 0.5f) << type.name << " at " << rate << ", sample " << a.end;
            }
        }
    }
}

// Above 88.2 kHz the period is refined at half the host rate or less. A tone
// just under the host's Nyquist frequency folds onto the voice's band there
// (at 96 kHz 47.67 kHz onto 330 Hz, a fifth over a 220 Hz voice, whose common
// period would read 110 Hz), so it must be gone before the rate is halved; the
// voice itself must read as exactly as at 48 kHz.
TEST (PitchDetector, ToneNearTheHostNyquistDoesNotFoldOntoTheVoice)
{
    constexpr double voiceSeconds = 0.4;
    constexpr double foldedHz = 330.0;

    for (const double rate : { 96000.0, 192000.0 })
    {
        // For example 96000 - 330 = 95670 Hz at a host rate of 192 kHz, which would read as 330 Hz
        // once only 96000 samples per second are kept.
        const double toneHz = 0.5 * rate - foldedHz; // lands on foldedHz when the rate is halved
        auto signal = voice::steadyVoice (tenor.sungHz, voiceSeconds, voiceStyle (rate));
        // A peak of 0.1 is an rms of about 0.071, only 3 dB below the voice, so a tone that folded
        // would be strong enough to upset the period search.
        for (std::size_t n = 0; n < signal.size(); ++n)
            signal[n] += 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) n / rate);

        auto detector = preparedDetector (rate, tenor);
        const auto analyses = detectorrun::run (detector, signal);
        const auto steady = analysesAfter (analyses, 0, detectorrun::windowSamples (detector));
        ASSERT_GE (steady.size(), 10u) << rate;

        for (const auto& a : steady)
        {
            ASSERT_TRUE (a.voiced) << rate << ", sample " << a.end;
            EXPECT_NEAR (a.f0, tenor.sungHz, 0.5f) << rate << ", sample " << a.end;
        }
    }
}

// Short periods leave the parabola through three lags of the normalised
// difference less exact: the error grows toward the top of the ranges, but
// stays a few cents.
TEST (PitchDetector, HighNotesStayWithinAFewCents)
{
    // The bounds widen as the period shrinks: at the 12 kHz detector rate 440 Hz spans 27.3 lags,
    // 1046.5 Hz 11.5 and 1174.66 Hz only 10.2. Twelve cents at that last note is about 8 Hz.
    struct Case
    {
        VoiceType type;
        float hz;
        double centsBound;
    };

    const Case cases[] = {
        { soprano, 440.0f, 4.0 },
        { soprano, 523.25f, 4.0 },
        { soprano, 698.46f, 6.0 },
        { soprano, 880.0f, 8.0 },
        { soprano, 1046.5f, 8.0 },
        { alto, 698.46f, 6.0 },
        { tenor, 587.33f, 6.0 },
        { instrument, 1174.66f, 12.0 },
    };

    for (const auto& c : cases)
    {
        auto detector = preparedDetector (48000.0, c.type);
        const auto analyses = detectorrun::run (detector, voice::steadyVoice (c.hz, 0.3, voiceStyle (48000.0)));
        double worst = 0.0;
        for (const auto& a : analysesAfter (analyses, 0, detectorrun::windowSamples (detector)))
        {
            ASSERT_TRUE (a.voiced) << c.type.name << " " << c.hz;
            // Keeps the largest deviation in either direction, so one bad analysis is enough to
            // fail the case.
            worst = std::max (worst, std::abs (truth::cents (a.f0, c.hz)));
        }
        EXPECT_LT (worst, c.centsBound) << c.type.name << " " << c.hz;
        // Recorded whether or not the bound holds, so drift can be followed over time. The key
        // drops the fraction of the frequency, as in Soprano_523_worstCents, so two cases of one
        // type within the same whole hertz would share a key.
        RecordProperty (std::string (c.type.name) + "_" + std::to_string ((int) c.hz) + "_worstCents", std::to_string (worst));
    }
}

// The gate compares rms, so a sine counts 3 dB below its peak: -60 dBFS peak is -63 dB, above the
// -68 dB gate at 100 % but below the -56 dB gate at 60 %. The voice rows sit 4 dB to either side
// of their gate, such as -52 and -60 dB around -56.
TEST (PitchDetector, LevelGateFollowsSensitivity)
{
    struct Case
    {
        const char* name;
        bool voiceLike;
        float levelDb; // peak of the sine, rms of the voice
        float sensitivity;
        bool voiced;
    };

    const Case cases[] = {
        { "sine peak -70 dBFS, 100 %", false, -70.0f, 1.0f, false },
        { "sine peak -60 dBFS, 100 %", false, -60.0f, 1.0f, true },
        { "sine peak -60 dBFS, 0 %", false, -60.0f, 0.0f, false },
        { "sine peak -60 dBFS, 60 %", false, -60.0f, 0.6f, false },
        { "sine peak -40 dBFS, 60 %", false, -40.0f, 0.6f, true },
        { "voice rms -64 dBFS, 100 %", true, -64.0f, 1.0f, true },
        { "voice rms -72 dBFS, 100 %", true, -72.0f, 1.0f, false },
        { "voice rms -52 dBFS, 60 %", true, -52.0f, 0.6f, true },
        { "voice rms -60 dBFS, 60 %", true, -60.0f, 0.6f, false },
        { "voice rms -34 dBFS, 0 %", true, -34.0f, 0.0f, true },
        { "voice rms -42 dBFS, 0 %", true, -42.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        auto detector = preparedDetector (48000.0, tenor, c.sensitivity);
        auto style = voiceStyle (48000.0, dbToGain (c.levelDb));
        // Breath is turned off so that the level alone decides these cases, without noise making
        // the voice less periodic.
        style.breathLevel = 0.0f;
        const auto signal = c.voiceLike ? voice::steadyVoice (220.0f, 0.3, style) : tone::sine (tone::Frequency { 440.0f }, tone::Peak { dbToGain (c.levelDb) }, tone::Duration { 0.3 });
        const auto steady = analysesAfter (detectorrun::run (detector, signal), 0, detectorrun::windowSamples (detector));

        ASSERT_FALSE (steady.empty()) << c.name;
        for (const auto& a : steady)
        {
            ASSERT_EQ (a.voiced, c.voiced) << c.name << ", sample " << a.end;
            if (! c.voiced)
            {
                // A gated analysis has to report zero confidence rather than keep the value of an
                // earlier voiced one.
                EXPECT_EQ (a.confidence, 0.0f) << c.name;
            }
        }
    }
}

// At 12 kHz the 60 Hz voice has a period of 200 lags, far beyond the Soprano's longest lag of 71.
// Its harmonics do fall inside the range, so a voiced report is tolerated as long as it stays
// above 170 * 0.98 = 166.6 Hz.
TEST (PitchDetector, SopranoRangeRefusesALowVoice)
{
    const auto signal = voice::steadyVoice (60.0f, 0.5, voiceStyle (48000.0));

    auto sopranoDetector = preparedDetector (48000.0, soprano);
    for (const auto& a : detectorrun::run (sopranoDetector, signal))
    {
        if (a.voiced)
        {
            EXPECT_GT (a.f0, soprano.lowestHz * 0.98f) << a.end;
        }
    }

    // The Bass range reaches lag 219 and so includes the period of 200. Finding the voice here
    // shows that the range, not the signal, kept 60 Hz out of the Soprano's reports.
    auto bassDetector = preparedDetector (48000.0, bass);
    const auto steady = analysesAfter (detectorrun::run (bassDetector, signal), 0, detectorrun::windowSamples (bassDetector));
    ASSERT_FALSE (steady.empty());
    for (const auto& a : steady)
    {
        ASSERT_TRUE (a.voiced) << "the same voice in the Bass range, sample " << a.end;
        EXPECT_NEAR (a.f0, 60.0f, 0.5f) << a.end;
    }
}

// A stretch of the voice an octave higher, placed so that the samples an
// analysis compares lie nearly entirely inside it for exactly the chosen
// number of consecutive analyses. The analyses on either side
// compare a quarter of their terms across the seam; at a middle sensitivity
// that keeps them below the threshold only at the normal voice's period.
TEST (PitchDetector, MedianDiscardsOneStrayOctaveButFollowsTwo)
{
    constexpr double rate = 48000.0;
    constexpr float baseHz = 200.0f;
    constexpr int strayAnalysis = 40;

    const auto style = voiceStyle (rate);
    const auto base = voice::steadyVoice (baseHz, 0.5, style);
    const auto octave = voice::steadyVoice (2.0f * baseHz, 0.5, style);

    // Splices the octave in for the given number of analyses and returns how many reports land
    // near 400 Hz. The sensitivity of 0.3 puts the difference threshold at 0.08 + 0.32 * 0.3 =
    // 0.176.
    auto countOctaveReports = [&] (int octaveAnalyses) {
        auto detector = preparedDetector (rate, tenor, 0.3f);
        const int decim = detector.getDecimation();
        const int hop = PitchDetector::hopLength * decim;
        const int window = (detector.getMaxLag() + PitchDetector::integrationLength) * decim;
        // 12000 / 400 = 30 lags. The normal voice's period is twice that, 60 lags, which is why 2
        // * octaveLag stands for it below.
        const int octaveLag = (int) std::lround (detector.getDetectorRate() / (2.0 * baseHz));
        const int usedSpan = (PitchDetector::integrationLength + octaveLag + 1) * decim;
        // The terms of each lag sit in the middle of the window, so those of
        // the voice's period start a little before those of the octave's; the
        // splice is centred between the two.
        const int octaveTermsStart = (detector.getMaxLag() - octaveLag) / 2;
        // With a longest lag of 150 the octave's terms start at (150 - 30) / 2 = 60 and the
        // voice's at (150 - 60) / 2 = 45. Their centre is 105 / 2 = 52 in whole numbers, which at
        // a decimation of 4 is 208 host samples into the window.
        const int periodTermsStart = (detector.getMaxLag() - 2 * octaveLag) / 2;
        const int centredOffset = (octaveTermsStart + periodTermsStart) / 2 * decim;
        constexpr int filterMargin = 6 * 4;

        // Counting from one, analysis k ends after k * hop samples, so its window begins at k *
        // hop - window. A further octave analysis leaves this start alone and moves the end of the
        // splice by one hop.
        const int firstStart = strayAnalysis * hop - window + centredOffset;
        const int lastStart = (strayAnalysis + octaveAnalyses - 1) * hop - window + centredOffset;
        const auto from = (std::size_t) (firstStart - filterMargin);
        const auto to = (std::size_t) (lastStart + usedSpan + filterMargin);

        auto spliced = base;
        // The stretch goes back to the index it was taken from, so the signal keeps its length and
        // the analyses keep their positions.
        std::copy (octave.begin() + (std::ptrdiff_t) from, octave.begin() + (std::ptrdiff_t) to, spliced.begin() + (std::ptrdiff_t) from);

        int octaveReports = 0;
        for (const auto& a : analysesAfter (detectorrun::run (detector, spliced), 0, (std::size_t) window))
        {
            EXPECT_TRUE (a.voiced) << octaveAnalyses << " octave analyses, sample " << a.end;
            // Both bands reach 4 Hz to either side, 196 to 204 and 396 to 404 Hz. A value between
            // them, such as an average of the two pitches, fails the check below.
            const bool nearBase = std::abs (a.f0 - baseHz) < 0.02f * baseHz;
            const bool nearOctave = std::abs (a.f0 - 2.0f * baseHz) < 0.02f * baseHz;
            EXPECT_TRUE (nearBase || nearOctave) << a.f0;
            octaveReports += nearOctave ? 1 : 0;
        }
        return octaveReports;
    };

    // The median of 200, 400 and 200 is 200, so a single stray vanishes; the median of 200, 400
    // and 400 is 400, so a second one gets through.
    EXPECT_EQ (countOctaveReports (1), 0) << "one stray estimate between agreeing ones is discarded";
    EXPECT_GE (countOctaveReports (2), 1) << "two agreeing estimates are followed";
}

// If estimates from before the pause stayed in the median, the first new report would be the
// middle of 150, 150 and 300, which is 150 Hz. The detector therefore has to forget them when it
// turns unvoiced.
TEST (PitchDetector, FirstEstimateAfterSilenceIsItsOwn)
{
    auto detector = preparedDetector (48000.0, tenor);
    const auto style = voiceStyle (48000.0);
    const auto signal = joined (joined (voice::steadyVoice (150.0f, 0.3, style), silence (0.1, 48000.0)), voice::steadyVoice (300.0f, 0.3, style));
    const auto analyses = detectorrun::run (detector, signal);

    const auto secondOnset = (std::size_t) (0.4 * 48000.0);
    const auto firstAgain = std::find_if (analyses.begin(), analyses.end(), [&] (const Analysis& a) { return a.end > secondOnset && a.voiced; });
    ASSERT_NE (firstAgain, analyses.end());
    EXPECT_NEAR (firstAgain->f0, 300.0f, 3.0f) << "not the note before the silence";
}

TEST (PitchDetector, SilenceNoiseAndConstantInputAreUnvoiced)
{
    // A fixed seed gives the same noise on each run with a given standard library, so a failure
    // can be repeated.
    std::mt19937 random (7);
    std::normal_distribution<float> gaussian (0.0f, 1.0f);

    std::vector<float> whiteNoise (24000);
    for (auto& x : whiteNoise)
        x = 0.1f * gaussian (random);

    // Breath is noise with most of its energy low in the spectrum.
    std::vector<float> breath (whiteNoise.size());
    // One-pole low-pass coefficient for a corner near 800 Hz: exp (-0.1047) is about 0.90.
    const float smoothing = (float) std::exp (-juce::MathConstants<double>::twoPi * 800.0 / 48000.0);
    float state = 0.0f;
    // Each output adds 0.90 of the one before. The sum is not scaled back, so breath comes out at
    // about 2.3 times the rms of the white noise and clears the level gate easily.
    for (std::size_t n = 0; n < breath.size(); ++n)
        breath[n] = state = whiteNoise[n] + smoothing * state;

    struct Case
    {
        const char* name;
        std::vector<float> signal;
        float sensitivity;
    };

    // The constant offset has an rms of 0.3, far above the gate, yet a constant does not differ
    // from itself at any lag. Normalising that difference risks dividing zero by zero, which the
    // finite check on f0 would catch.
    const Case cases[] = {
        { "silence", silence (0.5, 48000.0), 1.0f },
        { "white noise", whiteNoise, defaultSensitivity },
        { "white noise at full sensitivity", whiteNoise, 1.0f },
        { "breath noise", breath, defaultSensitivity },
        { "constant offset", std::vector<float> (24000, 0.3f), 1.0f },
    };

    for (const auto& c : cases)
    {
        auto detector = preparedDetector (48000.0, tenor, c.sensitivity);
        for (const auto& a : detectorrun::run (detector, c.signal))
        {
            ASSERT_FALSE (a.voiced) << c.name << ", sample " << a.end;
            ASSERT_EQ (a.confidence, 0.0f) << c.name;
            ASSERT_TRUE (std::isfinite (a.f0)) << c.name;
        }
    }
}

// Pushes samples by hand, since the result has to be read after each one to see exactly when it
// changes. The silence at the end adds the change from voiced to unvoiced.
TEST (PitchDetector, ResultsChangeOnlyOnAnalysisHops)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        auto detector = preparedDetector (rate, tenor);
        const auto signal = joined (voice::steadyVoice (180.0f, 0.2, voiceStyle (rate)), silence (0.1, rate));
        const auto hop = detectorrun::hopSamples (detector);

        bool voiced = detector.isVoiced();
        float f0 = detector.getF0();
        int changes = 0;
        // Flushes subnormal numbers to zero, because filter state that decays during the trailing
        // silence could otherwise slow the loop.
        const juce::ScopedNoDenormals noDenormals;

        for (std::size_t n = 0; n < signal.size(); ++n)
        {
            detector.push (signal[n]);
            if (detector.isVoiced() != voiced || std::not_equal_to<float>() (detector.getF0(), f0))
            {
                // At this point n + 1 samples have been pushed, so an analysis is due when that
                // count is a multiple of the hop.
                EXPECT_EQ ((n + 1) % hop, 0u) << rate << " sample " << n;
                ++changes;
            }
            voiced = detector.isVoiced();
            f0 = detector.getF0();
        }

        // Proves that results did change; a detector that never reported anything would pass the
        // loop.
        EXPECT_GT (changes, 3) << rate;
    }
}

// A melody across the Tenor range, every note sung off pitch, with vibrato,
// glides between notes and a few breaths. Each voiced analysis is compared
// with the true mean frequency over the samples its difference function
// used (centred in its window), passed through the same three-point median as the detector's output
// (the median makes the output follow a moving pitch one hop late).
TEST (PitchDetectorAccuracy, DetunedTenorMelodyWithVibrato)
{
    constexpr double rate = 48000.0;
    std::mt19937 random (2024);
    std::uniform_int_distribution<int> notePick (45, 69); // A2 ... A4
    std::uniform_real_distribution<float> detune (-40.0f, 40.0f);
    std::uniform_real_distribution<double> length (0.25, 0.7);

    std::vector<voice::Note> notes;
    double total = 0.0;
    while (total < 20.0)
    {
        const double seconds = length (random);
        // Every ninth entry is a breath of 0.15 s. It still draws a length, a pitch and a
        // detuning, so the random sequence advances equally for notes and breaths.
        const bool breath = notes.size() % 9 == 8;
        notes.push_back ({ (float) notePick (random), detune (random), breath ? 0.15 : seconds, breath });
        total += notes.back().seconds;
    }

    auto style = voiceStyle (rate);
    style.vibratoHz = 5.5f;
    style.vibratoCents = 35.0f;
    style.breathLevel = 0.04f;

    const auto track = voice::melodyTrack (notes, rate);
    const auto sung = voice::withVibrato (track, style);
    const auto signal = voice::render (track, style);

    auto detector = preparedDetector (rate, tenor);
    const auto analyses = detectorrun::run (detector, signal);
    const int decim = detector.getDecimation();
    const auto window = (std::size_t) ((detector.getMaxLag() + PitchDetector::integrationLength) * decim);

    // Returns the true frequency an analysis should report, or 0 when its window is incomplete or
    // the mean over it is not positive. It takes two passes, because the span the detector
    // compares depends on the period being looked for.
    auto windowTruth = [&] (const Analysis& a) {
        if (a.end < window)
            return 0.0;
        const double roughHz = truth::meanFrequency (sung, a.end - window, a.end);
        if (roughHz <= 0.0)
            return 0.0;
        // The terms of the difference function sit in the middle of the window.
        const auto used = (std::size_t) (PitchDetector::integrationLength * decim + (int) std::lround (rate / roughHz));
        // Centres the used span in the window: the middle is a.end - window / 2, and half the span
        // is taken off again. A window of 1000 and a span of 800 would start 900 samples before
        // a.end.
        const std::size_t start = a.end - (window + used) / 2;
        return truth::meanFrequency (sung, start, start + used);
    };

    std::vector<double> truths;
    truths.reserve (analyses.size());
    for (const auto& a : analyses)
        truths.push_back (windowTruth (a));

    std::vector<double> errors, unalignedErrors;
    int trulyVoiced = 0, found = 0;

    for (std::size_t k = 2; k < analyses.size(); ++k)
    {
        // Middle value of three without sorting. For 200, 400 and 210 it is max (200, min (400,
        // 210)) = 210. The loop starts at 2 so that both earlier truths exist.
        const double reference = std::max (std::min (truths[k - 2], truths[k - 1]), std::min (std::max (truths[k - 2], truths[k - 1]), truths[k]));
        // Leaves out analyses near breaths and silence, where a zero among the three truths would
        // distort the reference median.
        if (truths[k - 2] <= 0.0 || truths[k - 1] <= 0.0 || truths[k] <= 0.0)
            continue;

        ++trulyVoiced;
        if (! analyses[k].voiced)
            continue;

        ++found;
        errors.push_back (truth::cents (analyses[k].f0, reference));
        // Compares with the newest truth alone, which shows what the median's delay costs. This
        // figure is printed but has no limit.
        unalignedErrors.push_back (truth::cents (analyses[k].f0, truths[k]));
    }

    std::vector<double> magnitudes;
    magnitudes.reserve (errors.size());
    for (const double e : errors)
        magnitudes.push_back (std::abs (e));
    std::vector<double> unalignedMagnitudes;
    unalignedMagnitudes.reserve (unalignedErrors.size());
    for (const double e : unalignedErrors)
        unalignedMagnitudes.push_back (std::abs (e));

    const double medianCents = truth::median (magnitudes);
    const double grossRate = truth::shareAbove (errors, 50.0);
    // The floor of 1 avoids dividing by zero. If nothing was truly voiced the share is 0 and the
    // last check fails.
    const double voicedShare = (double) found / std::max (trulyVoiced, 1);

    std::cout << "[ figure   ] detector accuracy, " << total << " s detuned Tenor melody with vibrato, " << errors.size()
              << " voiced analyses: median |error| " << medianCents << " cents, gross errors (> 50 cents) " << 100.0 * grossRate
              << " %, voiced " << 100.0 * voicedShare << " % of truly voiced analyses; against the unfiltered window truth: median "
              << truth::median (unalignedMagnitudes) << " cents" << std::endl;
    RecordProperty ("medianAbsCents", std::to_string (medianCents));
    RecordProperty ("grossErrorPercent", std::to_string (100.0 * grossRate));

    EXPECT_LT (medianCents, 2.0);
    EXPECT_LT (grossRate, 0.01);
    EXPECT_GT (voicedShare, 0.95);
}
