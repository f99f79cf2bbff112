#pragma once

#include <vector>

// An estimate of the fundamental frequency of rendered audio, written for the
// tests and sharing nothing with the plug-in's detector: the normalised
// autocorrelation over a window, its earliest strong peak refined by a
// parabola.
namespace pitchmeter
{
struct Range
{
    float lowestHz = 60.0f;
    float highestHz = 900.0f;
};

// Frequency of one window starting at the given sample, 0 when the window is
// silent or not periodic.
float windowHz (const std::vector<float>& signal, int start, double sampleRate, Range range = {});

// Median of the window estimates between two times, 0 if none was periodic.
float medianHz (const std::vector<float>& signal, double sampleRate, double fromSeconds, double toSeconds, Range range = {});

float centsBetween (float hz, float referenceHz);
float hzOfNote (float midiNote);
} // namespace pitchmeter
