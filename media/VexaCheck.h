#pragma once
// Argument checks and rounding helpers shared by the primitive implementations.

#include "media/Vexa.h"

#include <cstdlib>

namespace vexa {

inline bool BadSize(IppiSize s) { return s.width <= 0 || s.height <= 0; }

// A row of `bytes` must fit between two rows, whichever way the rows run.
inline bool BadStep(int step, int bytes, int height)
{
    return height > 1 && std::abs(static_cast<long long>(step)) < bytes;
}

inline Ipp8u* Row(Ipp8u* p, int step, int y) { return p + static_cast<std::ptrdiff_t>(step) * y; }
inline const Ipp8u* Row(const Ipp8u* p, int step, int y) { return p + static_cast<std::ptrdiff_t>(step) * y; }

// a x b / 255 rounded to nearest, for a, b in 0..255.
inline unsigned Mul255(unsigned a, unsigned b)
{
    const unsigned t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

} // namespace vexa
