#pragma once

#include <juce_core/juce_core.h>

namespace render
{
// A file written under a temporary name beside its destination and renamed
// onto it only once it is complete, so the destination is either left as it
// was or replaced whole. The temporary file is removed when the object goes
// away uncommitted, and also when the program is interrupted meanwhile.
class StagedFile
{
public:
    explicit StagedFile (const juce::File& destination);
    ~StagedFile();

    const juce::File& getDestination() const noexcept { return destination; }
    const juce::File& getTemporaryFile() const noexcept { return temporary.getFile(); }

    // Moves the finished temporary file onto the destination.
    juce::Result commit();

private:
    juce::File destination;
    juce::TemporaryFile temporary;
    int cleanupSlot = -1;

    JUCE_DECLARE_NON_COPYABLE (StagedFile)
};
} // namespace render
