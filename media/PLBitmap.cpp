/*
 * Holds the bitmap classes, the file source and the shared steps of picture decoding and
 * filtering. Create checks the size, lets the concrete class supply pixels through AllocPixels and
 * then records the format; PLAnyBmp owns its pixels, whereas PLSubBmp and PLWrapBmp point into
 * memory owned elsewhere. Row pointers run from the top of the picture down, whatever the storage
 * order, so code using GetLine needn't care about it. Decoders are driven in the order Open,
 * MakeBmp, Close, with GetImage filling the bitmap that MakeBmp has created.
 */
#include "media/PLBitmap.h"

#include "media/Vexa.h"
#include "util/RegularFile.h"

#include <algorithm>
#include <cstring>

void PLBmpInfo::SetBmpInfo(int width, int height, int bpp, PLPoint resolution, bool alpha, bool greyscale)
{
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    m_resolution = resolution;
    m_alpha = alpha;
    m_greyscale = greyscale;
}

void PLBmpInfo::SetBmpInfo(const PLBmpInfo& other)
{
    SetBmpInfo(other.m_width, other.m_height, other.m_bpp, other.m_resolution, other.m_alpha, other.m_greyscale);
}

void PLCheckPictureSize(int64_t width, int64_t height)
{
    // The sides are bounded before they are multiplied, so the 64-bit product can't overflow;
    // 65535 * 65535 would already be too much for 32 bits.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || width * height > PL_MAX_PIXELS)
        throw PLTextException(PL_ERRBAD_INPUT, "Picture size out of range.");
}

// PLBmp

void PLBmp::Create(int width, int height, int bpp, bool alpha, bool greyscale, PLPoint resolution)
{
    if (bpp != 32)
        throw PLTextException(PL_ERRDECODER, "Only 32-bit bitmaps are supported.");
    PLCheckPictureSize(width, height);
    // Allocation comes before SetBmpInfo because PLWrapBmp compares the new size with its recorded
    // one. A throw here also leaves the old description in place.
    AllocPixels(width, height);
    SetBmpInfo(width, height, bpp, resolution, alpha, greyscale);
}

void PLBmp::Create(const PLBmpInfo& info)
{
    Create(info.GetWidth(), info.GetHeight(), info.GetBitsPerPixel(), info.HasAlpha(), info.IsGreyscale(),
           info.GetResolution());
}

uint8_t* PLBmp::GetLowestRow()
{
    if (m_lines.empty())
        return nullptr;
    // Gives the lowest address of the block, which is the bottom row of the picture when the
    // stride is negative.
    return m_stride < 0 ? m_lines.back() : m_lines.front();
}

void PLBmp::SetRows(uint8_t* block, int height, int stride, bool bottomUp)
{
    m_lines.resize(size_t(height));
    // The stride passed in is positive; only m_stride carries the direction. With 3 bottom-up rows
    // of 16 bytes, row 0 points to block + 32, row 2 to block, and m_stride becomes -16.
    for (int y = 0; y < height; ++y) {
        const int stored = bottomUp ? height - 1 - y : y;
        m_lines[size_t(y)] = block + ptrdiff_t(stored) * stride;
    }
    m_stride = bottomUp ? -stride : stride;
}

void PLBmp::ClearRows()
{
    m_lines.clear();
    m_stride = 0;
}

void PLBmp::CopyFrom(const PLBmp& other)
{
    if (&other == this)
        return;
    // The target keeps its own storage order, and rows are matched by picture position. A PLSubBmp
    // can't be a target, since its AllocPixels throws, and a PLWrapBmp only at its existing size.
    Create(other);
    for (int y = 0; y < m_height; ++y)
        std::memcpy(GetLine(y), other.GetLine(y), size_t(GetBytesPerLine()));
}

void PLBmp::ApplyFilter(const PLFilter& filter)
{
    filter.ApplyInPlace(*this);
}

uint32_t PLBmp::GetPixel(int x, int y) const
{
    uint32_t v;
    // memcpy avoids any alignment demand on the row. The coordinates aren't checked, so they must
    // lie inside the bitmap.
    std::memcpy(&v, GetLine(y) + size_t(x) * 4, 4);
    return v;
}

void PLBmp::SetPixel(int x, int y, uint32_t bgra)
{
    std::memcpy(GetLine(y) + size_t(x) * 4, &bgra, 4);
}

// PLAnyBmp

void PLAnyBmp::AllocPixels(int width, int height)
{
    const size_t stride = size_t(width) * 4;
    m_pixels.assign(stride * size_t(height), 0);
    SetRows(m_pixels.data(), height, int(stride), m_bottomUp);
}

// PLSubBmp

PLSubBmp::PLSubBmp(PLBmp& parent, int left, int top, int width, int height)
{
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > parent.GetWidth()
        || top + height > parent.GetHeight())
        throw PLTextException(PL_ERRDECODER, "PLSubBmp rectangle outside its parent.\n");
    SetBmpInfo(width, height, parent.GetBitsPerPixel(), parent.GetResolution(), parent.HasAlpha(),
               parent.IsGreyscale());
    // Row i is the parent's row top + i; the lowest stored row decides the block start.
    const bool bottomUp = parent.IsBottomUp();
    const int stride = bottomUp ? -parent.GetStride() : parent.GetStride();
    // SetRows wants the lowest address. For top 2 and height 3 that is parent row 4 when
    // bottom-up, otherwise row 2. The pixels stay the parent's, so it must outlive this view and
    // not be created anew meanwhile.
    uint8_t* first = parent.GetLine(bottomUp ? top + height - 1 : top) + size_t(left) * 4;
    SetRows(first, height, stride, bottomUp);
}

