#pragma once

#include <juce_core/juce_core.h>

// A fresh, empty folder of its own, randomly named and created atomically
// under the system's temporary folder, removed with everything in it when
// the object goes away. A folder that cannot be created fails the test.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    const juce::File& folder() const noexcept { return root; }
    juce::File file (const juce::String& name) const { return root.getChildFile (name); }
    std::string path (const juce::String& name) const { return file (name).getFullPathName().toStdString(); }

    // Names of everything in the folder, hidden files included, sorted.
    juce::StringArray names() const;

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

private:
    juce::File root;
};
