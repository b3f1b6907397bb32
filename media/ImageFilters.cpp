/*
 * Changes the colours, size or orientation of 32-bit bitmaps, in place or from a source into a
 * target that is created anew where its shape does not fit. The loops step four bytes a pixel
 * without checking the source's depth, so it must already be 32-bit. Colour changes leave alpha as
 * it was, while turns and mirrors move whole pixels. Channel values are clamped after each stage,
 * so the order of combined stages matters.
 */
#include "media/ImageFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Copies three bytes of every four, which keeps each pixel's alpha.
void SetBgr(PLBmp& bmp, const uint8_t bgr[3])
{
    for (int y = 0; y < bmp.GetHeight(); ++y) {
        uint8_t* p = bmp.GetLine(y);
        for (int x = 0; x < bmp.GetWidth(); ++x, p += 4)
            std::memcpy(p, bgr, 3);
    }
}

// Reverses the byte order: 0x00336699 gives blue 0x33, green 0x66, red 0x99.
void BgrOf(COLORREF c, uint8_t bgr[3])
{
    bgr[0] = uint8_t(c >> 16);
    bgr[1] = uint8_t(c >> 8);
    bgr[2] = uint8_t(c);
}

// A target that already fits is kept, so a 32-bit bitmap passed as both source and target is not
// recreated before it is read.
void MatchSize(const PLBmp& src, PLBmp& dst)
{
    if (dst.GetWidth() != src.GetWidth() || dst.GetHeight() != src.GetHeight() || dst.GetBitsPerPixel() != 32)
        dst.Create(src.GetWidth(), src.GetHeight(), 32, src.HasAlpha(), false, src.GetResolution());
}

// Adds or subtracts step from B, G, R with saturation; alpha is copied.
void Light(const PLBmp& src, PLBmp& dst, uint8_t step, bool brighten)
{
    for (int y = 0; y < src.GetHeight(); ++y) {
        const uint8_t* in = src.GetLine(y);
        uint8_t* out = dst.GetLine(y);
        for (int x = 0; x < src.GetWidth() * 4; x += 4) {
            for (int c = 0; c < 3; ++c) {
                const int v = brighten ? in[x + c] + step : in[x + c] - step;
                out[x + c] = uint8_t(std::clamp(v, 0, 255));
            }
            out[x + 3] = in[x + 3];
        }
    }
}

// Widening to 64 bits lets the lowest int be negated without overflow. An amount of -300 gives
// step 255, darkening; 0 gives step 0, which changes nothing.
void StepOf(int amount, uint8_t* step, bool* brighten)
{
    *step = uint8_t(std::min(amount < 0 ? -int64_t(amount) : int64_t(amount), int64_t(255)));
    *brighten = amount > 0;
}

} // namespace

// Fill

PLFilterFill2::PLFilterFill2(COLORREF colour)
{
    BgrOf(colour, m_bgr);
}

void PLFilterFill2::ApplyInPlace(PLBmp& bmp) const
{
    SetBgr(bmp, m_bgr);
}

// Resize

PLFilterResize2::PLFilterResize2(int width, int height, bool keepAspect, COLORREF background)
    : m_width(width), m_height(height), m_keepAspect(keepAspect), m_background(background)
{
}