void PLSubBmp::AllocPixels(int, int)
{
    throw PLTextException(PL_ERRDECODER, "PLSubBmp can only wrap existing buffer.\n");
}

// PLWrapBmp

PLWrapBmp::PLWrapBmp(uint8_t* buffer, int bpp, int width, int height, int stride)
{
    if (bpp != 32)
        throw PLTextException(PL_ERRDECODER, "Only 32-bit bitmaps are supported.");
    SetBmpInfo(width, height, bpp, {}, bpp == 32, false);
    if (stride < 0)
        SetRows(buffer, height, -stride, true);
    else
        SetRows(buffer, height, stride, false);
}

void PLWrapBmp::AllocPixels(int width, int height)
{
    // Passing at the same size lets Create and CopyFrom work on the wrapped buffer, whose pixels
    // are not cleared as those of PLAnyBmp are.
    if (width != m_width || height != m_height)
        throw PLTextException(PL_ERRDECODER, "Wrapper bitmaps cannot be created.\n");
}

// PLFileSource

PLFileSource::PLFileSource(const QString& path) : PLDataSource(path), m_bytes(std::make_shared<std::vector<uint8_t>>())
{
    CRegularFile file;
    if (!file.Open(path))
        throw PLTextException(PL_ERRBAD_INPUT, "File not found.");
    const int64_t size = file.Size();
    if (size < 0 || size > (int64_t(1) << 31))
        throw PLTextException(PL_ERRBAD_INPUT, "File too large.");
    // The limit is handed over again because a file can grow after its size was asked.
    if (!file.ReadAll(*m_bytes, int64_t(1) << 31))
        throw PLTextException(PL_ERRBAD_INPUT, "File read error.");
}

// PLPicDecoder

bool PLPicDecoder::GetExif(PLExif&)
{
    return false;
}

void PLPicDecoder::MakeBmpFromFile(const QString& path, PLBmp& bmp, int bpp)
{
    PLFileSource src(path);
    MakeBmpFromSource(src, bmp, bpp);
}

void PLPicDecoder::MakeBmpFromMemory(const uint8_t* data, size_t size, PLBmp& bmp, int bpp)
{
    PLMemSource src(data, size);
    MakeBmpFromSource(src, bmp, bpp);
}

void PLPicDecoder::MakeBmpFromSource(PLDataSource& src, PLBmp& bmp, int bpp)
{
    // Open stands outside the try block, so a decoder whose Open throws must release what it took
    // by itself. Once it has succeeded, Close runs whether or not decoding throws.
    Open(src);
    try {
        MakeBmp(bmp, bpp);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void PLPicDecoder::MakeBmp(PLBmp& bmp, int bpp)
{
    // A bpp of 0 takes the picture's own depth. The size and flags come from the preceding Open.
    bmp.Create(m_width, m_height, bpp ? bpp : m_bpp, m_alpha, m_greyscale, m_resolution);
    GetImage(bmp);
}

void PLPicDecoder::SetRequestedSize(int width, int height)
{
    m_requestedWidth = width;
    m_requestedHeight = height;
}

void PLPicDecoder::SetMemoryGate(PLMemoryGate* gate)
{
    m_memoryGate = gate;
}

void PLPicDecoder::CheckPictureSize(int64_t width, int64_t height)
{
    // The fixed limits come first, so the gate is asked only about sizes within them. Without a
    // gate they are the only check.
    PLCheckPictureSize(width, height);
    if (m_memoryGate)
        m_memoryGate->Admit(width, height);
}

void PLPicDecoder::CheckTarget(const PLBmp& bmp) const
{
    if (bmp.GetWidth() != m_width || bmp.GetHeight() != m_height || bmp.GetBitsPerPixel() != 32
        || bmp.GetLowestRow() == nullptr)
        throw PLTextException(PL_ERRDECODER, "Target bitmap does not match the picture.");
}

// PLFilter

void PLFilter::ApplyInPlace(PLBmp& bmp) const
{
    // ApplyInPlace and Apply are each written in terms of the other, so a filter must override at
    // least one of them or the calls never end.
    PLAnyBmp tmp;
    Apply(bmp, tmp);
    bmp.CopyFrom(tmp);
}

void PLFilter::Apply(const PLBmp& src, PLBmp& dst) const
{
    dst.CopyFrom(src);
    ApplyInPlace(dst);
}

void PLPremultiplyRow(uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 4) {
        const unsigned a = row[3];
        if (a == 255)
            continue;
        // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 0 turns
        // the colour black. A second pass over the row would darken it again.
        for (int c = 0; c < 3; ++c)
            row[c] = uint8_t((row[c] * a + 127) / 255);
    }
}

void PLResizeBgr(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride, int dw, int dh)
{
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
        return;
    // The factors are target over source, so 640 to 320 pixels gives 0.5.
    CVexa::ippiResize_8u_AC4R(src, IppiSize{w, h}, srcStride, IppiRect{0, 0, w, h}, dst, dstStride, IppiSize{dw, dh},
                              double(dw) / w, double(dh) / h, IPPI_INTER_LINEAR);
}
