/*
 * Each test synthesises a voice whose true pitch is known, runs a newly prepared detector over it
 * and compares the resulting analyses with that truth in cents. An analysis is placed in time by
 * the sample at which its window ends, and the helpers turn that end into the span of input whose
 * true frequency is the fair reference. Voicing and pitch are scored separately: an unvoiced
 * analysis counts against the voiced share and never enters the pitch errors. The measured figures
 * are printed beside the pass limits, so drift shows up even while the tests pass.
 */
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
#include <numeric>

// The detector judged as a tracker on takes with a known truth: onsets after
// silence, breath and hiss, a low irregular speaking voice, voices at the
// edges of each range with a dominant second or third harmonic, and the
// precision of steady voices.
namespace
{
constexpr double rate = 48000.0;
constexpr float defaultSensitivity = 0.6f;
// Half a semitone. An octave error is 1200 cents, so it lands far beyond this limit, while
// ordinary estimation noise stays well below it.
constexpr double grossErrorCents = 50.0;
constexpr int tenorIndex = 2;

using detectorrun::Analysis;
using detectorrun::windowSamples;

ObservedDetector preparedDetector (VoiceRange range, float sensitivity = defaultSensitivity)
{
    return detectorrun::prepared (rate, range.lowestHz, range.highestHz, sensitivity);
}

// The stretch of input an analysis describes: the terms of its difference
// function, centred in its window, for a period of the given length.
struct Stretch
{
    std::size_t start, end;
};

// The window's centre is end - window / 2, and half the used length is taken off that to find the
// start. With end 10000, window 2400 and used 1600 the stretch is 8000 to 9600, centred on 8800
// just as the window is.
Stretch describedStretch (const ObservedDetector& detector, const Analysis& a, double periodSamples)
{
    const auto window = (double) windowSamples (detector);
    // The integration length counts decimated samples, so it is scaled back to the input rate
    // before the period, already in input samples, is added. Longer periods therefore describe a
    // longer stretch.
    const double used = PitchDetector::integrationLength * detector.getDecimation() + periodSamples;
    const double start = (double) a.end - 0.5 * (window + used);
    // Tested while still a signed double, because converting a negative start to size_t would not
    // give a usable index. The empty stretch stands for "no stretch".
    if (start < 0.0)
        return { 0, 0 };
    return { (std::size_t) start, (std::size_t) (start + used) };
}

// True only when the full window lies inside the take and has a true frequency throughout. The
// length test comes first, since otherwise the subtraction would reach before the start of the
// take.
bool wholeWindowVoiced (const voice::Track& sung, const ObservedDetector& detector, const Analysis& a)
{
    const auto window = windowSamples (detector);
    return a.end >= window && truth::meanFrequency (sung, a.end - window, a.end) > 0.0;
}

// The mean true frequency of the stretch an analysis describes, 0 when any of
// it is unvoiced.
double describedTruth (const voice::Track& sung, const ObservedDetector& detector, const Analysis& a)
{
    const auto window = windowSamples (detector);
    if (a.end < window)
        return 0.0;
    // The stretch depends on the period, and the period on the frequency, so the truth is found in
    // two passes. A rough mean over the whole window gives the period, for example 48000 / 120 =
    // 400 samples, and the mean is then taken again over the narrower stretch.
    const double rough = truth::meanFrequency (sung, a.end - window, a.end);
    if (rough <= 0.0)
        return 0.0;
    const auto stretch = describedStretch (detector, a, rate / rough);
    return truth::meanFrequency (sung, stretch.start, stretch.end);
}

double mean (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : std::accumulate (values.begin(), values.end(), 0.0) / (double) values.size();
}

// Sample deviation with n - 1 in the divisor, so fewer than two values give 0 instead of a
// division by zero. For 1 and 3 the mean is 2, the squared sum 2 and the result about 1.41.
double standardDeviation (const std::vector<double>& values)
{
    const double m = mean (values);
    double sum = 0.0;
    for (const double v : values)
        sum += (v - m) * (v - m);
    return values.size() > 1 ? std::sqrt (sum / (double) (values.size() - 1)) : 0.0;
}

// Counts changes between neighbours, so off, on, on, off gives 2. Starting at 1 makes empty and
// single-element lists give 0.
int switches (const std::vector<bool>& states)
{
    int count = 0;
    for (std::size_t i = 1; i < states.size(); ++i)
        count += states[i] != states[i - 1] ? 1 : 0;
    return count;
}
} // namespace

