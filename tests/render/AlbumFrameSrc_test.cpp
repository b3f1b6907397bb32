// The frame sources the encoders pull from: opening, the album and slide lengths, frames
// by number with a negative stride, and a small album (three pictures, a video, a typed
// caption, music) rendered headless to frames and sound and checked by their properties.

#include "AlbumFixtures.h"
#include "LayerReview.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/ClipShow.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "media/VideoBackends.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumFrameSrc.h"
#include "tests/media/AudioTestSources.h"
#include "tests/media/VideoFixtures.h"
#include "tests/support/AffinityChild.h"
#include "platform/UsableCores.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using renderfix::Channel;
using renderfix::Near;

// Threads of this process whose nice value is at least `nice`.
int ThreadsAtNiceOrAbove(int nice)
{
    int count = 0;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the name in parentheses: state, then the fields up to nice, the 17th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16 && fields[16].toInt() >= nice)
            ++count;
    }
    return count;
}

// Pixel (x, y from the top) of a frame handed out with a negative stride.
std::uint32_t At(const uint8_t* pixels, int stride, int height, int x, int y)
{
    const uint8_t* p = FrameTopRow(pixels, stride, height) + static_cast<std::ptrdiff_t>(y) * stride + 4 * x;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

TEST(AlbumFrameSrcTest, OpenLengthsAndFrames)
{
    CAlbumFrameSrc src(true);
    const int bad[2] = {720, 0};
    const int size[2] = {720, 576};
    EXPECT_EQ(src.Open(size, 1.0, 0.0, 0, nullptr), 0);
    EXPECT_EQ(src.Open(bad, 1.0, 25.0, 0, nullptr), 0);
    EXPECT_EQ(src.GetFrameRate(), 0.0);
    EXPECT_EQ(src.GetFrameCount(), 0);

    auto album = renderfix::ColourAlbum(3, 2.0, 3.0, 1.0);
    EXPECT_FALSE(src.SetAlbum(album.get(), nullptr));
    ASSERT_EQ(src.Open(size, 1.0, 25.0, 0, nullptr), 1);
    EXPECT_EQ(src.GetFrameCount(), 400);
    EXPECT_DOUBLE_EQ(src.GetDuration(), 16.0);
    EXPECT_EQ(src.GetBitsPerPixel(), 32);
    int stride = 0;
    const uint8_t* frame = src.GetFrame(200, &stride);
    ASSERT_NE(frame, nullptr);
    EXPECT_LE(stride, -2880);
    EXPECT_TRUE(Near(At(frame, stride, 576, 360, 288), 0xFF00FF00u));
    EXPECT_TRUE(Near(At(frame, stride, 576, 0, 575), 0xFF00FF00u));
    EXPECT_EQ(src.GetFrame(400, &stride), nullptr);
    EXPECT_EQ(src.GetFrame(-1, &stride), nullptr);

    // An album of no slides: no frames, no crash.
    CAlbum empty;
    EXPECT_FALSE(src.SetAlbum(&empty, nullptr));
    EXPECT_EQ(src.GetFrameCount(), 0);
    EXPECT_EQ(src.GetFrame(0, &stride), nullptr);
    src.Close();
    EXPECT_EQ(src.GetFrame(0, &stride), nullptr);
}

TEST(AlbumFrameSrcTest, LanesFollowTheProcesssCores)
{
    if (testsupport::IsAffinityChild()) {
        testsupport::Answer(CAlbumFrameSrc::DefaultLanes());
        return;
    }
    struct Case {
        int cores;
        int lanes;
    };
    const Case cases[] = {{1, 1}, {3, 1}, {4, 2}, {8, 2}, {11, 2}, {12, 3}, {16, 3}, {0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CAlbumFrameSrc::LanesFor(c.cores), c.lanes) << c.cores << " cores";
    // A process started on fewer CPUs than the machine has chooses by its own, whatever the
    // machine's other CPUs are doing.
    const int own = static_cast<int>(testsupport::OwnCpus().size());
    for (int cpus : {2, 4, 8}) {
        if (cpus > own)
            continue;
        EXPECT_EQ(testsupport::AnswerOnCpus("AlbumFrameSrcTest.LanesFollowTheProcesssCores", cpus),
                  CAlbumFrameSrc::LanesFor(platform::UsableCores(cpus, "/")))
            << cpus << " CPUs";
    }
}

TEST(AlbumFrameSrcTest, MissingPhotosShowTheBackgroundFromTheFirstSlideOn)
{
    // Slides of 2 s + 3 s with backgrounds of their own; which of them have lost their photo.
    struct Case {
        const char* name;
        bool missing[3];
    };
    const Case cases[] = {
        {"every photo", {true, true, true}},
        {"the first photo", {true, false, false}},
        {"a photo further in", {false, true, false}},
    };
    const QString there = renderfix::Save(renderfix::Solid(64, 48, Qt::white), QStringLiteral("there.png"));
    const QString gone = renderfix::Dir() + QStringLiteral("/gone.jpg");
    const int size[2] = {160, 128};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto album = renderfix::ColourAlbum(3, 2.0, 3.0, 1.0);
        for (int i = 0; i < 3; ++i)
            album->GetSlide(i)->AddItem(CImage(c.missing[i] ? gone : there));
        CAlbumFrameSrc src(true);
        src.SetAlbum(album.get(), nullptr);
        ASSERT_EQ(src.Open(size, 1.0, 25.0, 0, nullptr), 1);
        EXPECT_EQ(src.GetFrameCount(), 400);
        // Mid display of each slide, and the last frame.
        const int frames[] = {100, 200, 350, 399};
        for (int i = 0; i < 4; ++i) {
            int stride = 0;
            const uint8_t* p = src.GetFrame(frames[i], &stride);
            ASSERT_NE(p, nullptr) << frames[i];
            if (i < 3) {
                const std::uint32_t want = c.missing[i] ? renderfix::kSlidePixels[i] : 0xFFFFFFFFu;
                EXPECT_TRUE(Near(At(p, stride, 128, 80, 64), want, 3))
                    << frames[i] << std::hex << " " << At(p, stride, 128, 80, 64);
            }
        }
    }
}

// Packaged media: entries of a clip show.
class FakeAssets : public IAssetLoader {
public:
    bool LoadEntry(const QString& name, QByteArray& data) override
    {
        ++loads;
        if (name != QStringLiteral("Z:\\Files\\packed.png"))
            return false;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        return renderfix::Solid(40, 30, QColor(0, 0, 255)).save(&buffer, "PNG");
    }
    int loads = 0;
};

TEST(SlideFrameSrcTest, LengthViewRectangleAndPackagedMedia)
{
    CSlide slide;
    slide.SetTransitionDuration(2.0);
    slide.SetDisplayDuration(3.0);
    slide.AddItem(CImage(QStringLiteral("Z:\\Files\\packed.png")));
    FakeAssets assets;

    // Set before Open: the asset loader stays with the slide.
    CSlideFrameSrc src;
    EXPECT_FALSE(src.SetSlide(&slide, &assets));
    const int size[2] = {64, 48};
    const PixelRect inner{8, 8, 56, 40};
    ASSERT_EQ(src.Open(size, 1.0, 25.0, 0, &inner), 1);
    EXPECT_EQ(src.GetFrameCount(), 125);
    EXPECT_GT(assets.loads, 0);
    int stride = 0;
    const uint8_t* frame = src.GetFrame(60, &stride);
    ASSERT_NE(frame, nullptr);
    EXPECT_LE(stride, -256);
    EXPECT_TRUE(Near(At(frame, stride, 48, 32, 24), 0xFF0000FFu, 3)) << std::hex << At(frame, stride, 48, 32, 24);
    EXPECT_EQ(At(frame, stride, 48, 2, 2), 0u); // outside the view rectangle
    // Outside the slide: the current frame again.
    EXPECT_EQ(src.GetFrame(500, &stride), frame);
}

// The integration: an album built in the test, rendered headless.
class SmallAlbumTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterVideoBackends(); }
};

