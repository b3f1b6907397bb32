#include "editors/CtrlAudio.h"
#include "media/PeakCache.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/media/AudioTestSources.h"
#include "tests/support/FilePermissions.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Stereo 16-bit tone whose left amplitude rises linearly to `peak` and whose right one
// stays at half of it.
std::vector<int> RampTone(int rate, int frames, double hz, double peak)
{
    std::vector<int> s;
    s.reserve(static_cast<size_t>(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        const double wave = std::sin(2.0 * M_PI * hz * f / rate);
        s.push_back(static_cast<int>(std::lround(peak * f / frames * wave)));
        s.push_back(static_cast<int>(std::lround(peak / 2 * wave)));
    }
    return s;
}

// Sets the file's modification time to `seconds` from now.
void Age(const QString& path, int seconds)
{
    const std::filesystem::path p(path.toStdString());
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

class Sink : public IProgress {
public:
    int Progress(int percent) override
    {
        reports.push_back(percent);
        return cancelAt < 0 || int(reports.size()) < cancelAt;
    }
    std::vector<int> reports;
    int cancelAt = -1;
};

struct Fixture {
    QTemporaryDir dir;
    QString wav;
    int rate = 8000;
    int frames = 0;
    explicit Fixture(int frameCount = 8000 * 20, int rateHz = 8000) : rate(rateHz), frames(frameCount)
    {
        wav = dir.filePath(QStringLiteral("tone.wav"));
        EXPECT_TRUE(audiotest::WriteWav(wav, rate, 2, 16, RampTone(rate, frames, 441.0, 30000.0)));
        Age(wav, -60);
    }
    QString Cache() const { return peaks::CachePath(wav); }
};

} // namespace

// The peaks follow the tone's envelope: the largest value in each window of the left
// channel is the ramp's height there, the right channel stays at half the peak.
TEST(CtrlAudio, PeaksFollowTheEnvelopeOfATone)
{
    struct Case {
        int rate;
        int seconds;
        double hz;
        int channels;
        int bits;
    };
    for (const Case c : {Case{8000, 20, 441.0, 2, 16}, Case{44100, 30, 1000.0, 2, 16}, Case{22050, 12, 97.0, 1, 16},
                         Case{11025, 15, 300.0, 1, 8}}) {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        const int frames = c.rate * c.seconds;
        const double peak = c.bits == 16 ? 30000.0 : 120.0;
        std::vector<int> s;
        for (int f = 0; f < frames; ++f) {
            const double wave = std::sin(2.0 * M_PI * c.hz * f / c.rate);
            s.push_back(static_cast<int>(std::lround(peak * f / frames * wave)) + (c.bits == 8 ? 128 : 0));
            if (c.channels == 2)
                s.push_back(static_cast<int>(std::lround(peak / 2 * wave)));
        }
        ASSERT_TRUE(audiotest::WriteWav(wav, c.rate, c.channels, c.bits, s));
        CCtrlAudio view;
        ASSERT_EQ(view.LoadFile(wav, nullptr), 1);
        EXPECT_NEAR(view.GetDuration(), c.seconds, 1e-9);
        const auto& pairs = view.GetPairs();
        ASSERT_EQ(int64_t(pairs.size()), frames / 128 * 2);
        const size_t window = 200;
        const double full = c.bits == 16 ? peak : peak / 127.0 * 32767.0;
        for (size_t w = 0; w + window <= pairs.size() / 2; w += window) {
            int left = 0;
            int right = 0;
            for (size_t k = w; k < w + window; ++k) {
                left = std::max(left, std::abs(int(pairs[2 * k])));
                right = std::max(right, std::abs(int(pairs[2 * k + 1])));
            }
            const double end = full * double((w + window) * 128) / frames;
            EXPECT_NEAR(left, end, full * 0.04) << c.rate << " Hz, window " << w;
            if (c.channels == 2)
                EXPECT_NEAR(right, full / 2, full * 0.03) << c.rate << " Hz, window " << w;
            else
                EXPECT_EQ(right, left);
        }
    }
}

TEST(CtrlAudio, CacheIsWrittenOnceAndReused)
{
    Fixture fx;
    CCtrlAudio view;
    Sink sink;
    ASSERT_EQ(view.LoadFile(fx.wav, &sink), 1);
    EXPECT_FALSE(view.CacheWasReused());
    EXPECT_FALSE(view.PeaksInMemoryOnly());
    EXPECT_EQ(view.GetCachePath(), fx.Cache());
    ASSERT_FALSE(sink.reports.empty());
    EXPECT_EQ(sink.reports.back(), 100);
    peaks::SoundStamp stamp;
    ASSERT_TRUE(peaks::StampOf(fx.wav, stamp));
    QFile cache(fx.Cache());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.size(), peaks::kHeaderSize + fx.frames / 128 * 4);
    EXPECT_EQ(cache.readAll(), peaks::SerializeCache(stamp, fx.frames, view.GetPairs()));
    cache.close();
    const QDateTime written = QFileInfo(fx.Cache()).lastModified();

    // the second load reads the file, whatever values it holds
    std::vector<int16_t> marked = view.GetPairs();
    marked[0] = 1234;
    QFile rewrite(fx.Cache());
    ASSERT_TRUE(rewrite.open(QIODevice::WriteOnly));
    rewrite.write(peaks::SerializeCache(stamp, fx.frames, marked));
    rewrite.close();
    const QDateTime markedTime = QFileInfo(fx.Cache()).lastModified();
    CCtrlAudio again;
    ASSERT_EQ(again.LoadFile(fx.wav, nullptr), 1);
    EXPECT_TRUE(again.CacheWasReused());
    EXPECT_EQ(again.GetPairs()[0], 1234);
    EXPECT_EQ(QFileInfo(fx.Cache()).lastModified(), markedTime);
    EXPECT_GE(markedTime, written);
}

