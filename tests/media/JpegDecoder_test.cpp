// Reduced-size JPEG decoding, EXIF capture and the date rule, broken files.
#include "PictureFixtures.h"
#include "../support/TestSupport.h"

#include "media/AnyDecoder.h"
#include "media/JpegDecoder.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>

using namespace fixtures;

TEST(JpegDecoder, FactorFromRequestedSize)
{
    const struct {
        int w, h, rw, rh, factor;
    } cases[] = {
        {3000, 2000, 96, 96, 8},     // rw 31.25, rh 20.8
        {3000, 2000, 1000, 1000, 2}, // r = 2.0
        {3000, 2000, 0, 0, 1},       // no wish
        {3000, 2000, 700, 0, 1},     // no height wished: that side's ratio is 1
        {3000, 2000, 3001, 2001, 1},
        {4000, 3000, 720, 576, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PLJPEGDecoder::ChooseFactor(c.w, c.h, c.rw, c.rh), c.factor) << c.w << "x" << c.h << " @" << c.rw;
    }
}

TEST(JpegDecoder, DecodesAtReducedSizeRoundedUp)
{
    const struct {
        int w, h, rw, rh, outW, outH;
    } cases[] = {
        {1001, 601, 500, 300, 501, 301},
        {3000, 2000, 96, 96, 375, 250},
        {40, 24, 0, 0, 40, 24},
        {40, 24, 5, 3, 5, 3},
    };
    for (const auto& c : cases) {
        const Bytes jpg = EncodeJpeg(Quadrants(c.w, c.h), 90);
        PLMemSource src(jpg.data(), jpg.size());
        PLJPEGDecoder dec;
        dec.SetRequestedSize(c.rw, c.rh);
        dec.Open(src);
        EXPECT_EQ(dec.GetWidth(), c.outW);
        EXPECT_EQ(dec.GetHeight(), c.outH);
        EXPECT_TRUE(dec.HasAlpha());
        PLAnyInvBmp bmp;
        dec.MakeBmp(bmp);
        // Top-left is red, bottom-right white, whatever the scale.
        EXPECT_NEAR(bmp.GetLine(0)[2], 255, 4);
        EXPECT_NEAR(bmp.GetLine(0)[0], 0, 4);
        const uint8_t* br = bmp.GetLine(c.outH - 1) + (c.outW - 1) * 4;
        EXPECT_NEAR(br[0], 255, 4);
        EXPECT_NEAR(br[1], 255, 4);
    }
}