TEST_F(SmallAlbumTest, FramesAndSoundFollowTheTimeline)
{
    // Three pictures of one colour each and a video of grey frames, 1 s transitions
    // (cross-fades), 2 s displays, a 1 s closing fade: 13 s, 325 frames at 25 per second.
    const QColor colours[3] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230)};
    auto album = std::make_unique<CAlbum>();
    const QString fade = QStringLiteral("Fade Plugin");
    const double second = 1.0;
    album->SetTransition(&fade, &second);
    for (int i = 0; i < 4; ++i) {
        CSlide slide;
        slide.SetTransitionDuration(1.0);
        slide.SetDisplayDuration(2.0);
        slide.SetEffect(fade);
        if (i < 3) {
            const QString path = renderfix::Save(renderfix::Solid(320, 240, colours[i]),
                                                 QStringLiteral("photo%1.png").arg(i));
            slide.AddItem(CImage(path));
        } else {
            vidfix::Shape shape;
            shape.seconds = 3.0;
            const QString video = vidfix::Make(QStringLiteral("clip.avi"), shape, vidfix::Avi());
            ASSERT_FALSE(video.isEmpty());
            slide.AddItem(CVideo(video));
        }
        album->AddSlide(slide);
    }
    // A typed caption on the second slide, from 0.5 s to 2.5 s of it (frames 87 to 137).
    CTextCaption caption;
    CStyledString& text = caption.GetStyledText();
    text.SetFace(QStringLiteral("DejaVu Sans"));
    text.SetSize(20);
    text.SetColor(0x00FFFFFF);
    text.SetStyle(SsCenter | SsMiddle);
    text.SetText(QStringLiteral("Hello"));
    caption.SetTimes(0.5, 2.0);
    const double typing = 1.0;
    caption.SetEffect(QStringLiteral("Typewriter"), &typing);
    caption.SetPosition(0.0, -0.3);
    album->GetSlide(1)->AddCaption(caption);
    // Music: 4 s of a tone, not looped.
    QTemporaryDir dir;
    std::vector<int> tone(static_cast<size_t>(4 * 8000));
    for (size_t f = 0; f < tone.size(); ++f)
        tone[f] = static_cast<int>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * f / 8000.0)));
    const QString music = dir.path() + QStringLiteral("/tone.wav");
    ASSERT_TRUE(audiotest::WriteWav(music, 8000, 1, 16, tone));
    CMusicFile file;
    file.SetPath(music, true);
    album->InsertMusic(file);
    album->SetMusicFlags(0, CAlbum::kMusicLoop | CAlbum::kMusicFade);

    CAlbumFrameSrc src(true);
    EXPECT_FALSE(src.SetAlbum(album.get(), nullptr)); // applied when it opens
    const int size[2] = {160, 120};
    ASSERT_EQ(src.Open(size, 1.0, 25.0, 0, nullptr), 1);
    ASSERT_EQ(src.GetFrameCount(), 325);

    auto dominant = [&](int f) {
        int stride = 0;
        const uint8_t* p = src.GetFrame(f, &stride);
        EXPECT_NE(p, nullptr) << f;
        return p ? At(p, stride, 120, 80, 30) : 0u;
    };
    auto rgb = [](const QColor& c) { return 0xFF000000u | std::uint32_t(c.red()) << 16 | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()); };
    // Each picture in its display, a cross-fade between them.
    EXPECT_TRUE(Near(dominant(50), rgb(colours[0]), 3)) << std::hex << dominant(50);
    EXPECT_TRUE(Near(dominant(125), rgb(colours[1]), 3));
    EXPECT_TRUE(Near(dominant(200), rgb(colours[2]), 3));
    const std::uint32_t mid = dominant(87); // halfway into slide 1's transition [75, 100)
    for (int c = 0; c < 3; ++c) {
        const int a = Channel(rgb(colours[0]), c), b = Channel(rgb(colours[1]), c);
        EXPECT_NEAR(Channel(mid, c), (a + b) / 2, 8) << c;
    }
    // The video slide shows its grey frames.
    const std::uint32_t grey = dominant(270);
    EXPECT_NEAR(Channel(grey, 0), Channel(grey, 1), 3);
    EXPECT_NEAR(Channel(grey, 1), Channel(grey, 2), 3);
    EXPECT_EQ(Channel(grey, 3), 255);

    // The caption: white pixels in the lower middle while it shows, more once typed out.
    auto captionPixels = [&](int f) {
        int stride = 0;
        const uint8_t* p = src.GetFrame(f, &stride);
        int n = 0;
        for (int y = 80; y < 110; ++y)
            for (int x = 30; x < 130; ++x)
                n += p && Near(At(p, stride, 120, x, y), 0xFFFFFFFFu, 30);
        return n;
    };
    EXPECT_EQ(captionPixels(80), 0);
    const int typing1 = captionPixels(95);
    const int typed = captionPixels(130);
    EXPECT_GT(typing1, 0);
    EXPECT_GT(typed, typing1);
    EXPECT_EQ(captionPixels(140), 0);
    {
        int stride = 0;
        const uint8_t* p = src.GetFrame(130, &stride);
        CBmpView shown;
        shown.Attach(const_cast<uint8_t*>(p), 160, 120, stride);
        renderfix::SaveLayerReview(shown, QStringLiteral("small_album_caption"));
    }

    // The sound: as long as the album at 48 kHz, the tone for its 4 s, then silence.
    CAlbumAudioSrc sound(44100, 2, 16);
    sound.BuildAlbumAudio(*album);
    sound.SetFormat(48000, 2, 16);
    ASSERT_TRUE(sound.Open());
    EXPECT_EQ(sound.GetLength(), 13 * 48000);
    const auto samples = audiotest::ReadAll16(sound, 4800);
    ASSERT_EQ(samples.size(), size_t(13 * 48000 * 2));
    auto level = [&](double from, double to) {
        double sum = 0.0;
        const size_t a = static_cast<size_t>(from * 48000) * 2, b = static_cast<size_t>(to * 48000) * 2;
        for (size_t i = a; i < b; ++i)
            sum += std::abs(samples[i]);
        return sum / static_cast<double>(b - a);
    };
    EXPECT_GT(level(0.5, 3.5), 2000.0);
    EXPECT_LT(level(4.5, 12.9), 1.0);
}

