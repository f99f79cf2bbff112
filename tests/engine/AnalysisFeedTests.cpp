/*
 * Feeds synthetic voices, silence and a ramp through the processor and checks what the engine
 * reports about them: the values in snapshot() and the samples handed out by readScope().
 * processWatching pushes a take through in blocks and runs a probe after each, so values are
 * judged as they change over time and not just at the end. flatVoice makes takes with a known
 * detuning, which gives the probes exact notes to expect. The scope tests depend on the order of
 * calls, because a read takes away the samples that earlier blocks queued.
 */
#include "support/ProcessorHarness.h"
#include <VoiceSignal.h>

#include <engine/PitchCorrection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Runs the processor block by block and calls probe after every block.
void processWatching (ProcessorHarness& harness, const std::vector<float>& take, int blockSize,
                      const std::function<void (int endSample)>& probe)
{
    for (int start = 0; start < (int) take.size(); start += blockSize)
    {
        // The last block is shorter when blockSize does not divide the take: 24000 samples in
        // blocks of 256 make 93 full blocks and one of 192. The probe thus gets the true number of
        // samples fed so far.
        const int size = std::min (blockSize, (int) take.size() - start);
        harness.process (copies (std::vector<float> (take.begin() + start, take.begin() + start + size), 2),
                         ProcessorHarness::fixedBlocks (size));
        probe (start + size);
    }
}

std::vector<float> flatVoice (float note, float centsFlat, double seconds, double sampleRate = 48000.0)
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.breathLevel = 0.03f;
    // centsFlat counts downwards: note 57 with 20 gives 56.8. A negative value sings sharp, so 48
    // with -30 gives 48.3.
    return voice::steadyVoice (voice::midiToHz (note - centsFlat / 100.0f), seconds, style);
}
} // namespace

TEST (AnalysisFeed, HoldsItsInitialValuesBeforeAnyAudio)
{
    VocalynxProcessor processor;
    EXPECT_EQ (processor.getEngine().snapshot().detectedHz.load(), 0.0f);
    EXPECT_EQ (processor.getEngine().snapshot().detectedNote.load(), 0.0f);
    EXPECT_EQ (processor.getEngine().snapshot().correctedNote.load(), 0.0f);
    // The target uses -1 for "none" because 0 is itself a valid MIDI note. The silence test below
    // relies on the same sign check.
    EXPECT_EQ (processor.getEngine().snapshot().targetNote.load(), -1.0f);
    EXPECT_FALSE (processor.getEngine().snapshot().voiced.load());
    EXPECT_FALSE (processor.getEngine().snapshot().inTune.load());
    EXPECT_EQ (processor.getEngine().snapshot().heldNote.load(), -1);
    EXPECT_FALSE (processor.getEngine().snapshot().keyLearnActive.load());
    EXPECT_FALSE (processor.getEngine().snapshot().keyResultReady.load());
    EXPECT_EQ (processor.getEngine().snapshot().learnedKey.load(), 0);
    EXPECT_EQ (processor.getEngine().snapshot().learnedMode.load(), 0);
    EXPECT_EQ (processor.getEngine().getSampleRate(), 48000.0);

    float scope[16];
    EXPECT_EQ (processor.getEngine().readScope (scope, 16), 0);

    processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (processor.getEngine().getSampleRate(), 96000.0);
    EXPECT_EQ (processor.getEngine().snapshot().targetNote.load(), -1.0f) << "prepare publishes nothing";
}

