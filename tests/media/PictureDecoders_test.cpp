// Every picture format decodes to known pixels; broken files fail with codes 6 or 7.
#include "LargePictures.h"
#include "PictureFixtures.h"

#include "media/AnyDecoder.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <tiffio.h>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

using namespace fixtures;

// The largest single allocation while tracking is on, to see that no pixel memory is taken
// for data a file does not hold.
namespace {
std::atomic<bool> g_trackAllocations{false};
std::atomic<size_t> g_largestAllocation{0};
} // namespace

void* operator new(size_t size)
{
    if (g_trackAllocations.load(std::memory_order_relaxed)) {
        size_t seen = g_largestAllocation.load();
        while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

struct FormatCase {
    const char* name;
    const char* ext;
    int tolerance;
    std::function<Bytes(const QString& path, const Raster&)> make;
};

Bytes ViaQImage(const QString& path, const Raster& r, const char* format, bool grey = false)
{
    QImage img = ToQImage(r);
    if (grey)
        img = img.convertToFormat(QImage::Format_Grayscale8);
    EXPECT_TRUE(img.save(path, format));
    return ReadFile(path);
}

const FormatCase kFormats[] = {
    {"jpeg", "jpg", 3, [](const QString&, const Raster& r) { return EncodeJpeg(r); }},
    {"png", "png", 0, [](const QString& p, const Raster& r) { return ViaQImage(p, r, "PNG"); }},
    {"gif", "gif", 0, [](const QString& p, const Raster& r) { return EncodeGif(p, r); }},
    {"tiff", "tif", 0, [](const QString& p, const Raster& r) { return EncodeTiff(p, r); }},
    {"bmp", "bmp", 0, [](const QString& p, const Raster& r) { return ViaQImage(p, r, "BMP"); }},
    {"ppm", "ppm", 0, [](const QString& p, const Raster& r) { return ViaQImage(p, r, "PPM"); }},
    {"tga", "tga", 0, [](const QString&, const Raster& r) { return EncodeTga(r); }},
    {"pcx", "pcx", 0, [](const QString&, const Raster& r) { return EncodePcx(r); }},
    {"psd", "psd", 0, [](const QString&, const Raster& r) { return EncodePsd(r); }},
    {"png_interlaced", "png", 0, [](const QString& p, const Raster& r) { return EncodePngInterlaced(p, r); }},
    {"gif_interlaced", "gif", 0, [](const QString& p, const Raster& r) { return EncodeGif(p, r, -1, true); }},
    {"tiff_bottom_up", "tif", 0,
     [](const QString& p, const Raster& r) { return EncodeTiff(p, r, TiffLayout::BottomUp); }},
    {"tiff_tiled", "tif", 0, [](const QString& p, const Raster& r) { return EncodeTiff(p, r, TiffLayout::Tiles); }},
    {"tiff_planes", "tif", 0, [](const QString& p, const Raster& r) { return EncodeTiff(p, r, TiffLayout::Planes); }},
    {"tiff_jpeg", "tif", 8, [](const QString& p, const Raster& r) { return EncodeTiff(p, r, TiffLayout::JpegYCbCr); }},
};

class PictureFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    QString Path(const char* ext) const { return m_dir.filePath(QStringLiteral("pic.") + QLatin1String(ext)); }
    QTemporaryDir m_dir;
};

// Compares a decoded BGRA frame (any row order) with the raster.
void ExpectPixels(const uint8_t* frame, int stride, const Raster& r, int tolerance)
{
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* row = stride < 0 ? frame + ptrdiff_t(r.height - 1 - y) * -stride : frame + ptrdiff_t(y) * stride;
        for (int x = 0; x < r.width; ++x) {
            const uint8_t* want = r.At(x, y);
            const uint8_t* got = row + x * 4;
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(got[2 - c], want[r.channels == 1 ? 0 : c], tolerance) << "at " << x << "," << y;
            ASSERT_EQ(got[3], 255);
        }
    }
}

} // namespace

