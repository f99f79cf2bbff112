/*
 * Synthesises sung test tones by adding up harmonics. steadyTrack or melodyTrack lays out a
 * frequency per sample, render bends that track with withVibrato and then runs one phase through
 * it, summing the harmonics at each voiced sample. The harmonic amplitudes come from
 * computeHarmonicAmplitudes and are refreshed less often than the phase. The noise generator is
 * local to render and starts from the style's seed, so repeated calls with equal input give equal
 * output.
 */
#include "VoiceSignal.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace voice
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr int amplitudeUpdateInterval = 32;
// At 48000 Hz this allows harmonics up to 21600 Hz, below the 24000 Hz limit where they would
// alias.
constexpr double highestHarmonicRatio = 0.45; // of the sample rate, keeps the source band-limited

// Magnitude of a two-pole resonator with unit gain at its centre.
double resonance (double hz, double centreHz, double bandwidthHz)
{
    // At the centre x is 0 and the result is practically 1. The tiny constant keeps the divisor
    // above zero when both terms vanish.
    const double x = (hz * hz - centreHz * centreHz);
    const double y = hz * bandwidthHz;
    return (centreHz * bandwidthHz) / std::sqrt (x * x + y * y + 1e-12);
}

double vowelGain (const Vowel& vowel, double hz)
{
    double gain = 0.0;
    // Higher formants count for less: the four weights are 1, 1/2, 1/3 and 1/4.
    for (size_t i = 0; i < vowel.formantHz.size(); ++i)
        gain += resonance (hz, vowel.formantHz[i], vowel.bandwidthHz[i]) / (double) (i + 1);
    return gain;
}

void computeHarmonicAmplitudes (double f0, const Style& style, std::vector<double>& amplitudes)
{
    // f0 has to be positive, which render ensures. For 440 Hz at 48000 Hz, 21600 / 440 gives 49
    // harmonics; an f0 above 21600 Hz gives none and leaves the list empty.
    const int count = (int) std::floor (highestHarmonicRatio * style.sampleRate / f0);
    amplitudes.assign ((size_t) std::max (count, 0), 0.0);

    double power = 0.0;
    for (int k = 1; k <= count; ++k)
    {
        const double a = vowelGain (style.vowel, k * f0) / ((double) k * (double) k);
        amplitudes[(size_t) k - 1] = a;
        // A sine of amplitude a has a mean square of a * a / 2, and the powers of different
        // harmonics add up.
        power += 0.5 * a * a;
    }

    // Scaling to style.rms keeps the level the same across pitches and vowels. Zero power, as with
    // no harmonics, would divide by zero.
    if (power > 0.0)
        for (auto& a : amplitudes)
            a *= style.rms / std::sqrt (power);
}
// sum of amplitudes[k] x sin ((k + 1) x phase), with the harmonics' sines
// from the Chebyshev recurrence sin ((k + 1) x) = 2 cos x sin (k x) - sin ((k - 1) x),
// which keeps long renders at high sample rates quick.
double sumOfHarmonics (const std::vector<double>& amplitudes, double phase)
{
    const double twiceCos = 2.0 * std::cos (phase);
    // Starting from sin 0 and sin x, the first step gives 2 cos x sin x, which is sin 2x.
    double previous = 0.0;
    double current = std::sin (phase);
    double sum = 0.0;

    for (const double amplitude : amplitudes)
    {
        sum += amplitude * current;
        const double next = twiceCos * current - previous;
        previous = current;
        current = next;
    }

    return sum;
}
} // namespace

Vowel vowelA() { return { { 730.0f, 1090.0f, 2440.0f, 3400.0f }, { 90.0f, 110.0f, 170.0f, 250.0f } }; }
Vowel vowelE() { return { { 530.0f, 1840.0f, 2480.0f, 3500.0f }, { 70.0f, 120.0f, 170.0f, 250.0f } }; }
Vowel vowelO() { return { { 570.0f, 840.0f, 2410.0f, 3300.0f }, { 80.0f, 100.0f, 160.0f, 250.0f } }; }

