// Thumbnail cache and worker: sizes and letterboxing, film-strip marks, cache keys, and the
// worker's messages to its owner (passes, stop, restart with another list).

#include "../controls/ReviewPictures.h"
#include "media/ThumbCache.h"
#include "media/ThumbMgr.h"
#include "media/VidDecoder.h"
#include "platform/Event.h"
#include "platform/PostMessage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Passed to the manager as the index to report for an item without a picture. The longest list
// here has 48 items, so 77 cannot be confused with a position in the image list.
constexpr int kDefaultIndex = 77;
const QRgb kRed = qRgb(220, 20, 20);
const QRgb kGreen = qRgb(20, 200, 40);
const QRgb kBlue = qRgb(30, 40, 210);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// Compares red, green and blue separately and ignores alpha, so tests that care about opacity
// check qAlpha themselves. The default of 12 leaves room for JPEG loss: a red of 220 matches 232
// but not 233. A tolerance of 0 asks for the exact colour.
bool Near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Formats a colour for failure messages as #rrggbb without alpha; kRed comes out as #dc1414.
QString Hex(QRgb c)
{
    return QColor(c).name();
}

// Makes input files in a temporary directory that is deleted with the object. Tests declare it
// before the cache, owner and manager, so it is destroyed after them and a running worker does not
// lose its files.
class ThumbFiles {
public:
    // A flat picture; the format follows the extension.
    QString Picture(const QString& name, int width, int height, QRgb colour)
    {
        // RGB32 carries no alpha, so the saved pictures are opaque.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = Path(name);
        // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and cannot be
        // used in a function that returns a QString.
        EXPECT_TRUE(image.save(path, nullptr, 100)) << name.toStdString();
        return path;
    }
    // Writes the bytes as they are, whatever the extension claims, which is how the broken
    // pictures are made. The file is flushed and closed when f goes out of scope, before the
    // caller uses the path.
    QString Text(const QString& name, const QByteArray& bytes)
    {
        const QString path = Path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Builds a path and creates nothing, so it also serves for missing files and for folders the
    // test makes itself.
    QString Path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

private:
    QTemporaryDir m_dir;
};

// Counts the thumbnails it makes.
class CountingCache : public CExtThumbCache {
public:
    CountingCache() : CExtThumbCache(50, 96, 96) {}
    // Get reaches this override on a miss, so the counter tells a decode from a cache hit. It is
    // raised before the base call and therefore counts failed attempts too.
    QImage MakeThumb(const QString& path) override
    {
        ++made;
        return CExtThumbCache::MakeThumb(path);
    }
    std::atomic<int> made{0};
};

// ---- making thumbnails ----

struct LetterboxCase {
    // Serves both as the suffix of the test's name and as the printed parameter, so it must be
    // unique in the table and contain only characters valid in an identifier.
    const char* label;
    // The extension decides which format Picture writes.
    const char* name;
    int width, height;
    QRect picture; // where the picture lands in the 96 x 96 thumbnail
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// LetterboxCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const LetterboxCase& c, std::ostream* os)
{
    *os << c.label;
}

class ThumbLetterbox : public ::testing::TestWithParam<LetterboxCase> {};

// Checks all 9216 pixels: inside the expected rectangle the picture's red, elsewhere white, and
// full opacity throughout.
TEST_P(ThumbLetterbox, PictureFittedAndCentredOnWhite)
{
    const LetterboxCase& c = GetParam();
    ThumbFiles files;
    const QString path = files.Picture(QString::fromLatin1(c.name), c.width, c.height, kRed);
    CExtThumbCache cache(10, 96, 96);
    const QImage thumb = cache.MakeThumb(path);
    ASSERT_FALSE(thumb.isNull());
    ASSERT_EQ(thumb.size(), QSize(96, 96));
    int wrong = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            // QRect::contains counts the edge pixels as inside: QRect(0, 36, 96, 24) covers rows
            // 36 to 59.
            const QRgb want = c.picture.contains(x, y) ? kRed : kWhite;
            const QRgb got = thumb.pixel(x, y);
            // Near ignores alpha, so opacity is compared separately and exactly.
            if (!Near(got, want) || qAlpha(got) != 255) {
                // Reports the first four wrong pixels and just counts the rest, so a shifted
                // picture does not flood the log.
                if (++wrong < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << Hex(got).toStdString();
            }
        }
    EXPECT_EQ(wrong, 0);
}

// The longer side is scaled to 96 and the rest is split evenly. For 400 x 100 the height becomes
// 100 * 96 / 400 = 24 and the top (96 - 24) / 2 = 36. The 50 x 50 square is enlarged to fill the
// whole thumbnail.
INSTANTIATE_TEST_SUITE_P(Shapes, ThumbLetterbox,
                         ::testing::Values(LetterboxCase{"Wide", "wide.png", 400, 100, QRect(0, 36, 96, 24)},
                                           LetterboxCase{"Tall", "tall.png", 100, 400, QRect(36, 0, 24, 96)},
                                           LetterboxCase{"SmallSquare", "square.png", 50, 50, QRect(0, 0, 96, 96)},
                                           // decoded at reduced size through the requested size
                                           LetterboxCase{"LargeJpeg", "big.jpg", 1600, 800, QRect(0, 24, 96, 48)}),
                         [](const auto& info) { return std::string(info.param.label); });

// A translucent picture is blended with the white from its straight alpha: clear parts turn
// white and half-covered red turns pink, never darker than the colour it holds.
TEST(ThumbCache, TranslucentPictureBlendsWithTheWhite)
{
    ThumbFiles files;
    // ARGB32 holds straight alpha. The thumbnail halves the size, so the three 64-pixel thirds
    // become 32 pixels wide: clear at 0 to 31, half-covered red at 32 to 63, opaque blue at 64 to
    // 95.
    QImage image(192, 96, QImage::Format_ARGB32);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 192; ++x)
            image.setPixel(x, y, x < 64 ? qRgba(0, 0, 0, 0) : x < 128 ? qRgba(255, 0, 0, 128) : qRgba(0, 0, 255, 255));
    const QString path = files.Path(QStringLiteral("translucent.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    CExtThumbCache cache(10, 96, 96);
    const QImage thumb = cache.MakeThumb(path);
    ASSERT_FALSE(thumb.isNull());
    review::Save(thumb, QStringLiteral("thumb-translucent"));
    // The picture fills rows 24..71; clear, pink and blue thirds across.
    const struct {
        // Two probes lie in the white above and below the picture, the others inside it. For the
        // pink one, red stays 255 * 128 / 255 + 255 * 127 / 255 = 255, while green and blue get
        // only the white's share, 127.
        QPoint at;
        QRgb want;
    } probes[] = {
        {{48, 10}, kWhite},  {{10, 48}, kWhite},  {{10, 30}, kWhite},
        {{48, 48}, qRgb(255, 127, 127)}, {{80, 48}, qRgb(0, 0, 255)}, {{80, 90}, kWhite},
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(Near(thumb.pixel(probe.at), probe.want, 4))
            << probe.at.x() << "," << probe.at.y() << " is " << Hex(thumb.pixel(probe.at)).toStdString();
}

// A video back end whose still frame is flat grey, 160 x 60.
class GreyVideo : public PLVidDecoder {
public:
    // Reads nothing from the source, so the content of the video file does not matter; the frame
    // size is simply announced as 160 x 60 with 32 bits.
    void Open(PLDataSource&) override { SetBmpInfo(160, 60, 32, {}, false, false); }
    void GetImage(PLBmp&) override {}
    // The returned pointer refers to m_frame, so it stays valid while the object lives and until
    // the next call refills the buffer. The stride is 160 * 4 = 640 bytes, without padding.
    const uint8_t* GetFrameAtTime(double, int* stride) override
    {
        m_frame.assign(size_t(160) * 60 * 4, 0x80);
        *stride = 160 * 4;
        return m_frame.data();
    }
    const uint8_t* GetFrame(int, int* stride) override { return GetFrameAtTime(0, stride); }
    double GetFrameRate() override { return 25.0; }
    double GetDuration() override { return 4.0; }
    int HasAudio() override { return 0; }
    int GetFrameCount() override { return 100; }
    // Deliberately differs from the 160 x 60 frame: the film-strip test expects a picture 36 rows
    // high, which follows from the pixel size. A 4:3 picture 96 wide would be 72 rows high.
    void GetAspectRatio(int* x, int* y) override { *x = 4, *y = 3; }

private:
    std::vector<uint8_t> m_frame;
};

// Installs GreyVideo for three back ends, so the test does not depend on which of them serves an
// .avi file.
class ThumbVideo : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (PLVidBackend b : {PLVidBackend::QuickTime, PLVidBackend::Mpeg, PLVidBackend::DirectShow})
            RegisterVidDecoderFactory(b, [] { return std::make_unique<GreyVideo>(); });
    }
    // The registration outlives a test, and UnreadableFilesGiveNoThumbnailAndAreNotCached expects
    // clip.avi to have no back end. Leaving GreyVideo registered would make that test depend on
    // the running order.
    void TearDown() override
    {
        for (PLVidBackend b : {PLVidBackend::QuickTime, PLVidBackend::Mpeg, PLVidBackend::DirectShow})
            RegisterVidDecoderFactory(b, nullptr);
    }
};

// White runs of a row: (start, length) pairs.
std::vector<std::pair<int, int>> WhiteRuns(const QImage& image, int y)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        // Tolerance 0 accepts pure white alone, so a greyish edge pixel ends a run.
        if (!Near(image.pixel(x, y), kWhite, 0))
            continue;
        // Extends the last run when it ends right before x. White at columns 4 to 10 yields the
        // single pair (4, 7); the next white pixel at 20 starts a new pair.
        if (!runs.empty() && runs.back().first + runs.back().second == x)
            ++runs.back().second;
        else
            runs.push_back({x, 1});
    }
    return runs;
}

