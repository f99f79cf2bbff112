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
    engine.prepare (newSampleRate, maximumExpectedSamplesPerBlock, parameters.settings());

    if (engine.getLatencySamples() != getLatencySamples())
        setLatencySamples (engine.getLatencySamples());

    announceParametersToWrapper();
}

void VocalynxProcessor::reset()
{
    engine.reset (parameters.settings());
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
    return parameters.settings().scaleMask();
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
    engine.process (buffer, numInputs, numOutputs, blockNotes.data(), numNotes, parameters.settings());
}
