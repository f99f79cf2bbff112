/*
 * Turns the pitch detector's latest reading into the note to sing, once per control interval.
 * updateCorrection gathers fresh settings, runs the correction and hands its notes to the
 * harmonies and the shifter, then stores the outcome in atomics for readers elsewhere. Key
 * learning runs alongside: startKeyLearn raises one flag, the interval updates feed and time the
 * listening, and a second flag passes the result to takeKeyResult.
 */
#include "VocalynxProcessor.h"

uint16_t VocalynxProcessor::computeScaleMask() const noexcept
{
    uint16_t customMask = 0;
    // Bit n stands for pitch class n: with only notes 0, 4 and 7 on, the mask is 1 + 16 + 128 =
    // 145.
    for (size_t pitchClass = 0; pitchClass < raw.noteEn.size(); ++pitchClass)
        if (read (raw.noteEn[pitchClass]) > 0.5f)
            customMask = (uint16_t) (customMask | (1u << pitchClass));

    return scaleMaskFor ((int) read (raw.scale), (int) read (raw.key), customMask);
}

PitchCorrection::Settings VocalynxProcessor::readCorrectionSettings() const noexcept
{
    PitchCorrection::Settings settings;
    settings.tickMs = controlIntervalMs (sampleRate.load (std::memory_order_relaxed));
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
    settings.scaleMask = blockScaleMask;
    // -1 means no note to follow because following is switched off.
    settings.followedNote = read (raw.midiFollow) > 0.5f ? heldNotes.mostRecent() : -1;
    settings.robot = (int) read (raw.mechMode) == mechRobot;
    settings.keyPitchClass = (int) read (raw.key);
    settings.robotMixPercent = read (raw.mechMix);
    return settings;
}

// The interval choices as scale steps; 0 is a voice switched off.
std::array<int, HarmonyMix::numVoices> VocalynxProcessor::harmonySteps() const noexcept
{
    std::array<int, HarmonyMix::numVoices> steps {};
    // The list index is offset by its "Off" entry, 7: index 9 gives +2 steps, index 0 gives -7.
    for (size_t k = 0; k < steps.size(); ++k)
        steps[k] = (int) read (raw.harmInterval[k]) - harmonyOffIndex;
    return steps;
}

// Every control interval: the correction follows the detector, and the
// harmonies, the shifter's period, key learning and the snapshot follow it.
void VocalynxProcessor::updateCorrection() noexcept
{
    const bool voiced = detector.isVoiced();
    const float f0 = detector.getF0();

    if (pitchCorrection.update (voiced, f0, readCorrectionSettings()))
    {
        harmonies.followMainVoice (harmonySteps(), pitchCorrection.getCurrentTarget(), pitchCorrection.getOutputNote(),
                                   pitchCorrection.getInputNote(), blockScaleMask);
        // The period is in samples: 48000 Hz over an f0 of 240 Hz gives 200.
        shifter.setPeriod ((float) (sampleRate.load (std::memory_order_relaxed) / f0), true);

        if (keyLearnActive.load())
            keyLearning.add (pitchCorrection.getInputNote(), detector.getConfidence());
    }
    else
    {
        harmonies.silence();
        shifter.setPeriod (0.0f, false); // the shifter falls back to its default period
    }

    // Called on unvoiced intervals too, so the listening time runs on through silence.
    advanceKeyLearning();
    publishSnapshot (voiced, f0);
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

void VocalynxProcessor::startKeyLearn() noexcept
{
    keyLearning.start (sampleRate.load (std::memory_order_relaxed));
    keyResultReady.store (false);
    // Raised last, so an interval that sees listening begin finds the learning started and the old
    // result withdrawn.
    keyLearnActive.store (true);
}

bool VocalynxProcessor::takeKeyResult (int& key, int& mode) noexcept
{
    // The exchange hands out each result once; without one, key and mode keep the caller's values.
    if (! keyResultReady.exchange (false))
        return false;

    key = learnedKey.load();
    mode = learnedMode.load();
    return true;
}

// Publishes the learned key once the listening time is up; an empty
// histogram ends the listening without a result.
void VocalynxProcessor::advanceKeyLearning() noexcept
{
    if (! keyLearnActive.load() || ! keyLearning.advance (controlInterval))
        return;

    keyLearnActive.exchange (false);

    if (const auto estimate = keyLearning.estimate())
    {
        learnedKey.exchange (estimate->key);
        learnedMode.exchange (estimate->mode);
        // Set after key and mode, so a reader that sees the flag loads a finished pair.
        keyResultReady.store (true);
    }
}