TEST_P(PictureFormats, DecodesKnownPixels)
{
    const FormatCase& fc = GetParam();
    const Raster r = Quadrants(16, 16);
    const QString path = Path(fc.ext);
    const Bytes bytes = fc.make(path, r);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(WriteFile(path, bytes));

    PLAnyDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(path));
    EXPECT_EQ(dec.GetWidth(), 16);
    EXPECT_EQ(dec.GetHeight(), 16);
    EXPECT_EQ(dec.GetBitsPerPixel(), 32);
    EXPECT_FALSE(dec.IsVideo());
    int stride = 0;
    const uint8_t* frame = dec.GetFrameAtTime(0.0, &stride);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(stride, -16 * 4); // the kept copy is stored bottom-up
    ExpectPixels(frame, stride, r, fc.tolerance);

    // Frame 5 of a picture is the whole picture, the same block as the frame at 0 s.
    int stride5 = 0;
    EXPECT_EQ(dec.GetFrame(5, &stride5), frame);
    EXPECT_EQ(stride5, stride);
    EXPECT_EQ(dec.GetFrameCount(), 0);
    EXPECT_EQ(dec.GetDuration(), 0.0);

    // Asked for half its size, it comes out at half its size, every pixel the colour of the
    // block it stands for.
    PLMemSource src(bytes.data(), bytes.size(), path);
    PLAnyPicDecoder reduced;
    reduced.SetRequestedSize(8, 8);
    reduced.Open(src);
    ASSERT_EQ(reduced.GetWidth(), 8);
    ASSERT_EQ(reduced.GetHeight(), 8);
    PLAnyInvBmp bmp;
    reduced.MakeBmp(bmp);
    ExpectPixels(bmp.GetLowestRow(), bmp.GetStride(), Quadrants(8, 8), fc.tolerance);
}

TEST_P(PictureFormats, TruncatedOrCorruptFailsWithCode)
{
    const FormatCase& fc = GetParam();
    const Raster r = Quadrants(64, 48);
    const Bytes bytes = fc.make(Path(fc.ext), r);
    ASSERT_GT(bytes.size(), 40u);

    // Cut in the middle of the pixel data, and the header alone.
    for (const size_t keep : {bytes.size() / 2, size_t(12)}) {
        const Bytes cut(bytes.begin(), bytes.begin() + ptrdiff_t(keep));
        PLMemSource src(cut.data(), cut.size(), QStringLiteral("cut.") + QLatin1String(fc.ext));
        PLAnyPicDecoder dec;
        try {
            dec.Open(src);
            PLAnyBmp bmp;
            dec.MakeBmp(bmp);
            ADD_FAILURE() << fc.name << " cut to " << keep << " bytes decoded";
        } catch (const PLTextException& e) {
            EXPECT_TRUE(e.GetCode() == PL_ERRBAD_INPUT || e.GetCode() == PL_ERRDECODER) << e.GetCode();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, PictureFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureDecoders, GreyFormatsComeOutAsEqualColourBytes)
{
    QTemporaryDir dir;
    const Raster grey = Grey(8, 8, 77);
    const QString pgm = dir.filePath(QStringLiteral("g.pgm"));
    ASSERT_TRUE(ToQImage(grey).convertToFormat(QImage::Format_Grayscale8).save(pgm, "PGM"));
    const QString jpg = dir.filePath(QStringLiteral("g.jpg"));
    ASSERT_TRUE(WriteFile(jpg, EncodeJpeg(grey)));
    for (const QString& path : {pgm, jpg}) {
        PLAnyDecoder dec;
        ASSERT_TRUE(dec.OpenFile2(path)) << path.toStdString();
        int stride = 0;
        const uint8_t* p = dec.GetFrameAtTime(0, &stride);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_NEAR(p[0], 77, 1);
    }
}

TEST(PictureDecoders, TextPpmAndTransparentGif)
{
    const std::string ppm = "P3\n# comment\n2 1\n255\n255 0 0  0 0 255\n";
    PLMemSource src(reinterpret_cast<const uint8_t*>(ppm.data()), ppm.size(), QStringLiteral("a.ppm"));
    PLAnyPicDecoder dec;
    PLAnyBmp bmp;
    dec.Open(src);
    dec.MakeBmp(bmp);
    EXPECT_EQ(bmp.GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(bmp.GetPixel(1, 0), 0xFF0000FFu);

    QTemporaryDir dir;
    Raster r = Quadrants(4, 4);
    const Bytes gif = EncodeGif(dir.filePath(QStringLiteral("t.gif")), r, 0); // red is entry 0
    PLMemSource gsrc(gif.data(), gif.size());
    PLAnyPicDecoder gdec;
    PLAnyBmp gbmp;
    gdec.Open(gsrc);
    EXPECT_TRUE(gdec.HasAlpha());
    gdec.MakeBmp(gbmp);
    EXPECT_EQ(gbmp.GetPixel(0, 0), 0u); // transparent
    EXPECT_EQ(gbmp.GetPixel(3, 0), 0xFF00FF00u);
}

TEST(PictureDecoders, UnknownAndUnsupportedAreBadInput)
{
    const Bytes junk(100, 0x42);
    const Bytes wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0};
    const struct {
        const Bytes* bytes;
        const char* name;
    } cases[] = {{&junk, "x.png"}, {&junk, "x.pict"}, {&wmf, "x.wmf"}, {&junk, "x.eps"}, {&junk, ""}};
    for (const auto& c : cases) {
        PLMemSource src(c.bytes->data(), c.bytes->size(), QString::fromLatin1(c.name));
        PLAnyDecoder dec;
        try {
            dec.Open(src);
            ADD_FAILURE() << c.name << " opened";
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), PL_ERRBAD_INPUT) << c.name;
        }
        EXPECT_FALSE(dec.IsOpen());
    }
    PLAnyDecoder dec;
    EXPECT_FALSE(dec.OpenFile2(QDir::temp().filePath(QStringLiteral("missing-picture.jpg"))));
    int stride = 0;
    EXPECT_EQ(dec.GetFrameAtTime(0, &stride), nullptr);
}