void PLFilterResize2::Apply(const PLBmp& src, PLBmp& dst) const
{
    const int SW = src.GetWidth(), SH = src.GetHeight(), TW = m_width, TH = m_height;
    if (dst.GetWidth() != TW || dst.GetHeight() != TH || dst.GetBitsPerPixel() != 32)
        dst.Create(TW, TH, 32, src.HasAlpha(), false);
    // An empty source would divide by zero below; the target already has its new size but gets no
    // picture.
    if (SW <= 0 || SH <= 0)
        return;
    int w = TW, h = TH;
    int top = 0, left = 0;
    if (m_keepAspect) {
        uint8_t bgr[3];
        BgrOf(m_background, bgr);
        SetBgr(dst, bgr);
        // The smaller ratio makes both sides fit: 400x200 into 100x100 gives s = 0.25, a 100x50
        // picture, top 25 and left 0. The background is painted first because it covers the whole
        // target.
        const double s = std::min(double(TH) / SH, double(TW) / SW);
        // A very thin picture could round down to 0 pixels, so each side keeps at least 1.
        w = std::max(1, int(SW * s));
        h = std::max(1, int(SH * s));
        top = (TH - h) / 2;
        left = (TW - w) / 2;
    }
    // Rows in memory order on both sides, as the bitmaps store them.
    const int srcStride = std::abs(src.GetStride());
    const int dstStride = std::abs(dst.GetStride());
    uint8_t* area = dst.GetLowestRow() + ptrdiff_t(top) * dstStride + ptrdiff_t(left) * 4;
    PLResizeBgr(src.GetLowestRow(), srcStride, SW, SH, area, dstStride, w, h);
}

// Brightness

PLFilterLight::PLFilterLight(int amount)
{
    StepOf(amount, &m_step, &m_brighten);
}

void PLFilterLight::Apply(const PLBmp& src, PLBmp& dst) const
{
    MatchSize(src, dst);
    Light(src, dst, m_step, m_brighten);
}

// Contrast

PLFilterContrast::PLFilterContrast(double contrast, uint8_t offset) : m_contrast(contrast), m_offset(offset) {}

void PLFilterContrast::Apply(const PLBmp& src, PLBmp& dst) const
{
    MatchSize(src, dst);
    uint8_t table[256];
    // Each result depends on the level alone, so 256 entries replace the arithmetic per pixel.
    // With offset 128 and contrast 2, level 100 becomes 72, and 200 becomes 272, clamped to 255.
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(std::clamp(std::lround(m_offset + (v - m_offset) * m_contrast), 0L, 255L));
    for (int y = 0; y < src.GetHeight(); ++y) {
        const uint8_t* in = src.GetLine(y);
        uint8_t* out = dst.GetLine(y);
        for (int x = 0; x < src.GetWidth() * 4; x += 4) {
            out[x] = table[in[x]];
            out[x + 1] = table[in[x + 1]];
            out[x + 2] = table[in[x + 2]];
            out[x + 3] = in[x + 3];
        }
    }
}

PLFilterContLight::PLFilterContLight(double contrast, uint8_t offset, int amount) : PLFilterContrast(contrast, offset)
{
    StepOf(amount, &m_step, &m_brighten);
}

void PLFilterContLight::Apply(const PLBmp& src, PLBmp& dst) const
{
    PLFilterContrast::Apply(src, dst);
    // Works in place on the contrast result, which is already clamped: a level that reached 272 is
    // stored as 255, so a step of 20 down gives 235, not 252.
    Light(dst, dst, m_step, m_brighten);
}

// Automatic levels

void PLFilterAutoLev::ApplyInPlace(PLBmp& bmp) const
{
    const int W = bmp.GetWidth(), H = bmp.GetHeight();
    if (W <= 0 || H <= 0)
        return;
    // 255 even bins over the levels 0..256: bin k holds value k, the last bin 254 and 255.
    int64_t hist[3][255] = {};
    for (int y = 0; y < H; ++y) {
        const uint8_t* p = bmp.GetLine(y);
        for (int x = 0; x < W; ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                ++hist[c][std::min<int>(p[c], 254)];
    }
    const double n = double(W) * H;
    int low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = 0;
        high[c] = 255;
        bool lowFound = false, highFound = false;
        int64_t sum = 0;
        for (int k = 0; k < 255; ++k) {
            sum += hist[c][k];
            // The running sum finds the first level at which 1% of the pixels are reached, and
            // below likewise 99%. The last bin brings the sum to n, so both are found, with low
            // never above high.
            if (!lowFound && sum >= n * 0.01) {
                low[c] = k;
                lowFound = true;
            }
            if (!highFound && sum >= n * 0.99) {
                high[c] = k;
                highFound = true;
            }
        }
        // A channel with no spread would divide by zero. Leaving before the write loop keeps all
        // three channels unchanged, even if the others could be stretched.
        if (low[c] == high[c])
            return;
    }
    for (int y = 0; y < H; ++y) {
        uint8_t* p = bmp.GetLine(y);
        for (int x = 0; x < W; ++x, p += 4) {
            for (int c = 0; c < 3; ++c) {
                const int v = std::max(p[c] - low[c], 0);
                // With low 10 and high 210, level 60 becomes 50 * 255 / 200 = 63; level 230 gives
                // 280, capped at 255.
                p[c] = uint8_t(std::min(255, v * 255 / (high[c] - low[c])));
            }
        }
    }
}

