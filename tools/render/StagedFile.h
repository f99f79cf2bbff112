#pragma once

#include "CheckedFileStream.h"

#include <juce_core/juce_core.h>

namespace render
{
// A file written under a temporary name beside its destination and renamed
// onto it only once it is complete, so the destination is either left as it
// was or replaced whole. The temporary file is removed when the object goes
// away uncommitted, and also when the program is interrupted meanwhile.
// A destination that is a symbolic link is replaced where the link points,
// so the link stays; a replaced file keeps its permissions and owner.
class StagedFile
{
public:
    explicit StagedFile (const juce::File& destination);
    ~StagedFile();

    const juce::File& getDestination() const noexcept { return destination; }
    const juce::File& getTemporaryFile() const noexcept { return temporary.getFile(); }

    // The stream that writes the temporary file; create it once.
    std::unique_ptr<juce::OutputStream> createStream();

    // Whether the temporary file could be created and all written so far
    // reached it; call after createStream.
    juce::Result checkWritten() const;

    // Moves the finished temporary file onto the destination, once the
    // stream is gone and everything it wrote reached the disk.
    juce::Result commit();

private:
    juce::Result failure (const juce::String& reason) const;

    juce::File destination;
    juce::File replaced; // where the destination's links lead
    juce::TemporaryFile temporary;
    std::shared_ptr<WriteOutcome> outcome = std::make_shared<WriteOutcome>();
    int cleanupSlot = -1;

    JUCE_DECLARE_NON_COPYABLE (StagedFile)
};
} // namespace render