// At an eighth a progressive file is read only up to its complete DC scans, which gives the
// same pixels as reading it whole; a file cut after them still fails as truncated.
TEST(JpegDecoder, ProgressiveFileAtAnEighthMatchesTheWholeDecode)
{
    Raster r{640, 480, 3, std::vector<uint8_t>(size_t(640) * 480 * 3)};
    for (size_t i = 0; i < r.pixels.size(); ++i)
        r.pixels[i] = uint8_t((i * 2654435761u) >> 24 ^ (i / 1920) ^ (i % 1920) / 7);
    const Bytes jpg = EncodeJpeg(r, 75, {}, true);

    // The library's own decode of the whole file at an eighth.
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpg.data(), static_cast<unsigned long>(jpg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    std::vector<uint8_t> whole(size_t(cinfo.output_width) * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = whole.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    PLMemSource src(jpg.data(), jpg.size());
    PLJPEGDecoder dec;
    dec.SetRequestedSize(80, 60);
    dec.Open(src);
    ASSERT_EQ(dec.GetFactor(), 8);
    PLAnyBmp bmp;
    dec.MakeBmp(bmp);
    ASSERT_EQ(bmp.GetWidth(), 80);
    for (int y = 0; y < 60; ++y)
        ASSERT_EQ(std::memcmp(bmp.GetLine(y), whole.data() + size_t(y) * 80 * 4, 80 * 4), 0) << "row " << y;

    const Bytes cut(jpg.begin(), jpg.end() - ptrdiff_t(jpg.size() / 5));
    PLMemSource cutSrc(cut.data(), cut.size());
    PLJPEGDecoder cutDec;
    cutDec.SetRequestedSize(80, 60);
    cutDec.Open(cutSrc);
    PLAnyBmp cutBmp;
    try {
        cutDec.MakeBmp(cutBmp);
        ADD_FAILURE() << "a cut file decoded";
    } catch (const PLTextException& e) {
        EXPECT_EQ(e.GetCode(), PL_ERRDECODER);
    }
}

TEST(JpegDecoder, RequestedSizeThroughTheFrontEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.JPG"));
    ASSERT_TRUE(WriteFile(path, EncodeJpeg(Quadrants(800, 600), 80)));
    PLAnyDecoder dec;
    dec.SetRequestedSize(200, 150);
    ASSERT_TRUE(dec.OpenFile2(path));
    EXPECT_EQ(dec.GetWidth(), 200);
    EXPECT_EQ(dec.GetHeight(), 150);
}

// The decoder decodes from the bytes it was opened on after its source is gone: a file's
// bytes it shares with the source that read them, bytes the caller holds it copies (the
// caller may overwrite them at once).
TEST(JpegDecoder, DecodesAfterItsSourceIsGone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.jpg"));
    const Bytes jpg = EncodeJpeg(Quadrants(64, 48), 90);
    ASSERT_TRUE(WriteFile(path, jpg));
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file source" : "caller's bytes");
        PLJPEGDecoder dec;
        if (fromFile) {
            PLFileSource src(path);
            dec.Open(src);
        } else {
            Bytes held = jpg;
            PLMemSource src(held.data(), held.size());
            dec.Open(src);
            std::fill(held.begin(), held.end(), uint8_t(0));
        }
        PLAnyInvBmp bmp;
        dec.MakeBmp(bmp);
        ASSERT_EQ(bmp.GetWidth(), 64);
        EXPECT_NEAR(bmp.GetLine(0)[2], 255, 4); // top-left red
        EXPECT_NEAR(bmp.GetLine(0)[0], 0, 4);
        const uint8_t* br = bmp.GetLine(47) + 63 * 4;
        EXPECT_NEAR(br[0], 255, 4); // bottom-right white
        EXPECT_NEAR(br[1], 255, 4);
    }
}

TEST(JpegDecoder, WrongTargetIsRefused)
{
    const Bytes jpg = EncodeJpeg(Quadrants(16, 16));
    PLMemSource src(jpg.data(), jpg.size());
    PLJPEGDecoder dec;
    dec.Open(src);
    PLAnyBmp small;
    small.Create(8, 8, 32, true);
    try {
        dec.GetImage(small);
        ADD_FAILURE() << "decoded into a smaller bitmap";
    } catch (const PLTextException& e) {
        EXPECT_EQ(e.GetCode(), PL_ERRDECODER);
    }
}

TEST(JpegDecoder, BrokenFilesFailWithDecoderCode)
{
    const Bytes good = EncodeJpeg(Quadrants(64, 64), 90);
    Bytes corrupt = good; // a writable copy
    for (size_t i = 20; i < 200 && i < corrupt.size(); ++i)
        corrupt[i] = 0xFF; // destroys the tables
    const Bytes truncated(good.begin(), good.begin() + ptrdiff_t(good.size() * 2 / 3));
    // a progressive file that ends inside the header of its second scan
    const Bytes progressive = EncodeJpeg(Quadrants(64, 64), 90, {}, true);
    size_t second = 0;
    for (size_t i = 0, found = 0; i + 1 < progressive.size() && !second; ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA && ++found == 2)
            second = i;
    ASSERT_GT(second, 0u);
    const Bytes cutInScanHeader(progressive.begin(), progressive.begin() + ptrdiff_t(second + 6));
    for (const Bytes* bytes : {&truncated, static_cast<const Bytes*>(&corrupt), &cutInScanHeader}) {
        PLMemSource src(bytes->data(), bytes->size());
        PLJPEGDecoder dec;
        try {
            dec.Open(src);
            PLAnyBmp bmp;
            dec.MakeBmp(bmp);
            ADD_FAILURE() << "broken JPEG decoded";
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), PL_ERRDECODER) << e.what();
        }
    }
}

