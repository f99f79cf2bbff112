#include "StagedFile.h"

#include "InterruptCleanup.h"

namespace render
{
StagedFile::StagedFile (const juce::File& destinationFile)
    : destination (destinationFile),
      temporary (destinationFile, juce::TemporaryFile::useHiddenFile),
      cleanupSlot (InterruptCleanup::add (temporary.getFile()))
{
}

StagedFile::~StagedFile()
{
    InterruptCleanup::release (cleanupSlot);
}

juce::Result StagedFile::commit()
{
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + destination.getFullPathName());

    return juce::Result::ok();
}
} // namespace render
