// The album director: the timeline of transition and display segments, the three slide
// slots moving along it, frames composed from slides, cross-fades, captions and the logo.

#include "AlbumFixtures.h"
#include "LayerReview.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/ClipShow.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "core/ClipShow.h"
#include "render/AlbumDirector.h"
#include "util/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using renderfix::Channel;
using renderfix::Near;
using renderfix::Pixel;

constexpr int kW = 64;
constexpr int kH = 48;

const auto& kPixels = renderfix::kSlidePixels;

std::unique_ptr<CAlbum> MakeAlbum(int slides, double transition, double display, double end)
{
    return renderfix::ColourAlbum(slides, transition, display, end);
}

// Each channel of a pixel mixed as the cross-fade mixes it at step k of n.
std::uint32_t Mix(std::uint32_t from, std::uint32_t to, int k, int n)
{
    const double t = n > 1 ? static_cast<double>(k) / (n - 1) : 1.0;
    const unsigned in = static_cast<unsigned>(t * 256.0 + 0.5), out = 256 - in;
    std::uint32_t r = 0;
    for (int c = 0; c < 4; ++c) {
        const unsigned a = (from >> (8 * c)) & 0xFF, b = (to >> (8 * c)) & 0xFF;
        r |= ((a * out + b * in + 128) >> 8) << (8 * c);
    }
    return r;
}

class AlbumDirectorTest : public ::testing::Test {
protected:
    AlbumDirectorTest() { clock.SetFrameRate(25.0); }

    // The frame f composed (seeking with waiting first), or null.
    CBmpView* Frame(CAlbumDirector& director, int f)
    {
        clock.SetFrameCount(director.GetTotalFrames());
        if (!clock.Seek(f, true))
            return nullptr;
        return director.RenderFrame(true);
    }

    static std::vector<std::vector<int>> Segments(const CAlbumDirector& d)
    {
        std::vector<std::vector<int>> out;
        for (const CAlbumSegment& s : d.GetSegments())
            out.push_back({s.kind, s.start, s.end, s.slideStart});
        return out;
    }

    CTimerGenerate clock;
};

TEST_F(AlbumDirectorTest, TimelineWithAndWithoutEndTransitions)
{
    auto album = MakeAlbum(3, 2.0, 3.0, 1.0);
    CAlbumDirector director(kW, kH, 1.0, &clock, false, nullptr);
    ASSERT_TRUE(director.SetAlbum(album.get(), nullptr, 0, -1, true));
    EXPECT_EQ(Segments(director), (std::vector<std::vector<int>>{{0, 0, 50, 0},
                                                                  {1, 50, 125, 0},
                                                                  {0, 125, 175, 125},
                                                                  {1, 175, 250, 125},
                                                                  {0, 250, 300, 250},
                                                                  {1, 300, 375, 250},
                                                                  {0, 375, 400, 375}}));
    EXPECT_EQ(director.GetTotalFrames(), 400);
    EXPECT_EQ(director.GetSlideFrame(1, true), 175);
    EXPECT_EQ(director.GetSlideFrame(1, false), 250);
    EXPECT_EQ(director.GetSlideFrame(3, true), 0);
    EXPECT_EQ(director.GetSlideFrame(-1, false), 0);

    ASSERT_TRUE(director.SetAlbum(album.get(), nullptr, 0, -1, false));
    EXPECT_EQ(Segments(director), (std::vector<std::vector<int>>{{0, 0, 0, 0},
                                                                  {1, 0, 125, 0},
                                                                  {0, 125, 175, 125},
                                                                  {1, 175, 250, 125},
                                                                  {0, 250, 300, 250},
                                                                  {1, 300, 400, 250},
                                                                  {0, 400, 400, 400}}));
    EXPECT_EQ(director.GetTotalFrames(), 400);

    // Skipping the first slide and taking one: the next slide's transition closes.
    ASSERT_TRUE(director.SetAlbum(album.get(), nullptr, 1, 1, true));
    EXPECT_EQ(Segments(director), (std::vector<std::vector<int>>{{0, 0, 50, 0}, {1, 50, 125, 0}, {0, 125, 175, 125}}));
    EXPECT_EQ(director.GetSlotSlide(director.GetCurrentSlot()), album->GetSlide(1));

    // No slides: no timeline, no frames.
    CAlbum empty;
    EXPECT_FALSE(director.SetAlbum(&empty, nullptr, 0, -1, true));
    EXPECT_EQ(director.GetTotalFrames(), 0);
    EXPECT_EQ(director.RenderFrame(true), nullptr);
}

