/*
 * Runs the crop, loop and fade filters over generated sources whose samples are known in advance,
 * and compares the frames that come out with frames worked out by hand. The tests attach a source,
 * then set the range, limit or envelope points, then open the filter and read blocks; the count
 * handed to Read goes in as frames wanted and comes back as frames delivered. Two tests skip Open
 * and check only stored positions: one stacks crop, loop and fade and changes the rate from the
 * top, the other queries envelope segments.
 */
#include "media/AudioFilters.h"

#include "AudioTestSources.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

// One frame is one millisecond here, so 2.5 s is frame 2500.
constexpr int kRate = 1000; // small rates keep frame arithmetic readable

// With the default counter a sample's value is its frame number. Ten seconds reach 9999, which
// still fits 16 bits, so a value read back names its source frame directly.
GenSource Mono16(int64_t seconds, GenSource::Gen gen = Counter())
{
    return GenSource(kRate, 1, 16, seconds * kRate, std::move(gen));
}

} // namespace

TEST(AudioCrop, RangeGivesLength)
{
    struct Case { double start, length; int64_t expectLength, expectFirst; };
    // Length 0 means up to the end of the source, and a length past the end is cut: {0, 12} on ten
    // seconds gives 10000 frames, {2, 0} leaves 10000 - 2000 = 8000.
    const Case cases[] = {{0, 0, 10 * kRate, 0}, {0, 12, 10 * kRate, 0}, {2, 0, 8 * kRate, 2 * kRate}, {2, 3, 3 * kRate, 2 * kRate}};
    for (const Case& c : cases) {
        GenSource src = Mono16(10);
        CAudioCrop crop;
        crop.SetSource(&src);
        crop.SetRange(c.start, c.length);
        ASSERT_EQ(crop.Open(), 1);
        EXPECT_EQ(crop.GetLength(), c.expectLength) << c.start << "+" << c.length;
        int n = 1;
        const auto* p = reinterpret_cast<const int16_t*>(crop.Read(&n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], c.expectFirst);
    }
}

TEST(AudioCrop, SeekAndReadStopAtRangeEnd)
{
    GenSource src = Mono16(10);
    CAudioCrop crop;
    crop.SetSource(&src);
    crop.SetRange(2, 3);
    ASSERT_EQ(crop.Open(), 1);
    // Origin 1 counts from the end, so offset 0 lands on the crop's own length, 3000, while the
    // source below stands at 2000 + 3000.
    EXPECT_EQ(crop.Seek(0, 1), 3 * kRate);
    EXPECT_EQ(src.GetPosition(), 5 * kRate);
    // Crop time 2.5 s is source frame 2000 + 2500 = 4500. Only 500 frames remain before the range
    // ends at 5000, so the request for 1000 is cut to 500.
    EXPECT_EQ(crop.SeekTime(2.5), 2.5);
    int n = kRate;
    const auto* p = reinterpret_cast<const int16_t*>(crop.Read(&n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, kRate / 2);
    EXPECT_EQ(p[0], 4500);
    // The source still has five seconds left, yet the crop must report no more frames.
    n = kRate;
    crop.Read(&n);
    EXPECT_LE(n, 0);
    // A target before the start is clamped to 0, not refused.
    EXPECT_EQ(crop.Seek(-100, 0), 0);
    EXPECT_EQ(crop.GetPosition(), 0);
}

TEST(AudioLoop, RepeatsUpToLimitWithoutSpanningTheWrap)
{
    GenSource src = Mono16(3);
    CAudioLoop loop;
    loop.SetSource(&src);
    loop.SetLimit(10 * kRate);
    ASSERT_EQ(loop.Open(), 1);
    EXPECT_EQ(loop.GetLength(), 10 * kRate);
    std::vector<int16_t> all;
    int blocks = 0;
    for (;;) {
        // 3000 is no multiple of 700, so a pass runs out in mid-block. Appending the n frames
        // delivered, not the 700 asked for, keeps the sequence right when a read comes back short.
        int n = 700;
        const auto* p = reinterpret_cast<const int16_t*>(loop.Read(&n));
        if (!p || n <= 0)
            break;
        ++blocks;
        all.insert(all.end(), p, p + n);
        // 15 full reads would cover the limit; the cap turns a loop that never stops into a
        // failure instead of a hang.
        ASSERT_LT(blocks, 100);
    }
    ASSERT_EQ(all.size(), 10u * kRate);
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<int16_t>(i % (3 * kRate))) << i;
    // Three restarts (the source seeks to 0 each time it runs out).
    EXPECT_EQ(std::count(src.seeks.begin(), src.seeks.end(), 0), 3);

    // 7000 % 3000 = 1000 frames into the source's third pass. A target beyond the limit is clamped
    // to it.
    EXPECT_EQ(loop.Seek(7 * kRate, 0), 7 * kRate);
    EXPECT_EQ(src.GetPosition(), 1 * kRate);
    EXPECT_EQ(loop.Seek(20 * kRate, 0), 10 * kRate);
}