// Translucent pictures come out with straight alpha, so that a compositor premultiplying
// them once does not darken them twice.
TEST(PictureDecoders, TranslucentPicturesKeepStraightAlpha)
{
    QTemporaryDir dir;
    const RgbaRow row = {{200, 100, 50, 128}, {10, 20, 30, 255}, {240, 60, 90, 17}};
    const struct {
        const char* name;
        Bytes bytes;
        int tolerance; // the TIFF library hands out premultiplied colours
    } cases[] = {
        {"a.png", EncodePngAlpha(dir.filePath(QStringLiteral("a.png")), row), 0},
        {"a.tga", EncodeTgaAlpha(row), 0},
        {"a.bmp", EncodeBmpAlpha(row), 0},
        {"a.psd", EncodePsdAlpha(row), 0},
        {"a.tif", EncodeTiffAlpha(dir.filePath(QStringLiteral("a.tif")), row), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        PLMemSource src(c.bytes.data(), c.bytes.size(), QString::fromLatin1(c.name));
        PLAnyPicDecoder dec;
        PLAnyBmp bmp;
        dec.Open(src);
        EXPECT_TRUE(dec.HasAlpha());
        dec.MakeBmp(bmp);
        ASSERT_EQ(bmp.GetWidth(), int(row.size()));
        for (size_t x = 0; x < row.size(); ++x) {
            const uint8_t* p = bmp.GetLine(0) + x * 4;
            EXPECT_EQ(p[3], row[x][3]) << x;
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(p[2 - ch], row[x][size_t(ch)], c.tolerance) << x << " channel " << ch;
        }
    }
}

// Headers that declare a picture far larger than the bytes after them are refused before any
// pixel memory is taken, raw data against its size and run-length data against the least
// bytes that could expand to the picture, a GIF frame or PNG rows against what their codes can
// fill; so is a coding no decoder here reads.
TEST(PictureDecoders, DeclaredPicturesLargerThanTheirDataAreRefusedUnallocated)
{
    constexpr uint32_t kSide = 11000; // about 480 MB of pixels
    const Bytes junk(64, 0x55);
    auto bmp = [&](uint16_t bpp, uint32_t compression) {
        Bytes b = {'B', 'M'};
        Le32(b, 0);
        Le32(b, 0);
        Le32(b, 54 + (bpp == 8 ? 1024 : 0));
        Le32(b, 40);
        Le32(b, kSide);
        Le32(b, kSide);
        Le16(b, 1);
        Le16(b, bpp);
        Le32(b, compression);
        b.resize(54 + (bpp == 8 ? 1024 : 0), 0);
        b.insert(b.end(), {0, 0, 0, 1}); // end of line, end of picture
        return b;
    };
    auto tga = [&](uint8_t type) {
        Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        Le16(b, kSide);
        Le16(b, kSide);
        b.insert(b.end(), {24, 0x20});
        b.insert(b.end(), junk.begin(), junk.end());
        return b;
    };
    auto pcx = [&](uint8_t encoding) {
        Bytes b = {10, 5, encoding, 8, 0, 0, 0, 0};
        Le16(b, kSide - 1);
        Le16(b, kSide - 1);
        b.resize(65, 0);
        b.push_back(3);
        Le16(b, kSide);
        b.resize(128, 0);
        b.insert(b.end(), junk.begin(), junk.end());
        return b;
    };
    auto pnm = [&](const char* kind) {
        const std::string head = std::string(kind) + "\n11000 11000\n255\n";
        Bytes b(head.begin(), head.end());
        b.insert(b.end(), junk.begin(), junk.end());
        return b;
    };
    auto psd = [&](uint16_t compression) {
        Bytes b = PsdHeader(3, kSide, kSide);
        b.back() = uint8_t(compression);
        b.insert(b.end(), junk.begin(), junk.end());
        return b;
    };
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"raw.bmp", bmp(24, 0)}, {"rle8.bmp", bmp(8, 1)}, {"raw.tga", tga(2)},  {"rle.tga", tga(10)},
        {"raw.pcx", pcx(0)},     {"rle.pcx", pcx(1)},     {"raw.ppm", pnm("P6")}, {"text.ppm", pnm("P3")},
        {"raw.psd", psd(0)},     {"packed.psd", psd(1)},
        {"cut.gif", largepictures::GifFrameCutShort(11585)}, {"cut.png", largepictures::PngCutShort(11585)},
        {"unknown.tif", largepictures::TiffOfUnknownCompression(2050, 65132)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLMemSource src(c.bytes.data(), c.bytes.size(), QString::fromLatin1(c.name));
        PLAnyPicDecoder dec;
        g_largestAllocation = 0;
        g_trackAllocations = true;
        try {
            dec.Open(src);
            ADD_FAILURE() << "opened";
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), PL_ERRBAD_INPUT);
        }
        g_trackAllocations = false;
        EXPECT_LT(g_largestAllocation.load(), size_t(1) << 20);
    }

    // Flat pictures packed as tightly as their formats allow still open.
    constexpr uint32_t kW = 300, kH = 200;
    Bytes rleBmp = {'B', 'M'};
    Le32(rleBmp, 0);
    Le32(rleBmp, 0);
    Le32(rleBmp, 54 + 1024);
    Le32(rleBmp, 40);
    Le32(rleBmp, kW);
    Le32(rleBmp, kH);
    Le16(rleBmp, 1);
    Le16(rleBmp, 8);
    Le32(rleBmp, 1);
    rleBmp.resize(54, 0);
    for (int i = 0; i < 256; ++i)
        rleBmp.insert(rleBmp.end(), {uint8_t(i), 0, 0, 0});
    for (uint32_t y = 0; y < kH; ++y)
        rleBmp.insert(rleBmp.end(), {255, 7, kW - 255, 7, 0, 0});
    rleBmp.insert(rleBmp.end(), {0, 1});
    Bytes rleTga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Le16(rleTga, kW);
    Le16(rleTga, kH);
    rleTga.insert(rleTga.end(), {24, 0x20});
    for (uint32_t left = kW * kH; left > 0; left -= std::min<uint32_t>(left, 128))
        rleTga.insert(rleTga.end(), {uint8_t(0x80 | (std::min<uint32_t>(left, 128) - 1)), 7, 0, 0});
    for (const auto& [name, bytes] : {std::pair{"flat.bmp", rleBmp}, {"flat.tga", rleTga}}) {
        PLMemSource src(bytes.data(), bytes.size(), QString::fromLatin1(name));
        PLAnyPicDecoder dec;
        PLAnyBmp out;
        dec.Open(src);
        dec.MakeBmp(out);
        EXPECT_EQ(out.GetPixel(int(kW) - 1, int(kH) - 1), 0xFF000007u) << name;
    }
}