TEST_F(AlbumDirectorTest, FramesShowSlidesAndCrossFades)
{
    auto album = MakeAlbum(3, 2.0, 3.0, 1.0);
    CAlbumDirector director(kW, kH, 1.0, &clock, false, nullptr);
    ASSERT_TRUE(director.SetAlbum(album.get(), nullptr, 0, -1, true));
    EXPECT_EQ(director.RenderFrame(true), nullptr); // the clock has not moved yet

    struct Case {
        int frame;
        std::uint32_t pixel;
    } cases[] = {
        {0, 0x00000000},                       // the opening fade starts from transparent black
        {25, Mix(0, kPixels[0], 25, 50)},      // ... halfway into the first slide
        {60, kPixels[0]},                      // display of slide 0
        {125, kPixels[0]},                     // transition out, step 0
        {150, Mix(kPixels[0], kPixels[1], 25, 50)},
        {174, kPixels[1]},                     // its last step
        {200, kPixels[1]},
        {320, kPixels[2]},
        {399, Mix(kPixels[2], 0, 24, 25)},     // the closing fade's last step
        {150, Mix(kPixels[0], kPixels[1], 25, 50)}, // and back again
        {10, Mix(0, kPixels[0], 10, 50)},
    };
    for (const Case& c : cases) {
        CBmpView* frame = Frame(director, c.frame);
        ASSERT_NE(frame, nullptr) << c.frame;
        EXPECT_TRUE(Near(Pixel(*frame, kW / 2, kH / 2), c.pixel, 2))
            << c.frame << ": " << std::hex << Pixel(*frame, kW / 2, kH / 2) << " wanted " << c.pixel;
        EXPECT_TRUE(frame->bottomUp);
    }
    // Past the end: no frame.
    clock.SetFrameCount(401);
    clock.Seek(400, true);
    EXPECT_EQ(director.RenderFrame(true), nullptr);
}

TEST_F(AlbumDirectorTest, SlotsMoveAlongTheTimeline)
{
    auto album = MakeAlbum(5, 1.0, 2.0, 1.0); // displays at 25, 100, 175, 250, 325
    CAlbumDirector director(kW, kH, 1.0, &clock, false, nullptr);
    ASSERT_TRUE(director.SetAlbum(album.get(), nullptr, 0, -1, true));
    auto slides = [&] {
        const int c = director.GetCurrentSlot();
        return std::vector<CSlide*>{director.GetSlotSlide((c + 2) % 3), director.GetSlotSlide(c),
                                    director.GetSlotSlide((c + 1) % 3)};
    };
    EXPECT_EQ(slides(), (std::vector<CSlide*>{nullptr, album->GetSlide(0), album->GetSlide(1)}));

    // One step on: the window moves with one load.
    ASSERT_NE(Frame(director, 110), nullptr);
    EXPECT_EQ(director.GetCurrentSlot(), 1);
    EXPECT_EQ(slides(), (std::vector<CSlide*>{album->GetSlide(0), album->GetSlide(1), album->GetSlide(2)}));
    // The transition out of slide 1 does not move it.
    ASSERT_NE(Frame(director, 155), nullptr);
    EXPECT_EQ(director.GetCurrentSlot(), 1);

    // A jump to the last slide reloads all three slots.
    ASSERT_NE(Frame(director, 340), nullptr);
    EXPECT_EQ(director.GetCurrentSlot(), 0);
    EXPECT_EQ(slides(), (std::vector<CSlide*>{album->GetSlide(3), album->GetSlide(4), nullptr}));
    EXPECT_TRUE(Near(Pixel(*Frame(director, 340), 5, 5), kPixels[4]));

    // Two back.
    ASSERT_NE(Frame(director, 200), nullptr);
    EXPECT_EQ(slides(), (std::vector<CSlide*>{album->GetSlide(1), album->GetSlide(2), album->GetSlide(3)}));
    EXPECT_TRUE(Near(Pixel(*Frame(director, 200), 5, 5), kPixels[2]));
}

