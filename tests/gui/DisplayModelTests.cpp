/*
 * Checks the numbers a voice display draws from: spectrum bars and their peaks, voice presence,
 * the note trail, the followed centre note and the scope gain. Each test builds its own
 * DisplayModel, so no state passes between tests. Samples go in through pushSamples, then update
 * takes one DisplaySnapshot and moves the display state on by one tick, after which the public
 * fields are read directly. Since the state moves by fixed steps or fractions per tick, expected
 * values come from counting updates, not from a clock.
 */
#include "support/AllocationCounter.h"
#include "support/Tone.h"
#include <VoiceSignal.h>

#include <gui/DisplayModel.h>

#include <gtest/gtest.h>

#include <cmath>

using vocalynx::DisplayModel;
using vocalynx::DisplaySnapshot;

namespace
{
constexpr int samplesPerTick = 768; // 16 ms at 48 kHz

// Hz follows from the note by equal temperament: note 69 gives 440 Hz, note 57 gives 220 Hz. The
// default target of -1 means no target, in which case the centre note follows correctedNote
// instead.
DisplaySnapshot voicedAt (float note, float target = -1.0f)
{
    DisplaySnapshot s;
    s.detectedHz = 440.0f * std::pow (2.0f, (note - 69.0f) / 12.0f);
    s.detectedNote = note;
    s.correctedNote = note;
    s.targetNote = target;
    s.voiced = true;
    return s;
}

// The push has to come first, because update measures whatever the ring holds at that moment. With
// the default snapshot the tick is unvoiced, which suits tests that look only at the audio.
void tick (DisplayModel& model, const std::vector<float>& samples, const DisplaySnapshot& s = {})
{
    model.pushSamples (samples.data(), (int) samples.size());
    model.update (s);
}

// The band whose bins include the given bin.
int bandHoldingBin (const DisplayModel& model, int bin)
{
    // Low bands are narrower than one bin and can share it: at 48 kHz bands 0 and 1 both hold only
    // bin 1. The lowest such band wins. A result of -1 must be checked before it is cast to size_t
    // as an index.
    for (int j = 0; j < DisplayModel::numBands; ++j)
        if (model.band (j).firstBin <= bin && bin <= model.band (j).lastBin)
            return j;

    return -1;
}
} // namespace

TEST (DisplayModel, StartsEmpty)
{
    DisplayModel model;
    EXPECT_EQ (model.viewMode, DisplayModel::trailView);
    EXPECT_DOUBLE_EQ (model.sampleRate, 48000.0);
    EXPECT_EQ (model.writeIndex, 0);
    EXPECT_EQ (model.tickCount, 0);
    EXPECT_FLOAT_EQ (model.centreNote, 60.0f);
    EXPECT_FLOAT_EQ (model.gain, 1.0f);
    EXPECT_FLOAT_EQ (model.level, 0.0f);
    EXPECT_FLOAT_EQ (model.target, -1.0f);
    EXPECT_EQ (model.scaleMask, 0x0FFF);
    EXPECT_EQ (model.fft.getSize(), 2048);
}

