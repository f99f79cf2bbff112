/*
 * Converts float channels to a WAV file and back. Writing builds the whole file in a string,
 * header first and then the samples interleaved frame by frame, and sends it to disk in one write.
 * Reading loads the whole file and walks its chunks; the format chunk has to come before the
 * sample data, which is decoded only once the format is known to be 32-bit float.
 */
#include "WaveFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
constexpr uint16_t floatFormat = 3;
constexpr uint16_t extensibleFormat = 0xfffe;

void put32 (std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((char) ((value >> (8 * i)) & 0xff));
}

void put16 (std::string& out, uint16_t value)
{
    out.push_back ((char) (value & 0xff));
    out.push_back ((char) (value >> 8));
}

uint32_t get32 (const std::string& in, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | (uint8_t) in[at + (size_t) i];
    return value;
}

uint16_t get16 (const std::string& in, size_t at)
{
    return (uint16_t) ((uint8_t) in[at] | ((uint8_t) in[at + 1] << 8));
}
} // namespace

namespace wavefile
{
// The first channel sets the frame count, so the others must hold at least as many samples.
bool writeFloat (const std::string& path, const Channels& channels, int sampleRate)
{
    if (channels.empty())
        return false;

    const auto numChannels = (uint16_t) channels.size();
    const auto frames = channels[0].size();
    const auto dataBytes = (uint32_t) (frames * numChannels * sizeof (float));

    std::string out = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36. Two channels of 100 frames give 800 data bytes and a size of 836.
    put32 (out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32 (out, 16);
    put16 (out, floatFormat);
    put16 (out, numChannels);
    put32 (out, (uint32_t) sampleRate);
    put32 (out, (uint32_t) sampleRate * numChannels * (uint32_t) sizeof (float));
    put16 (out, (uint16_t) (numChannels * sizeof (float)));
    put16 (out, 32);
    out += "data";
    put32 (out, dataBytes);

    for (size_t n = 0; n < frames; ++n)
        for (const auto& channel : channels)
        {
            char bytes[sizeof (float)];
            std::memcpy (bytes, &channel[n], sizeof (float));
            out.append (bytes, sizeof (float));
        }

    std::ofstream file (path, std::ios::binary);
    file.write (out.data(), (std::streamsize) out.size());
    return file.good();
}

Channels readFloat (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    const std::string in ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    if (in.size() < 12 || in.compare (0, 4, "RIFF") != 0 || in.compare (8, 4, "WAVE") != 0)
        return {};

    uint16_t numChannels = 0;
    bool isFloat = false;

    for (size_t at = 12; at + 8 <= in.size();)
    {
        const auto id = in.substr (at, 4);
        const auto size = (size_t) get32 (in, at + 4);
        const auto body = at + 8;
        // A chunk that claims more bytes than the file holds ends the read, which keeps the
        // accesses below inside the string.
        if (body + size > in.size())
            return {};

        if (id == "fmt " && size >= 16)
        {
            const auto format = get16 (in, body);
            numChannels = get16 (in, body + 2);
            // The extensible format keeps the real format code at offset 24 of the chunk, hence
            // the minimum size of 26.
            const bool floatTag = format == floatFormat || (format == extensibleFormat && size >= 26 && get16 (in, body + 24) == floatFormat);
            isFloat = floatTag && get16 (in, body + 14) == 32;
        }
        else if (id == "data" && isFloat && numChannels > 0)
        {
            // The division drops an incomplete last frame.
            const auto frames = size / (numChannels * sizeof (float));
            Channels channels (numChannels, std::vector<float> (frames));
            for (size_t n = 0; n < frames; ++n)
                for (size_t c = 0; c < numChannels; ++c)
                    std::memcpy (&channels[c][n], in.data() + body + (n * numChannels + c) * sizeof (float), sizeof (float));
            return channels;
        }

        // Chunks start on even offsets, so an odd size is followed by one padding byte.
        at = body + size + (size & 1);
    }

    return {};
}
} // namespace wavefile
