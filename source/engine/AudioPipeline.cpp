/*
 * Turns each input sample into corrected, harmonised and mixed output, and copies the result to a
 * scope FIFO. processBlock first applies MIDI and parameter changes for the block, then runs the
 * chain per sample: cleaning, pitch detection and shifting, mechanical effect, harmonies, drive,
 * width, dry mix and bypass. The dry path is delayed by the shifter's lookahead, so dry and
 * processed sound line up wherever they are blended. prepareToPlay has to run first, as it sizes
 * the buffers; until then processBlock puts out silence. Filter, gate, comb and smoother state
 * carries over from block to block.
 */
#include "../plugin/VocalynxProcessor.h"
#include "MechanicalMode.h"
#include "VoiceRanges.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
constexpr double outputRampSeconds = 0.03;
constexpr double harmonyRampSeconds = 0.05;
constexpr int scopeChunkSize = 512;

// A Q of 0.707 gives the Butterworth response: flat above the cutoff, without a peak.
constexpr float lowCutQ = 0.707f;
// A notch is about its frequency divided by Q wide, here some 1.7 Hz at 50 Hz, which spares the
// neighbouring voice content.
constexpr float humNotchQ = 30.0f;
// About -34 dB: a closed gate turns the signal down but does not mute it.
constexpr float gateFloorGain = 0.02f;
// Must stay below 1 or the comb would build up without end. At 0.82 its resonances reach 1 / 0.18,
// about 5.6 times the input, which the output gain brings down to 2.5.
constexpr float combFeedback = 0.82f;
constexpr float combOutputGain = 0.45f;
constexpr float audibleLevel = 0.0001f;

// +96 dBFS: far above any signal a host means as audio, and far enough below
// the float range that no gain in the chain can overflow.
constexpr float largestInputMagnitude = 65536.0f;

constexpr double twoPi = 6.283185307179586476925286766559;

// Moves from a (amount 0) to b (amount 1). Weighting both ends, rather than
// adding a scaled difference, makes the ends exact: a finished bypass ramp
// gives the dry signal bit for bit, so the plug-in nulls against its input.
float crossfade (float a, float b, float amount) noexcept
{
    return a * (1.0f - amount) + b * amount;
}

float driven (float x, float gain) noexcept
{
    // Dividing by tanh (gain) maps an input of 1 to 1 at any gain, while quiet samples rise: with
    // gain 10, 0.1 becomes about 0.76. The gain must not be 0.
    return std::tanh (gain * x) / std::tanh (gain);
}

// The filters, grains, gate, comb and dry delay would hold a NaN or an
// infinity for good, and a huge value for seconds; such samples enter as
// silence. Every other value passes bit for bit (a NaN fails the comparison).
float usableInput (float x) noexcept
{
    return std::abs (x) <= largestInputMagnitude ? x : 0.0f;
}
} // namespace

void VocalynxProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate.store (newSampleRate);

    detector.prepare (newSampleRate);
    shifter.prepare (newSampleRate);

    // The lookahead is both the delay of the dry path and the latency reported to the host, so the
    // two must stay equal.
    dryDelay = shifter.getLookahead();
    if (dryDelay != getLatencySamples())
        setLatencySamples (dryDelay);

    // A power of two lets a bit mask wrap the index, and the extra 8 keeps the ring longer than
    // the delay: 1024 gives 2048 slots.
    const auto dryLen = juce::nextPowerOfTwo (dryDelay + 8);
    dryDelayL.assign ((size_t) dryLen, 0.0f);
    dryDelayR.assign ((size_t) dryLen, 0.0f);
    dryMask = dryLen - 1;
    dryWrite = 0;

    // Long enough for one period at 20 Hz: 2408 slots at 48 kHz, where that period is 2400
    // samples.
    combBuffer.assign ((size_t) (std::floor (newSampleRate / 20.0) + 8), 0.0f);
    combIndex = 0;
    ringPhase = 0.0;

    lowCutFilter.reset();
    for (auto& notch : humNotches)
        notch.reset();
    // No cutoff or choice index is negative, so these markers make updateBlockSettings see a
    // change and redesign for the new sample rate.
    lastLowCut = -1.0f;
    lastHumChoice = -1;
    lastVoiceType = -1;
    gateEnv = 0.0f;
    gateGain = 1.0f;

    tickCounter = 0;
    pitchCorrection.reset();
    harmEnabled.fill (false);

    // Sets current value and target together, so playback starts at the present settings without a
    // ramp.
    auto resetSmoother = [newSampleRate] (juce::SmoothedValue<float>& smoother, double seconds, float value)
    {
        smoother.reset (newSampleRate, seconds);
        smoother.setCurrentAndTargetValue (value);
    };

    resetSmoother (mixSmooth, outputRampSeconds, read (raw.mix) / 100.0f);
    resetSmoother (bypassSmooth, outputRampSeconds, read (raw.bypass));
    resetSmoother (formantSmooth, outputRampSeconds, read (raw.formant));
    resetSmoother (driveSmooth, outputRampSeconds, read (raw.drive) / 100.0f);
    resetSmoother (widthSmooth, outputRampSeconds, read (raw.width) / 100.0f);
    resetSmoother (mechMixSmooth, outputRampSeconds, read (raw.mechMix) / 100.0f);

    // Harmony levels start at 0, so a voice that is switched on fades in over 50 ms.
    for (auto& smoother : harmLevelSmooth)
        resetSmoother (smoother, harmonyRampSeconds, 0.0f);

    heldCount = 0;

    // Has to come after detector.prepare and the markers above, since it sets the detector's voice
    // range and designs the filters.
    updateBlockSettings();
}

// Held notes are kept in the order they were pressed, newest last. Once the list is full, further
// notes are ignored.
void VocalynxProcessor::noteOn (int note) noexcept
{
    if (heldCount < maxHeldNotes)
        heldNotes[(size_t) heldCount++] = note;
}

void VocalynxProcessor::noteOff (int note) noexcept
{
    for (int i = 0; i < heldCount; ++i)
    {
        if (heldNotes[(size_t) i] != note)
            continue;

        // Closing the gap keeps the order: releasing 64 from 60, 64, 67 leaves 60, 67, and 67 is
        // still the newest. A note that is not in the list changes nothing.
        for (int j = i + 1; j < heldCount; ++j)
            heldNotes[(size_t) (j - 1)] = heldNotes[(size_t) j];

        --heldCount;
        return;
    }
}

void VocalynxProcessor::handleMidi (const juce::MidiBuffer& midi) noexcept
{
    constexpr int allSoundOff = 120;
    constexpr int allNotesOff = 123;

    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 1)
            continue;

        const auto* bytes = metadata.data;
        // Masking off the low four bits drops the channel, so notes from all channels share one
        // list.
        const int status = bytes[0] & 0xF0;
        const int data1 = metadata.numBytes > 1 ? bytes[1] : 0;
        const int data2 = metadata.numBytes > 2 ? bytes[2] : 0;

        // A note-on with velocity 0 is a note-off by MIDI convention and therefore falls through
        // to the next branch.
        if (status == 0x90 && data2 > 0)
            noteOn (data1);
        else if (status == 0x80 || status == 0x90)
            noteOff (data1);
        else if (status == 0xB0 && (data1 == allNotesOff || data1 == allSoundOff))
            heldCount = 0;
    }

    // Publishes the newest held note, or -1 for none, after the whole block's events. A note
    // pressed and released within one block is therefore not seen here.
    heldMidiNote.store (heldCount > 0 ? heldNotes[(size_t) (heldCount - 1)] : -1);
}

void VocalynxProcessor::updateBlockSettings() noexcept
{
    const double fs = sampleRate.load (std::memory_order_relaxed);

    // Comparing with the last design saves the trigonometry in blocks where the cutoff has not
    // moved.
    if (const float lowCut = read (raw.lowCut); std::abs (lowCut - lastLowCut) > 0.01f)
    {
        designBiquad (lowCutFilter, Biquad::Kind::highPass, fs, lowCut, lowCutQ);
        lastLowCut = lowCut;
    }

    if (const int humChoice = (int) read (raw.hum); humChoice != lastHumChoice)
    {
        const double base = humChoice == 2 ? 60.0 : 50.0;
        // The notches sit on the mains frequency and its multiples: 60, 120, 180 Hz and so on for
        // choice 2. Choice 0 also designs them, but humOn then keeps them out of the path.
        for (size_t h = 0; h < humNotches.size(); ++h)
            designBiquad (humNotches[h], Biquad::Kind::notch, fs, base * (double) (h + 1), humNotchQ);
        lastHumChoice = humChoice;
    }

    if (const int voiceType = (int) read (raw.voiceType); voiceType != lastVoiceType)
    {
        const auto range = voiceRangeFor (voiceType);
        detector.setVoiceRange (range.lowestHz, range.highestHz);
        lastVoiceType = voiceType;
    }

    detector.setSensitivity (juce::jlimit (0.0f, 1.0f, read (raw.sensitivity) / 100.0f));
}