namespace {

// The file with its frame header declaring another size.
Bytes Declare(Bytes bytes, int width, int height)
{
    for (size_t i = 0; i + 9 < bytes.size(); ++i) {
        const uint8_t marker = bytes[i + 1];
        if (bytes[i] == 0xFF && (marker == 0xC0 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA)) {
            bytes[i + 5] = uint8_t(height >> 8), bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8), bytes[i + 8] = uint8_t(width);
            return bytes;
        }
    }
    ADD_FAILURE() << "no frame header";
    return bytes;
}

} // namespace

// Every block costs a scan at least a bit: a small file whose header declares a huge picture is
// refused on opening, before anything is allocated for it, whatever the requested size.
TEST(JpegDecoder, PicturesTheirDataCannotFillAreRefused)
{
    const Bytes colour = EncodeJpeg(Quadrants(16, 16), 75, {}, true);
    const Bytes grey = EncodeJpeg(Grey(16, 16, 90), 75, {}, true);
    const Bytes baseline = EncodeJpeg(Quadrants(16, 16), 75);
    const struct {
        const Bytes* file;
        int width, height, requested;
    } table[] = {
        {&colour, 16384, 8191, 96}, {&colour, 16384, 8191, 0}, {&colour, 16384, 8191, 720},
        {&colour, 64000, 64000, 96}, {&grey, 64384, 24576, 96}, {&grey, 30000, 13000, 160},
        {&baseline, 16384, 8191, 0}, {&colour, 1000, 1000, 0},
    };
    for (const auto& row : table) {
        const Bytes file = Declare(*row.file, row.width, row.height);
        EXPECT_LT(file.size(), 1024u);
        PLMemSource src(file.data(), file.size());
        PLJPEGDecoder dec;
        dec.SetRequestedSize(row.requested, row.requested);
        try {
            dec.Open(src);
            ADD_FAILURE() << row.width << "x" << row.height << " for " << row.requested << " opened";
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), PL_ERRBAD_INPUT) << e.what();
        }
    }
}

