#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// The output signal on its way to the editor's scope and spectrum: a
// single-producer, single-consumer FIFO. The audio thread never waits on it;
// what does not fit is dropped.
class ScopeStream
{
public:
    static constexpr int capacity = 32768;

    ScopeStream() : samples ((size_t) capacity, 0.0f) {}

    // Audio thread.
    void push (const float* source, int count) noexcept;

    // Message thread: copies up to maximumCount of the oldest samples waiting
    // and returns how many.
    int read (float* destination, int maximumCount) noexcept;

    // Gathers one block's samples for the FIFO in chunks, so that it is
    // written once per chunk rather than once per sample.
    class Writer
    {
    public:
        explicit Writer (ScopeStream& streamToFeed) noexcept : stream (streamToFeed) {}

        void add (float sample) noexcept
        {
            chunk[(size_t) fill++] = sample;
            if (fill == chunkSize)
                flush();
        }

        void flush() noexcept
        {
            if (fill > 0)
                stream.push (chunk.data(), fill);
            fill = 0;
        }

    private:
        static constexpr int chunkSize = 512;

        ScopeStream& stream;
        std::array<float, chunkSize> chunk;
        int fill = 0;
    };

private:
    juce::AbstractFifo fifo { capacity };
    std::vector<float> samples;
};
