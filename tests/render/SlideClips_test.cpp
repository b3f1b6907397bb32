// Slide clip sets: element list and selection rules, slide length, and the multi-picture
// set drawn by the "Picture Grid" effect of the program's effect library.

#include "RenderFixtures.h"

#include "core/EffectMgr.h"
#include "media/VideoBackends.h"
#include "render/SlideClips.h"
#include "tests/media/VideoFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using renderfix::Pixel;

class SlideClipsTest : public ::testing::Test {
protected:
    SlideClipsTest() { clock.SetFrameRate(25.0); }

    // A picture of one colour, 40 x 30.
    int AddColour(QColor colour, bool refresh = false)
    {
        const auto png = renderfix::Encode(renderfix::Solid(40, 30, colour), "PNG");
        return set.AddPictureData(png.data(), png.size(), false, 0, 0, {}, 0, 1, 0, refresh);
    }
    // Colour of element i's picture.
    std::uint32_t ColourOf(int i)
    {
        CSlideClipsBase::CIntClipPipeline* e = set.GetElement(i);
        return e ? Pixel(e->GetSource()->GetView(), 1, 1) : 0u;
    }

    CTimerGenerate clock;
    renderfix::Frames frames{80, 60};
    CSlideClipsAdj set{&frames.target, 1.0, &clock};
};

TEST_F(SlideClipsTest, ElementsGoAfterTheSelection)
{
    ASSERT_EQ(AddColour(Qt::red), 0);
    ASSERT_EQ(AddColour(Qt::green), 1);
    ASSERT_EQ(AddColour(Qt::blue), 2);
    EXPECT_EQ(set.GetSelectedIndex(), 2); // the newest is selected
    EXPECT_TRUE(set.SelectClip(0));
    EXPECT_EQ(AddColour(Qt::white), 1);
    EXPECT_EQ(set.GetSelectedIndex(), 1);
    const std::uint32_t order[] = {0xFFFF0000u, 0xFFFFFFFFu, 0xFF00FF00u, 0xFF0000FFu};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ColourOf(i), order[i]) << i;

    EXPECT_FALSE(set.SelectClip(5)); // past the end: none
    EXPECT_EQ(set.GetSelectedIndex(), -1);
    EXPECT_TRUE(set.RemoveSelectedClip(false)); // nothing selected: nothing removed
    EXPECT_EQ(set.GetClipCount(), 4);
    EXPECT_EQ(set.SetCrop({}), 0); // edits without a selection do nothing

    EXPECT_TRUE(set.SelectClip(-1));
    EXPECT_TRUE(set.RemoveSelectedClip(false)); // the last one: no selection left
    EXPECT_EQ(set.GetSelectedIndex(), -1);
    EXPECT_TRUE(set.SelectClip(0));
    EXPECT_TRUE(set.RemoveSelectedClip(false)); // the first one: the new first is selected
    EXPECT_EQ(set.GetSelectedIndex(), 0);
    EXPECT_EQ(ColourOf(0), 0xFFFFFFFFu);
    EXPECT_FALSE(set.SelectClip(-2));
    EXPECT_EQ(set.GetClipCount(), 2);
}

// A video's frames come at the size the frame needs: the frame size times the size factor (2
// by default) over the smaller crop side, never bigger than the video.
TEST_F(SlideClipsTest, VideoFramesAtTheSizeTheFrameNeeds)
{
    RegisterVideoBackends();
    const vidfix::Shape vga{640, 480, 1.0};
    const QString path = vidfix::Make("vga640.avi", vga, vidfix::Avi());
    ASSERT_FALSE(path.isEmpty());
    const struct {
        CCropFractions crop;
        double factor;
        int width, height;
    } table[] = {
        {{}, 0.0, 160, 120},
        {{0.0, 0.0, 0.5, 0.5}, 0.0, 320, 240},
        {{0.0, 0.0, 0.1, 0.2}, 0.0, 640, 480},
        {{}, 1.0, 80, 60},
    };
    for (const auto& row : table) {
        const int index = set.AddVideo(path, {}, row.crop, 0, 1, false, row.factor);
        ASSERT_GE(index, 0);
        const CBmpView& frame = set.GetElement(index)->GetSource()->GetView();
        EXPECT_EQ(frame.width, row.width) << row.crop.width << " " << row.factor;
        EXPECT_EQ(frame.height, row.height);
        EXPECT_EQ(vidfix::FrameNumber(frame.pixels, frame.SignedStride(), frame.width, frame.height), 0);
    }
    // A replaced video is opened the same way.
    ASSERT_TRUE(set.SelectClip(0));
    ASSERT_TRUE(set.ReplaceVideo(path, {}, {0.0, 0.0, 0.5, 0.5}, 0, 1));
    EXPECT_EQ(set.GetElement(0)->GetSource()->GetView().width, 320);
}

