#pragma once

#include "KeyEstimation.h"
#include "TargetNotes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

// Listens to the singer for five seconds of processed audio: every voiced
// control update adds the detector's confidence to the bin of the sung pitch
// class, and when the time is up the histogram is matched against the key
// profiles. The message thread starts it while the audio thread may be
// adding, so bins and countdown are relaxed atomics; a restart may lose the
// one addition it races with.
class KeyLearning
{
public:
    // Empties the histogram and sets five seconds at this rate to go.
    void start (double sampleRate) noexcept;

    // Audio thread: adds weight to the pitch class of the nearest whole note.
    void add (float note, float weight) noexcept;

    // Audio thread: counts processed samples; true once the time is up.
    bool advance (int samples) noexcept;

    // The key and mode that fit the histogram best; nothing if it is empty.
    std::optional<KeyEstimate> estimate() const noexcept;

private:
    std::array<std::atomic<float>, notesPerOctave> histogram {};
    std::atomic<int32_t> samplesToGo { 0 };
};
