#include "VocalynxProcessor.h"

#include <algorithm>

namespace
{
// More note events than any block carries; later ones in a block are dropped.
constexpr size_t maximumNotesPerBlock = 1024;

constexpr int noteOffStatus = 0x80;
constexpr int noteOnStatus = 0x90;
constexpr int controllerStatus = 0xB0;
constexpr int allSoundOff = 120;
constexpr int allNotesOff = 123;

using NoteEvent = HeldNoteStack::NoteEvent;

// The note a MIDI message plays, releases or silences all of; false for a
// message that holds no note.
bool noteEventOf (const juce::MidiMessageMetadata& metadata, NoteEvent& event) noexcept
{
    if (metadata.numBytes < 1)
        return false;

    const auto* bytes = metadata.data;
    const int status = bytes[0] & 0xF0;
    const int data1 = metadata.numBytes > 1 ? bytes[1] : 0;
    const int data2 = metadata.numBytes > 2 ? bytes[2] : 0;

    if (status == noteOnStatus && data2 > 0)
        event = { NoteEvent::Kind::on, data1 };
    else if (status == noteOffStatus || status == noteOnStatus)
        event = { NoteEvent::Kind::off, data1 };
    else if (status == controllerStatus && (data1 == allNotesOff || data1 == allSoundOff))
        event = { NoteEvent::Kind::allOff, 0 };
    else
        return false;

    return true;
}
} // namespace

void VocalynxProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    blockNotes.reserve (maximumNotesPerBlock);
    engine.prepare (newSampleRate, maximumExpectedSamplesPerBlock, engineSettings());

    if (engine.getLatencySamples() != getLatencySamples())
        setLatencySamples (engine.getLatencySamples());

    announceParametersToWrapper();
}

void VocalynxProcessor::reset()
{
    engine.reset (engineSettings());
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

uint16_t VocalynxProcessor::computeScaleMask() const noexcept
{
    uint16_t customMask = 0;
    for (size_t pitchClass = 0; pitchClass < raw.noteEn.size(); ++pitchClass)
        if (read (raw.noteEn[pitchClass]) > 0.5f)
            customMask = (uint16_t) (customMask | (1u << pitchClass));

    return scaleMaskFor ((int) read (raw.scale), (int) read (raw.key), customMask);
}

// The parameters as they stand, read once per block.
VoiceEngine::Settings VocalynxProcessor::engineSettings() const noexcept
{
    VoiceEngine::Settings s;
    s.scaleMask = computeScaleMask();
    s.keyPitchClass = (int) read (raw.key);
    s.referenceHz = read (raw.reference);
    s.correctionPercent = read (raw.correction);
    s.speedMs = read (raw.speed);
    s.noteTransitionMs = read (raw.noteTrans);
    s.flexCents = read (raw.flex);
    s.humanPercent = read (raw.human);
    s.formantSemitones = read (raw.formant);
    s.vibratoCents = read (raw.vibrato);
    s.mixPercent = read (raw.mix);
    s.bypass = read (raw.bypass) > 0.5f;
    s.cleanOn = read (raw.cleanOn) > 0.5f;
    s.cleanupPercent = read (raw.cleanup);
    s.lowCutHz = read (raw.lowCut);
    s.hum = (int) read (raw.hum);
    s.tightenPercent = read (raw.tighten);
    s.onsetPercent = read (raw.onset);
    s.sensitivityPercent = read (raw.sensitivity);
    s.voiceType = (int) read (raw.voiceType);
    s.formantPreserve = read (raw.formantPreserve) > 0.5f;
    s.vibratoRateHz = read (raw.vibRate);
    s.vibratoDelayMs = read (raw.vibDelay);
    s.vibratoShape = (int) read (raw.vibShape);
    s.mechMode = (int) read (raw.mechMode);
    s.mechFreqHz = read (raw.mechFreq);
    s.mechMixPercent = read (raw.mechMix);
    s.drivePercent = read (raw.drive);
    s.widthPercent = read (raw.width);
    s.midiFollow = read (raw.midiFollow) > 0.5f;

    for (size_t k = 0; k < s.harmonySteps.size(); ++k)
    {
        s.harmonySteps[k] = (int) read (raw.harmInterval[k]) - harmonyOffIndex;
        s.harmonyLevelPercent[k] = read (raw.harmLevel[k]);
        s.harmonyPanPercent[k] = read (raw.harmPan[k]);
    }

    return s;
}

// The block's note events in buffer order. All notes off forgets what came
// before it, so only what follows the last one is kept.
int VocalynxProcessor::decodeNotes (const juce::MidiBuffer& midi) noexcept
{
    blockNotes.clear();

    for (const auto metadata : midi)
    {
        NoteEvent event;
        if (! noteEventOf (metadata, event))
            continue;

        if (event.kind == NoteEvent::Kind::allOff)
            blockNotes.clear();

        if (blockNotes.size() < blockNotes.capacity())
            blockNotes.push_back (event);
    }

    return (int) blockNotes.size();
}

void VocalynxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // A host may hand over fewer channels than the layout has: only those
    // present are read and written. Channels beyond the layout belong to the
    // host and stay as they are.
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    const int numNotes = decodeNotes (midi);
    engine.process (buffer, numInputs, numOutputs, blockNotes.data(), numNotes, engineSettings());
}
