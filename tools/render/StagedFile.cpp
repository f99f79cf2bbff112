#include "StagedFile.h"

#include "InterruptCleanup.h"

#include <sys/stat.h>
#include <unistd.h>

namespace render
{
namespace
{
// As many links as the system itself follows before it gives up.
constexpr int mostLinksFollowed = 40;

juce::File followLinks (juce::File file)
{
    for (int i = 0; i < mostLinksFollowed && file.isSymbolicLink(); ++i)
        file = file.getLinkedTarget();

    return file;
}

// The mode and owner of the file being replaced go to its replacement.
void takeOverAttributes (const juce::File& replaced, const juce::File& replacement)
{
    struct stat existing = {};

    if (::stat (replaced.getFullPathName().toRawUTF8(), &existing) != 0)
        return;

    const auto& path = replacement.getFullPathName();
    // A user may replace a file that someone else owns; it then keeps the
    // user as owner, as any program that writes the file anew would.
    (void) ::chown (path.toRawUTF8(), existing.st_uid, existing.st_gid);
    ::chmod (path.toRawUTF8(), existing.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO));
}
} // namespace

StagedFile::StagedFile (const juce::File& destinationFile)
    : destination (destinationFile),
      replaced (followLinks (destinationFile)),
      temporary (replaced, juce::TemporaryFile::useHiddenFile),
      cleanupSlot (InterruptCleanup::add (temporary.getFile()))
{
}

StagedFile::~StagedFile()
{
    InterruptCleanup::release (cleanupSlot);
}

std::unique_ptr<juce::OutputStream> StagedFile::createStream()
{
    return std::make_unique<CheckedFileStream> (temporary.getFile(), outcome);
}

juce::Result StagedFile::failure (const juce::String& reason) const
{
    return juce::Result::fail ("cannot write " + destination.getFullPathName() + ": " + reason);
}

juce::Result StagedFile::checkWritten() const
{
    return outcome->hasFailed() ? failure (outcome->failure()) : juce::Result::ok();
}

juce::Result StagedFile::commit()
{
    if (outcome->hasFailed())
        return failure (outcome->failure());

    jassert (outcome->isComplete()); // the stream must be gone before the commit
    if (! outcome->isComplete())
        return failure ("the file is still being written");

    takeOverAttributes (replaced, temporary.getFile());

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + destination.getFullPathName());

    return juce::Result::ok();
}
} // namespace render