// The 128 bands split the range from 40 Hz up to 16 kHz, or up to half the sample rate if that is
// lower, in equal ratios. Band 64 at 48 kHz therefore starts at 40 * sqrt(400) = 800 Hz. An edge
// becomes a bin by dividing by the bin width and rounding down: 800 / 23.4375 = 34.1 gives 34.
// Bins are kept within 1 to 1023, so 40 Hz at 96 kHz gives 1 rather than 0, and 16 kHz at 32 kHz
// gives 1023 rather than 1024.
TEST (DisplayModel, SpectrumBandEdgesAndBins)
{
    struct Case
    {
        double sampleRate;
        int band;
        double lowHz, highHz;
        int firstBin, lastBin;
    };

    const Case cases[] = {
        { 48000.0, 0, 40.0, 41.9168, 1, 1 },
        { 48000.0, 1, 41.9168, 43.9255, 1, 1 },
        { 48000.0, 64, 800.0, 838.3369, 34, 35 },
        { 48000.0, 127, 15268.3248, 16000.0, 651, 682 },
        { 32000.0, 0, 40.0, 41.9168, 2, 2 },
        { 32000.0, 64, 800.0, 838.3369, 51, 53 },
        { 32000.0, 127, 15268.3248, 16000.0, 977, 1023 },
        { 22050.0, 0, 40.0, 41.7951, 3, 3 },
        { 22050.0, 1, 41.7951, 43.6707, 3, 4 },
        { 22050.0, 64, 664.0783, 693.8799, 61, 64 },
        { 22050.0, 127, 10551.4856, 11025.0, 980, 1023 },
        { 96000.0, 0, 40.0, 41.9168, 1, 1 },
        { 96000.0, 127, 15268.3248, 16000.0, 325, 341 },
    };

    for (const auto& c : cases)
    {
        DisplayModel model;
        model.sampleRate = c.sampleRate;
        // No update runs between setting sampleRate and this call, so the band edges must follow
        // the current rate directly.
        const auto band = model.band (c.band);
        const auto name = juce::String (c.sampleRate / 1000.0, 2) + " kHz, band " + juce::String (c.band);

        EXPECT_NEAR (band.lowHz, c.lowHz, 1.0e-3) << name;
        EXPECT_NEAR (band.highHz, c.highHz, 1.0e-3) << name;
        EXPECT_EQ (band.firstBin, c.firstBin) << name;
        EXPECT_EQ (band.lastBin, c.lastBin) << name;
    }
}

// A bar maps 72 dB onto 0 to 1, with a sine of peak 0.5 at the top: -36 dB gives 1 - 36/72 = 0.5,
// -60 dB gives 1/6, and -80 dB is held at 0. One tick is enough, since a rising bar reaches its
// level at once.
TEST (DisplayModel, SpectrumReadsZeroDecibelsForAHalfScaleSine)
{
    struct Case
    {
        double sampleRate;
        float gainDb;
        float expectedLevel;
    };

    const Case cases[] = {
        { 48000.0, 0.0f, 1.0f },
        { 48000.0, -36.0f, 0.5f },
        { 48000.0, -60.0f, 1.0f / 6.0f },
        { 48000.0, -80.0f, 0.0f },
        { 32000.0, 0.0f, 1.0f },
        { 32000.0, -36.0f, 0.5f },
        { 22050.0, 0.0f, 1.0f },
        { 22050.0, -36.0f, 0.5f },
    };

    constexpr int bin = 128;

    for (const auto& c : cases)
    {
        DisplayModel model;
        model.sampleRate = c.sampleRate;
        // This frequency makes exactly 128 cycles in the ring at any sample rate, so the tone sits
        // on the centre of its bin and the level doesn't suffer from falling between two bins.
        const auto hz = bin * c.sampleRate / DisplayModel::ringSize;
        tick (model, tone::sine (tone::Frequency { hz }, tone::Peak { 0.5f * juce::Decibels::decibelsToGain (c.gainDb) }, tone::Length { DisplayModel::ringSize }, tone::SampleRate { c.sampleRate }));

        const auto name = juce::String (c.sampleRate) + " Hz, " + juce::String (c.gainDb) + " dB";
        const auto band = bandHoldingBin (model, bin);
        ASSERT_GE (band, 0) << name;
        EXPECT_NEAR (model.bandLevel[(size_t) band], c.expectedLevel, 0.01f) << name;

        for (int j = 0; j < DisplayModel::numBands; ++j)
        {
            // Bands within 40 bins of the tone are left out, as a windowed tone spreads into its
            // neighbours. Farther away, 0.05 allows a reading of at most about -68 dB.
            if (model.band (j).lastBin < bin - 40 || model.band (j).firstBin > bin + 40)
            {
                EXPECT_LT (model.bandLevel[(size_t) j], 0.05f) << name << ", band " << j;
            }
        }
    }
}

