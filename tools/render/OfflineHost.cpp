/*
 * Runs a whole take through the processor in fixed blocks and writes the result, with the latency
 * cut off its front unless the take keeps it. The bus layout and prepare come before render, which
 * releases the processor's resources when it completes, so a further take needs prepare again. The
 * member samplesProcessed is the clock all methods share: prepare zeroes it, processBlock moves it
 * on after a block, and slicing and frame dating count from it. When pitch frames are wanted,
 * blocks go through in slices ending at update instants, and a snapshot is read after each such
 * instant.
 */
#include "OfflineHost.h"

#include <engine/PitchDetector.h>
#include <engine/VoiceRanges.h>

#include <cmath>

namespace render
{
namespace
{
juce::AudioChannelSet channelSetFor (int numChannels)
{
    return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// The processor applies every event of a block at the block's start, so the
// events of a host block all go with the first slice of it, each kept at its
// position or at the slice's last sample when it lies beyond.
void copyEventsIntoSlice (const juce::MidiBuffer& hostBlockEvents, int sliceLength, juce::MidiBuffer& sliceEvents)
{
    // With a slice of 12 samples, an event at 5 stays at 5 and one at 100 moves to 11, so no event
    // is placed outside the slice.
    for (const auto metadata : hostBlockEvents)
        sliceEvents.addEvent (metadata.getMessage(), juce::jmin (metadata.samplePosition, sliceLength - 1));
}
} // namespace

OfflineHost::OfflineHost (VocalynxProcessor& processorToDrive, double rate, int channels, int samplesPerBlock)
    : processor (processorToDrive), sampleRate (rate), numChannels (channels), blockSize (samplesPerBlock)
{
}

juce::Result OfflineHost::configureBuses()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetFor (numChannels));
    layout.outputBuses.add (channelSetFor (numChannels));

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the plug-in does not accept " + juce::String (numChannels) + " channels");

    return juce::Result::ok();
}

// The non-realtime flag is set before prepareToPlay, so the processor can already take it into
// account there. The rate and block size are stored separately because prepareToPlay does not
// itself update what getSampleRate and getBlockSize return.
void OfflineHost::prepare()
{
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    samplesProcessed = 0;
}

juce::Result OfflineHost::render (const Take& take)
{
    const auto takeLength = take.reader.lengthInSamples;
    // Take 1000 input samples, a latency of 100 and blocks of 512. The first block writes its
    // samples 100 to 511, the second all 512, and the third, fed only silence, its first 76: 412 +
    // 512 + 76 = 1000.
    const auto latency = (juce::int64) getLatency();
    const auto skipped = take.keepLatency ? 0 : latency;
    const auto outputLength = take.keepLatency ? takeLength + latency : takeLength;
    framesDelay = take.pitchFrames != nullptr ? reportDelay() : 0;
    const auto describedLength = takeLength + framesDelay;

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 written = 0;

    if (take.pitchFrames != nullptr)
        take.pitchFrames->reserve ((size_t) (takeLength / updateInterval + 1));

    // The second condition can keep the loop going after the output is complete, to date the last
    // frames. Then first equals end below and nothing more is written.
    while (written < outputLength || (take.pitchFrames != nullptr && samplesProcessed < describedLength))
    {
        // The block still holds the previous output, and the reader fills only inputCount samples,
        // so clearing makes the remainder silence.
        block.clear();
        const auto blockStart = samplesProcessed;
        const auto inputCount = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, takeLength - blockStart);

        if (inputCount > 0 && ! take.reader.read (&block, 0, inputCount, blockStart, true, true))
            return juce::Result::fail ("reading the input failed at sample " + juce::String (blockStart));

        midi.clear();
        // Events are asked for over the full block, even beyond the input's end, so those in the
        // silent tail still reach the processor.
        if (take.midi != nullptr)
            take.midi->addEventsInBlock (blockStart, blockSize, midi);

        processBlock (block, midi, takeLength, take.pitchFrames);

        const auto first = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, skipped + written - blockStart);
        const auto end = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, skipped + outputLength - blockStart);

        if (end > first)
        {
            if (! take.writer.writeFromAudioSampleBuffer (block, first, end - first))
                return juce::Result::fail ("writing the output failed");

            if (take.outputTracker != nullptr)
                take.outputTracker->push (block, first, end - first);

            written += end - first;
        }

        // The lower bound of 1 avoids dividing by zero when an empty take runs only for its
        // frames.
        if (take.onProgress)
            take.onProgress ((double) written / (double) juce::jmax ((juce::int64) 1, outputLength));
    }

    processor.releaseResources();
    return juce::Result::ok();
}