// Damaged, stale and foreign caches, and those of the older form without a header, are
// rebuilt, never trusted.
TEST(CtrlAudio, CacheThatDoesNotFitIsRebuilt)
{
    struct Case {
        const char* what;
        std::function<void(const Fixture&)> spoil;
    };
    const std::vector<Case> cases{
        {"truncated", [](const Fixture& fx) { QFile f(fx.Cache()); f.open(QIODevice::ReadWrite); f.resize(f.size() - 2); }},
        {"one record short", [](const Fixture& fx) { QFile f(fx.Cache()); f.open(QIODevice::ReadWrite); f.resize(f.size() - 4); }},
        {"too long", [](const Fixture& fx) { QFile f(fx.Cache()); f.open(QIODevice::Append); f.write(QByteArray(4096, 'x')); }},
        {"empty", [](const Fixture& fx) { QFile f(fx.Cache()); f.open(QIODevice::WriteOnly); }},
        {"a folder", [](const Fixture& fx) { QFile::remove(fx.Cache()); QDir().mkdir(fx.Cache()); }},
        {"same time as the sound", [](const Fixture& fx) {
             std::filesystem::last_write_time(std::filesystem::path(fx.Cache().toStdString()),
                                              std::filesystem::last_write_time(std::filesystem::path(fx.wav.toStdString())));
         }},
        {"sound changed after it", [](const Fixture& fx) { Age(fx.wav, 30); }},
        {"the older form", [](const Fixture& fx) {
             QFile f(fx.Cache());
             f.open(QIODevice::ReadWrite);
             const QByteArray pairs = f.readAll().mid(peaks::kHeaderSize);
             f.resize(0);
             f.write(pairs);
         }},
        {"of another sound", [](const Fixture& fx) {
             QFile f(fx.Cache());
             f.open(QIODevice::ReadWrite);
             f.seek(4);
             f.write("\x01", 1);
         }},
    };
    for (const Case& c : cases) {
        Fixture fx;
        CCtrlAudio first;
        ASSERT_EQ(first.LoadFile(fx.wav, nullptr), 1);
        const std::vector<int16_t> good = first.GetPairs();
        c.spoil(fx);
        CCtrlAudio view;
        const bool isFolder = QFileInfo(fx.Cache()).isDir();
        ASSERT_EQ(view.LoadFile(fx.wav, nullptr), 1) << c.what;
        EXPECT_FALSE(view.CacheWasReused()) << c.what;
        EXPECT_EQ(view.GetPairs(), good) << c.what;
        EXPECT_EQ(view.PeaksInMemoryOnly(), isFolder) << c.what;
        if (!isFolder) {
            EXPECT_EQ(QFileInfo(fx.Cache()).size(), peaks::kHeaderSize + fx.frames / 128 * 4) << c.what;
        }
    }
}

