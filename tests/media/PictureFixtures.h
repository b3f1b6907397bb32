/*
 * Builds test pictures byte by byte or through the image libraries and hands back the encoded file
 * as a byte vector. A Raster, often from Quadrants or Grey, goes into an encoder, while the alpha
 * encoders take a single RgbaRow instead. The JPEG, TGA, PCX, PSD and BMP encoders work purely in
 * memory. The GIF, TIFF and PNG encoders write to the given path, close the file and return what
 * ReadFile finds there, so the picture also stays on disk. The functions keep no state between
 * calls, and ToQImage turns the same Raster into pixels a decoded result can be compared with.
 */
#pragma once
// Pictures made by the tests: encoders for JPEG (with an optional EXIF block), GIF, TIFF and
// hand-built bytes for the simple formats.

#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <png.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <tiffio.h>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// Top-down RGB rows (3 bytes a pixel) or grey rows (1 byte a pixel).
struct Raster {
    // Rows are packed without padding, so pixels must hold width * height * channels bytes; the
    // encoders index it on that assumption.
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels;
    // No bounds check. In an RGB raster 10 wide, pixel (2, 1) starts at byte (1 * 10 + 2) * 3 =
    // 36. The pointer is valid only until pixels is resized or destroyed.
    const uint8_t* At(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * channels; }
};

// Quadrants of flat colour (red, green, blue, white) in blocks of 8 pixels, so that JPEG
// keeps them nearly exact.
inline Raster Quadrants(int width, int height)
{
    Raster r{width, height, 3, std::vector<uint8_t>(size_t(width) * height * 3)};
    static const uint8_t kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bit 1 picks the lower half and bit 0 the right half, so 0 is top left (red) and 3 is
            // bottom right (white). With an odd size the extra row or column goes to the lower or
            // right half: width 5 gives columns 0-1 and 2-4. Colour edges meet JPEG block edges
            // only if half of each size is a multiple of 8, as in 32 x 16.
            const int q = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
            std::memcpy(r.pixels.data() + (size_t(y) * width + x) * 3, kColours[q], 3);
        }
    return r;
}

inline Raster Grey(int width, int height, uint8_t level)
{
    return Raster{width, height, 1, std::vector<uint8_t>(size_t(width) * height, level)};
}

// An EXIF APP1 payload ("Exif\0\0" + TIFF data) with the given tags (empty text: left out).
inline Bytes MakeExif(const char* origTime, const char* modTime, int orientation, const char* desc = nullptr)
{
    // Collects the tags in a libexif object, then serialises it. The result already begins with
    // the EXIF signature, so EncodeJpeg can put it into a marker unchanged.
    ExifData* ed = exif_data_new();
    exif_data_set_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // Must match the byte order passed to exif_set_short below, or the orientation would be read
    // back with its two bytes swapped.
    exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_INTEL);
    auto ascii = [&](ExifIfd ifd, ExifTag tag, const char* text) {
        // A null pointer is what leaves a tag out; for any other text an entry is added.
        if (!text)
            return;
        ExifEntry* e = exif_entry_new();
        exif_content_add_entry(ed->ifd[ifd], e);
        e->tag = tag;
        e->format = EXIF_FORMAT_ASCII;
        // The count includes the terminating zero, as EXIF ASCII values require: "abc" gives 4
        // components and 4 bytes.
        e->components = std::strlen(text) + 1;
        e->size = unsigned(e->components);
        // The entry takes over this buffer and libexif frees it with the entry, so it has to come
        // from malloc, which matches the library's default allocator.
        e->data = static_cast<unsigned char*>(std::malloc(e->size));
        std::memcpy(e->data, text, e->size);
        // The content object holds its own reference since the add, so this gives up only the
        // local one and the entry lives on until ed is released.
        exif_entry_unref(e);
    };
    ascii(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, origTime);
    ascii(EXIF_IFD_0, EXIF_TAG_DATE_TIME, modTime);
    ascii(EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, desc);
    // Orientation 0 means no tag at all, which lets a test tell a missing tag from the normal
    // orientation 1.
    if (orientation) {
        ExifEntry* e = exif_entry_new();
        exif_content_add_entry(ed->ifd[EXIF_IFD_0], e);
        // Works only once the entry belongs to an IFD, because libexif looks up the byte order
        // through its parent. It also allocates the data that exif_set_short fills.
        exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
        exif_set_short(e->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
        exif_entry_unref(e);
    }
    unsigned char* data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(ed, &data, &size);
    Bytes out(data, data + size);
    // The saved block belongs to the caller and is separate from ed, so it is copied and freed
    // here.
    std::free(data);
    exif_data_unref(ed);
    return out;
}

