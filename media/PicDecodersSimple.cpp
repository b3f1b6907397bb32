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
    ByteReader(const std::vector<uint8_t>& bytes) : m_data(bytes.data()), m_size(bytes.size()) {}

    size_t Pos() const { return m_pos; }
    size_t Left() const { return m_size - m_pos; }
    bool AtEnd() const { return m_pos >= m_size; }
    void Seek(size_t pos)
    {
        if (pos > m_size)
            Bad("Truncated picture.");
        m_pos = pos;
    }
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
    return uint8_t(((v & mask) >> shift) * 255u / max);
}

// Refuses a picture whose pixel data needs more bytes than the file holds, before any pixel
// memory is allocated.
void RequireBytes(size_t available, uint64_t needed)
{
    if (needed > available)
        Bad("Truncated picture.");
}

uint64_t CeilDiv(uint64_t value, uint64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

} // namespace

// PLSimpleDecoder

void PLSimpleDecoder::SetPixels(int width, int height, bool alpha, bool greyscale)
{
    CheckPictureSize(width, height);
    SetBmpInfo(width, height, 32, {}, alpha, greyscale);
    m_pixels.assign(size_t(width) * size_t(height) * 4, 0);
}

void PLSimpleDecoder::GetImage(PLBmp& bmp)
{
    if (m_pixels.empty())
        throw PLTextException(PL_ERRDECODER, "NULL decoder.");
    CheckTarget(bmp);
    const size_t stride = size_t(m_width) * 4;
    for (int y = 0; y < m_height; ++y)
        std::memcpy(bmp.GetLine(y), m_pixels.data() + size_t(y) * stride, stride);
}

void PLSimpleDecoder::Close()
{
    PLBufferedDecoder::Close();
    m_pixels.clear();
    m_pixels.shrink_to_fit();
}

// BMP: uncompressed 1/4/8/16/24/32 bits, bit fields, RLE4 and RLE8.