VocalynxProcessor::BlockSettings VocalynxProcessor::readBlockSettings() const noexcept
{
    BlockSettings settings;
    const auto fs = (float) sampleRate.load (std::memory_order_relaxed);

    settings.cleanOn = read (raw.cleanOn) > 0.5f;
    settings.humOn = (int) read (raw.hum) != 0;
    settings.gateAmount = read (raw.cleanup) / 100.0f;
    // The cleanup amount moves the threshold from -80 dB at 0 through -57.5 dB at one half to -35
    // dB at 1.
    settings.gateThreshold = std::pow (10.0f, (45.0f * settings.gateAmount - 80.0f) / 20.0f);
    // Per-sample factors from time constants: the envelope decays over 50 ms, the gain opens over
    // 2 ms and closes over 80 ms. Deriving them from the sample rate keeps these times the same at
    // any rate.
    settings.gateRelease = std::exp (-1.0f / (0.05f * fs));
    settings.gateOpen = 1.0f - std::exp (-1.0f / (0.002f * fs));
    settings.gateClose = 1.0f - std::exp (-1.0f / (0.08f * fs));

    settings.formantPreserveOn = read (raw.formantPreserve) > 0.5f;
    settings.mechMode = (int) read (raw.mechMode);

    const float mechFreq = read (raw.mechFreq);
    settings.ringIncrement = mechFreq / fs;
    const auto combSize = (int) combBuffer.size();
    // The delay is one period of the chosen frequency, 480 samples for 100 Hz at 48 kHz. Limiting
    // it to 1 up to size - 1 keeps the read slot apart from the one being written.
    const auto delay = (int) std::lround ((double) fs / mechFreq);
    settings.combDelay = delay < 1 ? 1 : std::min (delay, combSize - 1);

    for (size_t k = 0; k < (size_t) numHarmonyVoices; ++k)
    {
        // Constant-power panning: -100 gives angle 0 and left only, 0 gives about 0.707 on both
        // sides, and 100 gives right only.
        const double theta = (read (raw.harmPan[k]) / 100.0 + 1.0) * juce::MathConstants<double>::pi / 4.0;
        settings.panL[k] = (float) std::cos (theta);
        settings.panR[k] = (float) std::sin (theta);
    }

    return settings;
}

void VocalynxProcessor::setSmootherTargets() noexcept
{
    // Targets change once per block, while processBlock advances the smoothers per sample, so
    // parameter jumps become ramps.
    mixSmooth.setTargetValue (read (raw.mix) / 100.0f);
    bypassSmooth.setTargetValue (read (raw.bypass) > 0.5f ? 1.0f : 0.0f);
    formantSmooth.setTargetValue (read (raw.formant));
    driveSmooth.setTargetValue (read (raw.drive) / 100.0f);
    widthSmooth.setTargetValue (read (raw.width) / 100.0f);
    mechMixSmooth.setTargetValue (read (raw.mechMix) / 100.0f);
}

float VocalynxProcessor::cleanSample (float x, const BlockSettings& settings) noexcept
{
    // Rumble and hum are filtered out before the gate measures the level, so they do not hold it
    // open.
    x = lowCutFilter.process (x);

    if (settings.humOn)
        for (auto& notch : humNotches)
            x = notch.process (x);

    if (settings.gateAmount > 0.0f)
    {
        // A peak follower: it jumps up to a louder sample at once and otherwise decays, so the
        // gate does not chatter within a cycle.
        gateEnv = std::max (gateEnv * settings.gateRelease, std::abs (x));
        const float target = gateEnv > settings.gateThreshold ? 1.0f : gateFloorGain;
        // The gain moves a fraction of the remaining distance per sample, with the quick factor
        // when rising and the slow one when falling.
        gateGain += (target - gateGain) * (target > gateGain ? settings.gateOpen : settings.gateClose);
        x *= gateGain;
    }

    return x;
}

