#pragma once

#include <plugin/VocalynxProcessor.h>

// How the benchmarks run the processor: as a host at 48 kHz with 512-sample
// blocks, stereo in and out.
namespace benchmarkHost
{
inline constexpr double hostRate = 48000.0;
inline constexpr int hostBlock = 512;

// Every feature at work: three harmony voices, the comb, the clean-up chain
// with gate and hum notches, vibrato, drive and width.
void setEverythingOn (VocalynxProcessor& processor);

// Stereo layout, optionally everything on, then prepared for the host's rate.
void prepareStereo (VocalynxProcessor& processor, bool everythingOn);
} // namespace benchmarkHost