void PLBmpDecoder::Open(PLDataSource& src)
{
    Close();
    TakeBytes(src);
    try {
        ByteReader in(m_bytes);
        if (in.U8() != 'B' || in.U8() != 'M')
            Bad("BMP: bad signature.");
        in.Skip(8);
        const uint32_t dataOffset = in.U32le();
        const size_t infoStart = in.Pos();
        const uint32_t infoSize = in.U32le();
        int64_t width, height;
        int bpp;
        uint32_t compression = 0, colours = 0;
        if (infoSize == 12) {
            width = in.U16le();
            height = int16_t(in.U16le());
            in.Skip(2);
            bpp = in.U16le();
        } else if (infoSize >= 40) {
            width = int32_t(in.U32le());
            height = int32_t(in.U32le());
            in.Skip(2);
            bpp = in.U16le();
            compression = in.U32le();
            in.Skip(12);
            colours = in.U32le();
            in.Skip(4);
        } else {
            Bad("BMP: unknown header.");
        }
        const bool topDown = height < 0;
        height = topDown ? -height : height;
        PLCheckPictureSize(width, height);

        uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
        if (bpp == 16)
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        if (compression == 3 || compression == 6) { // bit fields
            in.Seek(infoStart + (infoSize >= 52 ? 40 : infoSize));
            for (int i = 0; i < (compression == 6 || infoSize >= 56 ? 4 : 3); ++i)
                masks[i] = in.U32le();
        } else if (compression != 0 && compression != 1 && compression != 2) {
            Bad("BMP: unsupported compression.");
        }
        if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4))
            Bad("BMP: bad compression.");
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            Bad("BMP: unsupported depth.");

        std::vector<std::array<uint8_t, 3>> palette;
        if (bpp <= 8) {
            const size_t count = colours && colours <= (1u << bpp) ? colours : (1u << bpp);
            const size_t entry = infoSize == 12 ? 3 : 4;
            in.Seek(infoStart + infoSize);
            palette.resize(1u << bpp);
            for (size_t i = 0; i < count && in.Left() >= entry; ++i) {
                const uint8_t* p = in.Take(entry);
                palette[i] = {p[0], p[1], p[2]};
            }
        }
        const bool alpha = (bpp == 32 || bpp == 16) && masks[3] != 0;
        in.Seek(dataOffset);
        const uint64_t pixels = uint64_t(width) * uint64_t(height);
        if (compression == 1 || compression == 2)
            RequireBytes(in.Left(), 2 * CeilDiv(pixels, 255)); // a run of two bytes sets at most 255 pixels
        else
            RequireBytes(in.Left(), ((uint64_t(width) * uint64_t(bpp) + 31) / 32) * 4 * uint64_t(height));
        SetPixels(int(width), int(height), alpha, false);
        auto rowOf = [&](int64_t stored) { return Row(int(topDown ? stored : height - 1 - stored)); };

        if (compression == 1 || compression == 2) {
            int64_t x = 0, y = 0;
            auto put = [&](int index) {
                if (x < width && y < height) {
                    const auto& c = palette[size_t(index)];
                    Put(rowOf(y) + x * 4, c[0], c[1], c[2]);
                }
                ++x;
            };
            while (y < height) {
                const uint8_t count = in.U8(), value = in.U8();
                if (count) {
                    for (int i = 0; i < count; ++i)
                        put(compression == 1 ? value : (i & 1 ? value & 15 : value >> 4));
                } else if (value == 0) {
                    x = 0;
                    ++y;
                } else if (value == 1) {
                    break;
                } else if (value == 2) {
                    x += in.U8();
                    y += in.U8();
                } else {
                    const uint8_t* p = in.Take(compression == 1 ? value : (value + 1) / 2);
                    for (int i = 0; i < value; ++i)
                        put(compression == 1 ? p[i] : (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4));
                    const size_t used = compression == 1 ? value : (value + 1) / 2;
                    if (used & 1)
                        in.Skip(1);
                }
            }
        } else {
            const size_t rowBytes = ((size_t(width) * size_t(bpp) + 31) / 32) * 4;
            for (int64_t y = 0; y < height; ++y) {
                const uint8_t* p = in.Take(rowBytes);
                uint8_t* out = rowOf(y);
                for (int64_t x = 0; x < width; ++x, out += 4) {
                    switch (bpp) {
                    case 1:
                    case 4:
                    case 8: {
                        const size_t bit = size_t(x) * size_t(bpp);
                        const int index = (p[bit / 8] >> (8 - bpp - int(bit % 8))) & ((1 << bpp) - 1);
                        const auto& c = palette[size_t(index)];
                        Put(out, c[0], c[1], c[2]);
                        break;
                    }
                    case 24: Put(out, p[x * 3], p[x * 3 + 1], p[x * 3 + 2]); break;
                    case 16:
                    case 32: {
                        const uint32_t v = bpp == 16 ? uint32_t(p[x * 2] | p[x * 2 + 1] << 8)
                                                     : uint32_t(p[x * 4]) | uint32_t(p[x * 4 + 1]) << 8
                                                           | uint32_t(p[x * 4 + 2]) << 16 | uint32_t(p[x * 4 + 3]) << 24;
                        Put(out, MaskValue(v, masks[2]), MaskValue(v, masks[1]), MaskValue(v, masks[0]),
                            alpha ? MaskValue(v, masks[3]) : 255);
                        break;
                    }
                    }
                }
            }
        }
    } catch (...) {
        Close();
        throw;
    }
    m_bytes.clear();
}

// TGA: colour-mapped, true-colour and grey, raw or run-length.