TEST_F(AlbumDirectorTest, ASlideLoadingAheadMayLeaveTheAlbumMeanwhile)
{
    // Media that hold the load of the next slide until the album is gone (an undo or a delete
    // on the window's thread while the slide loads ahead): the load must not read the slide.
    class HeldMedia : public IAssetLoader {
    public:
        bool LoadEntry(const QString&, QByteArray&) override
        {
            if (armed.exchange(false)) {
                entered.set_value();
                release.get_future().wait();
            }
            return false;
        }
        std::atomic<bool> armed{false};
        std::promise<void> entered, release;
    } media;
    auto album = MakeAlbum(5, 1.0, 2.0, 1.0);
    album->GetSlide(2)->AddItem(CImage(renderfix::Save(renderfix::Solid(8, 8, Qt::red), QStringLiteral("held.png"))));
    CAlbumDirector director(kW, kH, 1.0, &clock, false, nullptr);
    ASSERT_TRUE(director.SetAlbum(album.get(), &media, 0, -1, true));
    media.armed = true;
    ASSERT_NE(Frame(director, 110), nullptr); // slide 2 starts loading ahead
    ASSERT_EQ(media.entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    album.reset();
    media.release.set_value();
    // The load ends on its copy; the window then gives the director another album.
    director.Clear();
    auto next = MakeAlbum(2, 1.0, 2.0, 1.0);
    ASSERT_TRUE(director.SetAlbum(next.get(), nullptr, 0, -1, true));
    EXPECT_TRUE(Near(Pixel(*Frame(director, 30), 5, 5), kPixels[0]));
}

TEST_F(AlbumDirectorTest, RealTimeLoadsSlidesInTheBackground)
{
    // A preview does not wait: after a jump the new slides load on the render models' loaders
    // and the frame shows them once they are in.
    auto album = MakeAlbum(5, 1.0, 2.0, 1.0);
    CAlbumDirector director(kW, kH, 1.0, &clock, false, nullptr);
    ASSERT_TRUE(director.SetAlbum(album.get(), nullptr, 0, -1, true));
    clock.SetFrameCount(director.GetTotalFrames());
    ASSERT_TRUE(clock.Seek(40, true));
    ASSERT_NE(director.RenderFrame(false), nullptr);
    ASSERT_TRUE(clock.Seek(340, true));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::uint32_t shown = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        CBmpView* frame = director.RenderFrame(false);
        ASSERT_NE(frame, nullptr);
        shown = Pixel(*frame, 5, 5);
        if (Near(shown, kPixels[4]))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(Near(shown, kPixels[4])) << std::hex << shown;
    EXPECT_EQ(director.GetSlotSlide(director.GetCurrentSlot()), album->GetSlide(4));
}

TEST_F(AlbumDirectorTest, RealTimeFramesMoveEvenWhereAStepBeforeStoppedTheSlot)
{
    // Two slides panning over a picture of two halves; a real-time clock that a preview would
    // tick, here moved by hand.
    auto album = MakeAlbum(2, 1.0, 2.0, 1.0); // displays at 25 and 100
    const QString path = renderfix::Save(renderfix::Halves(64, 48, Qt::red, Qt::blue), QStringLiteral("halves.png"));
    for (int i = 0; i < 2; ++i) {
        CImage item(path);
        item.ResetKeyframes(true);
        item.AddKeyframe(0.0, -0.3, 0.0, 2.0, 0.0, 1.0);
        item.AddKeyframe(1.0, 0.3, 0.0, 2.0, 0.0, 1.0, 1);
        album->GetSlide(i)->AddItem(item);
    }
    CTimerRealtime realtime(true);
    realtime.SetFrameRate(25.0);
    CAlbumDirector director(kW, kH, 1.0, &realtime, false, nullptr);
    ASSERT_TRUE(director.SetAlbum(album.get(), nullptr, 0, -1, true));
    realtime.SetFrameCount(director.GetTotalFrames());
    // A seek shows slide 1 in its display: the slot of slide 0 is not needed there.
    ASSERT_TRUE(realtime.Seek(110, true));
    ASSERT_NE(director.RenderFrame(true), nullptr);
    // Playing from slide 0 again: its picture moves from frame to frame.
    const auto playedAt = [&](int f) {
        realtime.Seek(f, true);
        CBmpView* frame = director.RenderFrame(false);
        realtime.Seek(f, true); // the slots draw what they were asked for
        frame = director.RenderFrame(false);
        return frame ? renderfix::ToImage(*frame) : QImage();
    };
    const QImage early = playedAt(35);
    const QImage late = playedAt(70);
    ASSERT_FALSE(early.isNull());
    ASSERT_FALSE(late.isNull());
    EXPECT_NE(early, late) << "a stopped slot shows one picture throughout";
}

TEST_F(AlbumDirectorTest, RealTimeJumpsLeaveOneRunningSetPerSlot)
{
    // Plain and multi-picture slides (which draw with the other clip set of their slot),
    // played in real time with jumps: frames are asked for while the slots load on their
    // loaders. Once the loads are in, each slot renders with one set only.
    InstallAppModelHooks(); // the multi-picture effect from the program's plug-ins
    auto album = MakeAlbum(6, 0.4, 0.8, 0.4);
    const QString red = renderfix::Save(renderfix::Solid(640, 480, Qt::red), QStringLiteral("race-red.png"));
    const QString blue = renderfix::Save(renderfix::Solid(480, 640, Qt::blue), QStringLiteral("race-blue.png"));
    for (int i = 0; i < 6; ++i) {
        CSlide* slide = album->GetSlide(i);
        slide->AddItem(CImage(red));
        if (i % 2 == 1) {
            slide->SetMultiEffect(QStringLiteral("Picture Grid"));
            slide->AddItem(CImage(blue));
        }
    }
    CAlbumDirector director(320, 256, 1.0, &clock, false, nullptr);
    ASSERT_TRUE(director.SetAlbum(album.get(), nullptr, 0, -1, true));
    const int total = director.GetTotalFrames();
    clock.SetFrameCount(total);
    auto settle = [&] {
        for (int i = 0; i < 3; ++i)
            director.GetSlotModel(i)->WaitLoader();
        director.RenderFrame(false);
        for (int i = 0; i < 3; ++i)
            director.GetSlotModel(i)->WaitLoader();
    };
    unsigned seed = 7;
    for (int round = 0; round < 60; ++round) {
        seed = seed * 1103515245u + 12345u;
        const int frame = static_cast<int>((seed >> 8) % static_cast<unsigned>(total));
        ASSERT_TRUE(clock.Seek(frame, false));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4);
        while (std::chrono::steady_clock::now() < until)
            director.RenderFrame(false);
        settle();
        for (int i = 0; i < 3; ++i) {
            CRenderModelBuilder* model = director.GetSlotModel(i);
            const int running = int(model->GetPanZoomClips().IsRunning()) + int(model->GetMultiClips().IsRunning());
            ASSERT_LE(running, 1) << "round " << round << ", slot " << i;
            if (running == 1) {
                ASSERT_TRUE(model->GetActive()->IsRunning()) << "round " << round << ", slot " << i;
            }
        }
    }
}

