#include "VoiceEngine.h"

#include "StereoSample.h"

#include <algorithm>
#include <cmath>

namespace
{
// +96 dBFS: far above any signal a host means as audio, and far enough below
// the float range that no gain in the chain can overflow.
constexpr float largestInputMagnitude = 65536.0f;

// The filters, grains, gate, comb and dry delay would hold a NaN or an
// infinity for good, and a huge value for seconds; such samples enter as
// silence. Every other value passes bit for bit (a NaN fails the comparison).
float usableInput (float x) noexcept
{
    return std::abs (x) <= largestInputMagnitude ? x : 0.0f;
}

// The first input and output channels the block has.
struct BlockChannels
{
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr; // null for a mono output, which takes the average

    void write (int start, const float* left, const float* right, int count) const noexcept
    {
        if (outRight != nullptr)
        {
            std::copy (left, left + count, outLeft + start);
            std::copy (right, right + count, outRight + start);
        }
        else
        {
            for (int n = 0; n < count; ++n)
                outLeft[start + n] = 0.5f * (left[n] + right[n]);
        }
    }
};

BlockChannels channelsOf (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs) noexcept
{
    BlockChannels channels;
    channels.inLeft = buffer.getReadPointer (0);
    channels.inRight = numInputs > 1 ? buffer.getReadPointer (1) : channels.inLeft;
    channels.outLeft = buffer.getWritePointer (0);
    channels.outRight = numOutputs > 1 ? buffer.getWritePointer (1) : nullptr;
    return channels;
}

void clearChannels (juce::AudioBuffer<float>& buffer, int first, int end) noexcept
{
    for (int channel = first; channel < end; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

CleanupChain::Settings cleanupSettings (const VoiceEngine::Settings& s) noexcept
{
    return { s.cleanOn, s.lowCutHz, s.hum, s.cleanupPercent };
}

MechanicalVoice::Settings mechanicalSettings (const VoiceEngine::Settings& s) noexcept
{
    return { s.mechMode, s.mechFreqHz, s.mechMixPercent };
}

HarmonyMix::Settings harmonySettings (const VoiceEngine::Settings& s) noexcept
{
    HarmonyMix::Settings settings;
    settings.panPercent = s.harmonyPanPercent;
    return settings;
}

FormantShift::Settings formantSettings (const VoiceEngine::Settings& s) noexcept
{
    return { s.formantSemitones, s.formantPreserve };
}

OutputStage::Settings outputSettings (const VoiceEngine::Settings& s) noexcept
{
    return { s.drivePercent, s.widthPercent, s.mixPercent, s.bypass };
}
} // namespace

void VoiceEngine::prepare (double newSampleRate, int, const Settings& startingSettings)
{
    sampleRate.store (newSampleRate);
    prepareStages (newSampleRate, startingSettings);
}

// Hosts reset around exports, loops and transport jumps, sometimes instead of
// a new prepare: the next block must sound as it would after one.
void VoiceEngine::reset (const Settings& settings)
{
    if (! isPrepared())
        return;

    detector.reset();
    shifter.reset();
    dryDelay.reset();
    inputFeed.reset();
    cleanupChain.reset();
    detectorSettings.reset();
    controlClock.reset();
    heldNotes.clear();
    pitchCorrection.reset();
    formantShift.reset (formantSettings (settings));
    mechanicalVoice.reset (mechanicalSettings (settings));
    harmonies.reset();
    output.reset (outputSettings (settings));
    updateStages (settings);

    published.heldNote.store (-1);
    published.keyLearnActive.store (false);
    published.keyResultReady.store (false);
}

// Every stage as it starts at this rate. Sizes that do not change are
// reused, so calling it again at the same rate allocates nothing.
void VoiceEngine::prepareStages (double rate, const Settings& settings)
{
    detector.prepare (rate);
    shifter.prepare (rate);
    dryDelay.prepare (shifter.getLookahead());

    inputFeed.prepare (rate);
    cleanupChain.prepare (rate);
    detectorSettings.reset();
    controlClock.reset();
    heldNotes.clear();
    pitchCorrection.reset();
    formantShift.prepare (rate, formantSettings (settings));
    mechanicalVoice.prepare (rate, mechanicalSettings (settings));
    harmonies.prepare (rate);
    output.prepare (rate, outputSettings (settings));

    updateStages (settings);
}

// Once per block: every stage takes the settings as they stand now.
void VoiceEngine::updateStages (const Settings& settings) noexcept
{
    current = settings;
    blockScaleMask = settings.scaleMask();
    cleanupChain.update (cleanupSettings (settings));
    detectorSettings.apply (detector, settings.voiceType, settings.sensitivityPercent);
    formantShift.update (formantSettings (settings));
    mechanicalVoice.update (mechanicalSettings (settings));
    harmonies.update (harmonySettings (settings));
    output.update (outputSettings (settings));
}

float VoiceEngine::renderMainVoice() noexcept
{
    const float ratio = pitchCorrection.getMainRatio();
    return shifter.render (0, ratio, formantShift.grainRateFor (ratio));
}

void VoiceEngine::process (juce::AudioBuffer<float>& buffer,
                           int numInputs,
                           int numOutputs,
                           const HeldNoteStack::NoteEvent* notes,
                           int numNotes,
                           const Settings& settings) noexcept
{
    if (! isPrepared()) // nothing is sized before the first prepare
    {
        clearChannels (buffer, 0, numOutputs);
        return;
    }

    clearChannels (buffer, numInputs, numOutputs);
    for (int i = 0; i < numNotes; ++i)
        heldNotes.apply (notes[i]);
    published.heldNote.store (heldNotes.mostRecent());
    updateStages (settings);

    if (numInputs == 0 || numOutputs == 0)
        return;

    const auto channels = channelsOf (buffer, numInputs, numOutputs);
    ScopeStream::Writer scopeWriter (scope);

    // Each run is read in whole before any of it is written: the host may
    // hand the same channels for input and output.
    for (int start = 0; start < buffer.getNumSamples(); start += runLength)
    {
        const int count = std::min (runLength, buffer.getNumSamples() - start);
        takeInput (channels.inLeft + start, channels.inRight + start, count);
        renderWet (count);
        output.process (run.wetLeft.data(), run.wetRight.data(), run.dryLeft.data(), run.dryRight.data(), count);

        channels.write (start, run.wetLeft.data(), run.wetRight.data(), count);
        for (int n = 0; n < count; ++n)
            scopeWriter.add (0.5f * (run.wetLeft[(size_t) n] + run.wetRight[(size_t) n]));
    }

    scopeWriter.flush();
}

// The run's input made usable, delayed for the dry path, and made into the
// cleaned-up mono voice.
void VoiceEngine::takeInput (const float* left, const float* right, int count) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        run.inLeft[(size_t) n] = usableInput (left[n]);
        run.inRight[(size_t) n] = usableInput (right[n]);
    }