void PLTGADecoder::Open(PLDataSource& src)
{
    Close();
    TakeBytes(src);
    try {
        ByteReader in(m_bytes);
        const uint8_t idLength = in.U8();
        const uint8_t mapType = in.U8();
        const uint8_t type = in.U8();
        const uint16_t mapFirst = in.U16le(), mapLength = in.U16le();
        const uint8_t mapBits = in.U8();
        in.Skip(4);
        const uint16_t width = in.U16le(), height = in.U16le();
        const uint8_t bpp = in.U8(), descriptor = in.U8();
        const int base = type & 7;
        const bool rle = (type & 8) != 0;
        if ((type & ~11) != 0 || base < 1 || base > 3 || mapType > 1)
            Bad("TGA: unsupported type.");
        if ((base == 1 && (bpp != 8 || !mapType)) || (base == 2 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
            || (base == 3 && bpp != 8 && bpp != 16))
            Bad("TGA: unsupported depth.");
        PLCheckPictureSize(width, height);
        in.Skip(idLength);

        auto colour = [](const uint8_t* p, int bits, uint8_t* out, bool grey) {
            if (grey) {
                Put(out, p[0], p[0], p[0], bits == 16 ? p[1] : 255);
            } else if (bits == 15 || bits == 16) {
                const unsigned v = unsigned(p[0] | p[1] << 8);
                Put(out, uint8_t((v & 31) * 255 / 31), uint8_t((v >> 5 & 31) * 255 / 31),
                    uint8_t((v >> 10 & 31) * 255 / 31));
            } else {
                Put(out, p[0], p[1], p[2], bits == 32 ? p[3] : 255);
            }
        };
        std::vector<std::array<uint8_t, 4>> palette;
        if (mapType) {
            if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
                Bad("TGA: bad colour map.");
            palette.resize(size_t(mapFirst) + mapLength);
            for (size_t i = mapFirst; i < palette.size(); ++i)
                colour(in.Take((mapBits + 7) / 8), mapBits, palette[i].data(), false);
        }
        const bool alpha = (base == 2 && bpp == 32) || (base == 3 && bpp == 16) || (base == 1 && mapBits == 32);
        const size_t pixelBytes = (bpp + 7u) / 8u;
        const uint64_t pixels = uint64_t(width) * height;
        // A run-length packet of one head byte and one pixel covers at most 128 pixels.
        RequireBytes(in.Left(), rle ? CeilDiv(pixels, 128) * (1 + pixelBytes) : pixels * pixelBytes);
        SetPixels(width, height, alpha, base == 3);

        const bool topDown = (descriptor & 0x20) != 0;
        const bool rightToLeft = (descriptor & 0x10) != 0;
        auto store = [&](size_t index, const uint8_t* p) {
            const int y = int(index / width), x = int(index % width);
            uint8_t* out = Row(topDown ? y : height - 1 - y) + size_t(rightToLeft ? width - 1 - x : x) * 4;
            if (base == 1) {
                const size_t i = p[0];
                if (i < palette.size())
                    std::memcpy(out, palette[i].data(), 4);
            } else {
                colour(p, bpp, out, base == 3);
            }
        };
        const size_t total = size_t(width) * height;
        for (size_t i = 0; i < total;) {
            if (!rle) {
                store(i++, in.Take(pixelBytes));
                continue;
            }
            const uint8_t head = in.U8();
            const size_t count = std::min<size_t>((head & 127) + 1u, total - i);
            if (head & 128) {
                const uint8_t* p = in.Take(pixelBytes);
                for (size_t k = 0; k < count; ++k)
                    store(i++, p);
            } else {
                for (size_t k = 0; k < count; ++k)
                    store(i++, in.Take(pixelBytes));
            }
        }
    } catch (...) {
        Close();
        throw;
    }
    m_bytes.clear();
}

// PCX: 1-bit, 4-bit (planes), 8-bit with palette, 24-bit in three planes.

void PLPCXDecoder::Open(PLDataSource& src)
{
    Close();
    TakeBytes(src);
    try {
        ByteReader in(m_bytes);
        if (in.U8() != 10)
            Bad("PCX: bad signature.");
        in.Skip(1);
        const uint8_t encoding = in.U8();
        const uint8_t bits = in.U8();
        const int xmin = in.U16le(), ymin = in.U16le(), xmax = in.U16le(), ymax = in.U16le();
        in.Skip(4);
        const uint8_t* egaPalette = in.Take(48);
        in.Skip(1);
        const uint8_t planes = in.U8();
        const uint16_t bytesPerLine = in.U16le();
        if (encoding > 1 || xmax < xmin || ymax < ymin)
            Bad("PCX: bad header.");
        const int width = xmax - xmin + 1, height = ymax - ymin + 1;
        const bool supported = (bits == 8 && (planes == 1 || planes == 3 || planes == 4))
                               || (bits == 1 && (planes == 1 || planes == 4));
        if (!supported)
            Bad("PCX: unsupported depth.");
        const size_t minLine = (size_t(width) * bits + 7) / 8;
        if (bytesPerLine < minLine || bytesPerLine > minLine + 16)
            Bad("PCX: bad line length.");
        PLCheckPictureSize(width, height);
        in.Seek(128);
        // Runs of two bytes give at most 63 bytes and never run on into the next line.
        const uint64_t lineBytes = uint64_t(bytesPerLine) * planes;
        RequireBytes(in.Left(), uint64_t(height) * (encoding == 1 ? CeilDiv(2 * lineBytes, 63) : lineBytes));
        SetPixels(width, height, false, false);

        std::array<std::array<uint8_t, 3>, 256> palette{};
        if (bits == 8 && planes == 1) {
            if (m_bytes.size() >= 769 && m_bytes[m_bytes.size() - 769] == 12) {
                const uint8_t* p = m_bytes.data() + m_bytes.size() - 768;
                for (size_t i = 0; i < 256; ++i)
                    palette[i] = {p[i * 3], p[i * 3 + 1], p[i * 3 + 2]};
            } else {
                for (size_t i = 0; i < 256; ++i)
                    palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
            }
        } else if (bits == 1) {
            for (size_t i = 0; i < 16; ++i)
                palette[i] = {egaPalette[i * 3], egaPalette[i * 3 + 1], egaPalette[i * 3 + 2]};
            if (planes == 1) {
                palette[0] = {0, 0, 0};
                palette[1] = {255, 255, 255};
            }
        }
        std::vector<uint8_t> line(size_t(bytesPerLine) * planes);
        for (int y = 0; y < height; ++y) {
            size_t n = 0;
            while (n < line.size()) {
                uint8_t b = in.U8();
                size_t count = 1;
                if (encoding == 1 && (b & 0xC0) == 0xC0) {
                    count = b & 0x3F;
                    b = in.U8();
                }
                for (size_t k = 0; k < count && n < line.size(); ++k)
                    line[n++] = b;
            }
            const uint8_t* l = line.data();
            uint8_t* out = Row(y);
            for (int x = 0; x < width; ++x, out += 4) {
                if (bits == 8 && planes == 1) {
                    const auto& c = palette[l[x]];
                    Put(out, c[2], c[1], c[0]);
                } else if (bits == 8) {
                    Put(out, l[2 * bytesPerLine + x], l[bytesPerLine + x], l[x]);
                } else {
                    int index = 0;
                    for (int p = 0; p < planes; ++p)
                        index |= ((l[size_t(p) * bytesPerLine + size_t(x / 8)] >> (7 - x % 8)) & 1) << p;
                    const auto& c = palette[size_t(index)];
                    Put(out, c[2], c[1], c[0]);
                }
            }
        }
    } catch (...) {
        Close();
        throw;
    }
    m_bytes.clear();
}

// PGM and PPM (P2, P3, P5, P6), samples up to 16 bits.

void PLPNMDecoder::Open(PLDataSource& src)
{
    Close();
    TakeBytes(src);
    try {
        ByteReader in(m_bytes);
        if (in.U8() != 'P')
            Bad("PNM: bad signature.");
        const uint8_t kind = in.U8();
        if (kind != '2' && kind != '3' && kind != '5' && kind != '6')
            Bad("PNM: unsupported kind.");
        auto skipSpace = [&] {
            while (!in.AtEnd()) {
                const uint8_t c = m_bytes[in.Pos()];
                if (c == '#') {
                    while (!in.AtEnd() && in.U8() != '\n')
                        ;
                } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                    in.Skip(1);
                } else {
                    break;
                }
            }
        };
        auto number = [&]() -> uint32_t {
            skipSpace();
            uint32_t v = 0;
            int digits = 0;
            while (!in.AtEnd() && m_bytes[in.Pos()] >= '0' && m_bytes[in.Pos()] <= '9') {
                v = v * 10 + uint32_t(in.U8() - '0');
                if (++digits > 9)
                    Bad("PNM: number too large.");
            }
            if (!digits)
                Bad("PNM: number expected.");
            return v;
        };
        const uint32_t width = number(), height = number(), maxval = number();
        if (maxval == 0 || maxval > 65535)
            Bad("PNM: bad maximum value.");
        PLCheckPictureSize(width, height);
        const bool grey = kind == '2' || kind == '5';
        const bool binary = kind == '5' || kind == '6';
        if (binary)
            in.Skip(1); // the single white-space after the header
        const int channels = grey ? 1 : 3;
        const size_t sampleBytes = maxval > 255 ? 2 : 1;
        // Text samples take a digit and a separator each, but for the last.
        const uint64_t samples = uint64_t(width) * height * uint64_t(channels);
        RequireBytes(in.Left(), binary ? samples * sampleBytes : 2 * samples - 1);
        SetPixels(int(width), int(height), false, grey);
        auto sample = [&]() -> uint8_t {
            uint32_t v;
            if (binary)
                v = sampleBytes == 2 ? in.U16be() : in.U8();
            else
                v = number();
            return uint8_t(std::min(v, maxval) * 255u / maxval);
        };
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* out = Row(int(y));
            for (uint32_t x = 0; x < width; ++x, out += 4) {
                uint8_t c[3];
                for (int k = 0; k < channels; ++k)
                    c[k] = sample();
                if (grey)
                    Put(out, c[0], c[0], c[0]);
                else
                    Put(out, c[2], c[1], c[0]);
            }
        }
    } catch (...) {
        Close();
        throw;
    }
    m_bytes.clear();
}

