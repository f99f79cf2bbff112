#include "VocalynxProcessor.h"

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

// The first input and output channels the layout has and the host handed over.
struct BlockChannels
{
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr; // null for a mono output, which takes the average

    void write (int n, StereoSample out) const noexcept
    {
        if (outRight != nullptr)
        {
            outLeft[n] = out.left;
            outRight[n] = out.right;
        }
        else
        {
            outLeft[n] = 0.5f * (out.left + out.right);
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
} // namespace

void VocalynxProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate.store (newSampleRate);
    prepareStages (newSampleRate);

    if (dryDelay.getDelay() != getLatencySamples())
        setLatencySamples (dryDelay.getDelay());

    announceParametersToWrapper();
}

// Hosts reset around exports, loops and transport jumps, sometimes instead of
// a new prepareToPlay: the next block must sound as it would after one.
void VocalynxProcessor::reset()
{
    if (! dryDelay.isPrepared())
        return;

    prepareStages (sampleRate.load());
    keyLearnActive.store (false);
    keyResultReady.store (false);
}

// The framework's LV2 wrapper passes on neither the host's deactivation nor
// its reset; the start of freewheeling, which it does pass on, is where a
// bounce begins.
void VocalynxProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    const bool bounceStarts = isNonRealtime && ! juce::AudioProcessor::isNonRealtime();
    juce::AudioProcessor::setNonRealtime (isNonRealtime);

    if (bounceStarts)
        reset();
}

// Every stage as it starts at this rate, smoothers at the parameters' present
// values. Sizes that do not change are reused, so calling it again at the
// same rate allocates nothing.
void VocalynxProcessor::prepareStages (double rate)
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
    formantShift.prepare (rate, formantSettings());
    mechanicalVoice.prepare (rate, mechanicalSettings());
    harmonies.prepare (rate);
    output.prepare (rate, outputSettings());

    updateStages();
}

CleanupChain::Settings VocalynxProcessor::cleanupSettings() const noexcept
{
    return { read (raw.cleanOn) > 0.5f, read (raw.lowCut), (int) read (raw.hum), read (raw.cleanup) };
}

MechanicalVoice::Settings VocalynxProcessor::mechanicalSettings() const noexcept
{
    return { (int) read (raw.mechMode), read (raw.mechFreq), read (raw.mechMix) };
}

HarmonyMix::Settings VocalynxProcessor::harmonySettings() const noexcept
{
    HarmonyMix::Settings settings;
    for (size_t k = 0; k < settings.panPercent.size(); ++k)
        settings.panPercent[k] = read (raw.harmPan[k]);
    return settings;
}

FormantShift::Settings VocalynxProcessor::formantSettings() const noexcept
{
    return { read (raw.formant), read (raw.formantPreserve) > 0.5f };
}

OutputStage::Settings VocalynxProcessor::outputSettings() const noexcept
{
    return { read (raw.drive), read (raw.width), read (raw.mix), read (raw.bypass) > 0.5f };
}

// Once per block: every stage takes the parameters as they stand now.
void VocalynxProcessor::updateStages() noexcept
{
    cleanupChain.update (cleanupSettings());
    detectorSettings.apply (detector, (int) read (raw.voiceType), read (raw.sensitivity));
    blockScaleMask = computeScaleMask();
    formantShift.update (formantSettings());
    mechanicalVoice.update (mechanicalSettings());
    harmonies.update (harmonySettings());
    output.update (outputSettings());
}

float VocalynxProcessor::renderMainVoice() noexcept
{
    const float ratio = pitchCorrection.getMainRatio();
    return shifter.render (0, ratio, formantShift.grainRateFor (ratio));
}

void VocalynxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // A host may hand over fewer channels than the layout has: only those
    // present are read and written. Channels beyond the layout belong to the
    // host and stay as they are.
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (! dryDelay.isPrepared()) // nothing is sized before the first prepareToPlay
    {
        clearChannels (buffer, 0, numOutputs);
        return;
    }

    clearChannels (buffer, numInputs, numOutputs);
    heldNotes.handleMidi (midi);
    heldMidiNote.store (heldNotes.mostRecent());
    updateStages();

    if (numInputs == 0 || numOutputs == 0)
        return;

    const auto channels = channelsOf (buffer, numInputs, numOutputs);
    ScopeStream::Writer scopeWriter (scope);

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const StereoSample in { usableInput (channels.inLeft[n]), usableInput (channels.inRight[n]) };
        const auto dry = dryDelay.process (in);
        const float x = cleanupChain.process (inputFeed.process (in));

        detector.push (x);
        shifter.push (x);

        if (controlClock.advance())
            updateCorrection();

        formantShift.advance();
        const float v = mechanicalVoice.process (renderMainVoice());

        StereoSample wet { v, v };
        if (harmonies.mayBeAudible())
            harmonies.mixInto (wet, shifter, formantShift, [this] (size_t k) { return read (raw.harmLevel[k]); });

        const auto out = output.process (wet, dry);
        channels.write (n, out);
        scopeWriter.add (0.5f * (out.left + out.right));
    }

    scopeWriter.flush();
}

int VocalynxProcessor::readScope (float* destination, int maximumCount) noexcept
{
    return scope.read (destination, maximumCount);
}
