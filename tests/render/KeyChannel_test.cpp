// Keyframe channels: easing, evaluation with its cursor, and the structural rules; the
// four channels of a pan-and-zoom clip changing together or not at all.

#include "RenderFixtures.h"

#include "render/ClipPZ.h"
#include "render/KeyChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.141592653589793;

TEST(KeyChannel, EasingKinds)
{
    struct {
        int kind;
        double t, fraction;
    } const table[] = {
        {0, 0.25, 0.25},
        {1, 0.5, 0.5},
        {1, 0.25, (std::sin(-0.25 * kPi) + 1) / 2}, // slow near the ends
        {1, 0.0, 0.0},
        {1, 1.0, 1.0},
        {2, 0.5, 0.25},
        {3, 0.5, 0.75},
        {3, 0.1, 0.19},
        {7, 0.3, 0.3}, // unknown kinds run linearly
        {-1, 0.3, 0.3},
    };
    for (const auto& row : table)
        EXPECT_NEAR(KeyEase(row.kind, row.t), row.fraction, 1e-12) << row.kind << " at " << row.t;
}

TEST(KeyChannel, EvaluatesSegmentsInAnyOrder)
{
    CKeyChannel channel(-7.0);
    EXPECT_EQ(channel.Evaluate(3), -7.0); // no segments: the constructed value
    ASSERT_TRUE(channel.Rebuild({{0, 1, 0.0}, {10, 2, 10.0}, {20, 0, 30.0}}));
    EXPECT_EQ(channel.GetFirstFrame(), 0);
    EXPECT_EQ(channel.GetEndFrame(), 21);
    struct {
        int frame;
        double value;
    } const table[] = {
        {0, 0.0},   {5, 5.0},  {2, 10 * (std::sin(-0.3 * kPi) + 1) / 2},
        {10, 10.0}, {15, 15.0}, // ease in: 10 + 20 x 0.25
        {20, 30.0}, {18, 10 + 20 * 0.64},
        {4, 10 * (std::sin(-0.1 * kPi) + 1) / 2}, // walking back over a segment
        {21, 10 * (std::sin(-0.1 * kPi) + 1) / 2}, // outside: the last value stays
        {-1, 10 * (std::sin(-0.1 * kPi) + 1) / 2},
    };
    for (const auto& row : table)
        EXPECT_NEAR(channel.Evaluate(row.frame), row.value, 1e-9) << row.frame;

    CKeyChannel2D points({1.0, 1.0});
    ASSERT_TRUE(points.Rebuild({{0, 0, {0.0, 2.0}}, {4, 0, {4.0, -2.0}}}));
    EXPECT_EQ(points.Evaluate(1), (CKeyVec2{1.0, 1.0}));
    EXPECT_EQ(points.Evaluate(3), (CKeyVec2{3.0, -1.0}));
}

