#pragma once
// Pictures of many megapixels in few bytes, each packed as tightly as its format allows, and
// files that claim more pixels than their data can fill. Every side is given by the caller.

#include "PictureFixtures.h"

#include <gif_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace largepictures {

using fixtures::Be32;
using fixtures::Bytes;
using fixtures::Le16;
using fixtures::Le32;

// A GIF whose logical screen is side x side, holding one 1 x 1 frame (red, on a two-colour
// table), interlaced or not: 35 bytes.
inline Bytes GifScreenOfOnePixel(int side, bool interlaced = false)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Le16(b, unsigned(side));
    Le16(b, unsigned(side));
    b.insert(b.end(), {0x80, 0, 0});                  // a global table of two colours
    b.insert(b.end(), {255, 0, 0, 0, 0, 255});        // red, blue
    b.push_back(',');
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, 1);
    Le16(b, 1);
    b.push_back(interlaced ? 0x40 : 0);
    b.insert(b.end(), {2, 2, 0x44, 0x01, 0, ';'}); // clear, 0, end
    return b;
}

// A GIF whose one frame covers its side x side screen, cut off in its first block of data:
// 43 bytes.
inline Bytes GifFrameCutShort(int side)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Le16(b, unsigned(side));
    Le16(b, unsigned(side));
    b.insert(b.end(), {0x80, 0, 0, 255, 0, 0, 0, 0, 255});
    b.insert(b.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0}); // graphics control, nothing transparent
    b.push_back(',');
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, unsigned(side));
    Le16(b, unsigned(side));
    b.push_back(0);
    b.insert(b.end(), {2, 10, 0x44, 0x01, 0, 0});
    return b;
}

inline int AppendFn(GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// A GIF whose one side x side frame is of one colour (index 1 of two, blue), coded by giflib's
// own encoder, rows fed one at a time.
inline Bytes GifOfOneColour(int side)
{
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, AppendFn, &err);
    ColorMapObject* map = GifMakeMapObject(2, nullptr);
    map->Colors[0] = GifColorType{255, 0, 0};
    map->Colors[1] = GifColorType{0, 0, 255};
    EGifPutScreenDesc(gif, side, side, 1, 0, map);
    EGifPutImageDesc(gif, 0, 0, side, side, false, nullptr);
    std::vector<GifPixelType> row(size_t(side), 1);
    for (int y = 0; y < side; ++y)
        EGifPutLine(gif, row.data(), side);
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

inline void PngChunk(Bytes& png, const char* type, const uint8_t* data, size_t size)
{
    Be32(png, uint32_t(size));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data, data + size);
    Be32(png, uint32_t(crc32(0, png.data() + start, uInt(size + 4))));
}

// A PNG of side x side pixels of one colour, at depth bits a sample and colour type type (0
// grey, 6 RGBA), compressed as tightly as zlib can: a 1-bit grey one of 11585 pixels square
// takes 16 KB, an RGBA one 520 KB. Rows are fed to zlib one at a time.
inline Bytes PngOfOneColour(int side, int bits, int type, uint8_t value = 0)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Be32(header, uint32_t(side));
    Be32(header, uint32_t(side));
    header.insert(header.end(), {uint8_t(bits), uint8_t(type), 0, 0, 0});
    PngChunk(png, "IHDR", header.data(), header.size());
    const int channels = type == 6 ? 4 : type == 2 ? 3 : 1;
    Bytes row(1 + (size_t(side) * size_t(channels * bits) + 7) / 8, value);
    row[0] = 0; // no filter
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    Bytes compressed;
    Bytes out(1 << 16);
    for (int y = 0; y <= side; ++y) {
        const bool last = y == side;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.insert(compressed.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    PngChunk(png, "IDAT", compressed.data(), compressed.size());
    PngChunk(png, "IEND", nullptr, 0);
    return png;
}

// That PNG of one bit a pixel cut off 94 bytes into its file, in its compressed data.
inline Bytes PngCutShort(int side)
{
    Bytes png = PngOfOneColour(side, 1, 0);
    png.resize(94);
    return png;
}

// An 8-bit BMP run-length coded at 255 pixels a run, palette entry 1 (green): 1 MB for 11585
// pixels square.
inline Bytes BmpRle8(int side)
{
    Bytes b = {'B', 'M'};
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 14 + 40 + 1024);
    Le32(b, 40);
    Le32(b, uint32_t(side));
    Le32(b, uint32_t(side));
    Le16(b, 1);
    Le16(b, 8);
    Le32(b, 1);
    b.resize(14 + 40, 0);
    for (int i = 0; i < 256; ++i)
        b.insert(b.end(), {0, uint8_t(i == 1 ? 255 : 0), 0, 0});
    Bytes row;
    for (int left = side; left > 0; left -= std::min(left, 255))
        row.insert(row.end(), {uint8_t(std::min(left, 255)), 1});
    row.insert(row.end(), {0, 0});
    for (int y = 0; y < side; ++y)
        b.insert(b.end(), row.begin(), row.end());
    b.insert(b.end(), {0, 1});
    return b;
}