TEST_F(SmallAlbumTest, FramesRenderedAheadAreTheFramesRenderedOneByOne)
{
    // Photos panning and zooming, a multi-picture slide, a video, typed captions, cross-fades.
    InstallAppModelHooks(); // the multi-picture effect from the program's plug-ins
    QImage pattern(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, ((x ^ y) * 3) & 0xFF));
    const QString photo = renderfix::Save(pattern, QStringLiteral("ahead-pattern.png"));
    const QString other = renderfix::Save(pattern.mirrored(true, false), QStringLiteral("ahead-other.png"));
    vidfix::Shape shape;
    shape.seconds = 2.0;
    const QString video = vidfix::Make(QStringLiteral("ahead.avi"), shape, vidfix::Avi());
    ASSERT_FALSE(video.isEmpty());
    auto album = renderfix::ColourAlbum(5, 0.4, 0.8, 0.4);
    for (int i = 0; i < 5; ++i) {
        CSlide* slide = album->GetSlide(i);
        if (i == 3) {
            slide->AddItem(CVideo(video));
            continue;
        }
        CImage item(i % 2 ? other : photo);
        item.ResetKeyframes(true);
        item.AddKeyframe(0.0, -0.1, 0.05, 1.0, 0.0, 1.0);
        item.AddKeyframe(1.0, 0.1, -0.05, 1.6, 0.0, 1.0, 1);
        slide->AddItem(item);
        if (i == 2) {
            slide->SetMultiEffect(QStringLiteral("Picture Grid"));
            slide->AddItem(CImage(other));
        }
        CTextCaption caption;
        CStyledString& text = caption.GetStyledText();
        text.SetFace(QStringLiteral("DejaVu Sans"));
        text.SetSize(24);
        text.SetColor(0x00FFFFFF);
        text.SetText(QStringLiteral("Slide %1").arg(i));
        caption.SetTimes(0.1, 0.9);
        const double typing = 0.5;
        caption.SetEffect(QStringLiteral("Typewriter"), &typing);
        slide->AddCaption(caption);
    }
    const int size[2] = {192, 144};
    auto bytesOf = [&](const uint8_t* p, int stride) {
        QByteArray bytes;
        const uint8_t* top = FrameTopRow(p, stride, size[1]);
        for (int y = 0; y < size[1]; ++y)
            bytes.append(reinterpret_cast<const char*>(top + static_cast<std::ptrdiff_t>(y) * stride), 4 * size[0]);
        return bytes;
    };
    CAlbumFrameSrc single(true, 1);
    single.SetAlbum(album.get(), nullptr);
    ASSERT_EQ(single.Open(size, 1.0, 25.0, 0, nullptr), 1);
    const int frames = single.GetFrameCount();
    ASSERT_EQ(frames, 160); // 5 x (10 + 20) frames and the closing 10
    std::vector<QByteArray> expected;
    for (int f = 0; f < frames; ++f) {
        int stride = 0;
        const uint8_t* p = single.GetFrame(f, &stride);
        ASSERT_NE(p, nullptr) << f;
        expected.push_back(bytesOf(p, stride));
    }
    single.Close();

    const int callerNice = getpriority(PRIO_PROCESS, 0);
    for (int lanes : {2, 3}) {
        SCOPED_TRACE(lanes);
        CAlbumFrameSrc ahead(true, lanes);
        ahead.SetAlbum(album.get(), nullptr);
        ASSERT_EQ(ahead.Open(size, 1.0, 25.0, 0, nullptr), 1);
        ASSERT_EQ(ahead.GetLaneCount(), lanes);
        // The lanes render at nice 10 (or the caller's, when that is lower already); the caller
        // keeps its own.
        int stride = 0;
        ASSERT_NE(ahead.GetFrame(0, &stride), nullptr);
        EXPECT_GE(ThreadsAtNiceOrAbove(std::max(callerNice, 10)), lanes);
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), callerNice);
        // In order, then jumps back and forth, a frame asked twice, and a skip inside the window.
        std::vector<int> order;
        for (int f = 0; f < frames; ++f)
            order.push_back(f);
        for (int f : {100, 7, 8, 9, 9, 11, 55, 159, 20, 21, 22, 130, 131, 0})
            order.push_back(f);
        for (int f : order) {
            int stride = 0;
            const uint8_t* p = ahead.GetFrame(f, &stride);
            ASSERT_NE(p, nullptr) << f;
            ASSERT_TRUE(bytesOf(p, stride) == expected[static_cast<size_t>(f)]) << "frame " << f;
        }
    }
    // A frame of the multi-picture slide with its caption, to look at.
    const QByteArray& shown = expected[78];
    QImage(reinterpret_cast<const uchar*>(shown.constData()), size[0], size[1], 4 * size[0],
           QImage::Format_ARGB32_Premultiplied)
        .save(renderfix::ReviewDir() + QStringLiteral("/album_frame_ahead.png"));
}

} // namespace

