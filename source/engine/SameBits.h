#pragma once

#include <cstdint>
#include <cstring>

// True when two floats hold the same bits. A value kept with what was worked
// out from it asks whether the value is exactly the one it was worked out
// for: a tolerance would blur that, and == on floats is what the warnings
// rightly question everywhere else.
inline bool sameBits (float a, float b) noexcept
{
    uint32_t aBits = 0, bBits = 0;
    std::memcpy (&aBits, &a, sizeof (aBits));
    std::memcpy (&bBits, &b, sizeof (bBits));
    return aBits == bBits;
}
