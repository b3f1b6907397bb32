// The front end: back-end choice by extension, still frames, scaled copies, caches, start-up.
#include "PictureFixtures.h"

#include "media/AnyDecoder.h"
#include "util/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace fixtures;

namespace {

// A video back end whose frame at time t is filled with blue = 10 x t (bottom-up, alpha 0x80).
class FakeVideo : public PLVidDecoder {
public:
    // The default 40 x 20 size gives the tests their expected numbers: a stride of 160 bytes, a
    // top row stored last at index 19, and a scaled copy 20 x 10 in size.
    FakeVideo(PLVidBackend kind, double duration, int width = 40, int height = 20)
        : m_kind(kind), m_duration(duration), m_w(width), m_h(height)
    {
    }
    // Notes the source's name and the requested size as they stand at this moment, so a test sees
    // whether the size reached the back end before it was opened. No data is read, so any file
    // name will do.
    void Open(PLDataSource& src) override
    {
        opened = src.GetName();
        requested = {m_requestedWidth, m_requestedHeight};
        SetBmpInfo(m_w, m_h, 32, {}, false, false);
    }
    void GetImage(PLBmp&) override {}
    const uint8_t* GetFrameAtTime(double seconds, int* stride) override
    {
        // Kept so that a test can ask which moment the front end chose for a still frame.
        lastTime = seconds;
        // Refilled on each call, so a returned pointer holds only until the next request. Red and
        // alpha keep 0x80; blue and green are overwritten below.
        m_frame.assign(size_t(m_w) * m_h * 4, 0x80);
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                uint8_t* p = m_frame.data() + (size_t(y) * m_w + x) * 4;
                // 1 s gives 10 and 2 s gives 20; the value fits a byte for times below 25.6 s.
                p[0] = uint8_t(10 * seconds);
                p[1] = uint8_t(y); // stored row index: tells the row order apart
            }
        *stride = -m_w * 4;
        // The lowest address of the buffer goes out together with a negative stride, which marks
        // the rows as bottom-up: stored row 0 is the bottom of the picture.
        return m_frame.data();
    }
    // Index 50 becomes 2.0 s, so frames asked for by number and by time share one path and both
    // set lastTime.
    const uint8_t* GetFrame(int index, int* stride) override { return GetFrameAtTime(index / 25.0, stride); }
    double GetFrameRate() override { return 25.0; }
    double GetDuration() override { return m_duration; }
    int HasAudio() override { return 1; }
    int GetFrameCount() override { return int(m_duration * 25); }
    void GetAspectRatio(int* x, int* y) override { *x = 16, *y = 9; }

    PLVidBackend m_kind;
    QString opened;
    PLPoint requested;
    double lastTime = -1;

private:
    double m_duration;
    int m_w, m_h;
    std::vector<uint8_t> m_frame;
};

// The factories and the MPEG switch are global to the process, so they are cleared before and
// after each test; otherwise a back end registered by one test would still answer in the next.
class VideoBackends : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (PLVidBackend b : {PLVidBackend::QuickTime, PLVidBackend::Mpeg, PLVidBackend::DirectShow})
            RegisterVidDecoderFactory(b, nullptr);
        SetMpegViaDShow(false);
    }
    void TearDown() override { SetUp(); }
    void Register(PLVidBackend b, double duration = 10.0)
    {
        // The factory runs later, when a decoder opens, so kind and duration are captured by
        // value. Each run builds a new fake owned by its caller.
        RegisterVidDecoderFactory(b, [b, duration] { return std::make_unique<FakeVideo>(b, duration); });
    }
};

// The cast holds because this fixture registers no other class than FakeVideo. A null back end
// stays null, which the caller can test for.
FakeVideo* BackendOf(PLAnyVidDecoder& vid)
{
    return static_cast<FakeVideo*>(vid.GetBackend());
}

} // namespace

