/*
 * Walks the bytes of a MIDI file without building any events, and stops at the first damage with a
 * message that locates it. The header is checked first, since its length and track count steer the
 * walk over the chunks that follow. Each track chunk then gets its own reader, which steps from
 * event to event and never looks beyond the chunk's end. Lengths are compared with the bytes that
 * remain before anything is read or skipped, and later reads rely on those comparisons.
 */
#include "MidiFileCheck.h"

namespace render
{
namespace
{
// Four bytes of identifier, then a four-byte length that does not count these eight.
constexpr int chunkHeaderSize = 8;
constexpr int smallestHeaderLength = 6;
constexpr int longestVariableLength = 4; // bytes of the largest variable-length number
constexpr int highestFileType = 2;

constexpr uint8_t statusBit = 0x80;
constexpr uint8_t systemExclusive = 0xf0;
constexpr uint8_t escapedBytes = 0xf7;
constexpr uint8_t metaEvent = 0xff;
constexpr uint8_t endOfTrack = 0x2f;
constexpr uint8_t setTempo = 0x51;
constexpr int tempoLength = 3;
constexpr uint8_t programChange = 0xc0;
constexpr uint8_t channelPressure = 0xd0;

// Reads a track's bytes; every failure names the byte it happened at.
// Running status carries on across meta and system exclusive events, as
// the framework's reader takes it and as files in the wild rely on; it is
// only wrong before a track's first channel status byte.
class TrackReader
{
public:
    // Start and end are offsets into the whole file, with end exclusive, so reported positions
    // count from the file's first byte. The bytes are borrowed and must outlive the reader.
    TrackReader (const uint8_t* data, size_t start, size_t end, int track)
        : bytes (data), position (start), trackEnd (end), trackNumber (track)
    {
    }

    // Stops at the end-of-track event and ignores what the chunk holds after it. A chunk that runs
    // out exactly between two events passes as well, even without that event.
    juce::Result check()
    {
        uint8_t runningStatus = 0;

        while (position < trackEnd)
        {
            uint32_t delta = 0;
            if (! readVariableLength (delta))
                return failure;

            const auto eventStart = position;
            auto status = bytes[position];

            // A byte without the top bit is already the event's first data byte, so it is not
            // consumed. In 90 3C 40 00 3E 40, the 3E after the zero delta is read again as data
            // under status 90.
            if ((status & statusBit) != 0)
                ++position;
            else if (runningStatus == 0)
                return fail ("a data byte with no status byte before it for running status", eventStart);
            else
                status = runningStatus;

            // Meta and system exclusive events are picked out first because they carry a length
            // field; what remains below them is a channel event, whose size follows from its
            // status.
            if (status == metaEvent)
            {
                if (! checkMetaEvent())
                    return failure;

                if (endReached)
                    return juce::Result::ok();
            }
            else if (status == systemExclusive || status == escapedBytes)
            {
                uint32_t length = 0;
                if (! readVariableLength (length) || ! skip (length))
                    return failure;
            }
            else if (status > systemExclusive)
                return fail ("a status byte that has no place in a MIDI file", eventStart);
            else
            {
                if (! checkChannelData (status))
                    return failure;

                // Stored for channel events alone, so it is either 0 or a value from 80 to EF in
                // hex.
                runningStatus = status;
            }
        }

        return juce::Result::ok();
    }

private:
    // Keeps the result in a member, so the steps that return only a bool can leave their message
    // for check() to hand back.
    juce::Result fail (const juce::String& problem, size_t at)
    {
        failure = juce::Result::fail (problem + " in track " + juce::String (trackNumber) + " at byte " + juce::String ((juce::int64) at));
        return failure;
    }

    bool failed (const juce::String& problem, size_t at)
    {
        fail (problem, at);
        return false;
    }

    // Each byte adds seven bits and its top bit says that another follows: 81 48 in hex gives 1 *
    // 128 + 72 = 200. Four bytes fill at most 28 bits, so the value cannot overflow. A failure
    // names the start of the field, not the byte where it broke off.
    bool readVariableLength (uint32_t& value)
    {
        const auto start = position;
        value = 0;

        for (int i = 0; i < longestVariableLength; ++i)
        {
            if (position >= trackEnd)
                return failed ("a length or time field that runs past the end of the track", start);

            const auto byte = bytes[position++];
            value = (value << 7) | (byte & 0x7fu);

            if ((byte & statusBit) == 0)
                return true;
        }

        return failed ("a length or time field that never ends", start);
    }

    bool skip (uint32_t length)
    {
        // Position never passes trackEnd, so the subtraction cannot wrap, whatever length the file
        // claims.
        if (length > trackEnd - position)
            return failed ("an event of " + juce::String (length) + " bytes that runs past the end of the track", position);

        position += length;
        return true;
    }