// Probes rows on both sides of each boundary, so that a band, hole or frame shifted by one pixel
// is caught.
TEST_F(ThumbVideo, FilmStripBandsWithSixHolesEach)
{
    ThumbFiles files;
    const QString path = files.Text(QStringLiteral("clip.avi"), "stand-in");
    CExtThumbCache cache(10, 96, 96);
    const QImage thumb = cache.MakeThumb(path);
    ASSERT_FALSE(thumb.isNull());

    // Six holes share 96 columns, hence a spacing of 16: they start at 4, 20, 36, 52, 68 and 84
    // and are 7 wide.
    std::vector<std::pair<int, int>> holes;
    for (int i = 0; i < 6; ++i)
        holes.push_back({4 + 16 * i, 7});
    // First and last row of the holes in the upper band (4 and 10) and in the lower one (84 and
    // 90).
    for (int y : {4, 10, 84, 90})
        EXPECT_EQ(WhiteRuns(thumb, y), holes) << "row " << y;
    // Rows 3, 11, 83 and 91 lie just outside the holes; 15 and 80 are the inner edges of the
    // bands.
    for (int y : {0, 3, 11, 15, 80, 83, 91, 95})
        EXPECT_TRUE(WhiteRuns(thumb, y).empty()) << "row " << y;
    EXPECT_TRUE(Near(thumb.pixel(2, 2), kBlack, 0));
    // the 8:3 frame fills rows 30-65; the area around it stays black, not white
    EXPECT_TRUE(Near(thumb.pixel(48, 48), qRgb(0x80, 0x80, 0x80), 2)) << Hex(thumb.pixel(48, 48)).toStdString();
    // The frame is 60 * 96 / 160 = 36 rows high and centred, (96 - 36) / 2 = 30. Rows 16 and 79
    // adjoin the bands, 29 and 66 adjoin the frame.
    for (int y : {16, 29, 66, 79})
        EXPECT_TRUE(Near(thumb.pixel(48, y), kBlack, 0)) << "row " << y;
}