TEST (DisplayModel, SpectrumOfAVoiceShowsItsHarmonics)
{
    voice::Style style;
    style.rms = 0.2f;
    const auto take = voice::steadyVoice (200.0f, 0.2, style);

    DisplayModel model;
    // Exactly one ring of samples is pushed, so no initial zeros are left in the analysed block.
    tick (model, std::vector<float> (take.end() - DisplayModel::ringSize, take.end()));

    // The bin is rounded down like the band edges: 200 Hz / 23.4375 = 8.5 gives bin 8. The bin
    // width assumes the model's default rate of 48 kHz.
    const auto levelAt = [&] (double hz) { return model.bandLevel[(size_t) bandHoldingBin (model, (int) (hz / (48000.0 / 2048.0)))]; };

    // Adding 100 Hz lands midway between two harmonics of a 200 Hz voice. The 0.2 margin equals
    // 14.4 dB on the 72 dB scale.
    for (const auto harmonic : { 200.0, 400.0, 600.0 })
        EXPECT_GT (levelAt (harmonic), levelAt (harmonic + 100.0) + 0.2f) << harmonic << " Hz";

    EXPECT_GT (levelAt (200.0), 0.5f);
    EXPECT_LT (levelAt (40.0), 0.2f);
}

TEST (DisplayModel, BarsFallAndPeaksHoldThenFall)
{
    struct Checkpoint
    {
        int silentTicks;
        float bar, peak;
        int hold;
    };

    // A bar falls 0.02 per tick. A peak waits out its 24 hold ticks, then falls 0.008 per tick:
    // after 30 silent ticks the bar is at 1 - 30 * 0.02 = 0.4 and the peak at 1 - 6 * 0.008 =
    // 0.952.
    const Checkpoint checkpoints[] = {
        { 0, 1.0f, 1.0f, 24 },
        { 1, 0.98f, 1.0f, 23 },
        { 10, 0.8f, 1.0f, 14 },
        { 24, 0.52f, 1.0f, 0 },
        { 25, 0.5f, 0.992f, 0 },
        { 30, 0.4f, 0.952f, 0 },
        { 50, 0.0f, 0.792f, 0 },
        { 150, 0.0f, 0.0f, 24 }, // once both reach 0 the bar is at the peak again and re-arms the hold
    };

    constexpr int bin = 128;
    // A whole ring of zeros replaces the tone in one push, so the bar starts to fall on the first
    // silent tick.
    const std::vector<float> silence (DisplayModel::ringSize, 0.0f);

    for (const auto& c : checkpoints)
    {
        DisplayModel model;
        tick (model, tone::sine (tone::Frequency { bin * 48000.0 / DisplayModel::ringSize }, tone::Peak { 0.5f }, tone::Length { DisplayModel::ringSize }));
        const auto band = (size_t) bandHoldingBin (model, bin);
        // The measured level may be off by a little, so both values are set to exactly 1 to let
        // the falls be checked to 1e-4. The hold count of 24 comes from the tick above.
        model.bandLevel[band] = 1.0f;
        model.bandPeak[band] = 1.0f;

        for (int i = 0; i < c.silentTicks; ++i)
            tick (model, silence);

        EXPECT_NEAR (model.bandLevel[band], c.bar, 1.0e-4f) << c.silentTicks << " silent ticks";
        EXPECT_NEAR (model.bandPeak[band], c.peak, 1.0e-4f) << c.silentTicks << " silent ticks";
        EXPECT_EQ (model.bandHold[band], c.hold) << c.silentTicks << " silent ticks";
    }
}

// Presence rises 0.12 per loud tick and stops at 1, so eight ticks give 0.96 and the ninth is cut
// off at 1. It falls 0.012 per silent tick, and 1 / 0.012 = 83.3 makes 84 ticks to reach 0.
TEST (DisplayModel, PresenceFadesInQuicklyAndOutSlowly)
{
    voice::Style style;
    const auto take = voice::steadyVoice (220.0f, 0.5, style);
    const std::vector<float> loud (take.begin(), take.begin() + samplesPerTick);
    // Half a ring is the 1024 samples the peak is taken from, so no loud sample delays the fall.
    const std::vector<float> silence (DisplayModel::ringSize / 2, 0.0f);

    DisplayModel model;
    std::vector<float> levels;

    for (int i = 0; i < 10; ++i)
    {
        tick (model, loud);
        levels.push_back (model.level);
    }

    EXPECT_NEAR (levels[0], 0.12f, 1.0e-6f);
    EXPECT_NEAR (levels[7], 0.96f, 1.0e-5f);
    EXPECT_FLOAT_EQ (levels[8], 1.0f);
    EXPECT_FLOAT_EQ (levels[9], 1.0f);

    int ticksToSilence = 0;
    // The bound ends the loop with a failed count if the level never reaches 0.
    while (model.level > 0.0f && ticksToSilence < 1000)
    {
        tick (model, silence);
        ++ticksToSilence;
    }

    EXPECT_EQ (ticksToSilence, 84);
}