inline Bytes EncodeJpeg(const Raster& r, int quality = 100, const Bytes& exif = {}, bool progressive = false,
                        bool arithmetic = false)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // errors through it. The standard one ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates and grows the output itself; out and size are final
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(r.width);
    cinfo.image_height = JDIMENSION(r.height);
    cinfo.input_components = r.channels;
    cinfo.in_color_space = r.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Derives its settings from in_color_space, so that must be set first. It also overwrites
    // quality, sampling factors and coding mode, so every adjustment has to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (r.channels == 3) { // no chroma subsampling: flat quadrants stay exact
        for (int i = 0; i < 3; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    }
    if (progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    // Markers such as the EXIF block may only be written between this call and the first scanline.
    jpeg_start_compress(&cinfo, TRUE);
    if (!exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg wants a non-const row pointer but only reads from it. next_scanline advances
        // with each row written, which ends the loop.
        JSAMPROW row = const_cast<uint8_t*>(r.At(0, int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

inline bool WriteFile(const QString& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return false;
    // A short write is remembered rather than returned at once, so that the file is still closed.
    // The result of fclose counts too, since buffered data may fail to reach the disk only then.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline Bytes ReadFile(const QString& path)
{
    // A file that can't be opened gives the same empty result as an empty file.
    Bytes bytes;
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "rb");
    if (!f)
        return bytes;
    // An int keeps EOF apart from a data byte of 0xFF; a narrower type could stop the loop in the
    // middle of a picture.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

inline QImage ToQImage(const Raster& r)
{
    QImage img(r.width, r.height, QImage::Format_RGB32);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const uint8_t* p = r.At(x, y);
            // Grey is repeated in all three components, so grey and RGB rasters give comparable
            // images.
            img.setPixel(x, y, r.channels == 1 ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]));
        }
    return img;
}

// A GIF of the raster through a palette of its distinct colours (at most 256); the palette
// entry given by transparent (or -1) is marked transparent; interlaced: rows in four passes.
inline Bytes EncodeGif(const QString& path, const Raster& r, int transparent = -1, bool interlaced = false)
{
    // Three bytes are read at each pixel, so the raster must be RGB. Palette indices follow first
    // appearance in row order: for Quadrants red is 0, green 1, blue 2 and white 3, and those are
    // the values to pass as transparent.
    std::vector<uint32_t> colours;
    std::vector<GifByteType> indices;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const uint8_t* p = r.At(x, y);
            const uint32_t c = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            size_t i = 0;
            while (i < colours.size() && colours[i] != c)
                ++i;
            if (i == colours.size())
                colours.push_back(c);
            indices.push_back(GifByteType(i));
        }
    // GIF colour tables have a power of two as their size, so the full 256 entries are taken
    // however few colours are used.
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (size_t i = 0; i < colours.size(); ++i)
        map->Colors[i] = GifColorType{uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i])};
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &err);
    EGifPutScreenDesc(gif, r.width, r.height, 8, 0, map);
    // The graphics control extension applies to the image that follows it, so it must be written
    // before the image descriptor.
    if (transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = transparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(gif, 0, 0, r.width, r.height, interlaced, nullptr);
    // First row and row step of each GIF pass. For 8 rows the order written is 0, then 4, then 2
    // and 6, then 1, 3, 5 and 7. EGifPutLine stores lines as they come, so the reordering has to
    // happen here.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
        for (int y = interlaced ? kStart[pass] : 0; y < r.height; y += interlaced ? kStep[pass] : 1)
            EGifPutLine(gif, indices.data() + size_t(y) * r.width, r.width);
    // Closing completes the file, so it must come before ReadFile.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return ReadFile(path);
}

// How a TIFF lays out its rows: strips of two rows top row first, the same stored bottom row
// first, tiles of 16 x 16, one plane a colour, or JPEG-coded YCbCr in strips of 16.
enum class TiffLayout { Strips, BottomUp, Tiles, Planes, JpegYCbCr };