// A 24-bit TGA of run-length packets of 128 pixels (blue): 4 MB for 11585 pixels square.
inline Bytes TgaRle(int side)
{
    Bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Le16(b, unsigned(side));
    Le16(b, unsigned(side));
    b.insert(b.end(), {24, 0x20});
    for (uint64_t left = uint64_t(side) * uint64_t(side); left > 0; left -= std::min<uint64_t>(left, 128))
        b.insert(b.end(), {uint8_t(0x80 | (std::min<uint64_t>(left, 128) - 1)), 255, 0, 0});
    return b;
}

// An 8-bit PCX of runs of 63 bytes, its colour table making index 1 yellow: 4.3 MB for 11585
// pixels square.
inline Bytes PcxRle(int side)
{
    Bytes b = {10, 5, 1, 8};
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, unsigned(side - 1));
    Le16(b, unsigned(side - 1));
    Le16(b, 72);
    Le16(b, 72);
    b.resize(b.size() + 48, 0);
    b.push_back(0);
    b.push_back(1);
    const unsigned bytesPerLine = unsigned(side + 1) & ~1u;
    Le16(b, bytesPerLine);
    b.resize(128, 0);
    Bytes row;
    for (unsigned left = bytesPerLine; left > 0; left -= std::min(left, 63u))
        row.insert(row.end(), {uint8_t(0xC0 | std::min(left, 63u)), 1});
    for (int y = 0; y < side; ++y)
        b.insert(b.end(), row.begin(), row.end());
    b.push_back(12);
    for (int i = 0; i < 256; ++i)
        b.insert(b.end(), {uint8_t(i == 1 ? 255 : 0), uint8_t(i == 1 ? 255 : 0), 0});
    return b;
}

// An RGB PSD whose composite image is packed in runs of 128 bytes (grey): 4 bytes a row of
// 128 pixels and channel.
inline Bytes PsdPackBits(int side)
{
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    Be32(b, uint32_t(side));
    Be32(b, uint32_t(side));
    b.insert(b.end(), {0, 8, 0, 3});
    Be32(b, 0);
    Be32(b, 0);
    Be32(b, 0);
    b.insert(b.end(), {0, 1});
    Bytes row;
    for (int left = side; left > 0; left -= std::min(left, 128))
        row.insert(row.end(), {uint8_t(1 - std::min(left, 128)), 0x80});
    for (int i = 0; i < 3 * side; ++i) {
        b.push_back(uint8_t(row.size() >> 8));
        b.push_back(uint8_t(row.size()));
    }
    for (int i = 0; i < 3 * side; ++i)
        b.insert(b.end(), row.begin(), row.end());
    return b;
}

// A 1-bit TIFF of width x height whose one strip is coded by a compression no decoder knows
// (65535); 286 bytes for 2050 x 65132.
inline Bytes TiffOfUnknownCompression(uint32_t width, uint32_t height)
{
    Bytes b = {'I', 'I', 42, 0};
    Le32(b, 8);
    const uint32_t stripAt = 8 + 2 + 9 * 12 + 4;
    const uint32_t stripBytes = 164;
    const uint32_t entries[][3] = {
        {256, 4, width}, {257, 4, height}, {258, 3, 1},          {259, 3, 65535},     {262, 3, 1},
        {273, 4, stripAt}, {277, 3, 1},    {278, 4, height},     {279, 4, stripBytes},
    };
    Le16(b, 9);
    for (const auto& e : entries) {
        Le16(b, e[0]);
        Le16(b, e[1]);
        Le32(b, 1);
        if (e[1] == 3) {
            Le16(b, e[2]);
            Le16(b, 0);
        } else {
            Le32(b, e[2]);
        }
    }
    Le32(b, 0);
    b.resize(b.size() + stripBytes, 0x55);
    return b;
}

// A progressive JPEG of 16 x 16 pixels whose frame header claims width x height: its scans
// cannot fill that many blocks. Some 600 bytes.
inline Bytes ProgressiveJpegClaiming(int width, int height)
{
    Bytes bytes = fixtures::EncodeJpeg(fixtures::Quadrants(16, 16), 75, {}, true);
    for (size_t i = 0; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) {
            bytes[i + 5] = uint8_t(height >> 8), bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8), bytes[i + 8] = uint8_t(width);
            break;
        }
    }
    return bytes;
}

// Pictures that claim some 134 megapixels in few bytes, by file name: a GIF screen of one
// pixel, a GIF and a 1-bit PNG cut off, a TIFF of an unknown compression (2050 x 65132), and a
// whole 1-bit PNG (the others 11585 pixels square).
struct NamedPicture {
    const char* name;
    Bytes bytes;
};

inline std::vector<NamedPicture> ManyMegapixelPictures()
{
    return {
        {"screen.gif", GifScreenOfOnePixel(11585)},
        {"cut.gif", GifFrameCutShort(11585)},
        {"cut.png", PngCutShort(11585)},
        {"unknown.tif", TiffOfUnknownCompression(2050, 65132)},
        {"one_bit.png", PngOfOneColour(11585, 1, 0)},
    };
}

} // namespace largepictures