TEST (PitchTracking, OnsetsAfterSilenceBreathAndHissAreNeverAnOctaveOff)
{
    constexpr double judgedAfterSeconds = 0.02;
    constexpr int onsetsPerCase = 24;

    struct Case
    {
        const char* name;
        hardtakes::Lead lead;
        uint32_t seed;
    };

    const Case cases[] = {
        { "after silence", hardtakes::Lead::silence, 11 },
        { "after breath noise", hardtakes::Lead::breath, 12 },
        { "after a fricative-like hiss", hardtakes::Lead::fricative, 13 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = hardtakes::onsets (c.lead, onsetsPerCase, 80.0f, 300.0f, rate, c.seed);
        auto detector = preparedDetector (voiceRangeFor (tenorIndex));
        const auto analyses = detectorrun::run (detector, take.signal);
        // 0.02 s at 48 kHz is 960 samples. Pitch and voicing are scored only for analyses ending
        // at least this long after the onset.
        const auto judgedFrom = (std::size_t) (judgedAfterSeconds * rate);

        int judged = 0, voiced = 0, wrong = 0, notesWithErrors = 0;
        std::vector<double> firstVoicedMs;
        double worstCents = 0.0;

        for (std::size_t k = 0; k < take.onsets.size(); ++k)
        {
            const auto onset = take.onsets[k], end = take.ends[k];
            // The frequency at the onset serves as the truth for the whole note, which holds only
            // while the notes keep a constant pitch.
            const double hz = take.sung[onset];
            bool noteHasError = false, found = false;

            for (const auto& a : analyses)
            {
                // An analysis belongs to the note in which its window ends. The window may still
                // reach back into the lead before the onset, which is the difficulty under test.
                if (a.end <= onset || a.end > end)
                    continue;
                // Latency is taken from the first voiced analysis even inside the first 20 ms, so
                // this has to come before the skip below.
                if (a.voiced && ! found)
                {
                    found = true;
                    firstVoicedMs.push_back (1000.0 * (double) (a.end - onset) / rate);
                }
                if (a.end < onset + judgedFrom)
                    continue;

                ++judged;
                if (! a.voiced)
                    continue;

                ++voiced;
                const double cents = truth::cents (a.f0, hz);
                worstCents = std::max (worstCents, std::abs (cents));
                if (std::abs (cents) > grossErrorCents)
                {
                    ++wrong;
                    noteHasError = true;
                }
            }

            notesWithErrors += noteHasError ? 1 : 0;
            EXPECT_TRUE (found) << "note " << k << " at " << hz << " Hz was never voiced";
        }

        // The divisors are kept at 1 or more, so a run with nothing judged or nothing voiced
        // prints 0 % for these shares.
        std::cout << "[ figure   ] onsets " << c.name << ": " << take.onsets.size() << " notes, " << judged
                  << " analyses after the first 20 ms, voiced " << 100.0 * voiced / std::max (judged, 1) << " %, more than 50 cents off "
                  << wrong << " (" << 100.0 * wrong / std::max (voiced, 1) << " %, in " << notesWithErrors
                  << " notes), worst " << worstCents << " cents; first voiced analysis after the onset: median "
                  << truth::median (firstVoicedMs) << " ms, latest " << *std::max_element (firstVoicedMs.begin(), firstVoicedMs.end())
                  << " ms" << std::endl;

        // One gross error in any note fails the case, whereas up to 3 % of the judged analyses may
        // be missing as unvoiced.
        EXPECT_EQ (wrong, 0);
        EXPECT_GT ((double) voiced / judged, 0.97);
    }
}

TEST (PitchTracking, RangeEdgesWithStrongHarmonicsKeepTheirOctave)
{
    constexpr double edgeShare = 0.04; // how far inside the range the voice sits
    constexpr float glideSemitones = 2.0f;
    constexpr double seconds = 1.5;
    constexpr float boostDb = 10.0f;
    const char* typeNames[] = { "Soprano", "Alto", "Tenor", "Bass", "Instrument" };

    int analysed = 0, unvoiced = 0, wrong = 0;

    for (int type = 0; type < 5; ++type)
    {
        const auto range = voiceRangeFor (type);
        for (const bool lowEdge : { true, false })
        {
            // The voice sits 4 % inside the range and the glide moves further inward, so the
            // fundamental stays legal. A lower limit of 100 Hz gives an edge of 104 Hz and a glide
            // end of about 116.7 Hz; an upper limit uses the factor 0.96 and glides down.
            const float edgeHz = lowEdge ? range.lowestHz * (float) (1.0 + edgeShare) : range.highestHz * (float) (1.0 - edgeShare);
            const float glideEndHz = edgeHz * std::exp2 ((lowEdge ? glideSemitones : -glideSemitones) / 12.0f);

            for (const bool glide : { false, true })
            {
                for (const int harmonic : { 2, 3 })
                {
                    const auto track = glide ? hardtakes::glideThereAndBack (edgeHz, glideEndHz, seconds, rate)
                                             : voice::steadyTrack (edgeHz, seconds, rate);
                    const auto signal = hardtakes::strongHarmonicVoice (track, harmonic, boostDb, 0.1f, rate);
                    // A new detector for each of the 40 combinations keeps the median history of
                    // one voice out of the next.
                    auto detector = preparedDetector (range);
                    int caseWrong = 0, caseUnvoiced = 0;

                    // The voice starts with the take; how a voice starts is
                    // the onset test's matter, so the analyses judged here are
                    // those whose median saw nothing but the voice.
                    const auto settled = windowSamples (detector) + 2 * detectorrun::hopSamples (detector);
                    for (const auto& a : detectorrun::run (detector, signal))
                    {
                        if (a.end < settled)
                            continue;
                        ++analysed;
                        if (! a.voiced)
                        {
                            ++caseUnvoiced;
                            continue;
                        }
                        const double window = (double) windowSamples (detector);
                        // Starting from settled ensures that a full window precedes the end, so
                        // the subtraction cannot go below zero. For a glide the mean over that
                        // window is the reference, not the starting pitch.
                        const double truthHz = truth::meanFrequency (track, a.end - (std::size_t) window, a.end);
                        caseWrong += std::abs (truth::cents (a.f0, truthHz)) > grossErrorCents ? 1 : 0;
                    }

                    wrong += caseWrong;
                    unvoiced += caseUnvoiced;
                    if (caseWrong > 0 || caseUnvoiced > 0)
                        std::cout << "[ figure   ] " << typeNames[type] << (lowEdge ? " low" : " high") << " edge " << edgeHz << " Hz"
                                  << (glide ? " gliding" : " steady") << ", harmonic " << harmonic << " +10 dB: " << caseWrong
                                  << " analyses more than 50 cents off, " << caseUnvoiced << " unvoiced" << std::endl;
                }
            }
        }
    }

    std::cout << "[ figure   ] range edges with strong harmonics: " << analysed << " analyses, more than 50 cents off " << wrong << " ("
              << 100.0 * wrong / analysed << " %), unvoiced " << 100.0 * unvoiced / analysed << " %" << std::endl;

    // The limits apply to the pooled total, not to each case: with 20000 analyses, up to 20 could
    // be wrong and 200 unvoiced.
    EXPECT_LE ((double) wrong / analysed, 0.001);
    EXPECT_LE ((double) unvoiced / analysed, 0.01);
}

TEST (PitchTracking, LowIrregularSpeakingVoiceStaysVoicedAndPrecise)
{
    const auto take = hardtakes::lowSpeech (20.0, {}, rate, 5);
    auto detector = preparedDetector (voiceRangeFor (tenorIndex));
    const auto analyses = detectorrun::run (detector, take.signal);

    std::vector<bool> truthStates, reportedStates;
    std::vector<double> cents;
    int trulyVoiced = 0, found = 0;

    // The detector's output is the median of its last three estimates, so
    // each is judged against the median of the three stretches' truths.
    std::vector<double> truths;
    truths.reserve (analyses.size());
    // Filled for every analysis, including those skipped later, so that index k in this list
    // always matches index k in analyses and the two entries before it are the true predecessors.
    for (const auto& a : analyses)
        truths.push_back (describedTruth (take.sung, detector, a));

    for (std::size_t k = 0; k < analyses.size(); ++k)
    {
        const auto& a = analyses[k];
        const bool voicedTruth = wholeWindowVoiced (take.sung, detector, a);
        // Both states are recorded before any skip, because the switch counts compare the complete
        // sequences.
        truthStates.push_back (voicedTruth);
        reportedStates.push_back (a.voiced);
        if (! voicedTruth)
            continue;

        ++trulyVoiced;
        if (! a.voiced)
            continue;

        ++found;
        // Needs three truths, none of them 0. Analyses near a voicing boundary therefore count
        // towards the voiced share but not towards precision.
        if (k >= 2 && truths[k - 2] > 0.0 && truths[k - 1] > 0.0 && truths[k] > 0.0)
        {
            // Median of three without sorting. For 100, 104 and 102 the smaller of the first two
            // is 100, the larger capped by the third is 102, and the greater of these, 102, is the
            // median.
            const double reference = std::max (std::min (truths[k - 2], truths[k - 1]), std::min (std::max (truths[k - 2], truths[k - 1]), truths[k]));
            cents.push_back (std::abs (truth::cents (a.f0, reference)));
        }
    }

    const double voicedShare = (double) found / trulyVoiced;
    const double within5 = 1.0 - truth::shareAbove (cents, 5.0);
    const int truthSwitches = switches (truthStates), reportedSwitches = switches (reportedStates);

    std::cout << "[ figure   ] low speaking voice (91-126 Hz, jitter 0.5 %, shimmer 3.5 %, breath -16 dB): truly voiced analyses reported voiced "
              << 100.0 * voicedShare << " %, voicing switches " << reportedSwitches << " against " << truthSwitches << " in the truth, within 5 cents " << 100.0 * within5 << " %, median |error| "
              << truth::median (cents) << " cents, more than 50 cents off " << 100.0 * truth::shareAbove (cents, grossErrorCents) << " %"
              << std::endl;

    EXPECT_GE (voicedShare, 0.98);
    // Rounded down, so 25 true switches allow 27 reported ones, and fewer than 10 allow no extra
    // switch at all.
    EXPECT_LE (reportedSwitches, (int) std::floor (1.1 * truthSwitches));
    EXPECT_GE (within5, 0.95);
}

TEST (PitchTracking, SteadyVoicesArePreciseAndUnbiased)
{
    struct Case
    {
        float hz;
        int voiceType;
    };

    // The second number selects the voice range, numbered as in voiceRangeFor. The three highest
    // pitches use other ranges than the tenor's.
    const Case cases[] = {
        { 80.7f, 2 },
        { 97.3f, 2 },
        { 123.9f, 2 },
        { 161.3f, 2 },
        { 219.1f, 2 },
        { 293.7f, 2 },
        { 377.9f, 2 },
        { 466.1f, 2 },
        { 587.3f, 2 },
        { 697.0f, 1 },
        { 811.9f, 0 },
        { 1000.0f, 0 },
    };

    double worstDeviation = 0.0, worstBias = 0.0;

    for (const auto& c : cases)
    {
        voice::Style style;
        style.sampleRate = rate;
        style.breathLevel = 0.01f;
        const auto signal = voice::steadyVoice (c.hz, 1.0, style);
        auto detector = preparedDetector (voiceRangeFor (c.voiceType));

        std::vector<double> cents;
        for (const auto& a : detectorrun::run (detector, signal))
            if (a.end >= windowSamples (detector) && a.voiced)
                cents.push_back (truth::cents (a.f0, c.hz));

        // Must stop the test here: mean and standardDeviation return 0 for an empty list, so a
        // detector that never voiced would otherwise meet both limits below.
        ASSERT_GT (cents.size(), 150u) << c.hz;
        const double deviation = standardDeviation (cents), bias = mean (cents);
        worstDeviation = std::max (worstDeviation, deviation);
        worstBias = std::max (worstBias, std::abs (bias));
        std::cout << "[ figure   ] steady " << c.hz << " Hz: standard deviation " << deviation << " cents, bias " << bias << " cents" << std::endl;

        EXPECT_LE (deviation, 0.5) << c.hz << " Hz";
        // Deviation is measured around the mean and cannot reveal a constant offset. Errors of
        // exactly +1 cent throughout give deviation 0 but bias 1, which only this check catches.
        EXPECT_LE (std::abs (bias), 0.5) << c.hz << " Hz";
    }

    std::cout << "[ figure   ] steady voices 80 Hz - 1 kHz: worst standard deviation " << worstDeviation << " cents, worst bias "
              << worstBias << " cents" << std::endl;
}