// ---- the cache ----

TEST(ThumbCache, FindNeverDecodesGetCachesByFileKey)
{
    ThumbFiles files;
    const QString path = files.Picture(QStringLiteral("a.png"), 64, 64, kRed);
    CountingCache cache;

    // A miss in Find must return a null image without decoding, so a caller can ask for what is
    // ready at no great cost.
    EXPECT_TRUE(cache.Find(path).isNull());
    EXPECT_EQ(cache.made, 0);
    const QImage first = cache.Get(path);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(cache.made, 1);
    EXPECT_EQ(cache.Count(), 1);

    // hits come back from the compressed copy
    for (const QImage& hit : {cache.Find(path), cache.Get(path)}) {
        ASSERT_EQ(hit.size(), QSize(96, 96));
        // The stored copy is lossy, so the colour is compared with the default tolerance.
        EXPECT_TRUE(Near(hit.pixel(48, 48), kRed));
        EXPECT_EQ(qAlpha(hit.pixel(0, 0)), 255);
    }
    EXPECT_EQ(cache.made, 1);

    // the file changes on disk: a miss, then a new thumbnail of the new content
    files.Picture(QStringLiteral("a.png"), 64, 64, kBlue);
    // The new picture has the same dimensions and could land on the same timestamp as the old one,
    // so the time is moved 30 seconds ahead to be sure the key differs. setFileTime needs an open
    // file, and ReadWrite opens it without truncating.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_TRUE(cache.Find(path).isNull());
    const QImage changed = cache.Get(path);
    // Two decodes in all: the Find just before missed without making anything.
    EXPECT_EQ(cache.made, 2);
    EXPECT_TRUE(Near(changed.pixel(48, 48), kBlue));
}