    dryDelay.process (run.inLeft.data(), run.inRight.data(), run.dryLeft.data(), run.dryRight.data(), count);
    inputFeed.process (run.inLeft.data(), run.inRight.data(), run.voice.data(), count);
    cleanupChain.process (run.voice.data(), count);
}

// The wet stereo voice of the run: the stages that the control clock steers
// sample by sample.
//
// Whether the harmonies may be heard changes only where a control update
// switches voices on or off, or where their mix moves their levels; in
// between, the answer is kept.
void VoiceEngine::renderWet (int count) noexcept
{
    bool harmoniesAudible = harmonies.mayBeAudible();

    for (int n = 0; n < count; ++n)
    {
        const float x = run.voice[(size_t) n];
        detector.push (x);
        shifter.push (x);

        if (controlClock.advance())
        {
            updateCorrection();
            harmoniesAudible = harmonies.mayBeAudible();
        }

        formantShift.advance();
        const float v = mechanicalVoice.process (renderMainVoice());

        StereoSample wet { v, v };
        if (harmoniesAudible)
        {
            harmonies.mixInto (wet, shifter, formantShift, [this] (size_t k) { return current.harmonyLevelPercent[k]; });
            harmoniesAudible = harmonies.mayBeAudible();
        }

        run.wetLeft[(size_t) n] = wet.left;
        run.wetRight[(size_t) n] = wet.right;
    }
}

