/*
 * Renders each engine stage in three ways: used, reset and used again; freshly prepared; and used
 * twice with no reset between. The first two must agree sample for sample, and the third must
 * differ, which proves that the stage had something to forget. A Drive tells how to prepare, reset
 * and step one type of stage, and stageCase turns it into a Case of three closures that no longer
 * depend on that type. Stages that need a detected pitch or a filled shifter are wrapped with a
 * Voice, which feeds them sample by sample.
 */
#include <engine/CleanupChain.h>
#include <engine/ControlClock.h>
#include <engine/DryDelay.h>
#include <engine/FormantShift.h>
#include <engine/HarmonyMix.h>
#include <engine/InputFeed.h>
#include <engine/MechanicalVoice.h>
#include <engine/OutputStage.h>
#include <engine/PitchCorrection.h>
#include <engine/PitchDetector.h>
#include <engine/PitchShifter.h>
#include <engine/SameBits.h>

#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

// A loud sung note with vibrato, then a quieter one a fourth lower: what the
// stage heard before the reset and what it hears after.
std::vector<float> heardBefore()
{
    voice::Style style;
    style.sampleRate = rate;
    style.rms = 0.4f;
    style.vibratoHz = 5.5f;
    style.vibratoCents = 45.0f;
    style.breathLevel = 0.05f;
    return voice::steadyVoice (voice::midiToHz (62.3f), 0.6, style);
}

// An rms of 0.05 against 0.4 is about 18 dB quieter, so remains of the first note stand out. Its
// 0.4 s at 44100 Hz make 17640 compared samples per render.
std::vector<float> heardAfter()
{
    voice::Style style;
    style.sampleRate = rate;
    style.rms = 0.05f;
    return voice::steadyVoice (voice::midiToHz (57.4f), 0.4, style);
}

// How one stage is driven: prepared and fed with the settings of the signal
// before (false) or after (true) the reset; each sample gives one value.
template <typename Stage>
struct Drive
{
    // The flag picks the settings: the used stage is prepared with the earlier ones, the fresh
    // stage with the later ones.
    std::function<void (Stage&, bool after)> prepare;
    // Takes no flag because a reset always leads into the later signal. Stages whose reset wants
    // settings are given the later ones, so their ramps start where a fresh stage's do.
    std::function<void (Stage&)> reset;
    std::function<float (Stage&, float x, bool after)> step;
};

// Holds plain closures, so cases for different stage types fit into one vector. Each call builds
// its own stage, and the three renders share no state.
struct Case
{
    const char* name;
    std::function<std::vector<float>()> afterReset;
    std::function<std::vector<float>()> fresh;
    std::function<std::vector<float>()> withoutReset;
};

// Neither prepares nor resets the stage, so a second call carries on from the state the first one
// left. The render without a reset depends on that.
template <typename Stage>
std::vector<float> run (Stage& stage, const Drive<Stage>& drive, const std::vector<float>& input, bool after)
{
    std::vector<float> out;
    out.reserve (input.size());
    for (const auto x : input)
        out.push_back (drive.step (stage, x, after));
    return out;
}

template <typename Stage>
Case stageCase (const char* name, Drive<Stage> drive)
{
    // The closures copy the drive, since they are called after this function has returned and its
    // parameter is gone.
    return { name,
             [drive] {
                 auto stage = std::make_unique<Stage>();
                 drive.prepare (*stage, false);
                 // The output is dropped; this pass only fills the stage with the loud note.
                 run (*stage, drive, heardBefore(), false);
                 drive.reset (*stage);
                 return run (*stage, drive, heardAfter(), true);
             },
             [drive] {
                 auto stage = std::make_unique<Stage>();
                 drive.prepare (*stage, true);
                 return run (*stage, drive, heardAfter(), true);
             },
             [drive] {
                 auto stage = std::make_unique<Stage>();
                 drive.prepare (*stage, false);
                 run (*stage, drive, heardBefore(), false);
                 // The later settings reach this stage only through its steps, on top of
                 // everything the first note left behind.
                 return run (*stage, drive, heardAfter(), true);
             } };
}

// These settings differ between the two sides, so a smoothed value still on its way from the old
// setting shows up as a difference from the fresh render.
CleanupChain::Settings cleanupFor (bool after) { return { true, after ? 140.0f : 90.0f, after ? 2 : 1, after ? 60.0f : 30.0f }; }
FormantShift::Settings formantFor (bool after) { return { after ? -4.0f : 7.0f, ! after }; }
MechanicalVoice::Settings combFor (bool after) { return { 3, after ? 300.0f : 140.0f, after ? 40.0f : 90.0f }; }
OutputStage::Settings outputFor (bool after) { return { after ? 10.0f : 70.0f, after ? 60.0f : 190.0f, after ? 80.0f : 30.0f, false }; }