TEST (DisplayModel, PresenceThresholdOnThePeakOfTheLatestSamples)
{
    struct Case
    {
        const char* name;
        float value;
        bool present;
    };

    const Case cases[] = {
        { "at the threshold", 0.0015f, false },
        { "just above", 0.0016f, true },
        { "negative samples count by size", -0.002f, true },
        { "silence", 0.0f, false },
    };

    for (const auto& c : cases)
    {
        DisplayModel model;
        // Starting halfway leaves room for a step either way: 0.5 + 0.12 = 0.62 when present, 0.5
        // - 0.012 = 0.488 when not. A peak equal to the threshold counts as absent.
        model.level = 0.5f;
        tick (model, std::vector<float> (DisplayModel::scopeLength, c.value));
        EXPECT_NEAR (model.peak, std::abs (c.value), 1.0e-9f) << c.name;
        EXPECT_NEAR (model.level, c.present ? 0.62f : 0.488f, 1.0e-6f) << c.name;
    }

    // Only the latest 1024 samples count: a loud sample 1025 samples back is forgotten.
    DisplayModel model;
    std::vector<float> samples (DisplayModel::scopeLength + 1, 0.0f);
    samples.front() = 0.9f;
    tick (model, samples);
    EXPECT_FLOAT_EQ (model.peak, 0.0f);
}

TEST (DisplayModel, TrailAdvancesEverySecondTick)
{
    DisplayModel model;
    const std::vector<float> quiet (samplesPerTick, 0.0f);

    for (int t = 1; t <= 7; ++t)
    {
        auto s = voicedAt (50.0f + (float) t);
        s.correctedNote = 40.0f + (float) t;
        // An unvoiced tick still takes its place in the trail with its notes; only its voiced flag
        // is false.
        s.voiced = t != 4;
        tick (model, quiet, s);
    }

    // Ticks 2, 4 and 6 were recorded, the newest at the right.
    EXPECT_FLOAT_EQ (model.detectedTrail[127], 56.0f);
    EXPECT_FLOAT_EQ (model.detectedTrail[126], 54.0f);
    EXPECT_FLOAT_EQ (model.detectedTrail[125], 52.0f);
    EXPECT_FLOAT_EQ (model.detectedTrail[124], 0.0f);
    EXPECT_FLOAT_EQ (model.correctedTrail[127], 46.0f);
    EXPECT_FLOAT_EQ (model.correctedTrail[125], 42.0f);
    EXPECT_TRUE (model.voicedTrail[127]);
    EXPECT_FALSE (model.voicedTrail[126]);
    EXPECT_TRUE (model.voicedTrail[125]);
    EXPECT_FALSE (model.voicedTrail[124]);
    EXPECT_EQ (model.tickCount, 7);

    // 256 more ticks push everything out.
    for (int t = 0; t < 256; ++t)
        tick (model, quiet, voicedAt (70.0f));

    // Ticks 8 to 263 include 128 even ones, exactly the trail's length, so the oldest slot is the
    // last to be replaced.
    for (size_t p = 0; p < DisplayModel::trailLength; ++p)
        EXPECT_FLOAT_EQ (model.detectedTrail[p], 70.0f) << p;
}

