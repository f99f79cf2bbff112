/*
 * Runs one control update of the pitch correction. The detector's reading and the current
 * parameters go into pitchCorrection; when it accepts them, its target and notes set the harmony
 * ratios and the shifter takes the detected period. Those ratios must therefore follow the
 * correction update. Key learning and the published values come last, on every update.
 */
#include "../plugin/VocalynxProcessor.h"

#include "HarmonyWalk.h"
#include "MechanicalMode.h"
#include "TargetNotes.h"

uint16_t VocalynxProcessor::computeScaleMask() const noexcept
{
    // Bit n stands for entry n: with entries 0, 4 and 7 on, the mask is 1 + 16 + 128 = 145.
    uint16_t customMask = 0;
    for (size_t pitchClass = 0; pitchClass < raw.noteEn.size(); ++pitchClass)
        if (read (raw.noteEn[pitchClass]) > 0.5f)
            customMask = (uint16_t) (customMask | (1u << pitchClass));

    return scaleMaskFor ((int) read (raw.scale), (int) read (raw.key), customMask);
}

PitchCorrection::Settings VocalynxProcessor::readCorrectionSettings() const noexcept
{
    PitchCorrection::Settings settings;
    settings.tickMs = (float) (controlInterval * 1000.0 / sampleRate.load (std::memory_order_relaxed));
    settings.referenceHz = read (raw.reference);
    settings.correctionPercent = read (raw.correction);
    settings.speedMs = read (raw.speed);
    settings.noteTransitionMs = read (raw.noteTrans);
    settings.flexCents = read (raw.flex);
    settings.humanPercent = read (raw.human);
    settings.onsetPercent = read (raw.onset);
    settings.vibratoCents = read (raw.vibrato);
    settings.vibratoRateHz = read (raw.vibRate);
    settings.vibratoDelayMs = read (raw.vibDelay);
    settings.vibratoShape = (int) read (raw.vibShape);
    settings.tightenPercent = read (raw.tighten);
    settings.scaleMask = cachedScaleMask;
    // The count is tested before the index is formed, so an empty list gives -1, meaning no
    // followed note.
    settings.followedNote = read (raw.midiFollow) > 0.5f && heldCount > 0 ? heldNotes[(size_t) heldCount - 1] : -1;
    settings.robot = (int) read (raw.mechMode) == mechRobot;
    settings.keyPitchClass = (int) read (raw.key);
    settings.robotMixPercent = read (raw.mechMix);
    return settings;
}

void VocalynxProcessor::updateCorrection() noexcept
{
    const bool voiced = detector.isVoiced();
    const float f0 = detector.getF0();

    if (pitchCorrection.update (voiced, f0, readCorrectionSettings()))
    {
        updateHarmonyRatios();
        // The period is in samples, so 220 Hz at 48000 Hz gives about 218. Dividing by f0 belongs
        // in this branch, after the correction has accepted the reading.
        shifter.setPeriod ((float) (sampleRate.load (std::memory_order_relaxed) / f0), true);

        if (keyLearnActive.load())
            addToKeyHistogram (pitchCorrection.getInputNote(), detector.getConfidence());
    }
    else
    {
        harmEnabled.fill (false);
        shifter.setPeriod (0.0f, false); // the shifter falls back to its default period
    }

    advanceKeyLearning();
    publishSnapshot (voiced, f0);
}

void VocalynxProcessor::updateHarmonyRatios() noexcept
{
    const float target = pitchCorrection.getCurrentTarget();

    for (size_t k = 0; k < (size_t) numHarmonyVoices; ++k)
    {
        const int choice = (int) read (raw.harmInterval[k]);
        harmEnabled[k] = choice != harmonyOffIndex;

        if (! harmEnabled[k])
            continue;

        // The distance from harmonyOffIndex is the signed step count: two entries above it walk
        // two allowed notes up. The walk starts from the target without its fraction, while
        // harmonyRatio gets the target whole.
        const int note = harmonyNote ((int) target, choice - harmonyOffIndex, cachedScaleMask);
        harmRatio[k] = harmonyRatio (note, target, pitchCorrection.getOutputNote(), pitchCorrection.getInputNote());
    }
}

void VocalynxProcessor::publishSnapshot (bool voiced, float f0) noexcept
{
    detectedHz.store (voiced ? f0 : 0.0f);
    detectedNote.store (pitchCorrection.getInputNote());
    correctedNote.store (pitchCorrection.getOutputNote());
    targetNote.store (pitchCorrection.getCurrentTarget());
    isVoiced.store (voiced);
    isInTune.store (pitchCorrection.isInTune (voiced));
}
