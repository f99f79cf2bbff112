#include "Tone.h"

#include <cmath>

namespace tone
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
} // namespace

std::vector<float> sine (Frequency frequency, Peak peak, Length length, SampleRate sampleRate)
{
    std::vector<float> samples ((size_t) length.value);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = peak.value * (float) std::sin (twoPi * frequency.hz * (double) n / sampleRate.value);
    return samples;
}

std::vector<float> sine (Frequency frequency, Peak peak, Duration duration, SampleRate sampleRate)
{
    return sine (frequency, peak, Length { (int) std::lround (duration.value * sampleRate.value) }, sampleRate);
}
} // namespace tone
