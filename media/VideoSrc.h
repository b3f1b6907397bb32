#pragma once
// The pull interface of every frame source that an encode engine reads pictures from.
//
// The operation order is part of the exporter plug-in contract: destructor, Open,
// GetFrameRate, GetSize, GetBitsPerPixel, GetFrameCount, GetFrame, GetDuration. Do not
// reorder or insert virtual functions.
//
// Pixel blocks: GetFrame returns the lowest address of the block and a signed stride in
// bytes. A negative stride means bottom-up rows: the row at the returned address is the
// bottom row and each row above lies |stride| bytes higher. A positive stride means
// top-down. Pixels are bytes B, G, R (and a fourth byte nobody reads, at 32 bits).

#include "media/PixelRect.h"

#include <cstdint>

class IVideoSrc {
public:
    IVideoSrc() = default;
    IVideoSrc(const IVideoSrc&) = delete;
    IVideoSrc& operator=(const IVideoSrc&) = delete;
    virtual ~IVideoSrc() = default;

    // size points at {width, height}. Non-zero when the source can deliver frames of that
    // size, pixel aspect and rate. The base accepts anything.
    virtual int Open(const int* size, double pixelAspect, double fps, unsigned flags, const PixelRect* target)
    {
        (void)size;
        (void)pixelAspect;
        (void)fps;
        (void)flags;
        (void)target;
        return 1;
    }
    virtual double GetFrameRate() = 0;
    virtual void GetSize(int* width, int* height) = 0;
    // 32 (B, G, R, unused) or 24 (B, G, R).
    virtual int GetBitsPerPixel() = 0;
    // A count of exactly 1 marks a still picture.
    virtual int GetFrameCount() = 0;
    // The pixels of that frame and their stride, or null on failure. Valid until the next
    // call on the source.
    virtual const uint8_t* GetFrame(int frame, int* stride) = 0;
    // Seconds. The base divides the frame count, taken as unsigned, by the frame rate.
    virtual double GetDuration()
    {
        return static_cast<double>(static_cast<uint32_t>(GetFrameCount())) / GetFrameRate();
    }
};

// Where the top row of a pixel block starts, and the step from one row to the one below.
// For a bottom-up block (negative stride) the top row lies (height - 1) x |stride| bytes
// above the returned address; stepping by the stride itself walks downwards.
inline const uint8_t* FrameTopRow(const uint8_t* pixels, int stride, int height)
{
    if (stride < 0 && height > 0)
        return pixels - static_cast<intptr_t>(height - 1) * stride;
    return pixels;
}
