#pragma once

#include <array>
#include <optional>

// Proposes a key and mode for a pitch-class histogram by correlating it with
// the major and minor key profiles of Krumhansl and Kessler in all twelve
// rotations. Pure and allocation-free, so the audio thread may call it.

using PitchClassHistogram = std::array<float, 12>;

// The `scale` choice indices that a learned mode is applied as.
inline constexpr int majorMode = 1;
inline constexpr int minorMode = 2;

struct KeyEstimate
{
    int key = 0; // tonic pitch class, 0 = C
    int mode = majorMode;
};

const PitchClassHistogram& majorKeyProfile() noexcept;
const PitchClassHistogram& minorKeyProfile() noexcept;

// Pearson correlation, in single precision, of profile[j] with
// histogram[(rotation + j) mod 12]; 0 when either side has no variance.
float profileCorrelation (const PitchClassHistogram& histogram, const PitchClassHistogram& profile, int rotation) noexcept;

// The best-correlated key and mode; on equal scores the lower key wins and,
// within a key, major wins. Nothing when the histogram holds no weight.
std::optional<KeyEstimate> estimateKey (const PitchClassHistogram& histogram) noexcept;