// A picture replaced by another of a different size that keeps the old one's modification
// time (as cp -p, rsync -t or unzip leave it) is shown with its own thumbnail.
TEST(ThumbCache, ReplacedPictureKeepingItsTimeGetsItsOwnThumbnail)
{
    ThumbFiles files;
    const QString path = files.Picture(QStringLiteral("a.png"), 64, 64, kRed);
    // Whole seconds, so that file systems with coarse timestamps store the value exactly and the
    // comparison below holds.
    const QDateTime kept = QDateTime::fromSecsSinceEpoch(1709294400);
    const auto setTime = [&](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(kept, QFileDevice::FileModificationTime);
    };
    ASSERT_TRUE(setTime(path));
    CountingCache cache;
    ASSERT_TRUE(Near(cache.Get(path).pixel(48, 48), kRed));

    const QString other = files.Picture(QStringLiteral("b.png"), 90, 70, kBlue);
    ASSERT_TRUE(setTime(other));
    // Path and time will be equal after the replacement, so the file length is what must differ.
    // If both files had the same length, the test would show nothing about the key.
    ASSERT_NE(QFileInfo(other).size(), QFileInfo(path).size());
    // QFile::copy refuses to overwrite, so the old file has to go first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(other, path));
    // Copying may give the file a fresh time, which is put back to the kept one here.
    ASSERT_TRUE(setTime(path));
    ASSERT_EQ(QFileInfo(path).lastModified(), kept);

    EXPECT_TRUE(cache.Find(path).isNull());
    EXPECT_TRUE(Near(cache.Get(path).pixel(48, 48), kBlue));
    EXPECT_EQ(cache.made, 2);
}