float midiToHz (float midiNote, float referenceHz)
{
    // Note 69 gives the reference itself; note 81, twelve semitones up, gives twice that.
    return referenceHz * std::exp2 ((midiNote - 69.0f) / 12.0f);
}

Track steadyTrack (float hz, double seconds, double sampleRate)
{
    return Track ((size_t) std::lround (seconds * sampleRate), hz);
}

Track melodyTrack (const std::vector<Note>& notes, double sampleRate, double glideSeconds)
{
    Track track;
    float previousHz = 0.0f;

    for (const auto& note : notes)
    {
        const auto length = (size_t) std::lround (note.seconds * sampleRate);

        if (note.rest)
        {
            track.insert (track.end(), length, 0.0f);
            // Zero means there is no pitch to glide from, so a note after a rest starts directly
            // on its own frequency.
            previousHz = 0.0f;
            continue;
        }

        const float hz = midiToHz (note.midiNote + note.centsOff / 100.0f);
        // The default 0.03 s is 1440 samples at 48000 Hz. A shorter note squeezes the whole glide
        // into its own length.
        const auto glideLength = previousHz > 0.0f ? std::min (length, (size_t) std::lround (glideSeconds * sampleRate)) : 0;

        for (size_t i = 0; i < length; ++i)
        {
            if (i < glideLength)
            {
                const double t = (double) i / (double) glideLength;
                // Interpolating the ratio makes the glide even in semitones: halfway from 220 to
                // 440 Hz is about 311 Hz, not 330.
                track.push_back ((float) (previousHz * std::pow ((double) hz / previousHz, t)));
            }
            else
            {
                track.push_back (hz);
            }
        }

        previousHz = hz;
    }

    return track;
}

Track withVibrato (const Track& track, const Style& style)
{
    Track sung (track);
    if (style.vibratoHz <= 0.0f || style.vibratoCents <= 0.0f)
        return sung;

    for (size_t n = 0; n < sung.size(); ++n)
    {
        const double t = (double) n / style.sampleRate;
        const double cents = style.vibratoCents * std::sin (twoPi * style.vibratoHz * t);
        // 1200 cents double the frequency. As this multiplies, the zeros of a rest stay zero.
        sung[n] = (float) (sung[n] * std::exp2 (cents / 1200.0));
    }

    return sung;
}

std::vector<float> render (const Track& track, const Style& style)
{
    const Track sung = withVibrato (track, style);
    std::vector<float> out (sung.size(), 0.0f);
    std::vector<double> amplitudes;

    std::mt19937 random (style.seed);
    std::normal_distribution<float> noise (0.0f, 1.0f);

    double phase = 0.0;
    for (size_t n = 0; n < sung.size(); ++n)
    {
        const double f0 = sung[n];
        // The output already holds zero here. Clearing the amplitudes forces a new calculation at
        // the next voiced sample, even between two regular updates.
        if (f0 <= 0.0)
        {
            phase = 0.0;
            amplitudes.clear();
            continue;
        }

        if (n % amplitudeUpdateInterval == 0 || amplitudes.empty())
            computeHarmonicAmplitudes (f0, style, amplitudes);

        double sample = sumOfHarmonics (amplitudes, phase);

        if (style.breathLevel > 0.0f)
            sample += style.breathLevel * style.rms * noise (random);

        out[n] = (float) sample;
        // The phase advances by the current frequency, so pitch changes cause no jump in the
        // waveform. Dropping whole turns leaves the harmonics unchanged because they are integer
        // multiples.
        phase = std::fmod (phase + twoPi * f0 / style.sampleRate, twoPi);
    }

    return out;
}

std::vector<float> steadyVoice (float hz, double seconds, const Style& style)
{
    return render (steadyTrack (hz, seconds, style.sampleRate), style);
}
} // namespace voice
