#include "media/PicDecoders.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

thread_local char t_lastError[256];

void ErrorHandler(const char* module, const char* fmt, va_list ap)
{
    char text[200];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::snprintf(t_lastError, sizeof t_lastError, "%s: %s", module ? module : "TIFF", text);
}

void WarningHandler(const char*, const char*, va_list) {}

int ErrorHandlerR(TIFF*, void*, const char* module, const char* fmt, va_list ap)
{
    ErrorHandler(module, fmt, ap);
    return 1;
}

int WarningHandlerR(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Largest single block libtiff may allocate for one file (strips, tiles, tables).
constexpr tmsize_t kMaxTiffAlloc = tmsize_t(256) << 20;

void InstallHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(ErrorHandler);
        TIFFSetWarningHandler(WarningHandler);
    });
}

struct MemFile {
    const uint8_t* data;
    toff_t size;
    toff_t pos;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<MemFile*>(h);
    if (n <= 0 || f->pos >= f->size)
        return 0;
    const toff_t count = std::min<toff_t>(toff_t(n), f->size - f->pos);
    std::memcpy(buf, f->data + f->pos, size_t(count));
    f->pos += count;
    return tmsize_t(count);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t SeekProc(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemFile*>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = f->pos;
    else if (whence == SEEK_END)
        base = f->size;
    const toff_t target = base + off;
    if (target > f->size || (whence != SEEK_SET && target < base))
        return toff_t(-1);
    f->pos = target;
    return f->pos;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t h)
{
    return static_cast<MemFile*>(h)->size;
}

int MapProc(thandle_t h, void** base, toff_t* size)
{
    auto* f = static_cast<MemFile*>(h);
    *base = const_cast<uint8_t*>(f->data);
    *size = f->size;
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// The most pixels a TIFF file of that many bytes can decode to: at each compression's largest
// expansion of its data, for the fax codings the fewest bits a row may take. A file that
// claims more is refused before anything is allocated for it (libtiff pads a fax strip that
// ends early, so a few bytes could otherwise stand for a whole page of any height).
uint64_t MostPixels(uint16_t compression, uint64_t bitsPerPixel, uint64_t width, uint64_t bytes)
{
    const uint64_t bits = bytes * 8;
    bitsPerPixel = std::max<uint64_t>(bitsPerPixel, 1);
    switch (compression) {
    case COMPRESSION_NONE:
        return bits / bitsPerPixel;
    case COMPRESSION_PACKBITS: // two bytes repeat one up to 128 times
        return bits * 64 / bitsPerPixel;
    case COMPRESSION_LZW: // a code of 9 bits at least stands for at most 4096 bytes
        return bits / 9 * 4096 * 8 / bitsPerPixel;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return bits * 1032 / bitsPerPixel;
    case COMPRESSION_CCITTRLE: // every row starts on a byte
        return bytes * width;
    case COMPRESSION_CCITTRLEW: // every row starts on a 16-bit word
        return bytes / 2 * width;
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: // a row like the one before takes a bit
        return bits * width;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: // a block of 8 x 8 takes a bit at least
        return bits * 64;
    default: // the other codings (LZMA, ZSTD, ...) reach no more than this
        return bits * 65536 / bitsPerPixel;
    }
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

std::unique_ptr<TIFF, TiffCloser> OpenTiff(MemFile& file, int failCode)
{
    InstallHandlers();
    t_lastError[0] = 0;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw PLTextException(failCode, "TIFF: out of memory");
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ErrorHandlerR, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), WarningHandlerR, nullptr);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("memory", "r", &file, ReadProc, WriteProc, SeekProc,
                                                            CloseProc, SizeProc, MapProc, UnmapProc, options.get()));
    if (!tif)
        throw PLTextException(failCode, std::string("TIFF: ") + (t_lastError[0] ? t_lastError : "cannot open"));
    return tif;
}

// Mirrorings that turn the rows as stored into the picture seen from the top left.
struct Flips {
    bool vertical = false;
    bool horizontal = false;
};

Flips FlipsOf(uint16_t orientation)
{
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_RIGHTTOP: return {false, true};
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT: return {true, true};
    case ORIENTATION_BOTLEFT:
    case ORIENTATION_LEFTBOT: return {true, false};
    default: return {};
    }
}

struct ImageEnd {
    void operator()(TIFFRGBAImage* img) const { TIFFRGBAImageEnd(img); }
};

// Rows read at once where libtiff reads whole strips or tiles: a strip or tile row, or fewer
// when that is large (whole multiples of 16, so that subsampled colours stay whole).
uint32_t ChunkRows(TIFF* tif, uint32_t width)
{
    uint32_t rows = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    const uint32_t most = std::max<uint32_t>(16, uint32_t((uint64_t(32) << 20) / (uint64_t(width) * 4)) / 16 * 16);
    return rows == 0 || rows > most ? most : rows;
}

