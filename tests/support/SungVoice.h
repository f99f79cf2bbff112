#pragma once

#include <VoiceSignal.h>

#include <cstdint>

// Frequency tracks that sing more like a person than a steady generator:
// cycle-to-cycle jitter, slow drift, and a vowel whose waveform has a broad,
// rounded main peak.
namespace voice
{
// Each cycle of the track gets its own small random change of frequency, a
// share of the frequency (a sung vowel shows about 0.2 to 0.5 %).
Track withJitter (const Track& track, double sampleRate, double share, uint32_t seed);

// A slow wander of up to +/- cents, made of two incommensurate slow sines.
Track withDrift (const Track& track, double sampleRate, double cents);

// A dark "oo": low first formants, so each cycle shows one broad peak whose
// neighbouring samples differ by only a few per cent.
Vowel vowelU();
} // namespace voice
