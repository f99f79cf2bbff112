/*
 * Reads the layout of a WAVE stream by walking its chunks until the data chunk turns up or no
 * further chunk header fits. The format fields are filled in on the way and keep their zeros when
 * no usable format chunk comes first. Sizes are recorded as claimed, not checked against the
 * stream's length.
 */
#include "WavLayout.h"

namespace render
{
namespace
{
constexpr int riffHeaderSize = 12;
constexpr int chunkHeaderSize = 8;
constexpr int extensibleTag = 0xfffe;
constexpr int extensibleSubFormatOffset = 24; // from the start of the format chunk's body
constexpr int smallestFormatChunk = 16;

// Puts the first character in the lowest byte, matching the little-endian readInt, so that ids
// compare as plain integers.
constexpr int chunkId (const char (&name)[5])
{
    return (int) ((uint32_t) (uint8_t) name[0] | (uint32_t) (uint8_t) name[1] << 8 | (uint32_t) (uint8_t) name[2] << 16
                  | (uint32_t) (uint8_t) name[3] << 24);
}

void readFormat (juce::InputStream& input, juce::int64 bodyStart, juce::int64 bodySize, WavLayout& layout)
{
    if (bodySize < smallestFormatChunk)
        return;

    input.setPosition (bodyStart);
    layout.formatTag = (uint16_t) input.readShort();
    layout.numChannels = (uint16_t) input.readShort();
    layout.sampleRate = (double) (uint32_t) input.readInt();
    input.skipNextBytes (6); // byte rate, block align
    layout.bitsPerSample = (uint16_t) input.readShort();

    if (layout.formatTag == extensibleTag && bodySize >= extensibleSubFormatOffset + 2)
    {
        input.setPosition (bodyStart + extensibleSubFormatOffset);
        layout.formatTag = (uint16_t) input.readShort();
    }
}
} // namespace

std::optional<WavLayout> readWavLayout (juce::InputStream& input)
{
    const auto fileSize = input.getTotalLength();
    input.setPosition (0);

    WavLayout layout;
    const auto first = input.readInt();
    layout.isRf64 = first == chunkId ("RF64");
    // The RIFF size leaves out its own 8 byte header: a size of 36 means an end at 44.
    layout.riffEnd = chunkHeaderSize + (juce::int64) (uint32_t) input.readInt();

    if ((first != chunkId ("RIFF") && ! layout.isRf64) || input.readInt() != chunkId ("WAVE"))
        return std::nullopt;

    for (juce::int64 position = riffHeaderSize; position + chunkHeaderSize <= fileSize && ! layout.hasData();)
    {
        input.setPosition (position);
        const auto id = input.readInt();
        const auto size = (juce::int64) (uint32_t) input.readInt();
        const auto bodyStart = position + chunkHeaderSize;

        if (id == chunkId ("fmt "))
            readFormat (input, bodyStart, size, layout);
        else if (id == chunkId ("data"))
        {
            layout.dataStart = bodyStart;
            layout.dataSize = size;
        }

        // Chunks are padded to an even length: a body of 5 bytes at 20 puts the next chunk at 26.
        position = bodyStart + size + (size & 1);
    }

    return layout;
}
} // namespace render
