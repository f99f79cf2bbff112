#pragma once

// Finds the fundamental frequency of the mono voice. Fed every full-rate
// sample; the result changes only inside push, on an analysis hop.
class PitchDetector
{
public:
    void prepare (double sampleRate);
    void setVoiceRange (float lowestHz, float highestHz) noexcept;
    void setSensitivity (float sensitivity) noexcept;

    void push (float x) noexcept;

    bool isVoiced() const noexcept { return voiced; }
    float getF0() const noexcept { return f0; }
    float getConfidence() const noexcept { return confidence; }

private:
    float f0 = 0.0f;
    float confidence = 0.0f;
    bool voiced = false;
};