// Rotation

void PLFilterRotate::Apply(const PLBmp& src, PLBmp& dst) const
{
    const int W = src.GetWidth(), H = src.GetHeight();
    const bool quarter = m_mode != Rotate180;
    const int DW = quarter ? H : W, DH = quarter ? W : H;
    // Create below replaces the target's pixels, which would destroy the source before it is read.
    if (&src == &dst)
        throw PLTextException(PL_ERRDECODER, "Rotation needs a separate target.");
    dst.Create(DW, DH, 32, src.HasAlpha(), src.IsGreyscale(), src.GetResolution());
    for (int y = 0; y < DH; ++y) {
        uint8_t* out = dst.GetLine(y);
        for (int x = 0; x < DW; ++x, out += 4) {
            int sx, sy;
            // Works backwards, finding the source pixel for each target pixel, so no target pixel
            // is missed. For Rotate90 with H = 2, target (0, 0) reads source (0, 1): the
            // bottom-left corner moves to the top left.
            switch (m_mode) {
            case Rotate90: sx = y, sy = H - 1 - x; break;       // clockwise
            case Rotate180: sx = W - 1 - x, sy = H - 1 - y; break;
            default: sx = W - 1 - y, sy = x; break;             // counter-clockwise
            }
            std::memcpy(out, src.GetLine(sy) + size_t(sx) * 4, 4);
        }
    }
}

PLFilterRotateFlip::PLFilterRotateFlip(int angle, bool mirrorLeftRight, bool mirrorTopBottom)
    : m_angle(angle), m_mirror(0)
{
    // Mirroring both ways equals a half turn, so it is folded into the angle: 270 becomes 450 %
    // 360 = 90, and no mirror pass remains.
    if (mirrorLeftRight && mirrorTopBottom)
        m_angle = (angle + 180) % 360;
    else
        m_mirror = mirrorLeftRight ? 1 : mirrorTopBottom ? 2 : 0;
}

void PLFilterRotateFlip::Apply(const PLBmp& src, PLBmp& dst) const
{
    switch (m_angle) {
    case 90: PLFilterRotate(PLFilterRotate::Rotate90).Apply(src, dst); break;
    case 180: PLFilterRotate(PLFilterRotate::Rotate180).Apply(src, dst); break;
    case 270: PLFilterRotate(PLFilterRotate::Rotate270).Apply(src, dst); break;
    // Any angle other than 90, 180 or 270 means no turn.
    default: dst.CopyFrom(src); break;
    }
    // Read after the turn, since a quarter turn exchanges width and height; the mirror therefore
    // applies to the turned picture.
    const int W = dst.GetWidth(), H = dst.GetHeight();
    if (m_mirror == 1) {
        for (int y = 0; y < H; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(dst.GetLine(y));
            // Stopping at the middle matters: going on would swap each pair back. An odd width
            // leaves its centre column in place.
            for (int j = 0; j < W / 2; ++j)
                std::swap(row[j], row[W - 1 - j]);
        }
    } else if (m_mirror == 2) {
        std::vector<uint8_t> tmp(size_t(W) * 4);
        for (int i = 0; i < H / 2; ++i) {
            std::memcpy(tmp.data(), dst.GetLine(i), tmp.size());
            std::memcpy(dst.GetLine(i), dst.GetLine(H - 1 - i), tmp.size());
            std::memcpy(dst.GetLine(H - 1 - i), tmp.data(), tmp.size());
        }
    }
}