PitchCorrection::Settings correctionFor (bool after)
{
    PitchCorrection::Settings settings;
    // Has to match how often update is called, which is once for each control interval the voice's
    // clock completes, not once per sample.
    settings.tickMs = controlIntervalMs (rate);
    settings.speedMs = after ? 40.0f : 150.0f;
    settings.humanPercent = 30.0f;
    settings.vibratoCents = after ? 10.0f : 35.0f;
    return settings;
}

// The detector and shifter that feed the correction and the harmonies.
struct Voice
{
    PitchDetector detector;
    PitchShifter shifter;
    ControlClock clock;

    void prepare()
    {
        detector.prepare (rate);
        shifter.prepare (rate);
        // Starts the interval count anew, so that a fresh voice and a reset one reach their
        // control ticks on the same samples.
        clock.reset();
    }

    void reset()
    {
        detector.reset();
        shifter.reset();
        // Without this, the count left over from the first note could shift every later tick, and
        // the renders would part even with the detector and shifter fully cleared.
        clock.reset();
    }

    // True on the sample that ends a control interval.
    bool push (float x)
    {
        // Both take the sample before the clock advances, so whatever runs on a tick already sees
        // the interval's last sample.
        detector.push (x);
        shifter.push (x);
        return clock.advance();
    }

    void followDetector()
    {
        // The period is in samples: 220.5 Hz at 44100 Hz gives 200. When unvoiced, the division is
        // skipped and a period of 0 is passed along with the false flag.
        const bool voiced = detector.isVoiced();
        shifter.setPeriod (voiced ? (float) (rate / detector.getF0()) : 0.0f, voiced);
    }
};

// Only the detector's readings reach the correction here. The shifter is fed along with it but
// never rendered.
struct CorrectedVoice
{
    Voice voice;
    PitchCorrection correction;
};

// The harmonies are mixed from this voice's shifter with the formant stage's state, so all three
// have to be reset together for the render to match a fresh one.
struct HarmonisedVoice
{
    Voice voice;
    FormantShift formant;
    HarmonyMix harmonies;
};