TEST_F(AlbumDirectorTest, ShortTransitionsShowNoBlack)
{
    // Slide 1 enters through a transition of no length, slide 2 through one of one frame.
    auto album = MakeAlbum(3, 2.0, 1.0, 0.0);
    album->GetSlide(1)->SetTransitionDuration(0.0);
    album->GetSlide(2)->SetTransitionDuration(0.04);
    CAlbumDirector director(kW, kH, 1.0, &clock, false, nullptr);
    ASSERT_TRUE(director.SetAlbum(album.get(), nullptr, 0, -1, true));
    const auto& segs = director.GetSegments();
    ASSERT_EQ(segs[2].start, segs[2].end); // [75, 75)
    for (int f = 0; f < director.GetTotalFrames(); ++f) {
        ASSERT_NE(Frame(director, f), nullptr) << f;
        EXPECT_NE(director.GetCurrentSegment(), 2) << f;
    }
    // The one-frame transition [100, 101) shows the incoming slide.
    EXPECT_TRUE(Near(Pixel(*Frame(director, 100), 5, 5), kPixels[2])) << std::hex << Pixel(*Frame(director, 100), 5, 5);
    EXPECT_TRUE(Near(Pixel(*Frame(director, 99), 5, 5), kPixels[1]));
}

TEST_F(AlbumDirectorTest, MissingMediaShowsTheBackgroundAndGoesOn)
{
    auto album = MakeAlbum(2, 1.0, 2.0, 1.0);
    album->GetSlide(0)->AddItem(CImage(renderfix::Dir() + QStringLiteral("/gone.jpg")));
    const QString path = renderfix::Save(renderfix::Solid(32, 24, QColor(10, 20, 200)), QStringLiteral("blue.png"));
    album->GetSlide(1)->AddItem(CImage(path));
    CAlbumDirector director(kW, kH, 1.0, &clock, false, nullptr);
    director.SetAlbum(album.get(), nullptr, 0, -1, true);
    CBmpView* first = Frame(director, 40);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Near(Pixel(*first, kW / 2, kH / 2), kPixels[0]));
    CBmpView* second = Frame(director, 110);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Near(Pixel(*second, kW / 2, kH / 2), 0xFF0A14C8u, 3)) << std::hex << Pixel(*second, kW / 2, kH / 2);

    // A new path for the missing picture: the slots reload at once.
    ASSERT_TRUE(director.SetItemPath(0, 0, path));
    EXPECT_TRUE(Near(Pixel(*Frame(director, 41), kW / 2, kH / 2), 0xFF0A14C8u, 3));
    EXPECT_FALSE(director.SetItemPath(5, 0, path));
    EXPECT_FALSE(director.SetItemPath(0, 3, path));
}