TEST(ThumbCache, UnreadableFilesGiveNoThumbnailAndAreNotCached)
{
    ThumbFiles files;
    // Plain text under a picture's name, a PNG that ends inside its first chunk header, an empty
    // file, a video without a back end and a file that does not exist. The PNG's length of 16 is
    // given explicitly because its bytes include zeros, which would otherwise end the string.
    const QString cases[] = {
        files.Text(QStringLiteral("broken.jpg"), "this is not a picture"),
        files.Text(QStringLiteral("truncated.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
        files.Text(QStringLiteral("empty.gif"), QByteArray()),
        files.Text(QStringLiteral("clip.avi"), "no video back end"),
        files.Path(QStringLiteral("missing.jpg")),
    };
    CountingCache cache;
    for (const QString& path : cases) {
        // Tried both directly and through Get: a failure gives a null image on either way and must
        // leave no entry behind.
        EXPECT_TRUE(cache.MakeThumb(path).isNull()) << path.toStdString();
        EXPECT_TRUE(cache.Get(path).isNull()) << path.toStdString();
    }
    EXPECT_EQ(cache.Count(), 0);
}

TEST(ThumbCache, CompressedRecordRoundTripsAndBrokenRecordsFail)
{
    QImage thumb(96, 96, QImage::Format_RGB32);
    thumb.fill(kGreen);
    const auto record = CompressThumb(thumb);
    ASSERT_TRUE(record);
    EXPECT_GT(record->size, 0u);
    // 96 x 96 pixels of four bytes are 36864 bytes uncompressed; the record has to be smaller.
    EXPECT_LT(record->size, 96u * 96u * 4u);
    const QImage back = DecompressThumb(*record);
    ASSERT_EQ(back.size(), QSize(96, 96));
    EXPECT_TRUE(Near(back.pixel(10, 80), kGreen, 6));

    CThumbRecord cut;
    // Cutting the data short may not be enough, since a JPEG decoder can fill in a missing tail
    // and still return a picture. The third byte is therefore damaged as well, which spoils the
    // header.
    cut.size = record->size / 4;
    cut.data = std::make_unique<std::uint8_t[]>(cut.size);
    std::copy(record->data.get(), record->data.get() + cut.size, cut.data.get());
    cut.data[2] = 0; // no longer a JPEG marker
    EXPECT_TRUE(DecompressThumb(cut).isNull());
    // A default record has no data at all and must give a null image.
    EXPECT_TRUE(DecompressThumb(CThumbRecord{}).isNull());
    EXPECT_FALSE(CompressThumb(QImage()));
}

// ---- the worker ----

struct Received {
    // Taken from the message's WParam: the key under which the item stood in the map passed to the
    // manager.
    std::uint32_t key;
    // Taken from the message's LParam: a position in the manager's image list, or the default
    // index.
    int index;
};

// Plays the window that receives thumbnails. Messages are collected while the test pumps the event
// loop, so the vector is used on the test's thread and needs no lock. The sink's handler captures
// this, so the object must stay where it was constructed.
class ThumbOwner {
public:
    ThumbOwner()
        : sink([this](const platform::MessageEvent& m) {
              if (m.Message() == kThumbReadyMessage)
                  messages.push_back({std::uint32_t(m.WParam()), int(m.LParam())});
          })
    {
    }
    // Pumps the event loop until n messages arrived or a generous deadline passed.
    bool WaitFor(size_t n)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // Returns as soon as n messages are there, but may have collected more; tests that need an
        // exact number stop the manager, drain and compare the size.
        while (messages.size() < n && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return messages.size() >= n;
    }
    // Delivers whatever is queued.
    void Drain()
    {
        // Several rounds, because handling one event may post another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    platform::MessageSink sink;
    std::vector<Received> messages;
};

TEST(ThumbWorker, CachedFirstThenDecodedWithDefaultsInSecondPass)
{
    ThumbFiles files;
    CExtThumbCache cache(50, 96, 96);
    const QString cached = files.Picture(QStringLiteral("cached.png"), 80, 60, kRed);
    // Warms the cache with one item, which the worker can then hand out before it decodes
    // anything.
    ASSERT_FALSE(cache.Get(cached).isNull());
    const CExtThumbMgr::PathMap items{
        {0, files.Picture(QStringLiteral("fresh.jpg"), 120, 90, kBlue)},
        {1, files.Text(QStringLiteral("broken.jpg"), "garbage")},
        {2, cached},
        {3, files.Text(QStringLiteral("notes.txt"), "not media")},
        {4, QString()},
    };

    ThumbOwner owner;
    CExtThumbMgr mgr(&cache);
    mgr.StartPaths(&owner.sink, kDefaultIndex, items);
    ASSERT_TRUE(owner.WaitFor(5));
    mgr.Stop();
    // Collects late messages after the stop, so a duplicate for the cached item would show in the
    // count below.
    owner.Drain();

    // The cached item is handed out once, in pass 1.
    ASSERT_EQ(owner.messages.size(), 5u);
    // Key 2 comes first from the cache; the others follow in key order, whether they succeed or
    // not.
    const std::vector<std::uint32_t> keys{2, 0, 1, 3, 4};
    // Zero marks an item expected to have no thumbnail. It cannot clash with a real colour, as
    // qRgb sets alpha to 255.
    const std::vector<QRgb> colours{kRed, kBlue, 0, 0, 0};
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(owner.messages[i].key, keys[i]);
        if (colours[i] == 0) {
            EXPECT_EQ(owner.messages[i].index, kDefaultIndex);
            continue;
        }
        const QImage image = mgr.GetImageList().Image(owner.messages[i].index);
        ASSERT_EQ(image.size(), QSize(96, 96));
        EXPECT_TRUE(Near(image.pixel(48, 48), colours[i])) << Hex(image.pixel(48, 48)).toStdString();
    }
    EXPECT_EQ(mgr.GetImageList().Count(), 2);
    EXPECT_EQ(cache.Count(), 2); // the broken file is not cached
}

// Slow to make, slowest for the first items; notes how many are made at once and on which
// threads, and on which thread the worker hands them out.
class SlowCache : public CExtThumbCache {
public:
    SlowCache() : CExtThumbCache(50, 96, 96) {}
    QImage MakeThumb(const QString& path) override
    {
        // Counts the calls in progress and raises the recorded maximum to it. A failed exchange
        // reloads seen, and the loop ends once the stored maximum is at least now, so a thread
        // with a lower count cannot overwrite a higher one.
        const int now = ++m_running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The file names are a letter and a number: p7 gives 7.
        const int item = QFileInfo(path).baseName().mid(1).toInt();
        // From 58 ms for item 0 down to 14 ms for item 11, so later items tend to finish first and
        // the order of delivery has to be restored by the worker.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + 4 * (12 - item)));
        --m_running;
        return CExtThumbCache::MakeThumb(path);
    }
    std::atomic<int> most{0};

private:
    std::atomic<int> m_running{0};
};

class ThreadNotingMgr : public CExtThumbMgr {
public:
    using CExtThumbMgr::CExtThumbMgr;
    // The worker calls the OnThumbnail override, which uses handedOutOn. It has to be stopped
    // here, because the base destructor runs after this class's members are gone.
    ~ThreadNotingMgr() override { Stop(); }
    std::vector<std::thread::id> handedOutOn;

protected:
    // Appends without a lock, which works as long as one thread does the handing out; the test
    // reads the vector after Stop and checks that very point.
    void OnThumbnail(std::uint32_t, QImage&) override { handedOutOn.push_back(std::this_thread::get_id()); }
};

TEST(ThumbWorker, DecodesAheadOnSeveralThreadsAndHandsOutInOrder)
{
    ThumbFiles files;
    SlowCache cache;
    CExtThumbMgr::PathMap items;
    // Neighbours differ in colour, so a thumbnail delivered under the next item's key is noticed.
    for (std::uint32_t k = 0; k < 12; ++k)
        items[k] = files.Picture(QStringLiteral("p%1.png").arg(k), 40, 30, k % 2 ? kRed : kBlue);
    ThumbOwner owner;
    ThreadNotingMgr mgr(&cache);
    mgr.StartPaths(&owner.sink, kDefaultIndex, items);
    ASSERT_TRUE(owner.WaitFor(12));
    mgr.Stop();
    owner.Drain();
    ASSERT_EQ(owner.messages.size(), 12u);
    for (std::uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(owner.messages[k].key, k);
        const QImage image = mgr.GetImageList().Image(owner.messages[k].index);
        EXPECT_TRUE(Near(image.pixel(48, 48), k % 2 ? kRed : kBlue)) << k;
    }
    ASSERT_EQ(mgr.handedOutOn.size(), 12u);
    // Decoding may be spread over threads, but all twelve hooks must have run on the same one.
    EXPECT_EQ(std::count(mgr.handedOutOn.begin(), mgr.handedOutOn.end(), mgr.handedOutOn[0]), 12);
    EXPECT_LE(cache.most.load(), 8);
    // With few cores the worker may decode on one thread, so parallel work is required from four
    // up. hardware_concurrency can also return 0 when unknown, which skips the check.
    if (std::thread::hardware_concurrency() >= 4) {
        EXPECT_GT(cache.most.load(), 1);
    }
}

// Holds the first item back until the others are made (or a while has passed), noting how many
// were made meanwhile.
class SlowFirstCache : public CExtThumbCache {
public:
    explicit SlowFirstCache(int others) : CExtThumbCache(100, 96, 96), m_others(others) {}
    QImage MakeThumb(const QString& path) override
    {
        // Decoded before the lock is taken, so the threads do not wait for each other's decoding.
        QImage thumb = CExtThumbCache::MakeThumb(path);
        std::unique_lock lock(m_lock);
        if (QFileInfo(path).baseName() == QLatin1String("p0")) {
            // The wait releases the lock, letting the others count themselves. If the worker held
            // the rest back for the first item, the count could not be reached; the five-second
            // limit then ends the wait with a smaller number instead of a hang.
            m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_made == m_others; });
            madeMeanwhile = m_made;
        } else {
            ++m_made;
            m_changed.notify_all();
        }
        return thumb;
    }
    // Stays -1 until the first item is made, and is read by the test after Stop.
    int madeMeanwhile = -1;

private:
    const int m_others;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_made = 0;
};

