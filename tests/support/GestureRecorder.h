#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What a host records of one parameter: gesture starts and ends, and every
// value change, counting those that arrive while no gesture is open.
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    explicit GestureRecorder (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }

    ~GestureRecorder() override { parameter.removeListener (this); }

    GestureRecorder (const GestureRecorder&) = delete;
    GestureRecorder& operator= (const GestureRecorder&) = delete;

    void parameterValueChanged (int, float) override
    {
        ++changes;
        changesOutsideGestures += open ? 0 : 1;
    }

    void parameterGestureChanged (int, bool starting) override
    {
        ++(starting ? starts : ends);
        open = starting;
    }

    // At least one change, every change inside a gesture, and none left open.
    bool changedOnlyInsideGestures() const { return changes > 0 && changesOutsideGestures == 0 && starts == ends && ! open; }

    juce::AudioProcessorParameter& parameter;
    int starts = 0, ends = 0, changes = 0, changesOutsideGestures = 0;
    bool open = false;
};
