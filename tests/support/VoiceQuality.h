#pragma once

#include <cstddef>
#include <vector>

// How a resynthesised voice sounds, measured the way a listener would judge
// it: pitch in short windows, cycle-to-cycle regularity, noise between the
// harmonics, the long-term spectrum and the timing against a reference. All
// figures come from the samples alone, with analyses written for the tests.
namespace quality
{
// One analysis frame of a pitch track.
struct PitchFrame
{
    std::size_t centre = 0;    // sample at the middle of the frame's window
    double hz = 0.0;           // 0 when the frame shows no periodicity at all
    double aperiodicity = 1.0; // normalised difference at the chosen lag: 0 periodic, 1 unrelated
};

// Pitch every hopSeconds in windows of windowSeconds over [from, to), by a
// YIN-style normalised difference function between lowHz and highHz. The
// shortest lag whose dip comes within a small margin of the deepest one is
// taken, so a true subharmonic (a voice repeating only every second or third
// cycle) shows as a frame at a fraction of the pitch. The lag is refined on a
// band-limited reconstruction of the signal to a small fraction of a sample.
std::vector<PitchFrame> pitchTrack (const std::vector<float>& signal,
                                    std::size_t from,
                                    std::size_t to,
                                    double sampleRate,
                                    double lowHz,
                                    double highHz,
                                    double windowSeconds = 0.025,
                                    double hopSeconds = 0.002);

// Lengths in samples of successive cycles over [from, to): each cycle is
// matched against the one after it, starting where the previous match ended.
std::vector<double> cycleLengths (const std::vector<float>& signal, std::size_t from, std::size_t to, double approximatePeriod);

// Mean absolute difference of consecutive cycle lengths over their mean
// length (local jitter, as phoneticians measure it).
double localJitter (const std::vector<double>& cycleLengths);

// Energy at the harmonics of f0 (up to highestHz) over the energy between
// them, in decibels, from Blackman-Harris windowed spectra of 8192 samples.
double harmonicsToNoiseDb (const std::vector<float>& signal, std::size_t from, std::size_t length, double sampleRate, double f0, double highestHz = 5000.0);

// Mean power in dB of each band [edges[i], edges[i + 1]), from Hann windowed
// spectra of 4096 samples overlapping by half.
std::vector<double> bandLevelsDb (const std::vector<float>& signal, std::size_t from, std::size_t length, double sampleRate, const std::vector<double>& edgesHz);

// The delay of `delayed` against `reference` over [from, from + length),
// between lowestDelay and highestDelay samples, found by cross-correlation
// and refined between samples.
double delayByCorrelation (const std::vector<float>& reference,
                           const std::vector<float>& delayed,
                           std::size_t from,
                           std::size_t length,
                           int lowestDelay,
                           int highestDelay);

// Energy of the reference over [from - delay, ...) against the energy of the
// difference once the output is lined up at the given whole delay.
double signalToErrorDb (const std::vector<float>& reference, const std::vector<float>& output, std::size_t from, std::size_t length, int delay);

// The signal between its samples, read through a long Kaiser-windowed sinc.
double valueBetweenSamples (const std::vector<float>& signal, double position);

// Statistics of a list of figures.
double mean (const std::vector<double>& values);
double standardDeviation (const std::vector<double>& values);
double percentile (std::vector<double> values, double share);
} // namespace quality
