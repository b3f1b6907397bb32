// The pan-and-zoom clip set: pictures placed, moved and zoomed by their keyframes over the
// slide's background, keyframe stores following the slide's length, the editor's outline
// and dimming, and video clips that start when they come into view.

#include "RenderFixtures.h"

#include "media/VideoBackends.h"
#include "render/SlideClipsPZ.h"
#include "tests/media/VideoFixtures.h"

#include <gtest/gtest.h>

namespace {

using renderfix::Channel;
using renderfix::Near;
using renderfix::Pixel;

CKeyframeValues Key(double time, double x, double y, double zoom, int easing = 0, double opacity = 1.0)
{
    CKeyframeValues k;
    k.time = time;
    k.easing = easing;
    k.posX = x;
    k.posY = y;
    k.scaleX = k.scaleY = zoom;
    k.opacity = opacity;
    return k;
}

class PanZoomTest : public ::testing::Test {
protected:
    explicit PanZoomTest(int w = 80, int h = 60) : frames(w, h), set(&frames.target, 1.0, &clock)
    {
        clock.SetFrameRate(25.0);
        clock.SetFrameCount(50);
        set.SetDuration(2.0);
    }
    int Add(const QImage& picture, bool refresh = false)
    {
        const auto png = renderfix::Encode(picture, "PNG");
        return set.AddPictureData(png.data(), png.size(), false, 0, 0, {}, 0, 1, 0, refresh);
    }
    CBmpView& Show(int frame)
    {
        EXPECT_TRUE(clock.Seek(frame, true) || clock.GetFrame() == frame);
        return *frames.Front();
    }
    CSlideClipsPZ::CIntKFStore* Store(int i) { return dynamic_cast<CSlideClipsPZ::CIntKFStore*>(set.GetElement(i)); }

    CTimerGenerate clock;
    renderfix::Frames frames;
    CSlideClipsPZ set;
};

TEST_F(PanZoomTest, TranslucentPictureFittedOverTheBackgroundColour)
{
    set.SetBackgroundColor(0x000000FFu); // blue
    ASSERT_EQ(Add(renderfix::Solid(40, 20, QColor(255, 0, 0, 128))), 0);
    ASSERT_TRUE(set.Start(0));
    for (int f : {0, 25, 49}) {
        const CBmpView& frame = Show(f);
        // Red at half alpha over blue: each half, premultiplied once.
        EXPECT_TRUE(Near(Pixel(frame, 40, 30), 0xFF80007Fu)) << f << " " << std::hex << Pixel(frame, 40, 30);
        EXPECT_EQ(Pixel(frame, 40, 5), 0xFF0000FFu) << f; // the 80 x 40 picture leaves bands above and below
        EXPECT_EQ(Pixel(frame, 40, 55), 0xFF0000FFu) << f;
        EXPECT_TRUE(Near(Pixel(frame, 1, 30), 0xFF80007Fu)) << f; // fitted to the full width
    }
    renderfix::SaveReview(*frames.Front(), "pz_translucent_fitted");
}

TEST_F(PanZoomTest, PanAndZoomFollowTheKeyframes)
{
    ASSERT_EQ(Add(renderfix::Halves(40, 30, Qt::red, Qt::green)), 0);
    ASSERT_TRUE(set.SetKeyframe(1, Key(1.0, 0.25, 0.25, 0.5)));
    ASSERT_TRUE(set.Start(0));
    const CBmpView& first = Show(0);
    EXPECT_EQ(Pixel(first, 2, 2), 0xFFFF0000u); // fills the frame
    EXPECT_EQ(Pixel(first, 77, 57), 0xFF00FF00u);
    const CBmpView& last = Show(49);
    renderfix::SaveReview(last, "pz_last_frame");
    // Half size (40 x 30), its centre moved a quarter of the frame right and up: (60, 15).
    EXPECT_EQ(Pixel(last, 50, 15), 0xFFFF0000u);
    EXPECT_EQ(Pixel(last, 70, 15), 0xFF00FF00u);
    EXPECT_EQ(Pixel(last, 30, 40), 0xFF000000u); // the black background elsewhere
    EXPECT_EQ(Pixel(last, 60, 35), 0xFF000000u);
    const CBmpView& middle = Show(24); // about three quarters size, centred at about (50, 23)
    EXPECT_EQ(Pixel(middle, 45, 23), 0xFFFF0000u);
    EXPECT_EQ(Pixel(middle, 55, 23), 0xFF00FF00u);
    EXPECT_EQ(Pixel(middle, 5, 55), 0xFF000000u);
}

TEST_F(PanZoomTest, KeyframeStoreRules)
{
    EXPECT_FALSE(set.SetKeyframe(0, Key(0, 0, 0, 1))); // nothing selected
    ASSERT_EQ(Add(renderfix::Solid(40, 30, Qt::red)), 0);
    CSlideClipsPZ::CIntKFStore* store = Store(0);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->GetKeyframes().size(), 2u); // a fresh store has the two defaults

