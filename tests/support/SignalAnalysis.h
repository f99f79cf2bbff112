#pragma once

#include <complex>
#include <cstddef>
#include <vector>

// Measurements on rendered audio, written for the tests and independent of the
// engine's own analysis: every figure here comes from the samples alone.
namespace analysis
{
// A stretch of a signal: samples [start, start + length).
struct Span
{
    const std::vector<float>& signal;
    std::size_t start;
    std::size_t length;
};

double rms (Span span);
double peak (Span span);
double toDecibels (double amplitudeRatio);
double centsBetween (double hz, double referenceHz);

// Amplitude of the sinusoidal component at hz (a unit-amplitude sine gives 1),
// measured with a four-term Blackman-Harris window, so components more than
// about 4 × sampleRate / length away hardly leak in.
double toneAmplitude (Span span, double sampleRate, double hz);

struct PitchEstimate
{
    double hz = 0.0;      // 0 when no periodicity was found
    double clarity = 0.0; // height of the normalised autocorrelation peak, up to 1
};

// Fundamental frequency of a stretch between lowestHz and highestHz. A
// normalised square-difference function finds the period coarsely (its first
// peak within 90 % of the highest, which avoids octave errors); the frequency
// whose harmonics gather the most energy in a Blackman-Harris windowed
// spectrum then refines it to a small fraction of a cent on steady sound.
PitchEstimate fundamental (Span span, double sampleRate, double lowestHz, double highestHz);

// The spectral envelope: the power spectrum averaged over frames of 8192
// samples, pre-emphasised by 12 dB per octave (which undoes the glottal tilt of
// a voice so that the formants stand out), and smoothed in frequency by a
// Gaussian of the given width, which fills in between harmonics. Its peaks
// fall within a few percent of the formants while the harmonics are no
// further apart than about the smoothing width; sparser harmonics pull a peak
// toward the nearest of them.
struct Envelope
{
    double binHz = 0.0;
    std::vector<double> powerDb;
};

Envelope spectralEnvelope (Span span, double sampleRate, double smoothingHz);

// Frequency of the envelope's highest local maximum inside [lowHz, highHz],
// refined by a parabola through the neighbouring bins; a negative value when
// the highest point of the band is at one of its edges (no peak inside).
double envelopePeakHz (const Envelope& envelope, double lowHz, double highHz);

// In-place radix-2 FFT (forward, unscaled); the size must be a power of two.
void fft (std::vector<std::complex<double>>& data);

double median (std::vector<double> values);
double shareAtMost (const std::vector<double>& values, double bound);
} // namespace analysis
