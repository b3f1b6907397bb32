// The timed video reader: output frames mapped onto a span of a generated 10 s video at
// 25 frames per second, at natural speed, stretched, looped and held.

#include "VideoFixtures.h"

#include "media/TimedVidDecoder.h"
#include "media/VideoBackends.h"

#include <gtest/gtest.h>

namespace {

class TimedVideo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterVideoBackends(); }

    void SetUp() override
    {
        path = vidfix::SmallAvi("ten.avi", 10.0);
        ASSERT_FALSE(path.isEmpty());
    }

    // Number shown at output frame k; -2 for no frame. *source gets the index handed back.
    int Shown(int k, int* source = nullptr)
    {
        int frame = k;
        CBmpView* view = dec.GetOutputFrame(&frame);
        if (source)
            *source = frame;
        if (!view)
            return -2;
        return vidfix::FrameNumber(view->pixels, view->SignedStride(), view->width, view->height);
    }

    QString path;
    PLTimedVidDecoder dec;
};

TEST_F(TimedVideo, MapsTheSpanOntoTheOutput)
{
    struct {
        const char* label;
        double a, b, c, d, rate;
        int first, span, phase;
        double step;
        int k0, k1;
    } const table[] = {
        {"natural speed", 2, 4, 0, 0, 0, 50, 50, 0, 1.0, 0, 50},
        {"stretched over 4 s", 2, 4, 0, 4, 0, 50, 50, 0, 0.5, 0, 100},
        {"end beyond the video", 2, 20, 0, 0, 0, 50, 200, 0, 1.0, 0, 200},
        {"negative start", -1, 4, 0, 0, 0, 0, 100, 0, 1.0, 0, 100},
        {"starting at 1 s", 2, 4, 1, 0, 0, 50, 50, 25, 1.0, 25, 75},
        {"stretched from 1 s", 2, 4, 1, 4, 0, 50, 50, 37, 0.5, 25, 125},
        {"output at 50 fps", 2, 4, 0, 0, 50, 50, 50, 0, 0.5, 0, 100},
    };
    for (const auto& row : table) {
        dec.SetOutputRate(row.rate);
        ASSERT_EQ(dec.OpenTimed(path, row.a, row.b, row.c, row.d, false, true), 1) << row.label;
        EXPECT_EQ(dec.FirstSourceFrame(), row.first) << row.label;
        EXPECT_EQ(dec.SpanLength(), row.span) << row.label;
        EXPECT_EQ(dec.Phase(), row.phase) << row.label;
        EXPECT_DOUBLE_EQ(dec.Step(), row.step) << row.label;
        EXPECT_EQ(dec.FirstOutputFrame(), row.k0) << row.label;
        EXPECT_EQ(dec.EndOutputFrame(), row.k1) << row.label;
    }
}

TEST_F(TimedVideo, ShowsSpanFramesAndHoldsItsEnds)
{
    ASSERT_EQ(dec.OpenTimed(path, 2, 4, 0, 0, false, true), 1);
    int source = 0;
    EXPECT_EQ(Shown(10, &source), 60);
    EXPECT_EQ(source, 60);
    EXPECT_EQ(Shown(0), 50);
    EXPECT_EQ(Shown(49), 99);
    EXPECT_EQ(Shown(60, &source), 99); // the last hold buffer
    EXPECT_EQ(source, 60);
    EXPECT_EQ(Shown(-3), 50); // the first hold buffer
    EXPECT_EQ(Shown(11), 61);
}

TEST_F(TimedVideo, StretchedSpanRunsToItsEnd)
{
    ASSERT_EQ(dec.OpenTimed(path, 2, 4, 0, 4, false, true), 1);
    EXPECT_EQ(Shown(10), 55);
    EXPECT_EQ(Shown(60), 80); // still inside the slowed span
    EXPECT_EQ(Shown(98), 99);
    EXPECT_EQ(Shown(99), 99); // the last output frame does not wrap to the start
    EXPECT_EQ(Shown(100), 99);

    ASSERT_EQ(dec.OpenTimed(path, 2, 4, 1, 4, false, true), 1);
    EXPECT_EQ(Shown(25), 50); // a span placed later starts at its first frame
    EXPECT_EQ(Shown(35), 55);
    EXPECT_EQ(Shown(24), 50);
}

TEST_F(TimedVideo, LoopingRepeatsTheSpan)
{
    ASSERT_EQ(dec.OpenTimed(path, 2, 4, 0, 0, true, false), 1);
    EXPECT_EQ(Shown(60), 60);
    EXPECT_EQ(Shown(110), 60);
    EXPECT_EQ(Shown(49), 99);
    EXPECT_EQ(Shown(50), 50);
}

TEST_F(TimedVideo, WithoutHoldTheFramesOutsideTheSpanAreClear)
{
    ASSERT_EQ(dec.OpenTimed(path, 2, 4, 1, 0, false, false), 1);
    int frame = 0;
    CBmpView* view = dec.GetOutputFrame(&frame);
    ASSERT_NE(view, nullptr);
    for (int y = 0; y < view->height; ++y)
        for (int x = 0; x < view->width * 4; ++x)
            ASSERT_EQ(view->GetRow(y)[x], 0);
    EXPECT_EQ(Shown(25), 50);
}

TEST_F(TimedVideo, RetimingRemapsTheOpenVideo)
{
    ASSERT_EQ(dec.OpenTimed(path, 2, 4, 0, 0, false, true), 1);
    EXPECT_EQ(Shown(-1), 50);
    dec.SetTiming(6, 8, 0, 0);
    EXPECT_EQ(dec.FirstSourceFrame(), 150);
    EXPECT_EQ(Shown(10), 160);
    // The held ends are those of the new span.
    EXPECT_EQ(Shown(-1), 150);
    EXPECT_EQ(Shown(60), 199);
    int w = 0, h = 0;
    double aspect = 0;
    EXPECT_EQ(dec.GetSize(&w, &h, &aspect), 1);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_DOUBLE_EQ(aspect, 1.0);
}

TEST_F(TimedVideo, FailedOpenLeavesTheReaderReset)
{
    ASSERT_EQ(dec.OpenTimed(path, 2, 4, 0, 0, false, true), 1);
    EXPECT_EQ(dec.OpenTimed(vidfix::Dir() + "/missing.avi", 2, 4, 0, 0, false, true), 0);
    int w = -1, h = -1;
    dec.GetSize(&w, &h, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Shown(10), -2);
    // A span starting past the end of the video cannot show its first frame.
    EXPECT_EQ(dec.OpenTimed(path, 12, 14, 0, 0, false, true), 0);
}

} // namespace
