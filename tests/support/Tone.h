#pragma once

#include <vector>

// Sine test tones. Every quantity has a type of its own with an explicit
// constructor, so a call names each argument and two of them cannot change
// places without the compiler noticing:
//     tone::sine (tone::Frequency { 440.0 }, tone::Peak { 0.5f }, tone::Duration { 0.3 })
namespace tone
{
struct Frequency
{
    explicit Frequency (double hertz) : hz (hertz) {}
    double hz;
};

struct Peak
{
    explicit Peak (float amplitude) : value (amplitude) {}
    float value;
};

struct Duration
{
    explicit Duration (double seconds) : value (seconds) {}
    double value;
};

// A length in samples rather than seconds.
struct Length
{
    explicit Length (int samples) : value (samples) {}
    int value;
};

struct SampleRate
{
    explicit SampleRate (double hz) : value (hz) {}
    double value;
};

// peak x sin (2 pi f n / fs), starting at phase 0.
std::vector<float> sine (Frequency frequency, Peak peak, Duration duration, SampleRate sampleRate = SampleRate { 48000.0 });
std::vector<float> sine (Frequency frequency, Peak peak, Length length, SampleRate sampleRate = SampleRate { 48000.0 });
} // namespace tone