// A TIFF is held to what its data can hold at its compression: a blank page, as small as each
// coding makes one, still opens and decodes; a few bytes that claim a whole strip of rows
// (libtiff fills a fax strip that ends early) are refused before a pixel is made.
TEST(PictureDecoders, TiffPicturesLargerThanTheirDataAreRefused)
{
    QTemporaryDir dir;
    constexpr uint32_t kSide = 2048;
    const struct {
        const char* name;
        uint16_t compression;
        uint16_t bits;
    } blanks[] = {
        {"none", COMPRESSION_NONE, 8},      {"packbits", COMPRESSION_PACKBITS, 8}, {"lzw", COMPRESSION_LZW, 8},
        {"deflate", COMPRESSION_ADOBE_DEFLATE, 8}, {"jpeg", COMPRESSION_JPEG, 8}, {"fax3", COMPRESSION_CCITTFAX3, 1},
        {"fax4", COMPRESSION_CCITTFAX4, 1},
    };
    for (const auto& c : blanks) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".tif"));
        TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kSide);
        const std::vector<uint8_t> row(kSide, 0);
        for (uint32_t y = 0; y < kSide; ++y)
            ASSERT_EQ(TIFFWriteScanline(tif, const_cast<uint8_t*>(row.data()), y, 0), 1);
        TIFFClose(tif);
        const Bytes bytes = ReadFile(path);
        PLMemSource src(bytes.data(), bytes.size(), path);
        PLTIFFDecoder dec;
        PLAnyBmp out;
        ASSERT_NO_THROW(dec.Open(src)) << bytes.size() << " bytes";
        dec.MakeBmp(out);
        EXPECT_EQ(out.GetWidth(), int(kSide));
    }

    QFile corpus(testsupport::SourceDir() + QStringLiteral("/fuzz/corpus/picture_tiff/rlew-claims-133-megapixels.tif"));
    ASSERT_TRUE(corpus.open(QIODevice::ReadOnly));
    const QByteArray claims = corpus.readAll();
    PLMemSource src(reinterpret_cast<const uint8_t*>(claims.constData()), size_t(claims.size()), QStringLiteral("a.tif"));
    PLTIFFDecoder dec;
    try {
        dec.Open(src);
        ADD_FAILURE() << "opened at " << dec.GetWidth() << " x " << dec.GetHeight();
    } catch (const PLTextException& e) {
        EXPECT_EQ(e.GetCode(), PL_ERRBAD_INPUT);
    }
}