// Sound files of every kind a person brings, made by ffmpeg: a 30 s tone at 8 kHz, the files
// named alike but for their extension, so that they share one cache file. The second load of
// an unchanged file reads the cache, whatever length the decoder estimated before decoding;
// another file's cache, and the file replaced by another sound of the same length (its time
// set back, as a copy that keeps its time has it), are rebuilt, and that cache is read next.
TEST(CtrlAudio, TheCacheServesTheFileItWasBuiltFrom)
{
    const struct Format {
        const char* extension;
        const char* codec;
    } formats[] = {{"mp3", "libmp3lame"}, {"ogg", "libvorbis"}, {"m4a", "aac"}, {"wav", "pcm_s16le"}, {"flac", "flac"}};
    QTemporaryDir dir;
    const auto make = [&](const QString& path, const Format& f, int hz) {
        return audiotest::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("sine=frequency=%1:sample_rate=8000:duration=30").arg(hz),
                                     QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                     QLatin1String(f.codec), path});
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.extension);
        const QString path = dir.filePath(QStringLiteral("tone 30 s.") + QLatin1String(f.extension));
        if (!make(path, f, 440))
            GTEST_SKIP() << "ffmpeg cannot write " << f.codec;
        Age(path, -60);
        CCtrlAudio first;
        ASSERT_EQ(first.LoadFile(path, nullptr), 1);
        EXPECT_FALSE(first.CacheWasReused());
        ASSERT_TRUE(QFileInfo(first.GetCachePath()).isFile());
        CCtrlAudio second;
        ASSERT_EQ(second.LoadFile(path, nullptr), 1);
        EXPECT_TRUE(second.CacheWasReused());
        EXPECT_EQ(second.GetPairs(), first.GetPairs());
        EXPECT_EQ(second.GetDuration(), first.GetDuration());

        ASSERT_TRUE(make(path, f, 1000));
        Age(path, -30);
        ASSERT_TRUE(peaks::IsCacheFresh(first.GetCachePath(), path));
        CCtrlAudio changed;
        ASSERT_EQ(changed.LoadFile(path, nullptr), 1);
        EXPECT_FALSE(changed.CacheWasReused());
        EXPECT_NE(changed.GetPairs(), first.GetPairs());
        CCtrlAudio again;
        ASSERT_EQ(again.LoadFile(path, nullptr), 1);
        EXPECT_TRUE(again.CacheWasReused());
        EXPECT_EQ(again.GetPairs(), changed.GetPairs());
    }
}