TEST_F(SlideClipsTest, ReplacingAndFailedMedia)
{
    ASSERT_EQ(AddColour(Qt::red), 0);
    ASSERT_EQ(AddColour(Qt::green), 1);
    const renderfix::Bytes junk(64, 0x55);
    EXPECT_EQ(set.AddPictureData(junk.data(), junk.size(), false, 0, 0, {}, 0, 1, 0, false), -1);
    EXPECT_EQ(set.AddPicture(renderfix::Dir() + "/none.png", false, 0, 0, {}, 0, 1, 0, false), -1);
    EXPECT_EQ(set.AddVideo(renderfix::Dir() + "/none.avi", {}, {}, 0, 1, false), -1);
    EXPECT_EQ(set.GetClipCount(), 2); // the set stays as it was

    const QString blue = renderfix::Save(renderfix::Solid(40, 30, Qt::blue), "blue.png");
    EXPECT_TRUE(set.SelectClip(0));
    EXPECT_TRUE(set.ReplacePicture(blue, false, 0, 0, {}, 0, 1, 0));
    EXPECT_EQ(ColourOf(0), 0xFF0000FFu);
    EXPECT_EQ(set.GetSelectedIndex(), 0);
    EXPECT_FALSE(set.ReplacePicture(renderfix::Dir() + "/none.png", false, 0, 0, {}, 0, 1, 0));
    set.SelectClip(-2);
    EXPECT_FALSE(set.ReplacePicture(blue, false, 0, 0, {}, 0, 1, 0));
    EXPECT_EQ(set.GetClipCount(), 2);
}

TEST_F(SlideClipsTest, DurationSetsTheElementsRange)
{
    AddColour(Qt::red);
    set.SetDuration(4.0);
    EXPECT_EQ(set.GetFrameCount(), 100);
    CClipPipeline* clip = set.GetElement(0)->GetClip();
    EXPECT_EQ(clip->GetStartFrame(), 0);
    EXPECT_EQ(clip->GetEndFrame(), 100);
    AddColour(Qt::green); // added later: made for the current length
    EXPECT_EQ(set.GetElement(1)->GetClip()->GetEndFrame(), 100);
    set.SetDuration(0.5);
    EXPECT_EQ(clip->GetEndFrame(), 13);
    set.Clear();
    EXPECT_EQ(set.GetClipCount(), 0);
    EXPECT_EQ(set.GetFrameCount(), 0);
}

class GridEffect {
public:
    GridEffect()
        : m_mgr(QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/plugins"))
    {
        if (CEffect* proto = m_mgr.FindEffect(kEffectMulti, QStringLiteral("Picture Grid"), false))
            m_clone.reset(proto->Clone());
    }
    IEffectMulti* Get() const { return m_clone ? m_clone->GetMultiEffect() : nullptr; }

private:
    CEffectMgr m_mgr;
    EffectClone m_clone;
};

TEST_F(SlideClipsTest, MultiPictureEffectDrawsTheSlide)
{
    GridEffect grid;
    ASSERT_NE(grid.Get(), nullptr);
    clock.SetFrameCount(50);
    set.SetDuration(2.0);
    set.SetBackgroundColor(0x00336699u);
    AddColour(Qt::red);
    ASSERT_TRUE(set.SetEffect(grid.Get())); // pictures added before the effect are handed over
    AddColour(Qt::blue);                     // and those added after
    ASSERT_TRUE(set.Start(0));
    ASSERT_TRUE(clock.Seek(49, true));
    CBmpView* front = frames.Front();
    renderfix::SaveReview(*front, "multi_grid_two");
    EXPECT_TRUE(renderfix::Near(Pixel(*front, 20, 30), 0xFFFF0000u));
    EXPECT_TRUE(renderfix::Near(Pixel(*front, 60, 30), 0xFF0000FFu));
    EXPECT_EQ(Pixel(*front, 40, 2), 0xFF336699u); // the gaps show the slide's background

    // Without pictures the effect draws nothing: the last frame stays on display.
    ASSERT_TRUE(set.SelectClip(0));
    EXPECT_TRUE(set.RemoveSelectedClip(false));
    EXPECT_TRUE(set.RemoveSelectedClip(false));
    ASSERT_TRUE(clock.Seek(10, true));
    front = frames.Front();
    EXPECT_TRUE(renderfix::Near(Pixel(*front, 20, 30), 0xFFFF0000u));
    set.Stop();
    set.SetEffect(nullptr);
}

TEST_F(SlideClipsTest, EditsWhileTheClockRuns)
{
    // A preview keeps ticking while the user crops, turns and adjusts: edits never race a frame.
    CTimerRealtime live(true);
    live.SetPeriod(1);
    live.SetFrameCount(30);
    renderfix::Frames target(64, 48);
    CSlideClipsAdj liveSet(&target.target, 1.0, &live);
    GridEffect grid;
    ASSERT_NE(grid.Get(), nullptr);
    liveSet.SetDuration(1.2);
    const auto png = renderfix::Encode(renderfix::Halves(50, 40, Qt::red, Qt::yellow), "PNG");
    for (int i = 0; i < 3; ++i)
        liveSet.AddPictureData(png.data(), png.size(), false, 0, 0, {}, 0, 1, 0, false);
    liveSet.SetEffect(grid.Get());
    ASSERT_TRUE(liveSet.Start(0));
    ASSERT_TRUE(live.Start());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        liveSet.SelectClip(i % 3);
        liveSet.SetCrop({0.01 * (i % 10), 0, 0.3 + 0.05 * (i % 7), 0.5 + 0.05 * (i % 5)});
        liveSet.SetOrientation(i % 4 + (i % 2) * 16);
        liveSet.SetAdjustment(i % 3 == 0, 0.1 * (i % 3), -0.2);
        liveSet.SetFitMode(i % 2 ? 3 : 1);
    }
    live.Stop();
    liveSet.Stop();
    liveSet.SetEffect(nullptr);
    EXPECT_EQ(liveSet.GetClipCount(), 3);
}

} // namespace
