#pragma once

#include "CommandLine.h"
#include "RenderSession.h"

#include <vector>

namespace render
{
// Many takes in one call: every file given, and the audio files in every
// folder given (and their subfolders with --recursive), each rendered with
// the same settings by a processor of its own into the output folder under
// its own name, several at once. A file that fails is reported and the
// others go on; the run fails when any did. Each output is staged as in a
// single render, so a failed file leaves nothing behind.
class BatchRender
{
public:
    explicit BatchRender (RenderOptions settings);

    juce::Result run();

private:
    struct Item
    {
        juce::File input;
        juce::File output;
        juce::String shownName; // relative to the folder given
        juce::String failure;   // empty once rendered
        bool rendered = false;
        RenderSession::Outcome outcome;
    };

    juce::Result collectItems();
    void addItem (const juce::File& input, const juce::String& relativePath);
    std::vector<size_t> longestFirst() const;
    void renderAll();
    void reportFinished (const Item& item, int finishedCount) const;
    void printTable() const;

    RenderOptions settings;
    std::vector<Item> items;
};
} // namespace render