TEST(CtrlAudio, ReadOnlyFolderKeepsThePeaksInMemory)
{
    ASSERT_TRUE(testsupport::HoldFilePermissions());
    Fixture fx;
    QFile::setPermissions(fx.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(fx.dir.filePath(QStringLiteral("probe")));
    ASSERT_FALSE(probe.open(QIODevice::WriteOnly));
    CCtrlAudio view;
    EXPECT_EQ(view.LoadFile(fx.wav, nullptr), 1);
    EXPECT_TRUE(view.PeaksInMemoryOnly());
    EXPECT_FALSE(QFileInfo::exists(fx.Cache()));
    EXPECT_EQ(int64_t(view.GetPairs().size()), fx.frames / 128 * 2);
    QFile::setPermissions(fx.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(CtrlAudio, LoadsThatFail)
{
    QTemporaryDir dir;
    // fewer than 128 frames: no pair at all
    const QString shortWav = dir.filePath(QStringLiteral("short.wav"));
    ASSERT_TRUE(audiotest::WriteWav(shortWav, 8000, 2, 16, std::vector<int>(127 * 2, 100)));
    CCtrlAudio view;
    EXPECT_EQ(view.LoadFile(shortWav, nullptr), 0);
    EXPECT_FALSE(view.IsLoaded());
    EXPECT_FALSE(QFileInfo::exists(peaks::CachePath(shortWav)));
    // not sound at all
    const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, '\x17'));
    f.close();
    EXPECT_EQ(view.LoadFile(junk, nullptr), 0);
    EXPECT_FALSE(QFileInfo::exists(peaks::CachePath(junk)));
    EXPECT_EQ(view.LoadFile(dir.filePath(QStringLiteral("missing.wav")), nullptr), 0);

    // a sink that cancels ends the load without a cache file
    Fixture fx(8000 * 60);
    Sink sink;
    sink.cancelAt = 1;
    EXPECT_EQ(view.LoadFile(fx.wav, &sink), 0);
    EXPECT_FALSE(view.IsLoaded());
    EXPECT_FALSE(QFileInfo::exists(fx.Cache()));
}

// An RF64 file whose header claims 10^13 frames over 1,024 frames of sound.
TEST(CtrlAudio, ShowsWhatAFileHoldsWhateverItsHeaderClaims)
{
    QTemporaryDir dir;
    QFile corpus(testsupport::SourceDir() + QStringLiteral("/fuzz/corpus/audio_decoder/rf64-claims-1e13-frames"));
    ASSERT_TRUE(corpus.open(QIODevice::ReadOnly));
    const QString wav = dir.filePath(QStringLiteral("claims.wav"));
    QFile out(wav);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(corpus.readAll().mid(1)); // the first byte picks the fuzz target's extension
    out.close();
    Age(wav, -60);
    CCtrlAudio view;
    ASSERT_EQ(view.LoadFile(wav, nullptr), 1);
    EXPECT_EQ(view.GetPairs().size(), 1024u / 128 * 2);
    EXPECT_NEAR(view.GetDuration(), 1024.0 / 44100, 1e-9);
}

TEST(CtrlAudio, InitialZoomAndRulerLabels)
{
    struct Zoom {
        int64_t pairs;
        int zoom;
    };
    for (const Zoom z : {Zoom{0, 128}, Zoom{511, 128}, Zoom{512, 128}, Zoom{1023, 128}, Zoom{1024, 512},
                         Zoom{5000, 2048}, Zoom{2048, 1024}, Zoom{2047, 512}})
        EXPECT_EQ(CCtrlAudio::InitialZoom(z.pairs), z.zoom) << z.pairs;
    struct Label {
        double t;
        const char* text;
    };
    for (const Label l : {Label{0.0, "0:00.00"}, Label{61.25, "1:01.25"}, Label{599.5, "9:59.50"},
                          Label{3600.0, "1:00:00.00"}, Label{3725.75, "1:02:05.75"}})
        EXPECT_EQ(CCtrlAudio::RulerLabel(l.t), QString::fromLatin1(l.text)) << l.t;
}

// Mouse positions, scrolling and zoom map to times in the clip.
TEST(CtrlAudio, SelectionAndZoomMapToTimes)
{
    Fixture fx(8000 * 20); // 160,000 frames: opens at 267 frames a column, 599 columns
    CCtrlAudio view;
    view.resize(600, 200);
    view.show();
    ASSERT_EQ(view.LoadFile(fx.wav, nullptr), 1);
    const int zoom = view.GetZoom();
    ASSERT_EQ(zoom, 267);
    int lo = -1;
    int hi = -1;
    view.GetScrollRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, fx.frames / zoom);

    double start = 0;
    double length = 0;
    // a click alone selects nothing
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(40, 100));
    EXPECT_EQ(view.GetSelection(&start, &length), 0);

    // a drag from column 100 to 250
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&view, QPoint(250, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(250, 100));
    ASSERT_EQ(view.GetSelection(&start, &length), 1);
    EXPECT_DOUBLE_EQ(start, 100.0 * zoom / fx.rate);
    EXPECT_DOUBLE_EQ(length, 150.0 * zoom / fx.rate);

    // dragging the right edge moves that end only; a drag beyond the clip stops at its end
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(251, 100));
    QTest::mouseMove(&view, QPoint(650, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(650, 100));
    ASSERT_EQ(view.GetSelection(&start, &length), 1);
    EXPECT_DOUBLE_EQ(start, 100.0 * zoom / fx.rate);
    EXPECT_DOUBLE_EQ(start + length, fx.frames / double(fx.rate));
    // and the left edge, dragged past the other end, swaps the ends
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(99, 100));
    QTest::mouseMove(&view, QPoint(20, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(20, 100));
    ASSERT_EQ(view.GetSelection(&start, &length), 1);
    EXPECT_DOUBLE_EQ(start, 20.0 * zoom / fx.rate);

    // zoomed in twice and scrolled: x maps to (x + first column) x zoom
    view.ZoomIn();
    view.ZoomIn();
    EXPECT_EQ(view.GetZoom(), 128);
    view.ZoomIn();
    EXPECT_EQ(view.GetZoom(), 128);
    view.SetScrollPos(300);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 100));
    QTest::mouseMove(&view, QPoint(60, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(60, 100));
    ASSERT_EQ(view.GetSelection(&start, &length), 1);
    EXPECT_DOUBLE_EQ(start, 310.0 * 128 / fx.rate);
    EXPECT_DOUBLE_EQ(length, 50.0 * 128 / fx.rate);
    for (int i = 0; i < 5; ++i)
        view.ZoomOut();
    EXPECT_EQ(view.GetZoom(), view.GetMaxZoom());

    // a selection set in seconds reads back in seconds
    view.SetSelection(2.5, 4.0);
    ASSERT_EQ(view.GetSelection(&start, &length), 1);
    EXPECT_DOUBLE_EQ(start, 2.5);
    EXPECT_DOUBLE_EQ(length, 4.0);

    // the play line shows inside the view only
    view.SetScrollPos(0);
    view.SetPlayCursor(5.0);
    EXPECT_TRUE(view.IsPlayLineShown());
    view.SetPlayCursor(-1.0);
    EXPECT_FALSE(view.IsPlayLineShown());
}