TEST(AudioLoop, WithoutLimitNeverEnds)
{
    GenSource src = Mono16(1);
    CAudioLoop loop;
    loop.SetSource(&src);
    ASSERT_EQ(loop.Open(), 1);
    EXPECT_EQ(loop.GetLength(), -1);
    int64_t total = 0;
    // If reads stop at the wrap, a pass takes 300 + 300 + 300 + 100, so 50 reads give 12 passes
    // and 600 frames: 12600.
    for (int i = 0; i < 50; ++i) {
        int n = 300;
        ASSERT_NE(loop.Read(&n), nullptr);
        total += n;
    }
    EXPECT_GT(total, 10 * kRate);
    // The position is the one within the current pass, not the total delivered.
    EXPECT_LT(loop.GetPosition(), kRate);
}

TEST(AudioFade, EnvelopeGains)
{
    struct Point { double t, g; };
    struct Case {
        const char* name;
        double g0, g1;
        std::vector<Point> points;
        std::vector<std::pair<int64_t, int>> expect; // frame, sample of a constant 10000
    };
    // Gain runs linearly from g0 at frame 0 through the points to g1 at frame 4000. On the first
    // ramp frame 3999 has gain 0.99975, and 9997.5 is cut to 9997.
    const Case cases[] = {
        {"ramp up", 0, 1, {}, {{0, 0}, {1000, 2500}, {2000, 5000}, {3999, 9997}}},
        {"dip to half", 1, 1, {{2, 0.5}}, {{0, 10000}, {1000, 7500}, {2000, 5000}, {3000, 7500}, {3999, 9997}}},
        {"all ones", 1, 1, {}, {{0, 10000}, {2000, 10000}, {3999, 10000}}},
        // Gains above 1 clip at the sample range instead of wrapping.
        {"loud ramp", 0, 8, {}, {{0, 0}, {1000, 20000}, {2000, 32767}, {3999, 32767}}},
    };
    for (const Case& c : cases) {
        GenSource src = Mono16(4, Constant(10000));
        CAudioFade fade(c.g0, c.g1);
        fade.SetSource(&src);
        for (const Point& p : c.points)
            fade.AddPoint(p.t, p.g);
        ASSERT_EQ(fade.Open(), 1);
        // Six blocks of 333 end at 1998, so the point at frame 2000 falls inside the seventh and
        // the gain has to change slope in mid-block.
        const std::vector<int16_t> all = ReadAll16(fade, 333);
        ASSERT_EQ(all.size(), 4u * kRate) << c.name;
        for (const auto& [frame, value] : c.expect)
            EXPECT_EQ(all[static_cast<size_t>(frame)], value) << c.name << " @" << frame;
    }
}