TEST(PictureDecoders, ColourMappedTgaIsNotTakenForPcx)
{
    // Starts with 10 (its id length), as a PCX file would.
    const Bytes tga = {10, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0x20, // header
                       'i', 'i', 'i', 'i', 'i', 'i', 'i', 'i', 'i', 'i',              // id
                       0, 0, 255, 255, 0, 0, // palette: red, blue (stored B, G, R)
                       1, 0};
    PLMemSource src(tga.data(), tga.size(), QStringLiteral("mapped.TGA"));
    PLAnyPicDecoder dec;
    PLAnyBmp bmp;
    dec.Open(src);
    dec.MakeBmp(bmp);
    EXPECT_EQ(bmp.GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(bmp.GetPixel(1, 0), 0xFFFF0000u);
}

// Blocks are averaged with their colours weighted by alpha, edge blocks over the pixels they
// hold, pixels never given count as transparent; rows may come in any order where asked.
TEST(RowReducer, MeansOfBlocksWeightedByAlpha)
{
    // 5 x 3, factor 2: blocks of 2 x 2, 1 x 2, 2 x 1 and 1 x 1.
    const uint8_t red[4] = {0, 0, 255, 255}, clear[4] = {0, 0, 0, 0}, grey[4] = {100, 100, 100, 255};
    const uint8_t* rows[3][5] = {{red, clear, grey, grey, red},
                                 {red, clear, grey, grey, grey},
                                 {grey, grey, red, clear, nullptr}};
    for (const auto order : {PLRowReducer::Order::Sequential, PLRowReducer::Order::Any}) {
        PLAnyBmp target;
        target.Create(3, 2, 32, true);
        target.SetPixel(2, 1, 0x12345678u); // overwritten
        PLRowReducer reducer(target, 5, 3, 2, order);
        const int sequence[3] = {order == PLRowReducer::Order::Any ? 2 : 0, 1, order == PLRowReducer::Order::Any ? 0 : 2};
        for (int y : sequence) {
            uint8_t line[5 * 4] = {};
            int count = 0;
            for (int x = 0; x < 5 && rows[y][x]; ++x, ++count)
                std::memcpy(line + x * 4, rows[y][x], 4);
            reducer.PutRow(y, line, 0, count);
        }
        reducer.Finish();
        EXPECT_EQ(target.GetPixel(0, 0), 0x80FF0000u); // red over half of it: red at half alpha
        EXPECT_EQ(target.GetPixel(1, 0), 0xFF646464u);
        EXPECT_EQ(target.GetPixel(2, 0), 0xFFB23232u); // one red, one grey
        EXPECT_EQ(target.GetPixel(0, 1), 0xFF646464u);
        EXPECT_EQ(target.GetPixel(1, 1), 0x80FF0000u); // red and a clear pixel
        EXPECT_EQ(target.GetPixel(2, 1), 0u);          // never given
    }
}

namespace {

// What the decoders asked the memory gate for, at most.
class GateRecorder : public PLMemoryGate {
public:
    void Admit(int64_t width, int64_t height) override { most = std::max(most, width * height); }
    int64_t most = 0;
};

Bytes BlankTiff(const QString& path, uint32_t side)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
    const std::vector<uint8_t> row((side + 7) / 8, 0);
    for (uint32_t y = 0; y < side; ++y)
        TIFFWriteScanline(tif, const_cast<uint8_t*>(row.data()), y, 0);
    TIFFClose(tif);
    return ReadFile(path);
}

} // namespace