TEST(ThumbWorker, ASlowItemDoesNotHoldTheRestBack)
{
    // Well above the eight decodes allowed at once, so a worker that stops a few items past the
    // slow one fails. The cache holds 100, so nothing is pushed out.
    constexpr int kItems = 48;
    ThumbFiles files;
    SlowFirstCache cache(kItems - 1);
    CExtThumbMgr::PathMap items;
    for (int k = 0; k < kItems; ++k)
        items[std::uint32_t(k)] = files.Picture(QStringLiteral("p%1.png").arg(k), 8, 8, kRed);
    ThumbOwner owner;
    CExtThumbMgr mgr(&cache);
    mgr.StartPaths(&owner.sink, kDefaultIndex, items);
    ASSERT_TRUE(owner.WaitFor(kItems));
    mgr.Stop();
    EXPECT_EQ(cache.madeMeanwhile, kItems - 1);
    EXPECT_EQ(owner.messages.front().key, 0u); // still handed out in the list's order
}

// The worker's decoding threads together hold no more than the cache's decode budget, a
// picture larger than all of it alone, whatever sizes the files claim.
TEST(ThumbWorker, DecodesHoldABoundedAmountOfMemoryTogether)
{
    // Decoded size of one 1000 x 1000 picture. The budget is one and a half of these: one fits,
    // two do not.
    constexpr std::int64_t kPicture = 1000 * 1000 * CDecodeBudget::kBytesPerPixel;
    ThumbFiles files;
    // thumbnails as large as the pictures, which are then decoded at their full size
    CExtThumbCache cache(50, 1000, 1000, kPicture * 3 / 2); // room for one at a time
    CExtThumbMgr::PathMap items;
    for (std::uint32_t k = 0; k < 8; ++k)
        items[k] = files.Picture(QStringLiteral("p%1.png").arg(k), 1000, 1000, k % 2 ? kRed : kBlue);
    // Owner and manager are local, so each run starts fresh. An ASSERT that fails in here leaves
    // the lambda, not the test.
    auto run = [&] {
        ThumbOwner owner;
        CExtThumbMgr mgr(&cache);
        mgr.StartPaths(&owner.sink, kDefaultIndex, items);
        ASSERT_TRUE(owner.WaitFor(items.size()));
        mgr.Stop();
        owner.Drain();
        for (const auto& message : owner.messages)
            EXPECT_NE(message.index, kDefaultIndex) << message.key;
        // Empties the cache so that the next run decodes again rather than being served from it.
        cache.RemoveAll();
    };
    run();
    EXPECT_EQ(cache.DecodeBudget().Peak(), kPicture);
    // Three times kPicture and so twice the whole budget. It has to be admitted alone: with a
    // small picture beside it the peak would be four times kPicture.
    items[8] = files.Picture(QStringLiteral("large.png"), 3000, 1000, kRed);
    run();
    EXPECT_EQ(cache.DecodeBudget().Peak(), 3 * kPicture);
}