// A clip opens filling its view from edge to edge, both channels at full scale inside their
// strips; a view resized later fits the clip again, and zooming out stops at the fit.
TEST(CtrlAudio, TheClipFillsItsView)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("square.wav"));
    const int rate = 44100;
    const int frames = rate * 30;
    std::vector<int> s;
    s.reserve(size_t(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        const int v = (f / 7) % 2 ? 32767 : -32767;
        s.push_back(v);
        s.push_back(v);
    }
    ASSERT_TRUE(audiotest::WriteWav(wav, rate, 2, 16, s));
    // the green rows above and below the separator, and the rightmost green column
    struct Extent {
        int leftTop = -1, leftBottom = -1, rightTop = -1, rightBottom = -1, lastColumn = -1;
    };
    auto measure = [](const QImage& picture) {
        Extent e;
        int separator = -1;
        for (int y = 0; y < picture.height() && separator < 0; ++y)
            if (picture.pixel(picture.width() / 2, y) == qRgb(255, 255, 255) && y > CCtrlAudio::kRulerHeight)
                separator = y;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) != qRgb(0, 255, 0))
                    continue;
                int& top = y < separator ? e.leftTop : e.rightTop;
                int& bottom = y < separator ? e.leftBottom : e.rightBottom;
                if (top < 0)
                    top = y;
                bottom = y;
                e.lastColumn = std::max(e.lastColumn, x);
            }
        return e;
    };
    CCtrlAudio view;
    view.resize(560, 238);
    view.show();
    ASSERT_EQ(view.LoadFile(wav, nullptr), 1);
    for (int width : {560, 700}) {
        view.resize(width, 238);
        const QImage picture = review::Grab(view);
        const Extent e = measure(picture);
        EXPECT_GE(e.lastColumn, width * 98 / 100) << width;
        // both channels as tall as their strips, the right one whole above the bottom edge
        const int strip = (238 - CCtrlAudio::kHoverBand - CCtrlAudio::kStripTop - 1) / 2;
        EXPECT_GE(e.leftBottom - e.leftTop + 1, strip - 1) << width;
        EXPECT_EQ(e.rightBottom - e.rightTop, e.leftBottom - e.leftTop) << width;
        EXPECT_LE(e.rightBottom, picture.height() - 1) << width;
        EXPECT_EQ(view.GetZoom(), view.GetMaxZoom());
        if (width == 560) {
            EXPECT_TRUE(review::Save(picture, QStringLiteral("waveform-fills-view"), QStringLiteral("bars")));
        }
    }
    const int fit = view.GetZoom();
    view.ZoomIn();
    EXPECT_EQ(view.GetZoom(), fit / 2);
    view.ZoomOut();
    view.ZoomOut();
    EXPECT_EQ(view.GetZoom(), fit);
}

