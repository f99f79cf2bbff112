#include "CheckedFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace render
{
namespace
{
constexpr size_t bufferSize = 1 << 16;
constexpr mode_t newFileMode = 0644;
} // namespace

void WriteOutcome::fail (const juce::String& reason)
{
    if (firstFailure.isEmpty())
        firstFailure = reason;
}

CheckedFileStream::CheckedFileStream (const juce::File& file, std::shared_ptr<WriteOutcome> outcomeToReport)
    : outcome (std::move (outcomeToReport)), buffer (bufferSize)
{
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, newFileMode);

    if (descriptor < 0)
        failWithErrno ("cannot create the file");
}

CheckedFileStream::~CheckedFileStream()
{
    if (descriptor >= 0)
    {
        emptyBuffer();

        if (! failed && ::fsync (descriptor) != 0)
            failWithErrno ("syncing to the disk failed");

        if (::close (descriptor) != 0)
            failWithErrno ("closing the file failed");
    }

    outcome->markClosed();
}

bool CheckedFileStream::failWithErrno (const char* what)
{
    outcome->fail (juce::String (what) + " (" + juce::String (std::strerror (errno)) + ")");
    failed = true;
    return false;
}

bool CheckedFileStream::writeAll (const char* data, size_t numBytes)
{
    while (numBytes > 0 && ! failed)
    {
        const auto written = ::write (descriptor, data, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return failWithErrno ("writing failed");

        data += written;
        numBytes -= (size_t) written;
    }

    return ! failed;
}

// Each buffer's worth goes to the disk as soon as it is written, so that the
// sync at the end waits for little: the takes of a batch end close together,
// and a sync of their whole outputs at that moment would keep every core
// idle while the disk catches up. This only starts the writing; the sync at
// the end is what is checked.
bool CheckedFileStream::emptyBuffer()
{
    const auto count = std::exchange (bufferedBytes, (size_t) 0);

    if (! writeAll (buffer.getData(), count))
        return false;

    if (count > 0)
        (void) ::sync_file_range (descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);

    return true;
}

void CheckedFileStream::flush()
{
    emptyBuffer();
}

bool CheckedFileStream::setPosition (juce::int64 newPosition)
{
    if (failed || ! emptyBuffer())
        return false;

    if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
        return failWithErrno ("seeking failed");

    position = newPosition;
    return true;
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    if (failed)
        return false;

    position += (juce::int64) numBytes;

    if (bufferedBytes + numBytes > bufferSize && ! emptyBuffer())
        return false;

    if (numBytes >= bufferSize)
        return writeAll (static_cast<const char*> (data), numBytes);

    std::memcpy (buffer.getData() + bufferedBytes, data, numBytes);
    bufferedBytes += numBytes;
    return true;
}
} // namespace render