TEST_F(VideoBackends, ChoiceByExtension)
{
    Register(PLVidBackend::QuickTime);
    Register(PLVidBackend::Mpeg);
    Register(PLVidBackend::DirectShow);
    const struct {
        const char* name;
        bool mpegViaDShow;
        PLVidBackend expected;
    } cases[] = {
        {"a.MPG", false, PLVidBackend::Mpeg},      {"a.mpeg", false, PLVidBackend::Mpeg},
        {"a.mpg", true, PLVidBackend::DirectShow}, {"a.avi", false, PLVidBackend::DirectShow},
        {"a.mov", false, PLVidBackend::QuickTime}, {"a.M4V", true, PLVidBackend::QuickTime},
        {"a.wmv", false, PLVidBackend::DirectShow},
    };
    for (const auto& c : cases) {
        SetMpegViaDShow(c.mpegViaDShow);
        PLAnyVidDecoder vid;
        // Must come before Open, because the fake copies the requested size while it opens.
        vid.SetRequestedSize(96, 72);
        PLFakeDataSrc src(QString::fromLatin1(c.name));
        vid.Open(src);
        // An assert rather than an expectation, since the checks below go through this pointer.
        ASSERT_NE(BackendOf(vid), nullptr);
        EXPECT_EQ(BackendOf(vid)->m_kind, c.expected) << c.name;
        EXPECT_EQ(BackendOf(vid)->requested, (PLPoint{96, 72}));
        // The width is the one the back end reported, not the 96 that was requested.
        EXPECT_EQ(vid.GetWidth(), 40);
    }
}

// Only DirectShow is registered, so clip.mov finds no QuickTime factory and must fail instead of
// falling back to the one that is there.
TEST_F(VideoBackends, MissingBackEndOrNameIsBadInput)
{
    Register(PLVidBackend::DirectShow);
    const struct {
        const char* name;
        const char* text;
    } cases[] = {{"clip.mov", "Cannot load QuickTime or DirectX decoder."}, {"", "Empty Filename"}};
    for (const auto& c : cases) {
        PLAnyVidDecoder vid;
        PLFakeDataSrc src(QString::fromLatin1(c.name));
        try {
            vid.Open(src);
            // Reached only when Open did not throw.
            ADD_FAILURE() << c.name;
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), PL_ERRBAD_INPUT);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    // The front end turns the same failure into a false result, and stays closed so that a later
    // frame request gives null.
    PLAnyDecoder dec;
    EXPECT_FALSE(dec.OpenFile2(QStringLiteral("/nowhere/clip.mov")));
    EXPECT_FALSE(dec.IsOpen());
    int stride = 0;
    EXPECT_EQ(dec.GetFrame(0, &stride), nullptr);
}

TEST_F(VideoBackends, FrontEndForwardsToVideo)
{
    Register(PLVidBackend::DirectShow, 4.0);
    PLAnyDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(QStringLiteral("/any/clip.avi")));
    EXPECT_TRUE(dec.IsVideo());
    EXPECT_EQ(dec.GetFrameRate(), 25.0);
    EXPECT_EQ(dec.GetDuration(), 4.0);
    // 4.0 s at 25 frames a second.
    EXPECT_EQ(dec.GetFrameCount(), 100);
    EXPECT_EQ(dec.HasAudio(), 1);
    int x = 0, y = 0;
    dec.GetAspectRatio(&x, &y);
    // Packs both numbers into one check: 16 * 10 + 9 = 169.
    EXPECT_EQ(x * 10 + y, 169);
    int stride = 0;
    ASSERT_NE(dec.GetFrame(50, &stride), nullptr);
    // 40 pixels of 4 bytes, negative because the rows are bottom-up; the front end hands the sign
    // on unchanged.
    EXPECT_EQ(stride, -160);
    dec.Close();
    EXPECT_EQ(dec.GetDuration(), 0.0);
}