TEST (AnalysisFeed, InTuneNeedsAVoiceATargetAndLessThanATenthOfASemitone)
{
    // The largest float below 0.1f. Together with the exact 0.1 case it pins the comparison as
    // strictly less than, to within one float step.
    const float belowTenth = std::nextafter (0.1f, 0.0f);

    struct Case
    {
        const char* name;
        bool voiced;
        float target, corrected;
        bool inTune;
    };

    // A target of 0 makes the difference equal to the corrected note, with no rounding in between.
    // 0.125 and 0.09375 are sums of powers of two, so they are exact next to 64 as well. In the
    // last case both notes are -1 and their distance is 0, so only the check for a missing target
    // can give false.
    const Case cases[] = {
        { "on the note", true, 64.0f, 64.0f, true },
        { "exactly 0.1 apart is out", true, 0.0f, 0.1f, false },
        { "just inside 0.1", true, 0.0f, belowTenth, true },
        { "exactly 0.1 below is out", true, 1.0f, 1.0f - 0.1f, false },
        { "0.125 above", true, 64.0f, 64.125f, false },
        { "0.09375 below", true, 64.0f, 63.90625f, true },
        { "unvoiced", false, 64.0f, 64.0f, false },
        { "no target", true, -1.0f, -1.0f, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PitchCorrection::isInTune (c.voiced, c.target, c.corrected), c.inTune) << c.name;
}

TEST (AnalysisFeed, FlatNoteIsAimedAtAndLandsOnItsTarget)
{
    struct Case
    {
        const char* name;
        float note;
        float centsFlat;
        double sampleRate;
    };

    const Case cases[] = {
        { "A3 20 cents flat at 48 kHz", 57.0f, 20.0f, 48000.0 },
        { "E4 20 cents flat at 44.1 kHz", 64.0f, 20.0f, 44100.0 },
        { "C3 30 cents sharp at 96 kHz", 48.0f, -30.0f, 96000.0 },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness harness (c.sampleRate);
        const auto take = flatVoice (c.note, c.centsFlat, 0.5, c.sampleRate);
        int judged = 0;

        processWatching (harness, take, 256,
                         [&] (int endSample) {
                             // The first 0.1 s is left out while the detector settles, 4800
                             // samples at 48 kHz. From then on every block has to meet all the
                             // expectations, not just the last one.
                             if (endSample < (int) (0.1 * c.sampleRate))
                                 return;
                             ++judged;
                             EXPECT_TRUE (harness->getEngine().snapshot().voiced.load()) << c.name << " at " << endSample;
                             EXPECT_EQ (harness->getEngine().snapshot().targetNote.load(), c.note) << c.name << " at " << endSample;
                             EXPECT_NEAR (harness->getEngine().snapshot().detectedNote.load(), c.note - c.centsFlat / 100.0f, 0.02f) << c.name;
                             EXPECT_NEAR (harness->getEngine().snapshot().detectedHz.load(), voice::midiToHz (c.note - c.centsFlat / 100.0f), 0.5f) << c.name;
                             EXPECT_NEAR (harness->getEngine().snapshot().correctedNote.load(), c.note, 1e-3f) << c.name << " at " << endSample;
                             EXPECT_TRUE (harness->getEngine().snapshot().inTune.load()) << c.name << " at " << endSample;
                         });

        // Guards against a probe that returned early each time. At 44.1 kHz, 22050 samples make 87
        // blocks, the first 17 end before sample 4410, and 70 are judged.
        EXPECT_GT (judged, 50) << c.name;
    }
}

TEST (AnalysisFeed, SilenceAfterSingingClearsThePitchThenForgetsTheTarget)
{
    ProcessorHarness harness;
    const auto take = flatVoice (60.0f, 20.0f, 0.4);
    harness.process (copies (take, 2));
    ASSERT_TRUE (harness->getEngine().snapshot().voiced.load());
    float lastNote = -1.0f;

    int unvoicedAt = -1, forgottenAt = -1;
    // Blocks of 32 samples time both events to within 0.67 ms, which the 1 ms tolerance further
    // down needs.
    processWatching (harness, std::vector<float> (24000, 0.0f), 32,
                     [&] (int endSample) {
                         if (unvoicedAt < 0 && ! harness->getEngine().snapshot().voiced.load())
                         {
                             unvoicedAt = endSample;
                             lastNote = harness->getEngine().snapshot().detectedNote.load();
                             EXPECT_EQ (harness->getEngine().snapshot().detectedHz.load(), 0.0f);
                             EXPECT_NEAR (lastNote, 59.8f, 0.05f) << "the note sung last";
                         }
                         if (forgottenAt < 0 && harness->getEngine().snapshot().targetNote.load() < 0.0f)
                             forgottenAt = endSample;
                         // This also runs in the block that set unvoicedAt, and then in each later
                         // one, so a brief return to voiced or a drifting note would fail.
                         if (unvoicedAt >= 0)
                         {
                             EXPECT_FALSE (harness->getEngine().snapshot().voiced.load()) << "stays unvoiced in silence, " << endSample;
                             EXPECT_EQ (harness->getEngine().snapshot().detectedNote.load(), lastNote) << "keeps the last sung note";
                         }
                     });

    ASSERT_GT (unvoicedAt, 0);
    ASSERT_GT (forgottenAt, 0);

    // The detector needs its window to empty of the voice; after that the
    // target survives 80 ms of silence.
    const int window = (150 + 256) * 4;
    // The window is 1624 samples, and one more stretch of 256 is allowed before the detector has
    // to notice, which makes 1880.
    EXPECT_LE (unvoicedAt, window + 256) << "unvoiced once the window holds only silence";
    EXPECT_NEAR ((forgottenAt - unvoicedAt) / 48.0, 80.0, 1.0) << "ms between unvoiced and forgotten";
}

TEST (AnalysisFeed, ScopeKeepsTheOldestSamplesWhenNobodyReads)
{
    ProcessorHarness harness;
    // At mix 0 the output is the delayed dry ramp, so the scope can be compared with known
    // samples.
    harness.set ("mix", 0);
    harness->prepareToPlay (48000.0, 512);

    // Dividing by 65536 is exact in float and gives each sample its own value, so a lost, repeated
    // or reordered sample shows up. The ramp is longer than the scope can hold, which forces it to
    // refuse samples.
    std::vector<float> ramp (40000);
    for (size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = (float) n / 65536.0f;

    const auto out = harness.process (copies (ramp, 2), ProcessorHarness::fixedBlocks (333));
    // NaN compares unequal to everything, so an element that readScope counted but did not write
    // fails the comparison.
    std::vector<float> scope (VocalynxProcessor::scopeCapacity, std::numeric_limits<float>::quiet_NaN());
    const int count = harness->getEngine().readScope (scope.data(), (int) scope.size());

    ASSERT_EQ (count, VocalynxProcessor::scopeCapacity - 1);
    // The scope carries the mean of both output channels. Comparing from out[0] onwards shows that
    // the oldest samples stayed and the later ones were dropped.
    for (int n = 0; n < count; ++n)
        ASSERT_EQ (scope[(size_t) n], 0.5f * (out[0][(size_t) n] + out[1][(size_t) n])) << n;

    harness.process (copies (std::vector<float> (100, 0.25f), 2));
    EXPECT_EQ (harness->getEngine().readScope (scope.data(), (int) scope.size()), 100) << "after reading, new samples flow again";
}

TEST (AnalysisFeed, ReadScopeCopiesAtMostWhatIsAskedFor)
{
    ProcessorHarness harness;
    harness.process (copies (flatVoice (62.0f, 0.0f, 0.05), 2));

    // 0.05 s at 48 kHz is 2400 samples: two full reads of 1000, then the remaining 400, then
    // nothing.
    std::vector<float> scope (1000);
    EXPECT_EQ (harness->getEngine().readScope (scope.data(), 1000), 1000);
    EXPECT_EQ (harness->getEngine().readScope (scope.data(), 1000), 1000);
    EXPECT_EQ (harness->getEngine().readScope (scope.data(), 1000), 400);
    EXPECT_EQ (harness->getEngine().readScope (scope.data(), 1000), 0);
}