TEST(AudioFade, NegativeSamplesClipLowAnd8BitKeepsItsMidpoint)
{
    GenSource loud = Mono16(1, Constant(-20000));
    // Gain 2 makes -20000 into -40000, which must stop at -32768; at frame 500 the dip gives
    // -10000.
    CAudioFade fade(2, 2.5);
    fade.SetSource(&loud);
    fade.AddPoint(0.5, 0.5); // a dip between loud ends
    ASSERT_EQ(fade.Open(), 1);
    const std::vector<int16_t> all = ReadAll16(fade, 100);
    EXPECT_EQ(all[0], -32768);
    EXPECT_EQ(all[500], -10000);

    // Gain scales the distance from 128, not the raw byte. Frame 125 has gain 0.5, so +100 becomes
    // +50; frame 999 would reach about 527 and stops at 255.
    GenSource byte(kRate, 1, 8, kRate, Constant(228)); // +100 around 128
    CAudioFade fade8(0, 4);
    fade8.SetSource(&byte);
    ASSERT_EQ(fade8.Open(), 1);
    int n = kRate;
    const uint8_t* p = fade8.Read(&n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 128);
    EXPECT_EQ(p[125], 128 + 50);
    EXPECT_EQ(p[999], 255);
}

TEST(AudioFilters, RateChangeKeepsTimes)
{
    // A source that adopts the format it is asked for, as filters and converters do.
    struct Adopting : GenSource {
        using GenSource::GenSource;
        int rate = 44100;
        void SetFormat(int r, int, int) override { rate = r; }
        int GetRate() override { return rate; }
        // The length follows the rate, so the source lasts ten seconds at either rate.
        int64_t GetLength() override { return 10LL * rate; }
    } src(44100, 1, 16, 10 * 44100, Counter());
    CAudioCrop crop;
    crop.SetSource(&src);
    crop.SetRange(2, 3);
    CAudioLoop loop;
    loop.SetSource(&crop);
    loop.SetLimit(7 * 44100);
    CAudioFade fade;
    fade.SetSource(&loop);
    // The points are added in reverse time order; the segment found below shows that they are kept
    // sorted.
    fade.AddPoint(4, 0.5);
    fade.AddPoint(1, 0.25);
    // One call at the top has to reach the source through all three filters, and each rescales the
    // frames it stores: the crop's start goes from 88200 to 96000.
    fade.SetFormat(48000, 2, 16);
    EXPECT_EQ(src.rate, 48000);
    EXPECT_EQ(crop.GetStart(), 2 * 48000);
    EXPECT_EQ(crop.GetLength(), 3 * 48000);
    EXPECT_EQ(loop.GetLimit(), 7 * 48000);
    const CAudioFade::Segment s = fade.FindSegment(2 * 48000);
    EXPECT_EQ(s.p0, 1 * 48000);
    EXPECT_EQ(s.p1, 4 * 48000);
}

TEST(AudioFade, SegmentsWithEqualFramesAndPastTheEnd)
{
    GenSource src = Mono16(10);
    CAudioFade fade(0.1, 0.9);
    fade.SetSource(&src);
    fade.InsertPoint(5000, 0.2);
    fade.InsertPoint(5000, 0.8); // lies to the right of the first
    fade.InsertPoint(2000, 0.5);
    struct Case { int64_t p; int64_t p0; double g0; int64_t p1; double g1; };
    // Two points on one frame form a step: the segment before 5000 ends at gain 0.2, and frame
    // 5000 itself already starts from 0.8. Past the end both ends are frame 10000, a segment of
    // length zero.
    const Case cases[] = {
        {0, 0, 0.1, 2000, 0.5}, {2500, 2000, 0.5, 5000, 0.2}, {5000, 5000, 0.8, 10000, 0.9}, {12000, 10000, 0.9, 10000, 0.9}};
    for (const Case& c : cases) {
        const CAudioFade::Segment s = fade.FindSegment(c.p);
        EXPECT_EQ(s.p0, c.p0) << c.p;
        EXPECT_DOUBLE_EQ(s.g0, c.g0) << c.p;
        EXPECT_EQ(s.p1, c.p1) << c.p;
        EXPECT_DOUBLE_EQ(s.g1, c.g1) << c.p;
    }
}