// Pictures of many megapixels packed as tightly as their formats allow open for their size
// without their pixels being made, and decode row by row into the reduced size asked for:
// neither the decoder nor the caller holds the picture at its full size.
TEST(PictureDecoders, LargePicturesDecodeRowByRowIntoTheRequestedSize)
{
    using namespace largepictures;
    QTemporaryDir dir;
    constexpr int kSide = 4096;
    const struct {
        const char* name;
        int side;
        Bytes bytes;
        uint32_t centre; // A, R, G, B
    } cases[] = {
        {"screen.gif", 11585, GifScreenOfOnePixel(11585), 0u},
        {"one_bit.png", kSide, PngOfOneColour(kSide, 1, 0), 0xFF000000u},
        {"rgba.png", kSide, PngOfOneColour(kSide, 8, 6, 0x80), 0x80808080u},
        {"rle8.bmp", kSide, BmpRle8(kSide), 0xFF00FF00u},
        {"rle.tga", kSide, TgaRle(kSide), 0xFF0000FFu},
        {"rle.pcx", kSide, PcxRle(kSide), 0xFFFFFF00u},
        {"packed.psd", kSide, PsdPackBits(kSide), 0xFF808080u},
        {"packed.tif", kSide, BlankTiff(dir.filePath(QStringLiteral("packed.tif")), kSide), 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t pixels = size_t(c.side) * size_t(c.side);
        PLMemSource src(c.bytes.data(), c.bytes.size(), QString::fromLatin1(c.name));
        g_largestAllocation = 0;
        g_trackAllocations = true;
        PLAnyPicDecoder whole;
        whole.Open(src);
        g_trackAllocations = false;
        EXPECT_EQ(whole.GetWidth(), c.side);
        EXPECT_LT(g_largestAllocation.load(), c.bytes.size() + pixels / 64);

        GateRecorder gate;
        PLAnyPicDecoder dec;
        dec.SetRequestedSize(96, 96);
        dec.SetMemoryGate(&gate);
        PLAnyBmp bmp;
        g_largestAllocation = 0;
        g_trackAllocations = true;
        dec.Open(src);
        dec.MakeBmp(bmp);
        g_trackAllocations = false;
        EXPECT_GE(dec.GetWidth(), 96);
        EXPECT_LT(dec.GetWidth(), 2 * 96);
        EXPECT_EQ(gate.most, int64_t(dec.GetWidth()) * dec.GetHeight());
        EXPECT_LT(g_largestAllocation.load(), c.bytes.size() + pixels / 64);
        EXPECT_EQ(bmp.GetPixel(bmp.GetWidth() / 2, bmp.GetHeight() / 2), c.centre);
    }
}

// A PNG whose compressed rows were damaged after it was written is refused when its pixels are
// decoded, whether the rows or the chunk's CRC were hit, at full size and reduced.
TEST(PictureDecoders, PngOfDamagedRowsIsRefused)
{
    constexpr int kSide = 64;
    const Bytes good = largepictures::PngOfOneColour(kSide, 8, 6, 0x80);
    constexpr size_t kIdat = 8 + 25; // signature and IHDR chunk
    ASSERT_EQ(std::memcmp(&good[kIdat + 4], "IDAT", 4), 0);
    const size_t length = size_t(good[kIdat]) << 24 | size_t(good[kIdat + 1]) << 16 |
                          size_t(good[kIdat + 2]) << 8 | good[kIdat + 3];
    const struct {
        const char* name;
        size_t at;
    } cases[] = {
        {"first row byte", kIdat + 8 + 2},
        {"middle of the rows", kIdat + 8 + length / 2},
        {"last check byte", kIdat + 8 + length + 3},
    };
    for (const int request : {0, 16}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (request ? " reduced" : " full size"));
            Bytes bytes = good;
            bytes[c.at] ^= 0x10;
            PLMemSource src(bytes.data(), bytes.size(), QStringLiteral("damaged.png"));
            PLAnyPicDecoder dec;
            if (request)
                dec.SetRequestedSize(request, request);
            PLAnyBmp bmp;
            EXPECT_THROW(
                {
                    dec.Open(src);
                    dec.MakeBmp(bmp);
                },
                PLTextException);
        }
    }
    PLMemSource src(good.data(), good.size(), QStringLiteral("good.png"));
    PLAnyPicDecoder dec;
    PLAnyBmp bmp;
    dec.Open(src);
    dec.MakeBmp(bmp);
    EXPECT_EQ(bmp.GetPixel(kSide / 2, kSide / 2), 0x80808080u);
}

// Rows of an interlaced picture come in any order and are summed for the whole reduced
// picture: a large request is reduced further rather than summed at any size.
TEST(PictureDecoders, InterlacedPicturesAreSummedAtABoundedSize)
{
    const Bytes gif = largepictures::GifScreenOfOnePixel(11585, true);
    PLMemSource src(gif.data(), gif.size(), QStringLiteral("interlaced.gif"));
    PLAnyPicDecoder dec;
    dec.SetRequestedSize(4000, 4000);
    PLAnyBmp bmp;
    g_largestAllocation = 0;
    g_trackAllocations = true;
    dec.Open(src);
    dec.MakeBmp(bmp);
    g_trackAllocations = false;
    EXPECT_EQ(dec.GetWidth(), 1931); // a sixth
    EXPECT_LE(int64_t(dec.GetWidth()) * dec.GetHeight(), PL_MOST_SUMMED_PIXELS);
    EXPECT_LE(g_largestAllocation.load(), size_t(PL_MOST_SUMMED_PIXELS) * 16);
    EXPECT_EQ(bmp.GetPixel(0, 0), 0x07FF0000u); // red over a thirty-sixth of the block
}
