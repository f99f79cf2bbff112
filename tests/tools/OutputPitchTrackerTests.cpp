#include "TestTakes.h"

#include <render/OutputPitchTracker.h>
#include <render/SpareWorkers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

namespace
{
using render::OutputPitchTracker;

constexpr float lowestHz = 60.0f;
constexpr int blockSize = 512;
constexpr int spareThreads = 4;
constexpr float centsPerSemitone = 100.0f;
// Beside the detuning of the take, how far the tracker may read a held note.
constexpr float heldNoteToleranceCents = 15.0f;
// Within a note, frames this close to either end may still hear its neighbour.
constexpr double noteEdgeSeconds = 0.05;

struct TrackerCase
{
    const char* name;
    double sampleRate;
    int numChannels;
};

const TrackerCase trackerCases[] { { "mono 48 kHz", 48000.0, 1 }, { "stereo 44.1 kHz", 44100.0, 2 }, { "mono 96 kHz", 96000.0, 1 } };

std::vector<OutputPitchTracker::Estimate> track (const takes::Take& take, render::SpareWorkers* spareWorkers)
{
    OutputPitchTracker tracker (take.sampleRate, lowestHz, 0.0, spareWorkers);
    const auto length = (int) take.channels[0].size();
    const auto numChannels = (int) take.channels.size();
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int start = 0; start < length; start += blockSize)
    {
        const auto count = std::min (blockSize, length - start);
        for (int channel = 0; channel < numChannels; ++channel)
            block.copyFrom (channel, 0, take.channels[(size_t) channel].data() + start, count);
        tracker.push (block, 0, count);
    }

    tracker.finish();
    return tracker.getEstimates();
}

// The median of the voiced estimates inside a note, away from its ends.
std::optional<float> medianNoteIn (const std::vector<OutputPitchTracker::Estimate>& estimates, const takes::SungNote& note)
{
    std::vector<float> notes;
    for (const auto& e : estimates)
        if (e.voiced && e.seconds > note.startSeconds + noteEdgeSeconds && e.seconds < note.endSeconds - noteEdgeSeconds)
            notes.push_back (e.note);

    if (notes.empty())
        return std::nullopt;

    std::nth_element (notes.begin(), notes.begin() + (std::ptrdiff_t) (notes.size() / 2), notes.end());
    return notes[notes.size() / 2];
}
} // namespace

// The frames of a take are analysed in runs, some on other threads when a
// batch has spare ones: every estimate must come out the same, in the order
// of the take, one per hop from the start to the end, and on the sung notes.
TEST (OutputPitchTracker, SpareThreadsGiveTheSameEstimatesInTheOrderOfTheTake)
{
    for (const auto& row : trackerCases)
    {
        SCOPED_TRACE (row.name);
        const auto take = takes::detunedMelody (row.sampleRate, row.numChannels);
        const auto alone = track (take, nullptr);

        render::SpareWorkers spareWorkers;
        std::vector<std::thread> threads;
        threads.reserve (spareThreads);
        for (int i = 0; i < spareThreads; ++i)
            threads.emplace_back ([&spareWorkers] { spareWorkers.serve(); });

        const auto helped = track (take, &spareWorkers);
        spareWorkers.close();
        for (auto& thread : threads)
            thread.join();

        ASSERT_EQ (helped.size(), alone.size());
        for (size_t i = 0; i < alone.size(); ++i)
        {
            ASSERT_EQ (helped[i].seconds, alone[i].seconds) << "frame " << i;
            ASSERT_EQ (helped[i].voiced, alone[i].voiced) << "frame " << i;
            ASSERT_EQ (helped[i].note, alone[i].note) << "frame " << i;
        }

        ASSERT_FALSE (alone.empty());
        for (size_t i = 1; i < alone.size(); ++i)
            ASSERT_NEAR (alone[i].seconds - alone[i - 1].seconds, OutputPitchTracker::hopSeconds, 1.0 / row.sampleRate) << "frame " << i;

        const auto lastFrameEnd = alone.back().seconds + 0.5 * OutputPitchTracker::frameSeconds;
        EXPECT_GT (lastFrameEnd + 2.0 * OutputPitchTracker::hopSeconds + 1.0 / lowestHz, take.seconds()) << "frames missing at the end";

        for (const auto& note : take.notes)
        {
            const auto heard = medianNoteIn (alone, note);
            ASSERT_TRUE (heard.has_value()) << "note at " << note.startSeconds << " s";
            EXPECT_NEAR (centsPerSemitone * (*heard - note.intendedNote), note.centsOff, heldNoteToleranceCents)
                << "note at " << note.startSeconds << " s";
        }
    }
}