// PSD: the merged image of 8-bit RGB and greyscale files, raw or PackBits.

void PLPSDDecoder::Open(PLDataSource& src)
{
    Close();
    TakeBytes(src);
    try {
        ByteReader in(m_bytes);
        if (std::memcmp(in.Take(4), "8BPS", 4) != 0 || in.U16be() != 1)
            Bad("PSD: bad signature.");
        in.Skip(6);
        const uint16_t channels = in.U16be();
        const uint32_t height = in.U32be(), width = in.U32be();
        const uint16_t depth = in.U16be(), mode = in.U16be();
        if (depth != 8 || channels < 1 || channels > 56)
            Bad("PSD: unsupported depth.");
        const bool grey = mode == 1 || mode == 8;
        if (!grey && mode != 3)
            Bad("PSD: unsupported colour mode.");
        if ((grey && channels < 1) || (!grey && channels < 3))
            Bad("PSD: too few channels.");
        PLCheckPictureSize(width, height);
        for (int section = 0; section < 3; ++section) // colour mode data, resources, layers
            in.Skip(in.U32be());
        const uint16_t compression = in.U16be();
        if (compression > 1)
            Bad("PSD: unsupported compression.");
        const int used = grey ? 1 : 3;
        const bool alpha = channels > used;
        const int planes = alpha ? used + 1 : used;
        // Raw planes hold a byte a pixel; packed rows take two bytes for at most 128 pixels, after
        // a table of two bytes a row of every channel.
        const uint64_t rows = uint64_t(height) * uint64_t(planes);
        RequireBytes(in.Left(), compression == 1
                                    ? uint64_t(height) * channels * 2 + rows * 2 * CeilDiv(width, 128)
                                    : rows * width);
        SetPixels(int(width), int(height), alpha, grey);

        std::vector<uint8_t> plane(size_t(width) * height);
        std::vector<uint16_t> counts;
        if (compression == 1) {
            counts.resize(size_t(height) * channels);
            for (auto& c : counts)
                c = in.U16be();
        }
        static const int kOffset[] = {2, 1, 0, 3}; // R, G, B, A into B, G, R, A
        for (int ch = 0; ch < planes; ++ch) {
            for (uint32_t y = 0; y < height; ++y) {
                uint8_t* row = plane.data() + size_t(y) * width;
                if (compression == 0) {
                    std::memcpy(row, in.Take(width), width);
                    continue;
                }
                const size_t end = in.Pos() + counts[size_t(ch) * height + y];
                if (end > m_bytes.size())
                    Bad("Truncated picture.");
                uint32_t x = 0;
                while (in.Pos() < end && x < width) {
                    const int8_t n = int8_t(in.U8());
                    if (n >= 0) {
                        const uint32_t count = std::min<uint32_t>(uint32_t(n) + 1, width - x);
                        std::memcpy(row + x, in.Take(count), count);
                        x += count;
                    } else if (n != -128) {
                        const uint32_t count = std::min<uint32_t>(uint32_t(1 - n), width - x);
                        std::memset(row + x, in.U8(), count);
                        x += count;
                    }
                }
                in.Seek(end);
            }
            for (uint32_t y = 0; y < height; ++y) {
                const uint8_t* p = plane.data() + size_t(y) * width;
                uint8_t* out = Row(int(y));
                for (uint32_t x = 0; x < width; ++x, out += 4) {
                    if (grey && ch == 0)
                        out[0] = out[1] = out[2] = p[x];
                    else
                        out[kOffset[grey && ch == 1 ? 3 : ch]] = p[x];
                }
            }
        }
        if (!alpha)
            for (uint32_t y = 0; y < height; ++y) {
                uint8_t* out = Row(int(y));
                for (uint32_t x = 0; x < width; ++x)
                    out[x * 4 + 3] = 255;
            }
    } catch (...) {
        Close();
        throw;
    }
    m_bytes.clear();
}
