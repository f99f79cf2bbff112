#pragma once

// One second-order filter section in transposed direct form II. Coefficients
// are designed in double and stored in float; redesigning keeps the state, so
// a moving cutoff does not click.
struct Biquad
{
    enum class Kind
    {
        lowPass,
        highPass,
        notch
    };

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0f; }
};

// Audio EQ Cookbook design; the frequency is kept between 5 Hz and 0.49 x fs.
void designBiquad (Biquad& filter, Biquad::Kind kind, double sampleRate, double frequency, double q) noexcept;