TEST(CtrlAudio, AutoScrollsWhileADragRunsPastTheEdge)
{
    Fixture fx;
    CCtrlAudio view;
    view.resize(300, 150);
    view.show();
    ASSERT_EQ(view.LoadFile(fx.wav, nullptr), 1);
    std::vector<int> codes;
    QObject::connect(&view, &CCtrlAudio::AutoScroll, [&](int code) { codes.push_back(code); });
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 80));
    QCursor::setPos(view.mapToGlobal(QPoint(400, 80)));
    QTest::qWait(350);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(299, 80));
    if (view.mapFromGlobal(QCursor::pos()).x() < 300)
        GTEST_SKIP() << "the platform does not move the cursor";
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), CCtrlAudio::kLineRight);
}

TEST(CtrlAudio, ReviewPicture)
{
    Fixture fx(8000 * 70);
    CCtrlAudio view;
    view.resize(560, 240);
    view.show();
    ASSERT_EQ(view.LoadFile(fx.wav, nullptr), 1);
    view.SetSelection(12.0, 9.5);
    view.SetPlayCursor(35.0);
    const QImage picture = review::Grab(view);
    EXPECT_TRUE(review::Save(picture, QStringLiteral("waveform"), QStringLiteral("bars")));
    // the strips hold the green waveform, the selection is inverted (magenta)
    int green = 0;
    int magenta = 0;
    for (int y = 40; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            green += c == qRgb(0, 255, 0);
            magenta += c == qRgb(255, 0, 255);
        }
    EXPECT_GT(green, 500);
    EXPECT_GT(magenta, 50);
}

// A view painted while it loads (the host's progress sink keeps windows painting) shows the
// waveform once loaded.
TEST(CtrlAudio, PaintsTheLoadedWaveformAfterPaintingWhileLoading)
{
    Fixture fx;
    CCtrlAudio view;
    view.resize(400, 160);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    struct PaintingSink : IProgress {
        CCtrlAudio* view = nullptr;
        int Progress(int) override
        {
            view->repaint();
            return 1;
        }
    } sink;
    sink.view = &view;
    ASSERT_EQ(view.LoadFile(fx.wav, &sink), 1);
    const QImage picture = review::Grab(view);
    int green = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            green += picture.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_GT(green, 200);
}
