/*
 * Computes each sample of a sine from its index, so no phase error builds up. A duration is first
 * rounded to whole samples: 0.3 s at 48000 Hz gives 14400.
 */
#include "Tone.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace tone
{
namespace
{
} // namespace

std::vector<float> sine (Frequency frequency, Peak peak, Length length, SampleRate sampleRate)
{
    std::vector<float> samples ((size_t) length.value);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = peak.value * (float) std::sin (juce::MathConstants<double>::twoPi * frequency.hz * (double) n / sampleRate.value);
    return samples;
}

std::vector<float> sine (Frequency frequency, Peak peak, Duration duration, SampleRate sampleRate)
{
    return sine (frequency, peak, Length { (int) std::lround (duration.value * sampleRate.value) }, sampleRate);
}
} // namespace tone