// A progressive file keeps coefficients for the whole picture. A flat picture fills many of
// them with little data: asked for at full size, it is decoded at an eighth from its DC scans
// once they would pass what its size grants. A busy picture of the same size, whose data does
// fill them, is decoded at full size.
TEST(JpegDecoder, FlatProgressivePictureBeyondItsGrantIsDecodedAtAnEighth)
{
    constexpr int kWidth = 4096, kHeight = 2816; // 69 MB of coefficients
    Raster busy{kWidth, kHeight, 3, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
    uint32_t state = 1;
    for (uint8_t& v : busy.pixels)
        v = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    const struct {
        Bytes file;
        int factor;
    } cases[] = {
        {EncodeJpeg(Quadrants(kWidth, kHeight), 75, {}, true), 8},
        {EncodeJpeg(busy, 30, {}, true), 1},
    };
    for (const auto& c : cases) {
        PLMemSource src(c.file.data(), c.file.size());
        PLJPEGDecoder dec;
        dec.Open(src);
        ASSERT_EQ(dec.GetWidth(), kWidth / c.factor) << c.file.size() << " bytes";
        ASSERT_EQ(dec.GetHeight(), kHeight / c.factor);
        PLAnyBmp bmp;
        dec.MakeBmp(bmp);
        if (c.factor == 1)
            continue;
        EXPECT_NEAR(bmp.GetLine(0)[2], 255, 4);
        EXPECT_NEAR(bmp.GetLine(0)[0], 0, 4);
        const uint8_t* br = bmp.GetLine(dec.GetHeight() - 1) + (dec.GetWidth() - 1) * 4;
        EXPECT_NEAR(br[0], 255, 4);
        EXPECT_NEAR(br[1], 255, 4);
    }
}

// An arithmetic-coded scan may code a flat picture of any size in a few bytes, so its data
// bounds nothing: such a file is decoded reduced until it fits what its size grants (64 MB for a
// small file), and refused when not even an eighth fits. Huffman-coded files keep their size.
TEST(JpegDecoder, ArithmeticCodedFilesAreReducedToTheirGrant)
{
    const Bytes found = ReadFile(testsupport::SourceDir()
                                 + QStringLiteral("/fuzz/corpus/picture_jpeg/arithmetic_claims_65397x65183.jpg"));
    ASSERT_EQ(found.size(), 33u);
    const Bytes flat = EncodeJpeg(Quadrants(4160, 4096), 75, {}, false, true); // 68 MB at full size
    const Bytes flatHuffman = EncodeJpeg(Quadrants(4160, 4096), 75);
    const Bytes small = EncodeJpeg(Quadrants(64, 48), 90, {}, false, true);
    const Bytes smallProgressive = EncodeJpeg(Quadrants(64, 48), 90, {}, true, true);
    const struct {
        const char* name;
        Bytes file;
        int requested;
        int factor; // 0: refused
        bool declared = false; // the header claims another size than the data was made for
    } cases[] = {
        {"found", found, 0, 0, true},
        {"found", found, 96, 0, true},
        {"progressive declared as found", Declare(smallProgressive, 65397, 65183), 96, 0, true},
        {"declared 11585 x 11585", Declare(small, 11585, 11585), 0, 4, true},
        {"flat", flat, 0, 2},
        {"flat, Huffman-coded", flatHuffman, 0, 1},
        {"small", small, 0, 1},
        {"small progressive", smallProgressive, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " for " << c.requested);
        PLMemSource src(c.file.data(), c.file.size());
        PLJPEGDecoder dec;
        dec.SetRequestedSize(c.requested, c.requested);
        try {
            dec.Open(src);
        } catch (const PLTextException& e) {
            EXPECT_EQ(c.factor, 0) << e.what();
            EXPECT_EQ(e.GetCode(), PL_ERRBAD_INPUT);
            continue;
        }
        ASSERT_NE(c.factor, 0) << dec.GetWidth() << "x" << dec.GetHeight() << " opened";
        EXPECT_EQ(dec.GetFactor(), c.factor);
        PLAnyBmp bmp;
        dec.MakeBmp(bmp);
        if (c.declared)
            continue;
        // The top left quadrant is red, the bottom right white.
        EXPECT_NEAR(bmp.GetLine(0)[2], 255, 4);
        EXPECT_NEAR(bmp.GetLine(0)[0], 0, 4);
        const uint8_t* br = bmp.GetLine(bmp.GetHeight() - 1) + (bmp.GetWidth() - 1) * 4;
        EXPECT_NEAR(br[0], 255, 4);
        EXPECT_NEAR(br[1], 255, 4);
    }
}

TEST(JpegDecoder, CapturesExif)
{
    const Bytes exif = MakeExif("2021:07:04 15:30:45", "2022:01:01 00:00:00", 6, "Beach");
    const Bytes jpg = EncodeJpeg(Quadrants(16, 16), 90, exif);
    PLMemSource src(jpg.data(), jpg.size());
    PLJPEGDecoder dec;
    dec.Open(src);
    PLExif out;
    ASSERT_TRUE(dec.GetExif(out));
    EXPECT_EQ(out.GetTag(QStringLiteral("Sub.OrigTime")), QStringLiteral("2021:07:04 15:30:45"));
    EXPECT_EQ(out.GetTag(QStringLiteral("Main.ModTime")), QStringLiteral("2022:01:01 00:00:00"));
    EXPECT_EQ(out.GetTag(QStringLiteral("Main.Desc")), QStringLiteral("Beach"));
    EXPECT_EQ(out.GetOrientation(), 6);
    EXPECT_TRUE(out.GetTag(QStringLiteral("Main.Nothing")).isEmpty());

    const Bytes plain = EncodeJpeg(Quadrants(16, 16));
    PLMemSource plainSrc(plain.data(), plain.size());
    dec.Open(plainSrc);
    EXPECT_FALSE(dec.GetExif(out));
}

namespace {

int64_t LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return int64_t(std::mktime(&tm));
}

} // namespace

