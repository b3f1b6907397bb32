#include "media/PicDecoders.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Deflate expands a byte to at most 1032 (a 258-byte copy coded in two bits).
constexpr uint64_t kMostInflation = 1032;

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Compressed bytes of the picture the file holds: its IDAT chunks as far as they are there.
uint64_t CompressedBytes(const std::vector<uint8_t>& bytes)
{
    uint64_t total = 0;
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const uint64_t length = Be32(&bytes[at]);
        const bool idat = std::memcmp(&bytes[at + 4], "IDAT", 4) == 0;
        const uint64_t held = std::min<uint64_t>(length, bytes.size() - at - 8);
        if (idat)
            total += held;
        if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0 || held < length)
            break;
        at += size_t(length) + 12;
    }
    return total;
}

struct MemReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void ReadFn(png_structp png, png_bytep out, size_t count)
{
    auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
    if (count > r->size - r->pos)
        png_error(png, "Truncated picture.");
    std::memcpy(out, r->data + r->pos, count);
    r->pos += count;
}

struct PngError {
    std::jmp_buf jump;
    char text[200];
};

[[noreturn]] void ErrorFn(png_structp png, png_const_charp message)
{
    auto* err = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(err->text, sizeof err->text, "PNG: %s", message ? message : "decoding failed");
    std::longjmp(err->jump, 1);
}

void WarningFn(png_structp, png_const_charp) {}

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
    bool alpha = false;
};

// Called with each decoded row (BGRA, straight alpha): its row, first column, pixel count and
// column step.
using RowSink = void (*)(void* context, int y, const uint8_t* bgra, int x0, int count, int step);

// Reads the header, and with a sink decodes every row into it (row is scratch of width x 4
// bytes). False on a libpng error (text in err). Only plain data lives in this frame, so that
// an error may jump back over it.
bool Read(const uint8_t* data, size_t size, Header* header, RowSink sink, void* context, uint8_t* row,
          PngError* err)
{
    MemReader reader{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, err, ErrorFn, WarningFn);
    if (!png) {
        std::snprintf(err->text, sizeof err->text, "PNG: out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(err->text, sizeof err->text, "PNG: out of memory");
        return false;
    }
    if (setjmp(err->jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, 65535, 65535);
    // Every IDAT chunk's CRC is checked, which catches damaged data; the zlib stream's Adler-32
    // over the inflated rows would check it a second time, at a tenth of the decode's time.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_set_read_fn(png, &reader, ReadFn);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    header->colourType = png_get_color_type(png, info);
    header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header->alpha = (header->colourType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
    if (!sink) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }

    // Every kind of pixel to 8-bit B, G, R, A, colours corrected to sRGB by the file's gamma.
    int intent = 0;
    double gamma = 0.0;
    if (!png_get_sRGB(png, info, &intent) && png_get_gAMA(png, info, &gamma))
        png_set_gamma(png, PNG_DEFAULT_sRGB, gamma);
    if (header->colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (header->colourType == PNG_COLOR_TYPE_GRAY && header->bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (trns)
        png_set_tRNS_to_alpha(png);
    if (header->bitDepth == 16)
        png_set_scale_16(png);
    if ((header->colourType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if (!header->alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(header->width) * 4)
        png_error(png, "unexpected row size");

    const int width = int(header->width), height = int(header->height);
    if (!header->interlaced) {
        for (int y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            sink(context, y, row, 0, width, 1);
        }
    } else {
        // Each pass comes as a picture of its own, its pixels spread over the whole (as libpng
        // skips the passes that hold no pixel).
        for (int pass = 0; pass < 7; ++pass) {
            const int columns = int(PNG_PASS_COLS(header->width, pass));
            const int rows = int(PNG_PASS_ROWS(header->height, pass));
            if (columns == 0 || rows == 0)
                continue;
            for (int r = 0; r < rows; ++r) {
                png_read_row(png, row, nullptr);
                sink(context, int(PNG_ROW_FROM_PASS_ROW(r, pass)), row, int(PNG_PASS_START_COL(pass)), columns,
                     1 << PNG_PASS_COL_SHIFT(pass));
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void ToReducer(void* context, int y, const uint8_t* bgra, int x0, int count, int step)
{
    static_cast<PLRowReducer*>(context)->PutRow(y, bgra, x0, count, step);
}

// Bytes of the picture's filtered rows before compression.
uint64_t RawBytes(const Header& h)
{
    const int channels = h.colourType == PNG_COLOR_TYPE_PALETTE ? 1
                         : (h.colourType & PNG_COLOR_MASK_COLOR) ? 3
                                                                  : 1;
    const uint64_t bits = uint64_t(channels + ((h.colourType & PNG_COLOR_MASK_ALPHA) ? 1 : 0)) * uint64_t(h.bitDepth);
    return uint64_t(h.height) * (1 + (uint64_t(h.width) * bits + 7) / 8);
}

} // namespace

void PLPNGDecoder::Open(PLDataSource& src)
{
    Close();
    TakeBytes(src);
    try {
        Header header;
        PngError err{};
        if (!Read(Bytes().data(), Bytes().size(), &header, nullptr, nullptr, nullptr, &err))
            throw PLTextException(PL_ERRBAD_INPUT, err.text);
        PLCheckPictureSize(header.width, header.height);
        // the rows' largest expansion, and the zlib stream's header and checks
        if (RawBytes(header) > CompressedBytes(Bytes()) * kMostInflation + 64)
            throw PLTextException(PL_ERRBAD_INPUT, "PNG: the picture is larger than its data can hold");
        m_interlaced = header.interlaced;
        SetPictureInfo(int(header.width), int(header.height), header.alpha, false, RowOrder());
    } catch (...) {
        Close();
        throw;
    }
}

PLRowReducer::Order PLPNGDecoder::RowOrder() const
{
    return m_interlaced ? PLRowReducer::Order::Any : PLRowReducer::Order::Sequential;
}

void PLPNGDecoder::GetImage(PLBmp& bmp)
{
    RequireOpen();
    CheckTarget(bmp);
    PLRowReducer rows(bmp, m_fullWidth, m_fullHeight, m_factor, RowOrder());
    std::vector<uint8_t> row(size_t(m_fullWidth) * 4);
    Header header;
    PngError err{};
    if (!Read(Bytes().data(), Bytes().size(), &header, ToReducer, &rows, row.data(), &err))
        throw PLTextException(PL_ERRDECODER, err.text);
    if (int(header.width) != m_fullWidth || int(header.height) != m_fullHeight)
        throw PLTextException(PL_ERRDECODER, "PNG: size changed.");
    rows.Finish();
}