// The detector's result delay for the voice type of the render, rounded to
// whole updates so that the frames stay on the grid of updates.
juce::int64 OfflineHost::reportDelay() const
{
    // The voice type is read once per render. A delay of 100 samples becomes 3 updates, that is 96
    // samples.
    const auto voiceType = (int) processor.apvts.getRawParameterValue (ParamID::voiceType)->load();
    const auto delay = PitchDetector::resultDelayFor (sampleRate, voiceRangeFor (voiceType).lowestHz);
    return (juce::int64) std::lround (delay / updateInterval) * updateInterval;
}

void OfflineHost::processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, juce::int64 takeLength,
                                std::vector<PitchFrame>* pitchFrames)
{
    if (pitchFrames != nullptr)
        processInUpdateSlices (block, midi, takeLength, *pitchFrames);
    else
        processor.processBlock (block, midi);

    // Moved on only after the whole block, because the slices add their own offset to the block's
    // start.
    samplesProcessed += block.getNumSamples();
}

// Every correction update overwrites the published snapshot, so the block is
// cut where updates happen and the snapshot read after each cut. Parameters
// stay fixed during a render and the processor counts updates across blocks,
// so the audio is the same as from the uncut block.
void OfflineHost::processInUpdateSlices (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, juce::int64 takeLength,
                                         std::vector<PitchFrame>& pitchFrames)
{
    juce::MidiBuffer sliceEvents;

    for (int offset = 0; offset < block.getNumSamples();)
    {
        const auto position = samplesProcessed + offset;
        // A block of 100 samples starting at position 100, which is 4 past an update, is cut into
        // 28, 32, 32 and 8. The final 8 end between updates, and the next block's first slice
        // completes that interval with 24.
        const auto untilUpdate = updateInterval - (int) (position % updateInterval);
        const auto length = juce::jmin (untilUpdate, block.getNumSamples() - offset);

        // The slice refers to the block's own channel memory, so the processor's output lands in
        // the block without copying.
        juce::AudioBuffer<float> slice (block.getArrayOfWritePointers(), numChannels, offset, length);

        sliceEvents.clear();
        if (offset == 0)
            copyEventsIntoSlice (midi, length, sliceEvents);

        processor.processBlock (slice, sliceEvents);

        offset += length;

        // As framesDelay is a multiple of the interval, the remainder is zero just when the slice
        // ended on an update. With a delay of 96, the snapshot after 128 samples describes sample
        // 32. Earlier ones would describe instants at or before the start and are dropped, as are
        // those past the take's end.
        const auto described = samplesProcessed + offset - framesDelay;
        if (described > 0 && described % updateInterval == 0 && described <= takeLength)
            pitchFrames.push_back (snapshotAt (described));
    }
}

// Must be called before the next slice is processed, since the following update overwrites these
// values.
PitchFrame OfflineHost::snapshotAt (juce::int64 describedSample) const
{
    PitchFrame frame;
    frame.seconds = (double) describedSample / sampleRate;
    const auto& published = processor.getEngine().snapshot();
    frame.detectedHz = published.detectedHz.load();
    frame.detectedNote = published.detectedNote.load();
    frame.correctedNote = published.correctedNote.load();
    frame.targetNote = published.targetNote.load();
    frame.voiced = published.voiced.load();
    frame.inTune = published.inTune.load();
    return frame;
}
} // namespace render
