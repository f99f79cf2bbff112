#pragma once

namespace render
{
// The processor's pitch snapshot after one correction update.
struct PitchFrame
{
    double seconds = 0.0;      // time of the update from the start of the take
    float detectedHz = 0.0f;   // 0 while unvoiced
    float detectedNote = 0.0f; // fractional MIDI note
    float correctedNote = 0.0f;
    float targetNote = -1.0f; // whole MIDI note, -1 for none
    bool voiced = false;
    bool inTune = false;
    // The rendered output's pitch at the same instant, tracked on the audio.
    float outputNote = 0.0f;
    bool outputVoiced = false;
};
} // namespace render