inline Bytes EncodeTiff(const QString& path, const Raster& r, TiffLayout layout = TiffLayout::Strips)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(r.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(r.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(r.channels));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout == TiffLayout::Planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, r.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (layout == TiffLayout::JpegYCbCr) {
        // Replaces the LZW set above. It must precede the JPEG quality and colour mode fields,
        // which libtiff knows only once this codec is chosen.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(1), uint16_t(1)); // flat quadrants stay exact
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 100);
        // Lets the codec accept RGB rows and convert them to YCbCr itself, so the raster can be
        // passed unchanged.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
        for (int y = 0; y < r.height; ++y)
            TIFFWriteScanline(tif, const_cast<uint8_t*>(r.At(0, y)), uint32_t(y), 0);
    } else if (layout == TiffLayout::Planes) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(2));
        // Holds one colour of one row. Planes are written one after the other: all rows of red,
        // then green, then blue.
        std::vector<uint8_t> plane(size_t(r.width));
        for (int c = 0; c < r.channels; ++c)
            for (int y = 0; y < r.height; ++y) {
                for (int x = 0; x < r.width; ++x)
                    plane[size_t(x)] = r.At(x, y)[c];
                TIFFWriteScanline(tif, plane.data(), uint32_t(y), uint16_t(c));
            }
    } else if (layout == TiffLayout::Tiles) {
        constexpr int kTile = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(kTile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(kTile));
        std::vector<uint8_t> tile(size_t(kTile) * kTile * size_t(r.channels));
        for (int ty = 0; ty < r.height; ty += kTile)
            for (int tx = 0; tx < r.width; tx += kTile) {
                // Tiles at the right and bottom edges are stored at full size, so the part outside
                // the picture must not keep pixels of the previous tile. At 40 x 24, the tiles
                // starting at x = 32 have 8 real columns and 8 zero ones.
                std::fill(tile.begin(), tile.end(), uint8_t(0));
                for (int y = ty; y < std::min(ty + kTile, r.height); ++y)
                    for (int x = tx; x < std::min(tx + kTile, r.width); ++x)
                        std::memcpy(&tile[(size_t(y - ty) * kTile + size_t(x - tx)) * size_t(r.channels)], r.At(x, y),
                                    size_t(r.channels));
                TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
            }
    } else {
        const bool bottomUp = layout == TiffLayout::BottomUp;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(2));
        // The tag describes the stored order, so a reader that honours it gets the same picture
        // either way. With 4 rows bottom-up, stored row 0 is raster row 3.
        TIFFSetField(tif, TIFFTAG_ORIENTATION, bottomUp ? ORIENTATION_BOTLEFT : ORIENTATION_TOPLEFT);
        for (int y = 0; y < r.height; ++y)
            TIFFWriteScanline(tif, const_cast<uint8_t*>(r.At(0, bottomUp ? r.height - 1 - y : y)), uint32_t(y), 0);
    }
    TIFFClose(tif);
    return ReadFile(path);
}