TEST(KeyChannel, StructuralRules)
{
    CKeyChannel channel;
    ASSERT_TRUE(channel.Rebuild({{0, 0, 0.0}, {10, 0, 1.0}, {20, 0, 2.0}}));
    struct {
        const char* op;
        int index, frame;
        bool ok;
        int points, first, end;
    } const table[] = {
        {"set", 1, 15, true, 3, 0, 21},
        {"set", 1, 0, false, 3, 0, 21},  // not after the keyframe before
        {"set", 1, 20, false, 3, 0, 21}, // not before the keyframe after
        {"set", 0, 5, true, 3, 5, 21},
        {"set", 2, 25, true, 3, 5, 26},
        {"set", 3, 30, false, 3, 5, 26}, // no such keyframe
        {"insert", 0, 5, false, 3, 5, 26}, // on a neighbour's frame
        {"insert", 0, 15, false, 3, 5, 26},
        {"insert", 0, 8, true, 4, 5, 26},
        {"insert", 3, 30, false, 4, 5, 26},
        {"remove", 0, 0, false, 4, 5, 26}, // never the first
        {"remove", 3, 0, false, 4, 5, 26}, // nor the last
        {"remove", 1, 0, true, 3, 5, 26},
    };
    for (const auto& row : table) {
        const std::string op = row.op;
        const CKeyPoint p{row.frame, 0, 9.0};
        const bool ok = op == "set" ? channel.SetPoint(row.index, p)
                        : op == "insert" ? channel.InsertPoint(row.index, p)
                                         : channel.RemovePoint(row.index);
        EXPECT_EQ(ok, row.ok) << row.op << " " << row.index << " at " << row.frame;
        EXPECT_EQ(channel.GetPointCount(), row.points) << row.op;
        EXPECT_EQ(channel.GetFirstFrame(), row.first) << row.op;
        EXPECT_EQ(channel.GetEndFrame(), row.end) << row.op;
    }
    // Keyframes now at 5 (9.0), 15 (9.0), 25 (9.0); the removed one at 8 merged away.
    EXPECT_DOUBLE_EQ(channel.Evaluate(10), 9.0);

    EXPECT_FALSE(channel.Rebuild({})); // nothing to build from: empty, not a crash
    EXPECT_EQ(channel.GetPointCount(), 0);
    EXPECT_FALSE(channel.SetPoint(0, {0, 0, 1.0}));
    EXPECT_DOUBLE_EQ(channel.Evaluate(10), 9.0);
    ASSERT_TRUE(channel.Rebuild({{4, 0, 1.0}})); // one keyframe: a start, no range
    EXPECT_EQ(channel.GetFirstFrame(), 4);
    EXPECT_EQ(channel.GetEndFrame(), -1);
    EXPECT_DOUBLE_EQ(channel.Evaluate(4), 9.0);
}

// A placed pan-and-zoom clip of 80 x 60 over a red picture of 40 x 30.
class ClipPZ : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_src.OpenData(m_png.data(), m_png.size(), 0, 0, false, 0, 0));
        m_clip = std::make_unique<CClipPZBase>(80, 60, true, 1.0, &m_src, 1, 0, 0);
        m_clip->GetPlacement().Update();
    }

    const renderfix::Bytes m_png = renderfix::Encode(renderfix::Solid(40, 30, Qt::red), "PNG");
    CFrameSrcImage m_src;
    std::unique_ptr<CClipPZBase> m_clip;
};

TEST_F(ClipPZ, ChannelsChangeTogetherOrNotAtAll)
{
    CClipPZBase& clip = *m_clip;
    CClipKeyframe a, b, c;
    b.frame = 10;
    b.params = {0.5, 0.0, 2.0, 2.0, 1.0, 0.0};
    c.frame = 20;
    ASSERT_TRUE(clip.SetKeyframes({a, b, c}));
    const CClipTransform mid = clip.Evaluate(10);
    EXPECT_DOUBLE_EQ(mid.x, 40.0);
    EXPECT_DOUBLE_EQ(mid.scaleX, 4.0); // zoom 2 of the fitted factor 2
    EXPECT_DOUBLE_EQ(mid.rotation, kPi);
    EXPECT_DOUBLE_EQ(mid.opacity, 0.0);

    CClipKeyframe late = b;
    late.frame = 25; // past the next keyframe: refused by every channel
    EXPECT_FALSE(clip.SetKeyframe(1, late));
    EXPECT_FALSE(clip.InsertKeyframe(0, late));
    EXPECT_FALSE(clip.RemoveKeyframe(2));
    EXPECT_EQ(clip.Evaluate(10), mid);
    EXPECT_TRUE(clip.RemoveKeyframe(1));
    EXPECT_DOUBLE_EQ(clip.Evaluate(10).x, 0.0);
    EXPECT_FALSE(clip.SetKeyframes({}));
}

TEST_F(ClipPZ, OpacityRunsLinearlyWhateverTheEasing)
{
    CClipPZBase& clip = *m_clip;
    CClipKeyframe from, to;
    from.easing = 2;
    to.frame = 10;
    to.params = {0.0, 0.0, 2.0, 2.0, 0.0, 0.0};
    ASSERT_TRUE(clip.SetKeyframes({from, to}));
    const CClipTransform t = clip.Evaluate(5);
    EXPECT_DOUBLE_EQ(t.opacity, 127.5);
    EXPECT_DOUBLE_EQ(t.scaleX, 2.0 * 1.25); // zoom 1 to 2 eased in: 1.25 at half time
}

} // namespace