// Reading a picture's EXIF data gives its facts with the same reading: they are there for
// the facts cache, as a reading of their own would give them.
TEST(JpegDecoder, ExifReadingGivesTheFactsToo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("facts.jpg"));
    ASSERT_TRUE(WriteFile(path, EncodeJpeg(Quadrants(40, 24), 90, MakeExif("2021:07:04 15:30:45", nullptr, 1))));
    ASSERT_EQ(GetVidInfoCache().Find(path), nullptr);
    int64_t t = 0;
    ASSERT_TRUE(GetExifDate(path, &t));
    const auto facts = GetVidInfoCache().Find(path);
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->GetWidth(), 40);
    EXPECT_EQ(facts->GetHeight(), 24);
    EXPECT_EQ(facts->m_hasSound, 0);
    EXPECT_EQ(PLAnyDecoder::GetInfo(path), facts);
}

TEST(JpegDecoder, ExifDateRule)
{
    QTemporaryDir dir;
    const struct {
        const char* orig;
        const char* mod;
        bool exifWins;
        int64_t expected;
    } cases[] = {
        {"2021:07:04 15:30:45", "2022:01:01 00:00:00", true, LocalTime(2021, 7, 4, 15, 30, 45)},
        {nullptr, "2019:12:31 23:59:59", true, LocalTime(2019, 12, 31, 23, 59, 59)},
        {"2021:13:04 15:30:45", nullptr, false, 0}, // month 13
        {"1899:01:01 00:00:00", nullptr, false, 0},
        {"2021:07:04", nullptr, false, 0},          // not all six fields
        {"2021:07:04 24:00:00", nullptr, false, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("d%1.jpg").arg(n++));
        ASSERT_TRUE(WriteFile(path, EncodeJpeg(Quadrants(8, 8), 90, MakeExif(c.orig, c.mod, 1))));
        const int64_t mtime = QFileInfo(path).lastModified().toSecsSinceEpoch();
        int64_t t = -1;
        ASSERT_TRUE(GetExifDate(path, &t));
        EXPECT_EQ(t, c.exifWins ? c.expected : mtime) << (c.orig ? c.orig : c.mod);
    }
    const QString desc = dir.filePath(QStringLiteral("desc.jpg"));
    ASSERT_TRUE(WriteFile(desc, EncodeJpeg(Quadrants(8, 8), 90, MakeExif(nullptr, nullptr, 3, "Hello"))));
    EXPECT_EQ(GetExifTag(desc, QStringLiteral("Main.Desc")), QStringLiteral("Hello"));
    EXPECT_EQ(GetExifTag(desc, QStringLiteral("Main.Orient")), QStringLiteral("3"));

    // Only files that can carry EXIF data are read, and a file without it is read once.
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(WriteFile(plain, EncodeJpeg(Quadrants(8, 8), 90)));
    const QString png = dir.filePath(QStringLiteral("exif-like.png"));
    ASSERT_TRUE(ToQImage(Quadrants(8, 8)).save(png, "PNG"));
    EXPECT_TRUE(GetExifTag(plain, QStringLiteral("Main.Desc")).isEmpty());
    const auto miss = GetExifCache().Find(plain);
    ASSERT_NE(miss, nullptr);
    EXPECT_TRUE(miss->IsEmpty());
    int64_t t = 0;
    EXPECT_TRUE(GetExifDate(png, &t));
    EXPECT_EQ(t, QFileInfo(png).lastModified().toSecsSinceEpoch());
    EXPECT_EQ(GetExifCache().Find(png), nullptr);

    int64_t untouched = 42;
    EXPECT_FALSE(GetExifDate(dir.filePath(QStringLiteral("missing.jpg")), &untouched));
    EXPECT_EQ(untouched, 42);
    EXPECT_TRUE(GetExifTag(dir.filePath(QStringLiteral("missing.jpg")), QStringLiteral("Main.Desc")).isEmpty());
}
