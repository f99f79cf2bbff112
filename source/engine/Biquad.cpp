/*
 * Computes the coefficients of a low-pass, high-pass or notch section and writes them into the
 * given filter. The feedback side is the same for all three kinds; only the numerator differs.
 */
#include "Biquad.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double minimumFrequency = 5.0;
constexpr double maximumFrequencyRatio = 0.49;
} // namespace

void designBiquad (Biquad& filter, Biquad::Kind kind, double sampleRate, double frequency, double q) noexcept
{
    frequency = std::max (frequency, minimumFrequency);
    // The upper limit is applied last and so wins. It stays below half the sample rate, where the
    // design breaks down.
    frequency = std::min (frequency, maximumFrequencyRatio * sampleRate);

    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);

    double b0 = 1.0, b1 = 0.0, b2 = 1.0;

    switch (kind)
    {
        case Biquad::Kind::lowPass:
            b0 = b2 = (1.0 - cosW) / 2.0;
            b1 = 1.0 - cosW;
            break;
        case Biquad::Kind::highPass:
            b0 = b2 = (1.0 + cosW) / 2.0;
            b1 = -(1.0 + cosW);
            break;
        case Biquad::Kind::notch:
            b0 = b2 = 1.0;
            b1 = -2.0 * cosW;
            break;
    }

    // Dividing by a0 makes the leading feedback coefficient 1, which is why process() has none.
    const double a0 = 1.0 + alpha;
    filter.b0 = (float) (b0 / a0);
    filter.b1 = (float) (b1 / a0);
    filter.b2 = (float) (b2 / a0);
    filter.a1 = (float) (-2.0 * cosW / a0);
    filter.a2 = (float) ((1.0 - alpha) / a0);
}