TEST(ThumbWorker, NothingStartsWithoutOwnerOrItems)
{
    ThumbFiles files;
    CExtThumbCache cache(10, 96, 96);
    ThumbOwner owner;
    CExtThumbMgr mgr(&cache);
    // A perfectly good item, so the missing owner is the sole reason for the first call to do
    // nothing.
    const CExtThumbMgr::PathMap one{{7, files.Picture(QStringLiteral("p.png"), 8, 8, kRed)}};
    mgr.StartPaths(nullptr, kDefaultIndex, one);
    mgr.StartPaths(&owner.sink, kDefaultIndex, {});
    mgr.StartPidls(&owner.sink, kDefaultIndex, {});
    mgr.Stop();
    owner.Drain();
    EXPECT_TRUE(owner.messages.empty());
    // Also shows that the call without an owner did not decode silently in the background.
    EXPECT_EQ(cache.Count(), 0);
}

TEST(ThumbWorker, FileBrowserItemsSkipFoldersAndNonMedia)
{
    ThumbFiles files;
    CExtThumbCache cache(10, 96, 96);
    // A folder named like a picture, so the extension alone would let it through.
    const QString folder = files.Path(QStringLiteral("holiday.jpg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The keys start at 10, which shows that messages carry the caller's keys and not positions in
    // the list.
    const CExtThumbMgr::ItemMap items{
        {10, QFileInfo(files.Picture(QStringLiteral("a.bmp"), 30, 30, kGreen))},
        {11, QFileInfo(folder)},
        {12, QFileInfo(files.Text(QStringLiteral("readme.txt"), "x"))},
        {13, QFileInfo(files.Path(QStringLiteral("gone.png")))},
    };
    ThumbOwner owner;
    CExtThumbMgr mgr(&cache);
    mgr.StartPidls(&owner.sink, kDefaultIndex, items);
    ASSERT_TRUE(owner.WaitFor(4));
    mgr.Stop();
    owner.Drain();
    ASSERT_EQ(owner.messages.size(), 4u);
    EXPECT_EQ(owner.messages[0].key, 10u);
    EXPECT_TRUE(Near(mgr.GetImageList().Image(owner.messages[0].index).pixel(48, 48), kGreen));
    for (size_t i = 1; i < 4; ++i) {
        // The folder, the text file and the missing picture each still get a message, with the
        // default index, so the owner hears about every item.
        EXPECT_EQ(owner.messages[i].key, 10 + i);
        EXPECT_EQ(owner.messages[i].index, kDefaultIndex);
    }
}

// Holds the worker inside the hook of the second thumbnail until a stop is asked for.
class GatedMgr : public CExtThumbMgr {
public:
    using CExtThumbMgr::CExtThumbMgr;
    // Stops the worker while m_calls and entered still exist, since the OnThumbnail override uses
    // both.
    ~GatedMgr() override { Stop(); }

    // Manual reset keeps it signalled, so the test may start waiting before or after it is set.
    platform::Event entered{platform::Event::ResetMode::Manual};

protected:
    void OnThumbnail(std::uint32_t, QImage&) override
    {
        if (++m_calls != 2)
            return;
        entered.Set();
        // Bounds the hold, so a stop that does not arrive fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!IsStopRequested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }

private:
    int m_calls = 0;
};

TEST(ThumbWorker, StopDuringFirstPassEndsRunAndDropsQueuedMessages)
{
    ThumbFiles files;
    CExtThumbCache cache(50, 96, 96);
    CExtThumbMgr::PathMap items;
    for (std::uint32_t k = 0; k < 4; ++k) {
        items[k] = files.Picture(QStringLiteral("p%1.png").arg(k), 40, 30, kRed);
        // All four are cached beforehand, so the worker is still in its first pass when it reaches
        // the second item.
        ASSERT_FALSE(cache.Get(items[k]).isNull());
    }
    ThumbOwner owner;
    GatedMgr mgr(&cache);
    mgr.StartPaths(&owner.sink, kDefaultIndex, items);
    // The hook for the second item has started, so the first one is already in the image list.
    ASSERT_TRUE(mgr.entered.WaitFor(30s));
    // the first item's message is queued and not yet delivered
    mgr.Stop();
    // The second thumbnail was in its hook when the stop came and must not be added any more.
    EXPECT_EQ(mgr.GetImageList().Count(), 1);
    owner.Drain();
    EXPECT_TRUE(owner.messages.empty());
}

TEST(ThumbWorker, RestartWithAnotherListNeverDeliversOldThumbnails)
{
    ThumbFiles files;
    CExtThumbCache cache(50, 96, 96);
    CExtThumbMgr::PathMap before, after;
    for (std::uint32_t k = 0; k < 6; ++k) {
        // Old and new pictures share the keys 0 to 5, so a stale message is recognised by its red
        // colour and not by its key.
        before[k] = files.Picture(QStringLiteral("old%1.png").arg(k), 64, 48, kRed);
        after[k] = files.Picture(QStringLiteral("new%1.png").arg(k), 64, 48, kGreen);
    }
    ThumbOwner owner;
    CExtThumbMgr mgr(&cache);
    mgr.StartPaths(&owner.sink, kDefaultIndex, before);
    // wait (without delivering) until the first run has posted something
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Polls the image list without pumping events, so the old run's messages are still queued when
    // the restart comes.
    while (mgr.GetImageList().Count() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_GT(mgr.GetImageList().Count(), 0);

    mgr.StartPaths(&owner.sink, kDefaultIndex, after); // the list changed: the old run is stopped
    ASSERT_TRUE(owner.WaitFor(6));
    mgr.Stop();
    owner.Drain();

    std::vector<bool> seen(6, false);
    // Looks at every message received, not just six, and resolves its index in the list of the new
    // run.
    for (const Received& m : owner.messages) {
        ASSERT_LT(m.key, 6u);
        const QImage image = mgr.GetImageList().Image(m.index);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(Near(image.pixel(48, 48), kGreen)) << "item " << m.key << " got " << Hex(image.pixel(48, 48)).toStdString();
        seen[m.key] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 6);
}

TEST(ThumbWorker, OwnerOrManagerGoingAwayWhileRunning)
{
    ThumbFiles files;
    CExtThumbCache cache(50, 96, 96);
    CExtThumbMgr::PathMap items;
    for (std::uint32_t k = 0; k < 8; ++k)
        items[k] = files.Picture(QStringLiteral("p%1.jpg").arg(k), 320, 240, kBlue);

    { // the manager is destroyed first: its destructor stops and joins the worker
        ThumbOwner owner;
        // Held by pointer so that it can be destroyed at a chosen moment, while the owner is still
        // alive.
        auto mgr = std::make_unique<CExtThumbMgr>(&cache);
        mgr->StartPaths(&owner.sink, kDefaultIndex, items);
        mgr.reset();
        owner.Drain();
        EXPECT_TRUE(owner.messages.empty());
    }
    { // the owner goes first: later results go nowhere
        // Forgets what the first part made, so this run has to decode and lasts longer than the
        // owner.
        cache.RemoveAll();
        CExtThumbMgr mgr(&cache);
        auto owner = std::make_unique<ThumbOwner>();
        mgr.StartPaths(&owner->sink, kDefaultIndex, items);
        // Takes the sink away while the worker may be about to post to it. Nothing is compared
        // afterwards; the run and both pumps just have to finish without a crash.
        owner.reset();
        QCoreApplication::processEvents();
        mgr.Stop();
        QCoreApplication::processEvents();
    }
}

TEST(ThumbWorker, SharedCacheIsOneProcessWideObjectOf96)
{
    CExtThumbCache& cache = GetExtThumbCache();
    // Two calls must give the same object, not equal copies.
    EXPECT_EQ(&cache, &GetExtThumbCache());
    EXPECT_EQ(cache.GetWidth(), 96);
    EXPECT_EQ(cache.GetHeight(), 96);
    EXPECT_EQ(cache.Capacity(), 2000);
}

} // namespace
