// Readers of our own for BMP, TGA, PCX, PGM/PPM and the PSD composite image.
#include "media/PicDecoders.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

[[noreturn]] void Bad(const char* text)
{
    throw PLTextException(PL_ERRBAD_INPUT, text);
}

// Bounds-checked little/big-endian reader; running past the end is bad input.
class ByteReader {
public:
    // The reader borrows the vector's storage and copies nothing, so the vector must outlive it
    // and must not be resized while the reader or a pointer from Take() is in use.
    ByteReader(const std::vector<uint8_t>& bytes) : m_data(bytes.data()), m_size(bytes.size()) {}

    size_t Pos() const { return m_pos; }
    size_t Left() const { return m_size - m_pos; }
    bool AtEnd() const { return m_pos >= m_size; }
    void Seek(size_t pos)
    {
        // A position equal to the size is allowed and means the end; the next Take() of a byte
        // then fails. This keeps m_pos <= m_size, on which the subtractions in Left() and Need()
        // rely.
        if (pos > m_size)
            Bad("Truncated picture.");
        m_pos = pos;
    }
    // Need() returns the current position only after n is known to fit, so the sum cannot wrap
    // even for a length read straight from a file.
    void Skip(size_t n) { Seek(Need(n) + n); }
    const uint8_t* Take(size_t n)
    {
        const size_t at = Need(n);
        m_pos += n;
        return m_data + at;
    }
    uint8_t U8() { return *Take(1); }
    uint16_t U16le()
    {
        const uint8_t* p = Take(2);
        return uint16_t(p[0] | p[1] << 8);
    }
    uint32_t U32le()
    {
        const uint8_t* p = Take(4);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint16_t U16be()
    {
        const uint8_t* p = Take(2);
        return uint16_t(p[0] << 8 | p[1]);
    }
    uint32_t U32be()
    {
        const uint8_t* p = Take(4);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }

private:
    size_t Need(size_t n) const
    {
        // Comparing n with the bytes left, instead of m_pos + n with the size, avoids an overflow
        // when n is huge.
        if (n > m_size - m_pos)
            Bad("Truncated picture.");
        return m_pos;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void Put(uint8_t* p, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255)
{
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
}

// Counts the zero bits below the lowest set bit, for example 10 for 0x7C00. The test for a
// non-zero mask ends the loop for an empty mask, which gives 0.
int ShiftOf(uint32_t mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Scales a masked channel value to 0..255.
uint8_t MaskValue(uint32_t v, uint32_t mask)
{
    if (!mask)
        return 0;
    const int shift = ShiftOf(mask);
    const uint32_t max = mask >> shift;
    // With mask 0x7C00 and v = 0x4000, the shift is 10, the channel value 16 and max 31, so the
    // result is 16 * 255 / 31 = 131. The early return for an empty mask also keeps max from being
    // zero here.
    return uint8_t(((v & mask) >> shift) * 255u / max);
}

// Refuses a picture whose pixel data needs more bytes than the file holds, before any pixel
// memory is allocated.
void RequireBytes(size_t available, uint64_t needed)
{
    if (needed > available)
        Bad("Truncated picture.");
}

// Rounds the quotient up, so 256 pixels in runs of 255 need 2 runs. The divisor must not be zero;
// a value of 0 gives 0.
uint64_t CeilDiv(uint64_t value, uint64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

} // namespace

// PLSimpleDecoder

void PLSimpleDecoder::Open(PLDataSource& src)
{
    // The bytes must be taken before ReadHeader(), because the format parsers work on Bytes(). If
    // the header is refused, the decoder is closed again before the exception goes on, so it does
    // not stay open with a picture it cannot describe.
    Close();
    TakeBytes(src);
    try {
        ReadHeader();
    } catch (...) {
        Close();
        throw;
    }
}

// Runs one decoding pass. Decode() hands over full-width rows in the order the file stores them,
// so a bottom-up BMP or TGA starts with the last picture row. Finish() comes after the last of
// them and is not reached when Decode() throws.
void PLSimpleDecoder::GetImage(PLBmp& bmp)
{
    RequireOpen();
    CheckTarget(bmp);
    PLRowReducer rows(bmp, m_fullWidth, m_fullHeight, m_factor, RowOrder());
    Decode(rows);
    rows.Finish();
}

// BMP: uncompressed 1/4/8/16/24/32 bits, bit fields, RLE4 and RLE8.

namespace {

struct BmpLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = 0;
    // The order is red, green, blue, alpha. The defaults describe 32-bit pixels stored as B, G, R
    // and an unused byte; an alpha mask of 0 means that the picture is opaque.
    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    bool alpha = false;
    std::vector<std::array<uint8_t, 3>> palette;
    size_t dataOffset = 0;
};

// Turns the headers into a checked layout. Both ReadHeader() and Decode() call it on the same
// bytes, so nothing but the file data has to be kept between them, and Decode() can rely on the
// checks made here.
BmpLayout ParseBmp(const std::vector<uint8_t>& bytes)
{
    BmpLayout l;
    ByteReader in(bytes);
    if (in.U8() != 'B' || in.U8() != 'M')
        Bad("BMP: bad signature.");
    in.Skip(8);
    const uint32_t dataOffset = in.U32le();
    const size_t infoStart = in.Pos();
    const uint32_t infoSize = in.U32le();
    int64_t width, height;
    uint32_t colours = 0;
    // The 12-byte header has 16-bit sizes and no compression or colour count, so those keep their
    // defaults: uncompressed, with a full palette.
    if (infoSize == 12) {
        width = in.U16le();
        height = int16_t(in.U16le());
        in.Skip(2);
        l.bpp = in.U16le();
    } else if (infoSize >= 40) {
        width = int32_t(in.U32le());
        height = int32_t(in.U32le());
        in.Skip(2);
        l.bpp = in.U16le();
        l.compression = in.U32le();
        in.Skip(12);
        colours = in.U32le();
        in.Skip(4);
    } else {
        Bad("BMP: unknown header.");
    }
    // A negative height marks rows stored from the top. Since height is 64 bits wide, even
    // -2147483648 can be negated without overflow before the size check.
    l.topDown = height < 0;
    height = l.topDown ? -height : height;
    PLCheckPictureSize(width, height);
    l.width = int(width);
    l.height = int(height);

    // 16-bit pixels default to five bits a channel. This must come before the bit-field step,
    // which overwrites the masks when the file brings its own.
    if (l.bpp == 16)
        l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
    if (l.compression == 3 || l.compression == 6) { // bit fields
        // Headers of 52 bytes or more hold the masks inside themselves at offset 40; with a
        // shorter one they follow the header. For the 40-byte header both come to the same place.
        in.Seek(infoStart + (infoSize >= 52 ? 40 : infoSize));
        for (int i = 0; i < (l.compression == 6 || infoSize >= 56 ? 4 : 3); ++i)
            l.masks[i] = in.U32le();
    } else if (l.compression != 0 && l.compression != 1 && l.compression != 2) {
        Bad("BMP: unsupported compression.");
    }
    if ((l.compression == 1 && l.bpp != 8) || (l.compression == 2 && l.bpp != 4))
        Bad("BMP: bad compression.");
    if (l.bpp != 1 && l.bpp != 4 && l.bpp != 8 && l.bpp != 16 && l.bpp != 24 && l.bpp != 32)
        Bad("BMP: unsupported depth.");

    if (l.bpp <= 8) {
        // A colour count of zero, or one above what the depth can address, means the full table:
        // 16 entries for 4 bits, for instance.
        const size_t count = colours && colours <= (1u << l.bpp) ? colours : (1u << l.bpp);
        const size_t entry = infoSize == 12 ? 3 : 4;
        in.Seek(infoStart + infoSize);
        // The table gets its full size whatever the file supplies, so an index of bpp bits is
        // always in range when decoding. Entries the file leaves out stay black.
        l.palette.resize(1u << l.bpp);
        for (size_t i = 0; i < count && in.Left() >= entry; ++i) {
            const uint8_t* p = in.Take(entry);
            l.palette[i] = {p[0], p[1], p[2]};
        }
    }
    l.alpha = (l.bpp == 32 || l.bpp == 16) && l.masks[3] != 0;
    // Seeking here refuses an offset beyond the end of the file, and makes Left() below measure
    // just the bytes from the pixel data on.
    in.Seek(dataOffset);
    l.dataOffset = dataOffset;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (l.compression == 1 || l.compression == 2)
        RequireBytes(in.Left(), 2 * CeilDiv(pixels, 255)); // a run of two bytes sets at most 255 pixels
    else
        RequireBytes(in.Left(), ((uint64_t(width) * uint64_t(l.bpp) + 31) / 32) * 4 * uint64_t(height));
    return l;
}

// Fills count pixels from p with one 32-bit pixel value.
void Fill(uint8_t* p, const uint8_t* pixel, size_t count)
{
    for (size_t i = 0; i < count; ++i, p += 4)
        std::memcpy(p, pixel, 4);
}

} // namespace

void PLBmpDecoder::ReadHeader()
{
    const BmpLayout l = ParseBmp(Bytes());
    SetPictureInfo(l.width, l.height, l.alpha, false);
}

void PLBmpDecoder::Decode(PLRowReducer& rows)
{
    const BmpLayout l = ParseBmp(Bytes());
    ByteReader in(Bytes());
    in.Seek(l.dataOffset);
    const int width = l.width, height = l.height;
    // Maps a row as stored to its place from the top: in a bottom-up picture of 10 rows, stored
    // row 0 is picture row 9.
    auto rowOf = [&](int stored) { return l.topDown ? stored : height - 1 - stored; };
    std::vector<uint8_t> line(size_t(width) * 4);

    if (l.compression == 1 || l.compression == 2) {
        const bool rle8 = l.compression == 1;
        // Rows start transparent; skipped pixels and rows stay so.
        int x = 0, y = 0;
        // Hands over the current row and clears the buffer, so the next row does not inherit
        // pixels from it. It uses y, so it must run before y is changed.
        auto flush = [&] {
            rows.PutRow(rowOf(y), line.data());
            std::fill(line.begin(), line.end(), uint8_t(0));
        };
        // Pixels beyond the right edge are dropped, but x still advances by the full count, so an
        // overlong run never spills into the next row. The index needs no check: ParseBmp() ties
        // RLE8 to 8 bits and RLE4 to 4, and the palette has 256 or 16 entries to match.
        auto put = [&](int index, int count) {
            if (x < width) {
                const auto& c = l.palette[size_t(index)];
                const uint8_t pixel[4] = {c[0], c[1], c[2], 255};
                Fill(line.data() + size_t(x) * 4, pixel, size_t(std::min(count, width - x)));
            }
            x += count;
        };
        while (y < height) {
            const uint8_t count = in.U8(), value = in.U8();
            if (count) {
                // An RLE4 run alternates the two halves of its value byte: count 5 with value 0x12
                // gives 1, 2, 1, 2, 1. When both halves are equal, the run is one colour and can
                // be filled at once, as in RLE8.
                if (rle8 || (value >> 4) == (value & 15)) {
                    put(rle8 ? value : value & 15, count);
                } else {
                    for (int i = 0; i < count; ++i)
                        put(i & 1 ? value & 15 : value >> 4, 1);
                }
            } else if (value == 0) {
                flush();
                x = 0;
                ++y;
            } else if (value == 1) {
                // End of the bitmap. Leaving with y < height makes the flush after the loop hand
                // over the row in progress.
                break;
            } else if (value == 2) {
                const int dx = in.U8(), dy = in.U8();
                // A move to the right only stays in the same line buffer. A move that changes rows
                // must first hand over the current one; the rows jumped over are not passed to the
                // reducer at all.
                if (dy) {
                    flush();
                    y += dy;
                }
                x += dx;
            } else {
                // Value is here a count of 3 to 255 literal pixels, padded to an even number of
                // bytes. Five RLE4 pixels take 3 bytes, so one more is skipped to reach the next
                // code.
                const uint8_t* p = in.Take(rle8 ? value : (value + 1) / 2);
                for (int i = 0; i < value; ++i)
                    put(rle8 ? p[i] : (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4), 1);
                const size_t used = rle8 ? value : (value + 1) / 2;
                if (used & 1)
                    in.Skip(1);
            }
        }
        if (y < height)
            flush();
        return;
    }

    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which makes 3 words
    // or 12 bytes. Taking the whole row at once covers all the pixel reads below with one bounds
    // check.
    const size_t rowBytes = ((size_t(width) * size_t(l.bpp) + 31) / 32) * 4;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = in.Take(rowBytes);
        uint8_t* out = line.data();
        for (int x = 0; x < width; ++x, out += 4) {
            switch (l.bpp) {
            case 1:
            case 4:
            case 8: {
                const size_t bit = size_t(x) * size_t(l.bpp);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 gives bit 4 of
                // byte 0 and a shift of 8 - 4 - 4 = 0, which is the low half; at 1 bit, x = 10
                // gives byte 1 and a shift of 5.
                const int index = (p[bit / 8] >> (8 - l.bpp - int(bit % 8))) & ((1 << l.bpp) - 1);
                const auto& c = l.palette[size_t(index)];
                Put(out, c[0], c[1], c[2]);
                break;
            }
            case 24: Put(out, p[x * 3], p[x * 3 + 1], p[x * 3 + 2]); break;
            case 16:
            case 32: {
                const uint32_t v = l.bpp == 16 ? uint32_t(p[x * 2] | p[x * 2 + 1] << 8)
                                               : uint32_t(p[x * 4]) | uint32_t(p[x * 4 + 1]) << 8
                                                     | uint32_t(p[x * 4 + 2]) << 16 | uint32_t(p[x * 4 + 3]) << 24;
                Put(out, MaskValue(v, l.masks[2]), MaskValue(v, l.masks[1]), MaskValue(v, l.masks[0]),
                    l.alpha ? MaskValue(v, l.masks[3]) : 255);
                break;
            }
            }
        }
        rows.PutRow(rowOf(y), line.data());
    }
}

// TGA: colour-mapped, true-colour and grey, raw or run-length.

namespace {

struct TgaLayout {
    int width = 0;
    int height = 0;
    int base = 0; // 1 colour-mapped, 2 true colour, 3 grey
    bool rle = false;
    int bpp = 0;
    bool topDown = false;
    bool rightToLeft = false;
    bool alpha = false;
    size_t pixelBytes = 0;
    std::vector<std::array<uint8_t, 4>> palette;
    size_t dataOffset = 0;
};

// One pixel of bits bits into B, G, R, A.
void TgaColour(const uint8_t* p, int bits, uint8_t* out, bool grey)
{
    if (grey) {
        Put(out, p[0], p[0], p[0], bits == 16 ? p[1] : 255);
    } else if (bits == 15 || bits == 16) {
        // Five bits a channel with blue lowest, scaled so that 31 becomes 255. The top bit is
        // ignored and the pixel is opaque.
        const unsigned v = unsigned(p[0] | p[1] << 8);
        Put(out, uint8_t((v & 31) * 255 / 31), uint8_t((v >> 5 & 31) * 255 / 31), uint8_t((v >> 10 & 31) * 255 / 31));
    } else {
        Put(out, p[0], p[1], p[2], bits == 32 ? p[3] : 255);
    }
}

TgaLayout ParseTga(const std::vector<uint8_t>& bytes)
{
    TgaLayout l;
    ByteReader in(bytes);
    const uint8_t idLength = in.U8();
    const uint8_t mapType = in.U8();
    const uint8_t type = in.U8();
    const uint16_t mapFirst = in.U16le(), mapLength = in.U16le();
    const uint8_t mapBits = in.U8();
    in.Skip(4);
    const uint16_t width = in.U16le(), height = in.U16le();
    const uint8_t bpp = in.U8(), descriptor = in.U8();
    // The low three bits give the kind of picture and bit 3 says run-length. The mask test below
    // lets through just the bits 1, 2 and 8, so with the range check on base the types 1 to 3 and
    // 9 to 11 remain.
    const int base = type & 7;
    if ((type & ~11) != 0 || base < 1 || base > 3 || mapType > 1)
        Bad("TGA: unsupported type.");
    if ((base == 1 && (bpp != 8 || !mapType)) || (base == 2 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
        || (base == 3 && bpp != 8 && bpp != 16))
        Bad("TGA: unsupported depth.");
    PLCheckPictureSize(width, height);
    in.Skip(idLength);
    // The map is read even for true-colour and grey pictures, because the pixel data starts right
    // behind it.
    if (mapType) {
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            Bad("TGA: bad colour map.");
        // Indices count from 0, not from mapFirst: with mapFirst 16 and mapLength 16 there are 32
        // entries, and the first one stored lands at index 16. Those below mapFirst stay zero,
        // which is transparent black.
        l.palette.resize(size_t(mapFirst) + mapLength);
        for (size_t i = mapFirst; i < l.palette.size(); ++i)
            TgaColour(in.Take((mapBits + 7) / 8), mapBits, l.palette[i].data(), false);
    }
    l.width = width;
    l.height = height;
    l.base = base;
    l.rle = (type & 8) != 0;
    l.bpp = bpp;
    l.topDown = (descriptor & 0x20) != 0;
    l.rightToLeft = (descriptor & 0x10) != 0;
    l.alpha = (base == 2 && bpp == 32) || (base == 3 && bpp == 16) || (base == 1 && mapBits == 32);
    l.pixelBytes = (bpp + 7u) / 8u;
    l.dataOffset = in.Pos();
    const uint64_t pixels = uint64_t(width) * height;
    // A run-length packet of one head byte and one pixel covers at most 128 pixels.
    RequireBytes(in.Left(), l.rle ? CeilDiv(pixels, 128) * (1 + l.pixelBytes) : pixels * l.pixelBytes);
    return l;
}

} // namespace

void PLTGADecoder::ReadHeader()
{
    const TgaLayout l = ParseTga(Bytes());
    SetPictureInfo(l.width, l.height, l.alpha, l.base == 3);
}

void PLTGADecoder::Decode(PLRowReducer& rows)
{
    const TgaLayout l = ParseTga(Bytes());
    ByteReader in(Bytes());
    in.Seek(l.dataOffset);
    const int width = l.width;
    std::vector<uint8_t> line(size_t(width) * 4);
    int x = 0, stored = 0;
    // Turns one stored pixel into B, G, R, A. The file chooses the palette's length, so an index
    // may lie beyond it; such a pixel becomes transparent instead of reading outside the table.
    auto convert = [&](const uint8_t* p, uint8_t* out) {
        if (l.base != 1) {
            TgaColour(p, l.bpp, out, l.base == 3);
        } else if (p[0] < l.palette.size()) {
            std::memcpy(out, l.palette[p[0]].data(), 4);
        } else {
            std::memset(out, 0, 4);
        }
    };
    // count pixels of one value, or of their own (pixel null), in stored order
    auto putPixels = [&](const uint8_t* pixel, size_t count) {
        // A packet may run over the end of a row, so it is split there: with width 10 and x = 8, a
        // run of 5 puts 2 pixels in this row and 3 in the next. x and stored keep their values
        // between packets, and x is always below width on entry.
        while (count > 0) {
            const size_t n = std::min<size_t>(count, size_t(width - x));
            for (size_t k = 0; k < n; ++k, ++x) {
                // x counts pixels in stored order; only the place written is mirrored for rows
                // stored from the right.
                uint8_t* out = line.data() + size_t(l.rightToLeft ? width - 1 - x : x) * 4;
                if (pixel)
                    std::memcpy(out, pixel, 4);
                else
                    convert(in.Take(l.pixelBytes), out);
            }
            count -= n;
            if (x == width) {
                rows.PutRow(l.topDown ? stored : l.height - 1 - stored, line.data());
                x = 0;
                ++stored;
            }
        }
    };
    const size_t total = size_t(width) * size_t(l.height);
    for (size_t done = 0; done < total;) {
        if (!l.rle) {
            const size_t n = size_t(width);
            putPixels(nullptr, n);
            done += n;
            continue;
        }
        const uint8_t head = in.U8();
        // The low seven bits hold the count less one, so 0x83 repeats one pixel 4 times and 0x03
        // is followed by 4 pixels of their own. Cutting the last packet to the pixels still due
        // keeps the row number within the height.
        const size_t count = std::min<size_t>((head & 127) + 1u, total - done);
        if (head & 128) {
            uint8_t pixel[4];
            convert(in.Take(l.pixelBytes), pixel);
            putPixels(pixel, count);
        } else {
            putPixels(nullptr, count);
        }
        done += count;
    }
}

// PCX: 1-bit, 4-bit (planes), 8-bit with palette, 24-bit in three planes.

namespace {

struct PcxLayout {
    int width = 0;
    int height = 0;
    uint8_t encoding = 0;
    uint8_t bits = 0;
    uint8_t planes = 0;
    uint16_t bytesPerLine = 0;
    std::array<std::array<uint8_t, 3>, 256> palette{};
};

PcxLayout ParsePcx(const std::vector<uint8_t>& bytes)
{
    PcxLayout l;
    ByteReader in(bytes);
    if (in.U8() != 10)
        Bad("PCX: bad signature.");
    in.Skip(1);
    l.encoding = in.U8();
    l.bits = in.U8();
    // Held as int so that the width, last column minus first plus one, can reach 65536 without
    // wrapping.
    const int xmin = in.U16le(), ymin = in.U16le(), xmax = in.U16le(), ymax = in.U16le();
    in.Skip(4);
    const uint8_t* egaPalette = in.Take(48);
    in.Skip(1);
    l.planes = in.U8();
    l.bytesPerLine = in.U16le();
    if (l.encoding > 1 || xmax < xmin || ymax < ymin)
        Bad("PCX: bad header.");
    l.width = xmax - xmin + 1;
    l.height = ymax - ymin + 1;
    const bool supported = (l.bits == 8 && (l.planes == 1 || l.planes == 3 || l.planes == 4))
                           || (l.bits == 1 && (l.planes == 1 || l.planes == 4));
    if (!supported)
        Bad("PCX: unsupported depth.");
    const size_t minLine = (size_t(l.width) * l.bits + 7) / 8;
    // The lower limit keeps the reads of each plane in Decode() inside that plane's part of the
    // line, and the upper one bounds the line buffer. A 1-bit picture 10 pixels wide needs 2
    // bytes, so 2 to 18 are accepted.
    if (l.bytesPerLine < minLine || l.bytesPerLine > minLine + 16)
        Bad("PCX: bad line length.");
    PLCheckPictureSize(l.width, l.height);
    in.Seek(128);
    // Runs of two bytes give at most 63 bytes and never run on into the next line.
    const uint64_t lineBytes = uint64_t(l.bytesPerLine) * l.planes;
    RequireBytes(in.Left(), uint64_t(l.height) * (l.encoding == 1 ? CeilDiv(2 * lineBytes, 63) : lineBytes));

    if (l.bits == 8 && l.planes == 1) {
        // The 256-colour table is the last 768 bytes of the file, and counts only if the byte
        // before it is 12. Without it the pixel values are taken as shades of grey.
        if (bytes.size() >= 769 && bytes[bytes.size() - 769] == 12) {
            const uint8_t* p = bytes.data() + bytes.size() - 768;
            for (size_t i = 0; i < 256; ++i)
                l.palette[i] = {p[i * 3], p[i * 3 + 1], p[i * 3 + 2]};
        } else {
            for (size_t i = 0; i < 256; ++i)
                l.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        }
    } else if (l.bits == 1) {
        for (size_t i = 0; i < 16; ++i)
            l.palette[i] = {egaPalette[i * 3], egaPalette[i * 3 + 1], egaPalette[i * 3 + 2]};
        // Two-colour pictures are shown in black and white, whatever the header's palette says.
        if (l.planes == 1) {
            l.palette[0] = {0, 0, 0};
            l.palette[1] = {255, 255, 255};
        }
    }
    return l;
}

} // namespace

void PLPCXDecoder::ReadHeader()
{
    const PcxLayout l = ParsePcx(Bytes());
    SetPictureInfo(l.width, l.height, false, false);
}

void PLPCXDecoder::Decode(PLRowReducer& rows)
{
    const PcxLayout l = ParsePcx(Bytes());
    ByteReader in(Bytes());
    in.Seek(128);
    const size_t bytesPerLine = l.bytesPerLine;
    // One buffer holds a line of all planes, one after another, so a run may pass from one plane
    // into the next. It is cut only at the end of the whole line.
    std::vector<uint8_t> line(bytesPerLine * l.planes);
    std::vector<uint8_t> pixels(size_t(l.width) * 4);
    for (int y = 0; y < l.height; ++y) {
        size_t n = 0;
        while (n < line.size()) {
            uint8_t b = in.U8();
            size_t count = 1;
            // A byte with both top bits set is a count for the byte after it: 0xC5 0x20 gives five
            // bytes of 0x20. A count of 0 adds nothing, and the loop goes on with the next code.
            if (l.encoding == 1 && (b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                b = in.U8();
            }
            count = std::min(count, line.size() - n);
            std::memset(line.data() + n, b, count);
            n += count;
        }
        const uint8_t* p = line.data();
        uint8_t* out = pixels.data();
        for (int x = 0; x < l.width; ++x, out += 4) {
            if (l.bits == 8 && l.planes == 1) {
                const auto& c = l.palette[p[x]];
                Put(out, c[2], c[1], c[0]);
            } else if (l.bits == 8) {
                // The planes are red, green, blue. A fourth plane is unpacked with the line, but
                // its values are not used.
                Put(out, p[2 * bytesPerLine + size_t(x)], p[bytesPerLine + size_t(x)], p[x]);
            } else {
                int index = 0;
                // Each plane gives one bit of the index, plane 0 the lowest: bits 1, 0, 1, 0 from
                // planes 0 to 3 make index 5.
                for (int plane = 0; plane < l.planes; ++plane)
                    index |= ((p[size_t(plane) * bytesPerLine + size_t(x / 8)] >> (7 - x % 8)) & 1) << plane;
                const auto& c = l.palette[size_t(index)];
                Put(out, c[2], c[1], c[0]);
            }
        }
        rows.PutRow(y, pixels.data());
    }
}

// PGM and PPM (P2, P3, P5, P6), samples up to 16 bits.

namespace {

// Reads the header and numbers of a PNM file.
class PnmReader {
public:
    // Both members look at the same bytes: m_bytes lets a character be examined at m_in's position
    // without consuming it, which the reader cannot do by itself.
    explicit PnmReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes), m_in(bytes) {}

    ByteReader& In() { return m_in; }
    void SkipSpace()
    {
        while (!m_in.AtEnd()) {
            const uint8_t c = m_bytes[m_in.Pos()];
            if (c == '#') {
                // A comment runs up to and including its newline, or to the end of the file; the
                // outer loop then goes on with further space or comments.
                while (!m_in.AtEnd() && m_in.U8() != '\n')
                    ;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                m_in.Skip(1);
            } else {
                break;
            }
        }
    }
    uint32_t Number()
    {
        SkipSpace();
        uint32_t v = 0;
        int digits = 0;
        while (!m_in.AtEnd() && m_bytes[m_in.Pos()] >= '0' && m_bytes[m_in.Pos()] <= '9') {
            v = v * 10 + uint32_t(m_in.U8() - '0');
            // Nine digits at most, so an accepted number is at most 999999999 and fits both
            // uint32_t and int. A tenth digit throws before the value can be used.
            if (++digits > 9)
                Bad("PNM: number too large.");
        }
        if (!digits)
            Bad("PNM: number expected.");
        return v;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    ByteReader m_in;
};

struct PnmLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxval = 0;
    bool grey = false;
    bool binary = false;
};

// Reads the header; the reader is left at the first sample.
PnmLayout ParsePnm(PnmReader& reader)
{
    PnmLayout l;
    ByteReader& in = reader.In();
    if (in.U8() != 'P')
        Bad("PNM: bad signature.");
    const uint8_t kind = in.U8();
    if (kind != '2' && kind != '3' && kind != '5' && kind != '6')
        Bad("PNM: unsupported kind.");
    l.width = reader.Number();
    l.height = reader.Number();
    l.maxval = reader.Number();
    if (l.maxval == 0 || l.maxval > 65535)
        Bad("PNM: bad maximum value.");
    PLCheckPictureSize(l.width, l.height);
    l.grey = kind == '2' || kind == '5';
    l.binary = kind == '5' || kind == '6';
    if (l.binary)
        in.Skip(1); // the single white-space after the header
    const int channels = l.grey ? 1 : 3;
    const size_t sampleBytes = l.maxval > 255 ? 2 : 1;
    // Text samples take a digit and a separator each, but for the last.
    const uint64_t samples = uint64_t(l.width) * l.height * uint64_t(channels);
    RequireBytes(in.Left(), l.binary ? samples * sampleBytes : 2 * samples - 1);
    return l;
}

} // namespace

void PLPNMDecoder::ReadHeader()
{
    PnmReader reader(Bytes());
    const PnmLayout l = ParsePnm(reader);
    SetPictureInfo(int(l.width), int(l.height), false, l.grey);
}

void PLPNMDecoder::Decode(PLRowReducer& rows)
{
    // The header is parsed again with a new reader to bring it to the first sample; the samples
    // are then read on from that same reader.
    PnmReader reader(Bytes());
    const PnmLayout l = ParsePnm(reader);
    ByteReader& in = reader.In();
    const int channels = l.grey ? 1 : 3;
    const bool wide = l.maxval > 255;
    auto sample = [&]() -> uint8_t {
        uint32_t v;
        if (l.binary)
            v = wide ? in.U16be() : in.U8();
        else
            v = reader.Number();
        // Samples above the maximum are cut to it, so the result stays within 255. With a maximum
        // of 15, the sample 7 becomes 119; even 65535 * 255 fits in 32 bits.
        return uint8_t(std::min(v, l.maxval) * 255u / l.maxval);
    };
    std::vector<uint8_t> line(size_t(l.width) * 4);
    for (uint32_t y = 0; y < l.height; ++y) {
        uint8_t* out = line.data();
        for (uint32_t x = 0; x < l.width; ++x, out += 4) {
            uint8_t c[3];
            for (int k = 0; k < channels; ++k)
                c[k] = sample();
            if (l.grey)
                Put(out, c[0], c[0], c[0]);
            else
                Put(out, c[2], c[1], c[0]);
        }
        rows.PutRow(int(y), line.data());
    }
}

// PSD: the merged image of 8-bit RGB and greyscale files, raw or PackBits.

namespace {

struct PsdLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t channels = 0;
    bool grey = false;
    bool alpha = false;
    int planes = 0; // channels decoded: colour (or grey), then alpha
    uint16_t compression = 0;
    size_t dataOffset = 0; // the row counts of packed data, else the first plane
};

PsdLayout ParsePsd(const std::vector<uint8_t>& bytes)
{
    PsdLayout l;
    ByteReader in(bytes);
    if (std::memcmp(in.Take(4), "8BPS", 4) != 0 || in.U16be() != 1)
        Bad("PSD: bad signature.");
    in.Skip(6);
    l.channels = in.U16be();
    l.height = in.U32be();
    l.width = in.U32be();
    const uint16_t depth = in.U16be(), mode = in.U16be();
    if (depth != 8 || l.channels < 1 || l.channels > 56)
        Bad("PSD: unsupported depth.");
    l.grey = mode == 1 || mode == 8;
    if (!l.grey && mode != 3)
        Bad("PSD: unsupported colour mode.");
    if ((l.grey && l.channels < 1) || (!l.grey && l.channels < 3))
        Bad("PSD: too few channels.");
    PLCheckPictureSize(l.width, l.height);
    // Each section begins with its own length. The argument is read before Skip() runs, so the
    // distance counts from behind the length field.
    for (int section = 0; section < 3; ++section) // colour mode data, resources, layers
        in.Skip(in.U32be());
    l.compression = in.U16be();
    if (l.compression > 1)
        Bad("PSD: unsupported compression.");
    const int used = l.grey ? 1 : 3;
    // The first channel after the colours is taken as alpha and the later ones are ignored: an RGB
    // file with 5 channels has 4 planes decoded.
    l.alpha = l.channels > used;
    l.planes = l.alpha ? used + 1 : used;
    l.dataOffset = in.Pos();
    // Raw planes hold a byte a pixel; packed rows take two bytes for at most 128 pixels, after
    // a table of two bytes a row of every channel.
    const uint64_t rows = uint64_t(l.height) * uint64_t(l.planes);
    RequireBytes(in.Left(), l.compression == 1
                                ? uint64_t(l.height) * l.channels * 2 + rows * 2 * CeilDiv(l.width, 128)
                                : rows * l.width);
    return l;
}

} // namespace

void PLPSDDecoder::ReadHeader()
{
    const PsdLayout l = ParsePsd(Bytes());
    SetPictureInfo(int(l.width), int(l.height), l.alpha, l.grey);
}

void PLPSDDecoder::Decode(PLRowReducer& rows)
{
    const PsdLayout l = ParsePsd(Bytes());
    const uint32_t width = l.width, height = l.height;
    const size_t planes = size_t(l.planes);
    // Where each row of each decoded plane starts and ends: the planes lie one after another.
    std::vector<uint64_t> starts(planes * height), ends(planes * height);
    if (l.compression == 0) {
        for (size_t i = 0; i < starts.size(); ++i) {
            // Row y of plane ch has index ch * height + y. With a width of 50 and a height of 100,
            // row 2 of plane 1 is index 102 and starts 5100 bytes into the data.
            starts[i] = l.dataOffset + uint64_t(i) * width;
            ends[i] = starts[i] + width;
        }
    } else {
        ByteReader counts(Bytes());
        counts.Seek(l.dataOffset);
        // The packed data starts behind the row counts of every channel, including those not
        // decoded. Only the counts of the decoded planes are summed; these come first, so their
        // offsets need none of the others.
        uint64_t at = l.dataOffset + uint64_t(height) * l.channels * 2;
        for (size_t i = 0; i < planes * height; ++i) {
            starts[i] = at;
            at += counts.U16be();
            ends[i] = at;
        }
    }
    static const int kOffset[] = {2, 1, 0, 3}; // R, G, B, A into B, G, R, A
    std::vector<uint8_t> plane(width);
    // Filled with 255 so that alpha stays opaque when the file has no alpha plane to overwrite it.
    std::vector<uint8_t> line(size_t(width) * 4, 255);
    ByteReader in(Bytes());
    for (uint32_t y = 0; y < height; ++y) {
        for (size_t ch = 0; ch < planes; ++ch) {
            const size_t row = ch * height + y;
            // The row's end is checked before any of it is read. Its start is never beyond its
            // end, so the seek is in range too. Seeking for every row is needed because one
            // picture row is gathered from planes lying far apart.
            if (ends[row] > Bytes().size())
                Bad("Truncated picture.");
            in.Seek(size_t(starts[row]));
            if (l.compression == 0) {
                std::memcpy(plane.data(), in.Take(width), width);
            } else {
                uint32_t x = 0;
                // Unpacking stops at the end of the row's data or when the row is full, whichever
                // comes first. Packed bytes left over do no harm, since the next row seeks to its
                // own start.
                while (in.Pos() < ends[row] && x < width) {
                    // PackBits: n from 0 up copies n + 1 bytes, so 2 copies three; a negative n
                    // repeats the next byte 1 - n times, so 0xFE, which is -2, gives three. The
                    // value -128 does nothing. Both counts are cut to the room left in the plane.
                    const int8_t n = int8_t(in.U8());
                    if (n >= 0) {
                        const uint32_t count = std::min<uint32_t>(uint32_t(n) + 1, width - x);
                        std::memcpy(plane.data() + x, in.Take(count), count);
                        x += count;
                    } else if (n != -128) {
                        const uint32_t count = std::min<uint32_t>(uint32_t(1 - n), width - x);
                        std::memset(plane.data() + x, in.U8(), count);
                        x += count;
                    }
                }
                // A row whose data ends early is filled up with zeros, so that it does not show
                // what the buffer held from the plane or row before.
                std::memset(plane.data() + x, 0, width - x);
            }
            uint8_t* out = line.data();
            for (uint32_t x = 0; x < width; ++x, out += 4) {
                // A grey plane fills all three colours. The second plane of a grey picture is
                // alpha and not green, so it has to be sent to slot 3 explicitly.
                if (l.grey && ch == 0)
                    out[0] = out[1] = out[2] = plane[x];
                else
                    out[kOffset[l.grey && ch == 1 ? 3 : ch]] = plane[x];
            }
        }
        rows.PutRow(int(y), line.data());
    }
}