    ASSERT_TRUE(set.InsertKeyframe(0, Key(0.5, 0.1, 0, 1)));
    EXPECT_FALSE(set.InsertKeyframe(0, Key(0.5, 0.2, 0, 1))); // same frame as a neighbour
    EXPECT_FALSE(set.InsertKeyframe(1, Key(1.0, 0.2, 0, 1)));
    EXPECT_FALSE(set.DeleteKeyframe(0));
    EXPECT_FALSE(set.DeleteKeyframe(2));
    ASSERT_EQ(store->GetKeyframes().size(), 3u);
    EXPECT_DOUBLE_EQ(store->GetKeyframes()[1].posX, 0.1);
    EXPECT_FALSE(set.SetKeyframe(1, Key(1.0, 0, 0, 1))); // would pass the last keyframe

    // The last keyframe at 0.8: the picture is gone after frame trunc(0.8 x 49 + 0.5).
    ASSERT_TRUE(set.SetKeyframe(2, Key(0.8, 0, 0, 1)));
    EXPECT_EQ(store->GetClip()->GetEndFrame(), 40);
    ASSERT_TRUE(set.Start(0));
    EXPECT_EQ(Pixel(Show(39), 40, 30), 0xFFFF0000u);
    EXPECT_EQ(Pixel(Show(40), 40, 30), 0xFF000000u);

    ASSERT_TRUE(set.DeleteKeyframe(1));
    ASSERT_EQ(store->GetKeyframes().size(), 2u);
    ASSERT_TRUE(set.ResetKeyframes());
    EXPECT_EQ(store->GetClip()->GetEndFrame(), 50);
}

TEST_F(PanZoomTest, LengthChangesKeepKeyframeTimes)
{
    ASSERT_EQ(Add(renderfix::Solid(40, 30, Qt::red)), 0);
    ASSERT_TRUE(set.InsertKeyframe(0, Key(0.5, 0.25, 0, 1)));
    CClipPZBase* clip = Store(0)->GetPZClip();
    struct {
        double seconds;
        int frames, middle;
    } const table[] = {{4.0, 100, 50}, {1.0, 25, 12}, {2.0, 50, 25}};
    for (const auto& row : table) {
        set.SetDuration(row.seconds); // longer: applied from the last keyframe; shorter: from the first
        EXPECT_EQ(set.GetFrameCount(), row.frames);
        EXPECT_DOUBLE_EQ(clip->Evaluate(row.middle).x, 20.0) << row.seconds;
        EXPECT_DOUBLE_EQ(clip->Evaluate(row.frames - 1).x, 0.0) << row.seconds;
        EXPECT_EQ(clip->GetEndFrame(), row.frames);
        EXPECT_DOUBLE_EQ(Store(0)->GetKeyframes()[1].time, 0.5);
    }
    // Cropping places the keyframes again with the new placement.
    set.SetCrop({0, 0, 0.5, 1.0});
    EXPECT_DOUBLE_EQ(clip->Evaluate(25).x, 20.0);
    EXPECT_DOUBLE_EQ(clip->Evaluate(25).scaleX, 2.0); // the 20 x 30 crop fits the frame's height
}