[[noreturn]] void ReadFailed()
{
    throw PLTextException(PL_ERRDECODER, std::string("TIFF: ") + (t_lastError[0] ? t_lastError : "read failed"));
}

} // namespace

void PLTIFFDecoder::Open(PLDataSource& src)
{
    Close();
    TakeBytes(src);
    try {
        MemFile file{Bytes().data(), Bytes().size(), 0};
        auto tif = OpenTiff(file, PL_ERRBAD_INPUT);
        uint32_t width = 0, height = 0;
        uint16_t photometric = PHOTOMETRIC_RGB, extra = 0, compression = COMPRESSION_NONE;
        uint16_t bitsPerSample = 1, samples = 1;
        uint16_t* extraTypes = nullptr;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        PLCheckPictureSize(width, height);
        if (!TIFFIsCODECConfigured(compression))
            throw PLTextException(PL_ERRBAD_INPUT, "TIFF: the compression is not supported");
        // colour samples may be subsampled: only the first counts in full
        const uint64_t pixelBits = photometric == PHOTOMETRIC_YCBCR ? bitsPerSample : uint64_t(bitsPerSample) * samples;
        if (uint64_t(width) * height > MostPixels(compression, pixelBits, width, Bytes().size()))
            throw PLTextException(PL_ERRBAD_INPUT, "TIFF: the picture is larger than its data can hold");
        char message[1024];
        if (!TIFFRGBAImageOK(tif.get(), message))
            throw PLTextException(PL_ERRBAD_INPUT, std::string("TIFF: ") + message);
        const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
        SetPictureInfo(int(width), int(height), extra > 0, grey);
    } catch (...) {
        Close();
        throw;
    }
}

void PLTIFFDecoder::GetImage(PLBmp& bmp)
{
    RequireOpen();
    CheckTarget(bmp);
    MemFile file{Bytes().data(), Bytes().size(), 0};
    auto tif = OpenTiff(file, PL_ERRDECODER);
    TIFFRGBAImage image;
    char message[1024];
    if (!TIFFRGBAImageBegin(&image, tif.get(), 1, message))
        throw PLTextException(PL_ERRDECODER, std::string("TIFF: ") + message);
    std::unique_ptr<TIFFRGBAImage, ImageEnd> end(&image);
    // Rows come as stored and are turned here, so that they can be read a few at a time.
    image.req_orientation = image.orientation;
    const Flips flips = FlipsOf(image.orientation);
    const uint32_t width = uint32_t(m_fullWidth), height = uint32_t(m_fullHeight);
    if (image.width != width || image.height != height)
        throw PLTextException(PL_ERRDECODER, "TIFF: size changed.");

    PLRowReducer rows(bmp, m_fullWidth, m_fullHeight, m_factor, PLRowReducer::Order::Sequential);
    std::vector<uint8_t> line(size_t(width) * 4);
    // Pixels come premultiplied as packed A, B, G, R words; bitmaps hold straight alpha.
    auto putRow = [&](uint32_t stored, const uint32_t* in) {
        uint8_t* out = line.data();
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            const uint32_t v = in[flips.horizontal ? width - 1 - x : x];
            const unsigned a = TIFFGetA(v);
            const unsigned colour[3] = {TIFFGetB(v), TIFFGetG(v), TIFFGetR(v)};
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(a == 255 ? colour[c] : a == 0 ? 0 : std::min(255u, (colour[c] * 255 + a / 2) / a));
            out[3] = uint8_t(a);
        }
        rows.PutRow(int(flips.vertical ? height - 1 - stored : stored), line.data());
    };
    if (!TIFFIsTiled(tif.get()) && image.isContig && image.put.contig && image.photometric != PHOTOMETRIC_YCBCR) {
        // Strips row by row, each decoded once.
        std::vector<uint8_t> scanline(size_t(TIFFScanlineSize(tif.get())));
        std::vector<uint32_t> raster(width);
        for (uint32_t y = 0; y < height; ++y) {
            if (scanline.empty() || TIFFReadScanline(tif.get(), scanline.data(), y, 0) < 0)
                ReadFailed();
            image.put.contig(&image, raster.data(), 0, 0, width, 1, 0, 0, scanline.data());
            putRow(y, raster.data());
        }
    } else {
        const uint32_t chunk = ChunkRows(tif.get(), width);
        std::vector<uint32_t> raster(size_t(width) * chunk);
        for (uint32_t y = 0; y < height; y += chunk) {
            const uint32_t n = std::min(chunk, height - y);
            image.row_offset = int(y);
            image.col_offset = 0;
            if (!TIFFRGBAImageGet(&image, raster.data(), width, n))
                ReadFailed();
            for (uint32_t k = 0; k < n; ++k)
                putRow(y + k, raster.data() + size_t(k) * width);
        }
    }
    rows.Finish();
}