inline void Le16(Bytes& b, unsigned v)
{
    // Only the low 16 bits are kept. The byte order is fixed by the shifts, not by the machine:
    // Le32 of 0x01020304 appends 04 03 02 01, while Be32 appends 01 02 03 04.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Le32(Bytes& b, uint32_t v)
{
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}
inline void Be16(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void Be32(Bytes& b, uint32_t v)
{
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}

// Uncompressed 24-bit TGA, rows stored bottom-up.
inline Bytes EncodeTga(const Raster& r)
{
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Le16(b, unsigned(r.width));
    Le16(b, unsigned(r.height));
    b.push_back(24);
    // A zero descriptor puts the origin at the bottom left, which is why the loop below starts
    // with the last row.
    b.push_back(0);
    for (int y = r.height - 1; y >= 0; --y)
        for (int x = 0; x < r.width; ++x) {
            const uint8_t* p = r.At(x, y);
            // TGA stores blue first.
            b.insert(b.end(), {p[2], p[1], p[0]});
        }
    return b;
}

// Run-length 24-bit PCX in three planes.
inline Bytes EncodePcx(const Raster& r)
{
    Bytes b = {10, 5, 1, 8};
    Le16(b, 0);
    Le16(b, 0);
    // PCX holds the last column and row, not the size, so a width of 5 is written as 4.
    Le16(b, unsigned(r.width - 1));
    Le16(b, unsigned(r.height - 1));
    Le16(b, 72);
    Le16(b, 72);
    b.resize(b.size() + 48, 0);
    b.push_back(0);
    b.push_back(3);
    // Bytes per plane row, rounded up to an even number as PCX demands: 5 becomes 6 and 4 stays 4.
    // The extra byte is written as 0 below.
    const unsigned bpl = unsigned(r.width + 1) & ~1u;
    Le16(b, bpl);
    // Pixel data starts at byte 128, so the rest of the header is filled up to there.
    b.resize(128, 0);
    for (int y = 0; y < r.height; ++y)
        for (int plane = 0; plane < 3; ++plane)
            for (unsigned x = 0; x < bpl; ++x) {
                const uint8_t v = x < unsigned(r.width) ? r.At(int(x), y)[plane] : 0;
                // A byte with both top bits set would be read as a run count, so it gets a run of
                // one in front: 255 is stored as C1 FF, while 0x7F stands alone. Longer runs are
                // not formed.
                if ((v & 0xC0) == 0xC0)
                    b.push_back(0xC1);
                b.push_back(v);
            }
    return b;
}

// The header of an 8-bit RGB PSD up to its raw composite image.
inline Bytes PsdHeader(int channels, int width, int height)
{
    Bytes b = {'8', 'B', 'P', 'S'};
    Be16(b, 1);
    b.resize(b.size() + 6, 0);
    Be16(b, unsigned(channels));
    // PSD puts height before width, the reverse of the parameter order.
    Be32(b, uint32_t(height));
    Be32(b, uint32_t(width));
    Be16(b, 8);
    Be16(b, 3);
    // Three empty sections (colour mode data, image resources, layers) are given as zero lengths;
    // the final 16-bit 0 selects raw data. The header is 40 bytes in all, and the caller must
    // append channels * width * height bytes.
    Be32(b, 0);
    Be32(b, 0);
    Be32(b, 0);
    Be16(b, 0);
    return b;
}

// PSD with a raw RGB composite image.
inline Bytes EncodePsd(const Raster& r)
{
    Bytes b = PsdHeader(3, r.width, r.height);
    // The composite is planar: the whole red plane, then green, then blue.
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                b.push_back(r.At(x, y)[c]);
    return b;
}

// One row of pixels with straight alpha, R, G, B, A each.
using RgbaRow = std::vector<std::array<uint8_t, 4>>;

// 32-bit TGA with 8 alpha bits, rows top-down.
inline Bytes EncodeTgaAlpha(const RgbaRow& row)
{
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Le16(b, unsigned(row.size()));
    Le16(b, 1);
    b.push_back(32);
    // 0x20 marks rows as top-down and the low bits give 8 alpha bits.
    b.push_back(0x28);
    for (const auto& p : row)
        b.insert(b.end(), {p[2], p[1], p[0], p[3]});
    return b;
}

// 32-bit BMP with a version 4 header and an alpha mask.
inline Bytes EncodeBmpAlpha(const RgbaRow& row)
{
    const uint32_t pixels = uint32_t(row.size()) * 4;
    Bytes b = {'B', 'M'};
    // The 14-byte file header and 108-byte info header put the pixels at byte 122; a row of 3
    // pixels makes a file of 134 bytes. Four bytes a pixel mean that rows need no padding.
    Le32(b, 14 + 108 + pixels);
    Le32(b, 0);
    Le32(b, 14 + 108);
    Le32(b, 108);
    Le32(b, uint32_t(row.size()));
    Le32(b, 1);
    Le16(b, 1);
    Le16(b, 32);
    Le32(b, 3); // bit fields
    Le32(b, pixels);
    Le32(b, 2835);
    Le32(b, 2835);
    Le32(b, 0);
    Le32(b, 0);
    // Red, green, blue and alpha masks for a little-endian 32-bit value, which is why the pixels
    // below are written as B, G, R, A.
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        Le32(b, mask);
    // 70 bytes are written so far; the remaining colour space fields of the header stay zero.
    b.resize(14 + 108, 0);
    for (const auto& p : row)
        b.insert(b.end(), {p[2], p[1], p[0], p[3]});
    return b;
}

// PSD whose raw composite image has a fourth (alpha) channel.
inline Bytes EncodePsdAlpha(const RgbaRow& row)
{
    Bytes b = PsdHeader(4, int(row.size()), 1);
    for (int c = 0; c < 4; ++c)
        for (const auto& p : row)
            b.push_back(p[size_t(c)]);
    return b;
}

// RGBA TIFF with unassociated alpha.
inline Bytes EncodeTiffAlpha(const QString& path, const RgbaRow& row)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(row.size()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    // Declares the fourth sample as alpha that is not multiplied into the colours; without it a
    // reader can't tell what that sample means.
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    Bytes line;
    for (const auto& p : row)
        line.insert(line.end(), p.begin(), p.end());
    TIFFWriteScanline(tif, line.data(), 0, 0);
    TIFFClose(tif);
    return ReadFile(path);
}

// PNG through Qt from straight colours.
inline Bytes EncodePngAlpha(const QString& path, const RgbaRow& row)
{
    // ARGB32 is Qt's format with straight alpha. A premultiplied one would lose the colour of
    // fully transparent pixels and round that of faint ones.
    QImage img(int(row.size()), 1, QImage::Format_ARGB32);
    for (size_t x = 0; x < row.size(); ++x)
        img.setPixel(int(x), 0, qRgba(row[x][0], row[x][1], row[x][2], row[x][3]));
    if (!img.save(path, "PNG"))
        return {};
    return ReadFile(path);
}

// An 8-bit RGB PNG of the raster in seven interlaced passes.
inline Bytes EncodePngInterlaced(const QString& path, const Raster& r)
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, uint32_t(r.width), uint32_t(r.height), 8,
                 r.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // png_write_image makes all seven passes itself and so needs every row at hand. The pointers
    // lead into the raster, which must outlive the call.
    std::vector<png_bytep> rows(size_t(r.height));
    for (int y = 0; y < r.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(r.At(0, y));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return ReadFile(path);
}

} // namespace fixtures