float VocalynxProcessor::applyMechanicalMode (float v, float mixAmount, const BlockSettings& settings) noexcept
{
    if (settings.mechMode == mechRing)
    {
        ringPhase += (double) settings.ringIncrement;
        // Keeping the phase between 0 and 1 preserves its precision however long the effect runs.
        ringPhase -= std::floor (ringPhase);
        return v + ((float) std::sin (twoPi * ringPhase) * v - v) * mixAmount;
    }

    if (settings.mechMode == mechComb)
    {
        const auto size = (int) combBuffer.size();
        // Adding the size keeps the index from going negative: slot 0 with a delay of 480 in 2408
        // slots reads slot 1928.
        const float y = combBuffer[(size_t) ((combIndex - settings.combDelay + size) % size)] * combFeedback + v;
        combBuffer[(size_t) combIndex] = y;
        combIndex = (combIndex + 1) % size;
        return v + (combOutputGain * y - v) * mixAmount;
    }

    return v;
}

void VocalynxProcessor::mixHarmonies (float& left, float& right, float formantRate, const BlockSettings& settings) noexcept
{
    for (size_t k = 0; k < (size_t) numHarmonyVoices; ++k)
    {
        auto& level = harmLevelSmooth[k];
        // A disabled voice gets the target 0, so it fades out instead of stopping with a click.
        level.setTargetValue (harmEnabled[k] ? read (raw.harmLevel[k]) / 100.0f : 0.0f);
        const float t = level.getNextValue();

        // The level has already advanced above, so a silent voice skips the costly rendering only
        // once its ramp has ended.
        if (t <= audibleLevel && ! level.isSmoothing())
            continue;

        const float ratio = harmRatio[k];
        // Shifter voice 0 is the main voice, so harmonies start at 1. Without formant preservation
        // the formants move along with the pitch ratio.
        const float y = shifter.render ((int) k + 1, ratio, settings.formantPreserveOn ? formantRate : ratio * formantRate);
        left += y * t * settings.panL[k];
        right += y * t * settings.panR[k];
    }
}

void VocalynxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Voices that are off and have faded out cost nothing, not even the call.
    auto harmoniesMayBeAudible = [this]
    {
        for (size_t k = 0; k < (size_t) numHarmonyVoices; ++k)
            if (harmEnabled[k] || harmLevelSmooth[k].isSmoothing() || harmLevelSmooth[k].getTargetValue() > 0.0f)
                return true;
        return false;
    };

    // Decaying filter and comb tails reach denormal numbers, which can slow the processor down
    // badly.
    juce::ScopedNoDenormals noDenormals;

    // A host may hand over fewer channels than the layout has: only those
    // present are read and written. Channels beyond the layout belong to the
    // host and stay as they are.
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    // Nothing is sized before the first prepareToPlay.
    if (dryDelayL.empty())
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            buffer.clear (channel, 0, numSamples);
        return;
    }

    for (int channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    handleMidi (midi);
    updateBlockSettings();
    cachedScaleMask = computeScaleMask();
    setSmootherTargets();
    const auto settings = readBlockSettings();

    // Comes after the updates above, so a block without channels still tracks held notes and
    // settings.
    if (numInputs == 0 || numOutputs == 0)
        return;

    const float* inLeft = buffer.getReadPointer (0);
    const float* inRight = numInputs > 1 ? buffer.getReadPointer (1) : inLeft;
    float* outLeft = buffer.getWritePointer (0);
    float* outRight = numOutputs > 1 ? buffer.getWritePointer (1) : nullptr;

    float scopeChunk[scopeChunkSize];
    int scopeFill = 0;

    // The formant factor is recomputed only while its smoother moves.
    float formantSemitones = formantSmooth.getCurrentValue();
    float formantRate = std::exp2 (formantSemitones / 12.0f);

    for (int n = 0; n < numSamples; ++n)
    {
        // Input and output share the buffer, so both inputs of a frame are read before either
        // output is written.
        const float inL = usableInput (inLeft[n]);
        const float inR = usableInput (inRight[n]);

        dryDelayL[(size_t) dryWrite] = inL;
        dryDelayR[(size_t) dryWrite] = inR;
        // The mask also wraps negative results: write position 5 with a delay of 1024 and a mask
        // of 2047 reads slot 1029.
        const auto dryRead = (size_t) ((dryWrite - dryDelay) & dryMask);
        const float dryL = dryDelayL[dryRead];
        const float dryR = dryDelayR[dryRead];
        dryWrite = (dryWrite + 1) & dryMask;

        float x = 0.5f * (inL + inR);

        if (settings.cleanOn)
            x = cleanSample (x, settings);

        detector.push (x);
        shifter.push (x);

        // The counter lives on between blocks, so corrections come at a steady interval whatever
        // block size the host uses.
        if (++tickCounter == controlInterval)
        {
            tickCounter = 0;
            updateCorrection();
        }

        // Exact on purpose: every step of the ramp moves the ratio.
        if (const float f = formantSmooth.getNextValue(); std::not_equal_to<float>() (f, formantSemitones))
        {
            formantSemitones = f;
            formantRate = std::exp2 (f / 12.0f);
        }
        const float mainRatio = pitchCorrection.getMainRatio();
        float v = shifter.render (0, mainRatio, settings.formantPreserveOn ? formantRate : formantRate * mainRatio);
        v = applyMechanicalMode (v, mechMixSmooth.getNextValue(), settings);

        float left = v, right = v;
        if (harmoniesMayBeAudible())
            mixHarmonies (left, right, formantRate, settings);

        // Skipped near 0 because even a gain of 1 would bend the signal through tanh. Full drive
        // gives a gain of 10.
        if (const float d = driveSmooth.getNextValue(); d > 0.001f)
        {
            const float gain = 1.0f + 9.0f * d;
            left = driven (left, gain);
            right = driven (right, gain);
        }

        // Width scales the side signal: 0 is mono, 1 leaves the image alone. Without harmonies
        // both channels are equal, so it has no effect.
        const float s = widthSmooth.getNextValue();
        const float mid = 0.5f * (left + right);
        const float side = 0.5f * (left - right) * s;
        left = mid + side;
        right = mid - side;

        const float m = mixSmooth.getNextValue();
        left = crossfade (dryL, left, m);
        right = crossfade (dryR, right, m);

        // Bypass fades to the delayed dry signal, which keeps the reported latency valid. The
        // chain keeps running, so switching back finds its state up to date.
        const float b = bypassSmooth.getNextValue();
        const float outL = crossfade (left, dryL, b);
        const float outR = crossfade (right, dryR, b);

        if (outRight != nullptr)
        {
            outLeft[n] = outL;
            outRight[n] = outR;
        }
        else
        {
            outLeft[n] = 0.5f * (outL + outR);
        }

        scopeChunk[scopeFill++] = 0.5f * (outL + outR);
        if (scopeFill == scopeChunkSize)
        {
            pushScope (scopeChunk, scopeFill);
            scopeFill = 0;
        }
    }

    // The chunk is local to this call, so the remainder is handed over before it is lost.
    if (scopeFill > 0)
        pushScope (scopeChunk, scopeFill);
}

void VocalynxProcessor::pushScope (const float* samples, int count) noexcept
{
    // The free space may wrap around the end of the buffer, hence two copies. When the reader
    // falls behind, the two blocks hold fewer than `count` samples and the rest is dropped.
    const auto scope = scopeFifo.write (count);
    std::copy (samples, samples + scope.blockSize1, scopeBuffer.data() + scope.startIndex1);
    std::copy (samples + scope.blockSize1, samples + scope.blockSize1 + scope.blockSize2, scopeBuffer.data() + scope.startIndex2);
}

// Returns how many samples were copied, possibly 0. The destination needs room for maximumCount.
int VocalynxProcessor::readScope (float* destination, int maximumCount) noexcept
{
    const auto scope = scopeFifo.read (maximumCount);
    std::copy_n (scopeBuffer.data() + scope.startIndex1, scope.blockSize1, destination);
    std::copy_n (scopeBuffer.data() + scope.startIndex2, scope.blockSize2, destination + scope.blockSize1);
    return scope.blockSize1 + scope.blockSize2;
}