TEST_F(PanZoomTest, LateFirstKeyframeShowsTheBackgroundFirst)
{
    set.SetBackgroundColor(0x00203040u);
    ASSERT_EQ(Add(renderfix::Solid(40, 30, Qt::red)), 0);
    ASSERT_TRUE(set.SetKeyframe(0, Key(0.5, 0, 0, 0.5)));
    ASSERT_TRUE(set.Start(0));
    EXPECT_EQ(Pixel(Show(10), 40, 30), 0xFF203040u);
    EXPECT_EQ(Pixel(Show(30), 40, 30), 0xFFFF0000u);

    // With a background picture: shown alone before, and around the clip afterwards.
    const QString bk = renderfix::Save(renderfix::Halves(20, 10, Qt::yellow, Qt::blue), "bk.png");
    ASSERT_TRUE(set.SetBackgroundPicture(bk, 3));
    EXPECT_EQ(Pixel(Show(10), 10, 30), 0xFFFFFF00u);
    EXPECT_EQ(Pixel(Show(10), 70, 30), 0xFF0000FFu);
    const CBmpView& later = Show(30);
    EXPECT_EQ(Pixel(later, 40, 30), 0xFFFF0000u);
    EXPECT_EQ(Pixel(later, 5, 5), 0xFFFFFF00u); // outside the clip's area the picture is there too
    EXPECT_EQ(Pixel(later, 75, 55), 0xFF0000FFu);
    renderfix::SaveReview(later, "pz_background_picture");

    EXPECT_FALSE(set.SetBackgroundPicture(renderfix::Dir() + "/none.png", 2)); // kept
    EXPECT_TRUE(set.HasBackgroundPicture());
    set.SetBackgroundColor(0);
    EXPECT_FALSE(set.HasBackgroundPicture());
}

class DisplayModeTest : public PanZoomTest {
protected:
    DisplayModeTest() : PanZoomTest(320, 240) {}
};

TEST_F(DisplayModeTest, OutlineAndDimmedOthers)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Add(renderfix::Solid(40, 30, colours[i])), i);
        ASSERT_TRUE(set.SetKeyframe(0, Key(0, 0.3 * (i - 1), 0, 0.3)));
        ASSERT_TRUE(set.SetKeyframe(1, Key(1, 0.3 * (i - 1), 0, 0.3)));
    }
    ASSERT_TRUE(set.SelectClip(1));
    ASSERT_TRUE(set.Start(0));
    set.SetDisplayMode(2);
    const CBmpView& dim = Show(10);
    renderfix::SaveReview(dim, "pz_display_mode_2");
    // Centres at x = 64, 160, 256; each picture 96 x 72 around y = 120.
    EXPECT_TRUE(Near(Pixel(dim, 64, 120), 0xFF1A0000u)); // a tenth of red over black
    EXPECT_EQ(Pixel(dim, 160, 120), 0xFF00FF00u);
    EXPECT_TRUE(Near(Pixel(dim, 256, 120), 0xFF00001Au));
    const std::uint32_t edge = Pixel(dim, 113, 120); // inside the selected picture's left edge
    EXPECT_GT(Channel(edge, 2), 100);                // the outline tints it red
    EXPECT_LT(Channel(edge, 1), 160);

    set.SetDisplayMode(0);
    const CBmpView& plain = Show(11);
    EXPECT_EQ(Pixel(plain, 64, 120), 0xFFFF0000u);
    EXPECT_EQ(Pixel(plain, 113, 120), 0xFF00FF00u); // no outline any more
    set.SetDisplayMode(1);
    const CBmpView& outlined = Show(12);
    EXPECT_EQ(Pixel(outlined, 64, 120), 0xFFFF0000u);
    EXPECT_GT(Channel(Pixel(outlined, 113, 120), 2), 100);
}

class VideoClipTest : public PanZoomTest {
protected:
    VideoClipTest() : PanZoomTest(64, 48) {}
    static void SetUpTestSuite() { RegisterVideoBackends(); }
};

TEST_F(VideoClipTest, VideoStartsWhenItComesIntoView)
{
    const QString path = vidfix::SmallAvi("numbers.avi");
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(set.AddVideo(path, {0.0, -1.0, 0.0, -1.0, false, true}, {}, 0, 3, false), 0);
    ASSERT_TRUE(set.SetKeyframe(0, Key(0.5, 0, 0, 1)));
    ASSERT_TRUE(set.Start(0));
    auto shown = [&](int f) {
        const CBmpView& v = Show(f);
        return vidfix::FrameNumber(v.pixels, v.SignedStride(), v.width, v.height);
    };
    EXPECT_EQ(shown(25), 0);
    EXPECT_EQ(shown(35), 10);
    EXPECT_EQ(shown(49), 24);
    EXPECT_EQ(shown(30), 5);
}

} // namespace
