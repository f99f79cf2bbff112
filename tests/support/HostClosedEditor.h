#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Deletes an editor the way a host closes a plug-in window: the processor is
// told first (editorBeingDeleted), so that it keeps no pointer to an editor
// that is gone and the next createEditorIfNeeded builds a new one.
struct CloseLikeAHost
{
    void operator() (juce::AudioProcessorEditor* editor) const
    {
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

template <typename Editor = juce::AudioProcessorEditor>
using HostClosedEditor = std::unique_ptr<Editor, CloseLikeAHost>;