TEST_F(VideoBackends, StillFrameTimeAndCopy)
{
    // The still comes from 1 s into the video, or from the start when the video is shorter than
    // that. A duration of exactly 1.0 still uses 1 s.
    const struct {
        double duration;
        double time;
    } cases[] = {{0.5, 0.0}, {10.0, 1.0}, {1.0, 1.0}};
    for (const auto& c : cases) {
        Register(PLVidBackend::DirectShow, c.duration);
        PLAnyVidDecoder vid;
        PLFakeDataSrc src(QStringLiteral("v.avi"));
        vid.Open(src);
        PLAnyBmp bmp;
        bmp.Create(40, 20, 32, true);
        // A filler that differs from the expected blue values 0 and 10, so a pixel that was not
        // written shows up, and so does an alpha byte that was.
        for (int yy = 0; yy < 20; ++yy)
            std::memset(bmp.GetLine(yy), 0x33, 160);
        vid.GetImage(bmp);
        EXPECT_EQ(BackendOf(vid)->lastTime, c.time);
        EXPECT_EQ(bmp.GetLine(0)[0], uint8_t(10 * c.time));
        EXPECT_EQ(bmp.GetLine(0)[1], 19); // the top row is the last stored row
        EXPECT_EQ(bmp.GetLine(19)[1], 0);
        EXPECT_EQ(bmp.GetLine(0)[3], 0x33); // alpha untouched
    }
    // A video without any length has no frame to show, so the still fails with an exception
    // instead of leaving the bitmap as it was.
    Register(PLVidBackend::DirectShow, 0.0);
    PLAnyVidDecoder vid;
    PLFakeDataSrc src(QStringLiteral("v.avi"));
    vid.Open(src);
    PLAnyBmp bmp;
    bmp.Create(40, 20, 32, true);
    EXPECT_THROW(vid.GetImage(bmp), PLTextException);
}

TEST_F(VideoBackends, ScaledCopyOfVideoKeepsRowOrder)
{
    Register(PLVidBackend::DirectShow, 10.0);
    PLAnyDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(QStringLiteral("v.avi")));
    PLAnyBmp target; // top-down, the frame is bottom-up: rows are mirrored back
    target.Create(20, 20, 32, true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            target.GetLine(y)[x * 4 + 3] = uint8_t(y); // alpha stays where it is
    ASSERT_TRUE(dec.GetScaledImage(target, true));
    // Alpha was set to the row number, so this catches both overwritten alpha and rows that were
    // moved along with it.
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(target.GetLine(y)[3], y);
    // 40 x 20 into 20 x 20 keeping aspect: a 20 x 10 area at (0, 5).
    EXPECT_EQ(target.GetLine(4)[0], 0);
    EXPECT_EQ(target.GetLine(5)[0], 10); // frame at 1 s
    // Green carries the stored row index. Target row 5 draws on rows near 19 and row 14 on rows
    // near 0, so a copy that forgot the mirroring would reverse the comparison.
    EXPECT_GT(target.GetLine(5)[1], target.GetLine(14)[1]); // top row came from the last stored row
    EXPECT_EQ(target.GetLine(15)[0], 0);
}

