#pragma once

// The pitch range the detector searches for each choice of the voiceType
// parameter; the editor shows the same range.
struct VoiceRange
{
    float lowestHz, highestHz;
};

constexpr VoiceRange voiceRangeFor (int voiceTypeIndex) noexcept
{
    switch (voiceTypeIndex)
    {
        case 0: return { 170.0f, 1100.0f }; // Soprano
        case 1: return { 120.0f, 800.0f };  // Alto
        case 2: return { 80.0f, 700.0f };   // Tenor
        case 3: return { 55.0f, 420.0f };   // Bass
        default: return { 50.0f, 1400.0f }; // Instrument, and anything else
    }
}
