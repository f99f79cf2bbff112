#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace render
{
// What became of a file's writing, kept beyond the stream that wrote it:
// an audio writer owns its stream and closes it on its own, and only then
// is the file complete.
class WriteOutcome
{
public:
    // The first failure is kept; later ones follow from it.
    void fail (const juce::String& reason);
    void markClosed() noexcept { closed = true; }

    bool hasFailed() const noexcept { return firstFailure.isNotEmpty(); }
    const juce::String& failure() const noexcept { return firstFailure; }

    // Whether the stream is closed with every byte written, flushed and
    // synced to the disk.
    bool isComplete() const noexcept { return closed && ! hasFailed(); }

private:
    juce::String firstFailure;
    bool closed = false;
};

// An output file whose every write, seek, flush, sync and close is checked.
// The framework's file stream ignores a short write when it empties its
// buffer and keeps no record of a failed final flush, so a full disk could
// leave a truncated file that looked complete.
class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, std::shared_ptr<WriteOutcome> outcome);
    ~CheckedFileStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

    CheckedFileStream (const CheckedFileStream&) = delete;
    CheckedFileStream& operator= (const CheckedFileStream&) = delete;

private:
    bool writeAll (const char* data, size_t numBytes);
    bool emptyBuffer();
    bool failWithErrno (const char* what);

    std::shared_ptr<WriteOutcome> outcome;
    int descriptor = -1;
    bool failed = false;
    juce::int64 position = 0;
    juce::HeapBlock<char> buffer;
    size_t bufferedBytes = 0;
};
} // namespace render
