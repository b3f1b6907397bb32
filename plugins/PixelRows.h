#pragma once
// Row access and blending on the 32-bit premultiplied B, G, R, A buffers of the contract.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fx {

// Row y counted from the top of a buffer whose pointer addresses its lowest byte; a negative
// stride means the rows are stored bottom-up.
inline std::uint8_t* Row(std::uint8_t* base, int stride, int height, int y)
{
    if (stride >= 0)
        return base + static_cast<std::ptrdiff_t>(y) * stride;
    return base + static_cast<std::ptrdiff_t>(height - 1 - y) * -stride;
}

inline double Clamp01(double t)
{
    return std::clamp(t, 0.0, 1.0);
}

// Position of a frame in an effect of frames frames, 0..1.
inline double Progress(int frame, int frames)
{
    return frames > 1 ? Clamp01(static_cast<double>(frame) / (frames - 1)) : 1.0;
}

} // namespace fx