    bool checkMetaEvent()
    {
        if (position >= trackEnd)
            return failed ("a meta event cut short", position);

        const auto type = bytes[position++];
        const auto lengthAt = position;
        uint32_t length = 0;

        if (! readVariableLength (length))
            return false;

        // Remembered before the skip, which moves past the data and also proves that it lies
        // inside the track.
        const auto dataAt = position;
        if (! skip (length))
            return false;

        if (type == setTempo)
        {
            // Has to precede the test for zero, which reads three bytes.
            if (length != tempoLength)
                return failed ("a tempo event of " + juce::String (length) + " bytes instead of 3", lengthAt);

            if (bytes[dataAt] == 0 && bytes[dataAt + 1] == 0 && bytes[dataAt + 2] == 0)
                return failed ("a tempo of zero", dataAt);
        }

        endReached = type == endOfTrack;
        return true;
    }

    bool checkChannelData (uint8_t status)
    {
        // Drops the channel number: C5 becomes C0, a program change, which takes one data byte
        // where a note-on takes two.
        const auto kind = (uint8_t) (status & 0xf0);
        const auto numData = kind == programChange || kind == channelPressure ? 1u : 2u;

        if (numData > trackEnd - position)
            return failed ("an event cut short by the end of the track", position);

        for (unsigned int i = 0; i < numData; ++i)
            if ((bytes[position + i] & statusBit) != 0)
                return failed ("an event cut short by a status byte", position + i);

        // Moves on only once the data bytes are known to be there and to be data.
        position += numData;
        return true;
    }

    const uint8_t* bytes;
    size_t position;
    size_t trackEnd;
    int trackNumber;
    bool endReached = false;
    juce::Result failure = juce::Result::ok();
};

uint32_t bigEndian32 (const uint8_t* p)
{
    // Widened before shifting, as a first byte of 80 hex or more would not fit a signed int once
    // moved up 24 bits.
    return (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | (uint32_t) p[3];
}

int bigEndian16 (const uint8_t* p)
{
    return p[0] << 8 | p[1];
}

// Compares four bytes, so the caller must make sure that they exist.
bool hasId (const uint8_t* p, const char* id)
{
    return std::memcmp (p, id, 4) == 0;
}
} // namespace

juce::Result checkMidiFile (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto size = block.getSize();

    // Anything else is left to the framework's reader, which also knows
    // MIDI files wrapped in RIFF and refuses what is no MIDI file at all.
    if (size < chunkHeaderSize || ! hasId (bytes, "MThd"))
        return juce::Result::ok();

    if (size < chunkHeaderSize + smallestHeaderLength)
        return juce::Result::fail ("a header cut short");

    const auto headerLength = bigEndian32 (bytes + 4);
    // At least 14 bytes are present by now, so the subtraction is sound. A header longer than six
    // bytes is accepted and its extra bytes are skipped.
    if (headerLength < smallestHeaderLength || headerLength > size - chunkHeaderSize)
        return juce::Result::fail ("a header of " + juce::String (headerLength) + " bytes");

    const auto fileType = bigEndian16 (bytes + chunkHeaderSize);
    const auto numTracks = bigEndian16 (bytes + chunkHeaderSize + 2);
    const auto division = bigEndian16 (bytes + chunkHeaderSize + 4);

    if (fileType > highestFileType)
        return juce::Result::fail ("file type " + juce::String (fileType));

    // With the top bit clear, the low 15 bits are ticks per quarter note, such as 03C0 for 960.
    // With it set, the low byte is ticks per frame, so E700 is refused although its low 15 bits
    // are not zero.
    if ((division & 0x7fff) == 0 || ((division & 0x8000) != 0 && (division & 0xff) == 0))
        return juce::Result::fail ("a time division of zero ticks");

    auto position = (size_t) chunkHeaderSize + headerLength;
    int tracksFound = 0;

    // Counts track chunks only: chunks of other kinds are stepped over, and nothing after the last
    // promised track is examined.
    while (tracksFound < numTracks)
    {
        if (size - position < (size_t) chunkHeaderSize)
            return juce::Result::fail ("the header gives " + juce::String (numTracks) + " tracks but the file holds "
                                       + juce::String (tracksFound));

        const auto length = bigEndian32 (bytes + position + 4);
        const auto start = position + chunkHeaderSize;

        if (length > size - start)
            return juce::Result::fail ("a chunk length of " + juce::String (length) + " bytes at byte " + juce::String ((juce::int64) position)
                                       + ", past the end of the file");

        if (hasId (bytes + position, "MTrk"))
        {
            // Counted up before use, so messages number the tracks from 1.
            if (auto result = TrackReader (bytes, start, start + length, ++tracksFound).check(); result.failed())
                return result;
        }

        position = start + length;
    }

    return juce::Result::ok();
}
} // namespace render
