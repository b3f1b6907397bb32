#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>

// Layout of a device-independent bitmap's 40-byte information header.
struct BitmapInfoHeader {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// The header followed by one (zeroed) colour entry.
struct BitmapInfo {
    BitmapInfoHeader header;
    std::uint32_t colors[1] = {0};
};

// Fills the header for a picture of that size and depth: positive height for bottom-up
// rows, negative for top-down; image size w*h*4 for 32 bits, else rows of w*3 bytes
// padded to 4 bytes. Every other field is zeroed.
void MakeBitmapInfo(int width, int height, BitmapInfo& info, int bitsPerPixel, bool bottomUp);

// A copy of the picture scaled to width x height (each axis by its own factor) for an
// image list, or a null image when it cannot be made. 24-bit pictures stay 24-bit
// (RGB888/BGR888); 32-bit ones (RGB32, ARGB32, premultiplied) have their three colour
// channels scaled as stored and come back as RGB32: their alpha is not carried over.
// Any other depth is scaled through a 24-bit copy.
QImage ResizeForImageList(const QImage& picture, int width, int height);

// Draws a one-pixel frame of the colour along the picture's outer edge (pictures of
// 16 bits or more a pixel).
void DrawImageFrame(QImage& picture, const QColor& colour);