int VoiceEngine::readScope (float* destination, int maximumCount) noexcept
{
    return scope.read (destination, maximumCount);
}

PitchCorrection::Settings VoiceEngine::correctionSettings() const noexcept
{
    PitchCorrection::Settings settings;
    settings.tickMs = controlIntervalMs (sampleRate.load (std::memory_order_relaxed));
    settings.referenceHz = current.referenceHz;
    settings.correctionPercent = current.correctionPercent;
    settings.speedMs = current.speedMs;
    settings.noteTransitionMs = current.noteTransitionMs;
    settings.flexCents = current.flexCents;
    settings.humanPercent = current.humanPercent;
    settings.onsetPercent = current.onsetPercent;
    settings.vibratoCents = current.vibratoCents;
    settings.vibratoRateHz = current.vibratoRateHz;
    settings.vibratoDelayMs = current.vibratoDelayMs;
    settings.vibratoShape = current.vibratoShape;
    settings.tightenPercent = current.tightenPercent;
    settings.scaleMask = blockScaleMask;
    settings.followedNote = current.midiFollow ? heldNotes.mostRecent() : -1;
    settings.robot = current.mechMode == mechRobot;
    settings.keyPitchClass = current.keyPitchClass;
    settings.robotMixPercent = current.mechMixPercent;
    return settings;
}

// Every control interval: the correction follows the detector, and the
// harmonies, the shifter's period, key learning and the snapshot follow it.
void VoiceEngine::updateCorrection() noexcept
{
    const bool voiced = detector.isVoiced();
    const float f0 = detector.getF0();

    if (pitchCorrection.update (voiced, f0, correctionSettings()))
    {
        harmonies.followMainVoice (current.harmonySteps, pitchCorrection.getCurrentTarget(), pitchCorrection.getOutputNote(),
                                   pitchCorrection.getInputNote(), blockScaleMask);
        shifter.setPeriod ((float) (sampleRate.load (std::memory_order_relaxed) / f0), true);

        if (published.keyLearnActive.load())
            keyLearning.add (pitchCorrection.getInputNote(), detector.getConfidence());
    }
    else
    {
        harmonies.silence();
        shifter.setPeriod (0.0f, false); // the shifter falls back to its default period
    }

    advanceKeyLearning();
    publishSnapshot (voiced, f0);
}

void VoiceEngine::publishSnapshot (bool voiced, float f0) noexcept
{
    published.detectedHz.store (voiced ? f0 : 0.0f);
    published.detectedNote.store (pitchCorrection.getInputNote());
    published.correctedNote.store (pitchCorrection.getOutputNote());
    published.targetNote.store (pitchCorrection.getCurrentTarget());
    published.voiced.store (voiced);
    published.inTune.store (pitchCorrection.isInTune (voiced));
}

void VoiceEngine::startKeyLearn() noexcept
{
    keyLearning.start (sampleRate.load (std::memory_order_relaxed));
    published.keyResultReady.store (false);
    published.keyLearnActive.store (true);
}

bool VoiceEngine::takeKeyResult (int& key, int& mode) noexcept
{
    if (! published.keyResultReady.exchange (false))
        return false;

    key = published.learnedKey.load();
    mode = published.learnedMode.load();
    return true;
}

// Publishes the learned key once the listening time is up; an empty
// histogram ends the listening without a result.
void VoiceEngine::advanceKeyLearning() noexcept
{
    if (! published.keyLearnActive.load() || ! keyLearning.advance (controlInterval))
        return;

    published.keyLearnActive.exchange (false);

    if (const auto estimate = keyLearning.estimate())
    {
        published.learnedKey.exchange (estimate->key);
        published.learnedMode.exchange (estimate->mode);
        published.keyResultReady.store (true);
    }
}