TEST(AnyDecoder, ScaledCopyAreas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(ToQImage(Quadrants(1000, 500)).save(path, "PNG"));
    // 1000 x 500 fitted into 96 x 96 becomes 96 x 48, leaving (96 - 48) / 2 = 24 rows free above
    // and below: rows 24 to 71 are painted. Without the aspect rule all 96 rows are.
    const struct {
        bool keepAspect;
        int top, bottom; // first and last target row that was painted
    } cases[] = {{true, 24, 71}, {false, 0, 95}};
    for (const auto& c : cases) {
        PLAnyDecoder dec;
        ASSERT_TRUE(dec.OpenFile2(path));
        PLAnyBmp target;
        target.Create(96, 96, 32, true);
        for (int y = 0; y < 96; ++y)
            std::memset(target.GetLine(y), 0x55, 96 * 4);
        ASSERT_TRUE(dec.GetScaledImage(target, c.keepAspect));
        for (int y = 0; y < 96; ++y) {
            const bool painted = y >= c.top && y <= c.bottom;
            // The first pixel stands for its row, which counts as painted once blue or red differs
            // from the 0x55 filler.
            EXPECT_EQ(target.GetLine(y)[0] != 0x55 || target.GetLine(y)[2] != 0x55, painted) << "row " << y;
            EXPECT_EQ(target.GetLine(y)[3], 0x55); // alpha is left
        }
        // Top-left red, bottom-right white.
        EXPECT_EQ(target.GetPixel(0, c.top) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(target.GetPixel(95, c.bottom) & 0xFFFFFF, 0xFFFFFFu);
    }
    // Same size: decoded straight into the target.
    PLAnyDecoder dec;
    ASSERT_TRUE(dec.OpenFile2(path));
    PLAnyInvBmp same;
    same.Create(1000, 500, 32, true);
    ASSERT_TRUE(dec.GetScaledImage(same, true));
    // Compared without a mask: here alpha is written too and comes out as 255, unlike in the
    // scaled copies above.
    EXPECT_EQ(same.GetPixel(999, 499), 0xFFFFFFFFu);
}

// Each call has its own way to fail without a decoder: a null frame, an exception for the image,
// and false for the picture data.
TEST(AnyDecoder, NothingOpen)
{
    PLAnyDecoder dec;
    int stride = 0;
    EXPECT_EQ(dec.GetFrameAtTime(0, &stride), nullptr);
    PLAnyBmp bmp;
    bmp.Create(4, 4, 32, true);
    try {
        dec.GetImage(bmp);
        ADD_FAILURE();
    } catch (const PLTextException& e) {
        EXPECT_EQ(e.GetCode(), PL_ERRDECODER);
        EXPECT_STREQ(e.what(), "NULL decoder.");
    }
    PLExif exif;
    EXPECT_FALSE(dec.GetExif(exif));
}

TEST(AnyDecoder, InfoCacheFollowsFileChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("info.bmp"));
    ASSERT_TRUE(ToQImage(Quadrants(10, 6)).save(path, "BMP"));
    const auto info = PLAnyDecoder::GetInfo(path);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetWidth(), 10);
    EXPECT_EQ(info->GetHeight(), 6);
    // A still picture reports zero frames, not one.
    EXPECT_EQ(info->m_frameCount, 0);
    EXPECT_EQ(info->m_duration, 0.0);
    EXPECT_EQ(info->m_hasSound, 0);
    // The same pointer, not merely equal contents, proves that the file was not examined twice.
    EXPECT_EQ(PLAnyDecoder::GetInfo(path), info); // cached

    ASSERT_TRUE(ToQImage(Quadrants(12, 6)).save(path, "BMP"));
    QFile f(path);
    // The file must be open for its time to be set, and this mode does not truncate the picture
    // just saved.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Both saves may fall within one tick of the file system's clock; an hour ahead makes the
    // times differ for certain.
    f.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
    f.close();
    const auto changed = PLAnyDecoder::GetInfo(path);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->GetWidth(), 12);

    EXPECT_EQ(PLAnyDecoder::GetInfo(dir.filePath(QStringLiteral("none.bmp"))), nullptr);
}

TEST(AnyDecoder, ExtensionLists)
{
    EXPECT_EQ(GetExtList(ExtPictures), QStringLiteral("jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps"));
    EXPECT_EQ(GetExtList(ExtMedia), GetExtList(ExtPictures) + QLatin1Char(';') + GetExtList(ExtVideos));
    EXPECT_EQ(GetExtList(ExtPlugins), QStringLiteral("so"));
    EXPECT_EQ(GetExtList(ExtAudio), QStringLiteral("mp3;wav;mpa;mp2;m2a"));
}

TEST(AnyDecoder, StartUpConfiguration)
{
    // Each piece keeps its closing comma, and text after the last comma is dropped: "{A},{B}"
    // yields only "{A},".
    const struct {
        const char* text;
        QStringList pieces;
    } cases[] = {
        {"{A},{B},", {"{A},", "{B},"}},
        {"{A},{B}", {"{A},"}},
        {"", {}},
        {"tail-only", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitDShowFilters(QString::fromLatin1(c.text)), c.pieces) << c.text;

    // Start from values other than the defaults, so the checks show that the configuration step
    // set them.
    SetMpegViaDShow(false);
    SetDShowFilters({});
    ConfigureDecoders(); // no setting stored: the default pair
    EXPECT_TRUE(GetMpegViaDShow());
    EXPECT_EQ(GetDShowFilters(), (QStringList{QStringLiteral("{301056D0-6DFF-11D2-9EEB-006008039E37},"),
                                              QStringLiteral("{1B544C20-FD0B-11CE-8C63-00AA0044B51E},")}));
    ASSERT_TRUE(WriteSettingString(QStringLiteral("DShowFilt"), QStringLiteral("{X},")));
    ConfigureDecoders();
    EXPECT_EQ(GetDShowFilters(), QStringList{QStringLiteral("{X},")});
    ASSERT_TRUE(WriteSettingString(QStringLiteral("DShowFilt"), QString()));
    ConfigureDecoders(); // an empty list leaves the filters as they were
    EXPECT_EQ(GetDShowFilters(), QStringList{QStringLiteral("{X},")});
    // The switch is global, so it is put back for the tests that follow.
    SetMpegViaDShow(false);
}
