#include "ScratchFolder.h"

ScratchFolder::ScratchFolder()
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vocalynx-tool-test", ""))
{
    root.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    root.deleteRecursively();
}

juce::StringArray ScratchFolder::names() const
{
    juce::StringArray result;

    for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findFilesAndDirectories))
        result.add (entry.getFile().getFileName());

    result.sort (false);
    return result;
}