TEST_F(AlbumDirectorTest, CaptionsAndLogoOverTheSlides)
{
    // Logos keep their size relative to a 576-line frame: this one becomes 16 x 12 here.
    const QString logo = renderfix::Save(renderfix::Solid(288, 216, QColor(255, 255, 255)), QStringLiteral("mark.png"));
    WriteSettingInt(QStringLiteral("AspRatio"), 1);
    WriteSettingString(QStringLiteral("WmWide"), logo);
    WriteSettingInt(QStringLiteral("WmWidePos"), 4);

    auto album = MakeAlbum(2, 1.0, 2.0, 1.0);
    CTextCaption caption;
    CStyledString& text = caption.GetStyledText();
    text.SetFace(QStringLiteral("DejaVu Sans"));
    text.SetSize(100); // styles are made for 240 lines: about 13 here
    text.SetColor(0x00FFFFFF);
    text.SetStyle(SsCenter | SsMiddle);
    text.SetText(QStringLiteral("ooo"));
    caption.SetTimes(0.5, 1.0);
    album->GetSlide(1)->AddCaption(caption);

    const PixelRect inner{8, 8, 56, 40};
    CAlbumDirector director(kW, kH, 1.0, &clock, true, &inner);
    ASSERT_TRUE(director.SetAlbum(album.get(), nullptr, 0, -1, true));
    EXPECT_TRUE(director.HasLogo());

    // Slide 1 starts at frame 75; its caption covers frames 87 to 111.
    CBmpView* before = Frame(director, 80);
    ASSERT_NE(before, nullptr);
    int white = 0;
    // The caption's box lies in the middle; the logo in the view's bottom right corner.
    for (int y = 12; y < 28; ++y)
        for (int x = 16; x < 40; ++x)
            white += Channel(Pixel(*before, x, y), 0) > 128; // white over red and green
    EXPECT_EQ(white, 0);
    CBmpView* during = Frame(director, 100);
    ASSERT_NE(during, nullptr);
    for (int y = 12; y < 28; ++y)
        for (int x = 16; x < 40; ++x)
            white += Channel(Pixel(*during, x, y), 0) > 128;
    EXPECT_GT(white, 10);
    renderfix::SaveLayerReview(*during, QStringLiteral("director_caption_logo"));
    // Outside the view rectangle: transparent, but for the logo flush in its bottom right corner.
    EXPECT_EQ(Pixel(*during, 2, 2), 0u);
    EXPECT_TRUE(Near(Pixel(*during, 54, 38), 0xFFFFFFFFu, 8)) << std::hex << Pixel(*during, 54, 38);
    EXPECT_TRUE(Near(Pixel(*during, 41, 29), 0xFFFFFFFFu, 8));
    EXPECT_TRUE(Near(Pixel(*during, 38, 37), kPixels[1], 8));
    EXPECT_TRUE(Near(Pixel(*during, 54, 26), kPixels[1], 8));
    EXPECT_EQ(Pixel(*during, 60, 44), 0u);

    WriteSettingString(QStringLiteral("WmWide"), QString());
    WriteSettingInt(QStringLiteral("AspRatio"), 0);
}

} // namespace
