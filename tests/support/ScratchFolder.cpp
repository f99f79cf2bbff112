#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// mkdtemp picks a random name and creates the folder in one step, so tests
// running side by side never share a folder.
juce::File createUniqueFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vocalynx-test-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
    {
        ADD_FAILURE() << "cannot create a scratch folder like " << pattern;
        return {};
    }

    return juce::File (pattern);
}
} // namespace

ScratchFolder::ScratchFolder()
    : root (createUniqueFolder())
{
}

ScratchFolder::~ScratchFolder()
{
    if (root != juce::File())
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