// On a voiced tick the centre moves 6% of the way to the target, or to the corrected note without
// one. From 60 toward 72 that gives 60.72, then 60.72 + 0.06 * 11.28 = 61.3968. Detected notes
// differ from the goal in several cases, so following the wrong field would show.
TEST (DisplayModel, CentreNoteFollowsTheVoice)
{
    struct Case
    {
        const char* name;
        std::vector<DisplaySnapshot> snapshots;
        float expected;
    };

    auto unvoiced = voicedAt (72.0f, 72.0f);
    unvoiced.voiced = false;

    auto towardCorrected = voicedAt (47.0f);
    towardCorrected.correctedNote = 48.0f;

    const Case cases[] = {
        { "one tick toward a target", { voicedAt (71.0f, 72.0f) }, 60.72f },
        { "no target: toward the corrected note", { towardCorrected }, 59.28f },
        { "unvoiced: stays", { unvoiced, unvoiced }, 60.0f },
        { "two ticks", { voicedAt (72.0f, 72.0f), voicedAt (72.0f, 72.0f) }, 61.3968f },
        { "settles on the target", std::vector<DisplaySnapshot> (300, voicedAt (66.6f, 67.0f)), 67.0f },
    };

    const std::vector<float> quiet (samplesPerTick, 0.0f);

    for (const auto& c : cases)
    {
        DisplayModel model;
        for (const auto& s : c.snapshots)
            tick (model, quiet, s);

        EXPECT_NEAR (model.centreNote, c.expected, 1.0e-3f) << c.name;
        // The target is copied even from an unvoiced snapshot, although the centre stays where it
        // is.
        EXPECT_FLOAT_EQ (model.target, c.snapshots.back().targetNote) << c.name;
    }
}

TEST (DisplayModel, ScopeGainFollowsThePeak)
{
    struct Case
    {
        const char* name;
        float amplitude;
        int ticks;
        float expected;
    };

    const Case cases[] = {
        { "one loud tick", 0.25f, 1, 1.3f },
        { "settled on a loud signal", 0.25f, 150, 4.0f },
        { "settled on a full-scale signal", 1.0f, 150, 1.0f },
        { "quiet signal: at most 20", 0.01f, 150, 20.0f },
        { "silence: at most 20", 0.0f, 150, 20.0f },
    };

    for (const auto& c : cases)
    {
        DisplayModel model;
        const auto samples = tone::sine (tone::Frequency { 187.5 }, tone::Peak { c.amplitude }, tone::Length { DisplayModel::scopeLength });

        for (int i = 0; i < c.ticks; ++i)
            tick (model, samples);

        EXPECT_NEAR (model.gain, c.expected, 1.0e-3f * c.expected) << c.name;
    }
}

TEST (DisplayModel, KeepsTheLatestSamplesInItsRing)
{
    DisplayModel model;
    // Each sample's value is its own position, so a misplaced read shows which sample was
    // returned.
    std::vector<float> ramp (3000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;

    model.pushSamples (ramp.data(), 1000);
    // This push runs past the end of the ring and must wrap, leaving the write index at 3000 -
    // 2048 = 952. recentSample counts from the oldest of the latest 1024 samples, so index 0 is
    // 1976 and the last is 2999.
    model.pushSamples (ramp.data() + 1000, 2000);

    EXPECT_EQ (model.writeIndex, 3000 % 2048);
    for (int i = 0; i < DisplayModel::scopeLength; ++i)
        EXPECT_FLOAT_EQ (model.recentSample (i), (float) (3000 - DisplayModel::scopeLength + i)) << i;
}

TEST (DisplayModel, UpdateAllocatesNothing)
{
    DisplayModel model;
    const auto take = voice::steadyVoice (220.0f, 0.2, {}); // longer than the ten ticks read from it
    const auto snapshot = voicedAt (57.0f, 57.0f);
    // The first tick runs before counting begins, so allocations made on first use are not
    // counted. It also pushes more samples than the ring holds in a single call.
    tick (model, take, snapshot);

    ScopedAllocationCounter counter;
    // These ticks bring the count from 1 to 11, so they cover updates that record a trail point as
    // well as those that don't.
    for (int i = 0; i < 10; ++i)
    {
        model.pushSamples (take.data() + i * samplesPerTick, samplesPerTick);
        model.update (snapshot);
    }

    EXPECT_EQ (counter.allocations(), 0u);
}