std::vector<Case> stageCases()
{
    return {
        stageCase<InputFeed> ("input feed",
                              { [] (InputFeed& s, bool) { s.prepare (rate); }, [] (InputFeed& s) { s.reset(); },
                                [] (InputFeed& s, float x, bool after) { return s.process ({ x, after ? 0.0f : 0.5f * x }); } }),
        stageCase<DryDelay> ("dry delay",
                             { [] (DryDelay& s, bool) { s.prepare (lookaheadFor (rate)); }, [] (DryDelay& s) { s.reset(); },
                               [] (DryDelay& s, float x, bool) { return s.process ({ x, -x }).right; } }),
        stageCase<CleanupChain> ("cleanup chain",
                                 { [] (CleanupChain& s, bool after) { s.prepare (rate); s.update (cleanupFor (after)); },
                                   [] (CleanupChain& s) { s.reset(); },
                                   [] (CleanupChain& s, float x, bool after) { s.update (cleanupFor (after)); return s.process (x); } }),
        stageCase<PitchDetector> ("pitch detector",
                                  { [] (PitchDetector& s, bool) { s.prepare (rate); }, [] (PitchDetector& s) { s.reset(); },
                                    [] (PitchDetector& s, float x, bool) {
                                        s.push (x);
                                        // Folds voicing, pitch and confidence into one value. The
                                        // -1 keeps unvoiced samples apart from voiced ones, whose
                                        // pitch is positive.
                                        return s.isVoiced() ? s.getF0() + s.getConfidence() : -1.0f;
                                    } }),
        stageCase<Voice> ("pitch shifter",
                          { [] (Voice& s, bool) { s.prepare(); }, [] (Voice& s) { s.reset(); },
                            [] (Voice& s, float x, bool after) {
                                if (s.push (x))
                                    s.followDetector();
                                // The ratios are fixed, about two semitones down before the reset
                                // and one up after it, so this case does not depend on the
                                // correction.
                                return s.shifter.render (0, after ? 1.06f : 0.89f, 1.0f);
                            } }),
        stageCase<CorrectedVoice> ("pitch correction",
                                   { [] (CorrectedVoice& s, bool) { s.voice.prepare(); s.correction.reset(); },
                                     [] (CorrectedVoice& s) { s.voice.reset(); s.correction.reset(); },
                                     [] (CorrectedVoice& s, float x, bool after) {
                                         // The update runs on ticks only, in step with tickMs,
                                         // while the ratio is read on every sample.
                                         if (s.voice.push (x))
                                             s.correction.update (s.voice.detector.isVoiced(), s.voice.detector.getF0(), correctionFor (after));
                                         return s.correction.getMainRatio();
                                     } }),
        stageCase<FormantShift> ("formant shift",
                                 { [] (FormantShift& s, bool after) { s.prepare (rate, formantFor (after)); },
                                   [] (FormantShift& s) { s.reset (formantFor (true)); },
                                   [] (FormantShift& s, float, bool after) {
                                       // This stage hears no audio; the input only sets the number
                                       // of steps. The target is set before the advance, so the
                                       // rate read afterwards already includes this sample's step.
                                       s.update (formantFor (after));
                                       s.advance();
                                       return s.grainRateFor (1.03f);
                                   } }),
        stageCase<MechanicalVoice> ("mechanical voice",
                                    { [] (MechanicalVoice& s, bool after) { s.prepare (rate, combFor (after)); s.update (combFor (after)); },
                                      [] (MechanicalVoice& s) { s.reset (combFor (true)); },
                                      [] (MechanicalVoice& s, float x, bool after) { s.update (combFor (after)); return s.process (x); } }),
        stageCase<HarmonisedVoice> ("harmony mix",
                                    { [] (HarmonisedVoice& s, bool) {
                                         s.voice.prepare();
                                         s.formant.prepare (rate, {});
                                         s.harmonies.prepare (rate);
                                         // Sent once, here, and not repeated by the steps. The
                                         // reset therefore has to keep these values, or the
                                         // harmonies could differ from those of a fresh stage.
                                         s.harmonies.update ({ { -60.0f, 40.0f, 0.0f } });
                                     },
                                      [] (HarmonisedVoice& s) {
                                          s.voice.reset();
                                          s.formant.reset ({});
                                          s.harmonies.reset();
                                      },
                                      [] (HarmonisedVoice& s, float x, bool after) {
                                          // The shifter gets its new period before the harmonies
                                          // choose their notes, and both happen on ticks only. The
                                          // formant stage and the mix run on every sample.
                                          if (s.voice.push (x))
                                          {
                                              s.voice.followDetector();
                                              s.harmonies.followMainVoice ({ after ? 2 : 3, after ? 0 : -2, 0 }, 60.0f, 60.0f, 60.0f, allPitchClasses);
                                          }
                                          s.formant.advance();
                                          // Starts from silence on each sample, so the value
                                          // returned is the harmonies' share alone.
                                          StereoSample wet { 0.0f, 0.0f };
                                          s.harmonies.mixInto (wet, s.voice.shifter, s.formant, [] (size_t) { return 80.0f; });
                                          return wet.left;
                                      } }),
        stageCase<OutputStage> ("output stage",
                                { [] (OutputStage& s, bool after) { s.prepare (rate, outputFor (after)); },
                                  [] (OutputStage& s) { s.reset (outputFor (true)); },
                                  [] (OutputStage& s, float x, bool after) {
                                      s.update (outputFor (after));
                                      const auto out = s.process ({ x, 0.3f * x }, { 0.5f * x, x });
                                      // The unequal weights keep an error common to both channels
                                      // visible: an offset d on each gives d - 2d = -d, where a
                                      // plain difference would cancel it.
                                      return out.left - 2.0f * out.right;
                                  } }),
    };
}
} // namespace

// After reset a stage renders what a freshly prepared one at the same rate
// renders, sample for sample: nothing of the loud note before it is left in
// its delay lines, grains, history or ramps. Without the reset each of them
// would still carry some of it.
TEST (StageReset, EachStageRendersAsAFreshOneAfterItsReset)
{
    for (const auto& c : stageCases())
    {
        const auto afterReset = c.afterReset();
        const auto fresh = c.fresh();
        // Has to stop the test on a mismatch, because the loop below indexes both renders by the
        // fresh one's length.
        ASSERT_EQ (afterReset.size(), fresh.size()) << c.name;

        size_t firstDifference = 0;
        // Ends at the first sample that differs, or at the full length if none does, so a failure
        // reports where the renders part.
        while (firstDifference < fresh.size() && sameBits (afterReset[firstDifference], fresh[firstDifference]))
            ++firstDifference;
        EXPECT_EQ (firstDifference, fresh.size()) << c.name << ": the renders part at this sample";
        // The counter-check: if a stage matched the fresh render without any reset, the
        // expectation above would hold even for a reset that did nothing.
        EXPECT_NE (c.withoutReset(), fresh) << c.name << " keeps nothing of what it heard, so the case shows nothing";
    }
}