namespace {

// Many slides moving through the slots while later ones load ahead: every frame shows its
// slide, frame after frame and after jumps.
TEST(AlbumFrameSrcTest, SlidesLoadAheadWhileFramesRender)
{
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    auto album = std::make_unique<CAlbum>();
    const QString fade = QStringLiteral("Fade Plugin");
    const double zero = 0.0;
    album->SetTransition(&fade, &zero);
    for (int i = 0; i < 8; ++i) {
        CSlide slide;
        slide.SetTransitionDuration(0.2);
        slide.SetDisplayDuration(0.4);
        slide.SetEffect(fade);
        CImage item(renderfix::Save(renderfix::Solid(640, 480, colours[i % 4]), QStringLiteral("ahead%1.png").arg(i)));
        item.ResetKeyframes(true);
        item.AddKeyframe(0.0, 0.0, 0.0, 1.0, 0.0, 1.0);
        item.AddKeyframe(1.0, 0.05, -0.03, 1.5, 0.0, 1.0, 1);
        slide.AddItem(item);
        album->AddSlide(slide);
    }
    CAlbumFrameSrc src(true);
    src.SetAlbum(album.get(), nullptr);
    const int size[2] = {320, 256};
    ASSERT_EQ(src.Open(size, 1.0, 25.0, 0, nullptr), 1);
    ASSERT_EQ(src.GetFrameCount(), 120); // 8 x (5 + 10) frames
    auto expected = [&](int f) {
        const QColor c = colours[(f / 15) % 4];
        return 0xFF000000u | std::uint32_t(c.red()) << 16 | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue());
    };
    std::vector<int> order;
    for (int f = 0; f < 120; ++f)
        order.push_back(f);
    for (int f : {100, 7, 55, 119, 20, 21, 22, 80})
        order.push_back(f);
    for (int f : order) {
        if (f % 15 < 5)
            continue; // a cross-fade
        int stride = 0;
        const uint8_t* p = src.GetFrame(f, &stride);
        ASSERT_NE(p, nullptr) << f;
        ASSERT_TRUE(Near(At(p, stride, 256, 160, 128), expected(f), 3)) << f << std::hex << " " << At(p, stride, 256, 160, 128);
    }
}

} // namespace
