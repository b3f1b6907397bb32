/*
 * Checks the two ways of combining sources: one after another in a sequence, and overlaid at start
 * times in a mix. The mix keeps a linked list of intervals, each with the sources that sound
 * throughout it; adding a source splits intervals where it begins or ends, and reading walks the
 * list, summing the entries and filling gaps with silence. Some tests inspect that list directly,
 * others read samples and compare them at chosen frames. Sources are added before Open, and a rate
 * change must move the interval bounds along with the audio.
 */
#include "media/AudioMix.h"

#include "AudioTestSources.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

constexpr int kRate = 1000;

// Stereo samples are interleaved, so the tests find the left sample of frame f at index 2 * f, and
// sample counts are twice the frame counts.
GenSource Stereo(int64_t seconds, GenSource::Gen gen = Counter())
{
    return GenSource(kRate, 2, 16, seconds * kRate, std::move(gen));
}

// A copy of one interval's bounds and sources, so a snapshot stays usable after a later AddSource
// has split the live intervals.
struct Span {
    int64_t start, end;
    std::vector<const IAudioSrc*> sources; // through their converters' sources
};

std::vector<Span> Timeline(const CAudioMix& mix)
{
    std::vector<Span> out;
    for (const CAudioMixInt* it = mix.FirstInterval(); it; it = it->next.get()) {
        Span s{it->start, it->end, {}};
        // Entries hold a converter wrapped around the source that was added. The cast is unchecked
        // and relies on every entry being a filter; unwrapping it lets the tests compare with the
        // addresses they passed in.
        for (const auto& e : it->entries)
            s.sources.push_back(static_cast<IAudioFilter*>(e.source)->GetSource());
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST(AudioSeq, PlaysSourcesInOrderAcrossJoins)
{
    GenSource a = Stereo(2, Constant(1));
    GenSource b = Stereo(3, Counter());
    CAudioSeq seq(kRate, 2, 16);
    seq.AddSource(&a);
    seq.AddSource(&b);
    ASSERT_EQ(seq.Open(), 1);
    EXPECT_EQ(seq.GetLength(), 5 * kRate);
    // 2.5 s is 500 frames past the join at 2000, so the second source must have been moved to its
    // own frame 500.
    EXPECT_EQ(seq.SeekTime(2.5), 2.5);
    EXPECT_EQ(b.GetPosition(), 500);
    EXPECT_EQ(seq.Seek(1500, 0), 1500);
    // The read starts at 1500 and crosses the join at 2000: 500 frames from each source in one
    // block, with n not shortened at the join.
    int n = kRate;
    const auto* p = reinterpret_cast<const int16_t*>(seq.Read(&n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, kRate);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2 * 499], 1);
    EXPECT_EQ(p[2 * 500], 0); // the second source from its first frame
    EXPECT_EQ(p[2 * 999], 499);
    EXPECT_EQ(seq.GetPosition(), 2500);
    // The end itself is no valid target here: the seek returns -1 and leaves the position alone,
    // whereas the mix clamps such a target to its length.
    EXPECT_EQ(seq.Seek(5 * kRate, 0), -1);
    EXPECT_EQ(seq.GetPosition(), 2500);

    // Reading to the end delivers exactly the sum of the lengths.
    seq.Seek(0, 0);
    // Blocks of 777 do not line up with the join: the third runs from 1554 to 2331. The result
    // counts samples, two for each frame.
    EXPECT_EQ(ReadAll16(seq, 777).size(), 2u * 5 * kRate);
}

TEST(AudioSeq, FailedInputPlaysAsSilence)
{
    GenSource a = Stereo(1, Constant(7));
    GenSource bad = Stereo(2, Constant(9));
    // The source that cannot open still takes up its two seconds, so later material would keep its
    // place. Frame 1500 lies inside it and must be 0, not 9.
    bad.failOpen = true;
    CAudioSeq seq(kRate, 2, 16);
    seq.AddSource(&a);
    seq.AddSource(&bad);
    ASSERT_EQ(seq.Open(), 1);
    const std::vector<int16_t> all = ReadAll16(seq, 400);
    ASSERT_EQ(all.size(), 2u * 3 * kRate);
    EXPECT_EQ(all[0], 7);
    EXPECT_EQ(all[2 * 1500], 0);

    GenSource lone = Stereo(1);
    lone.failOpen = true;
    CAudioSeq none(kRate, 2, 16);
    none.AddSource(&lone);
    // With no input that opens, the sequence itself fails to open.
    EXPECT_EQ(none.Open(), 0);
}

TEST(AudioMix, TimelineIntervals)
{
    GenSource a = Stereo(10);
    GenSource b = Stereo(3);
    GenSource c = Stereo(1);
    GenSource d = Stereo(2);
    CAudioMix mix(kRate, 2, 16);
    // A covers [0, 10000) and B [4000, 7000), which cuts the timeline at 4000 and 7000 into three
    // intervals.
    mix.AddSource(&a, 0);
    mix.AddSource(&b, 4);
    const std::vector<Span> t = Timeline(mix);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].start, 0);
    EXPECT_EQ(t[0].end, 4000);
    EXPECT_EQ(t[0].sources, (std::vector<const IAudioSrc*>{&a}));
    EXPECT_EQ(t[1].start, 4000);
    EXPECT_EQ(t[1].end, 7000);
    // The source added last comes first in the entries, so the order in these lists is part of
    // what is compared.
    EXPECT_EQ(t[1].sources, (std::vector<const IAudioSrc*>{&b, &a}));
    EXPECT_EQ(t[2].start, 7000);
    EXPECT_EQ(t[2].end, 10000);
    EXPECT_EQ(mix.GetLength(), 10000);

    // An earlier source becomes the first interval; one straddling two intervals splits.
    mix.AddSource(&c, 0);        // [0,1) joins A's start: A splits at 1 s
    mix.AddSource(&d, 6);        // [6,8) over [4,7) and [7,10)
    // The first snapshot holds copies and does not show the new splits, so the list is walked
    // again.
    const std::vector<Span> u = Timeline(mix);
    std::vector<std::pair<int64_t, int64_t>> bounds;
    for (const Span& s : u)
        bounds.push_back({s.start, s.end});
    EXPECT_EQ(bounds, (std::vector<std::pair<int64_t, int64_t>>{{0, 1000}, {1000, 4000}, {4000, 6000}, {6000, 7000}, {7000, 8000}, {8000, 10000}}));
    EXPECT_EQ(u[0].sources, (std::vector<const IAudioSrc*>{&c, &a}));
    EXPECT_EQ(u[3].sources, (std::vector<const IAudioSrc*>{&d, &b, &a}));
    EXPECT_EQ(u[4].sources, (std::vector<const IAudioSrc*>{&d, &a}));

    GenSource early = Stereo(1);
    GenSource late = Stereo(1);
    CAudioMix gaps(kRate, 2, 16);
    gaps.AddSource(&late, 5);
    // The source added second starts first and must go to the head of the list. The silence from
    // 2000 to 5000 gets no interval of its own, hence two spans.
    gaps.AddSource(&early, 1);
    const std::vector<Span> g = Timeline(gaps);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].sources, (std::vector<const IAudioSrc*>{&early}));
    EXPECT_EQ(g[0].start, 1000);
}

TEST(AudioMix, ReadsAcrossIntervalsAndGaps)
{
    GenSource a = Stereo(1, Constant(100));
    GenSource b = Stereo(1, Counter());
    CAudioMix mix(kRate, 2, 16);
    mix.AddSource(&a, 2);
    mix.AddSource(&b, 6);
    ASSERT_EQ(mix.Open(), 1);
    EXPECT_EQ(mix.GetLength(), 7000);
    EXPECT_EQ(mix.GetPosition(), 0); // in the gap before the first interval
    const std::vector<int16_t> all = ReadAll16(mix, 450);
    ASSERT_EQ(all.size(), 2u * 7000);
    struct Probe { int64_t frame; int value; };
    // Frames 3000 and 5999 bound the inner gap. Frame 6000 is 0 as the counter's first value, so
    // 6001 giving 1 is what shows that B has started.
    const Probe probes[] = {{0, 0}, {1999, 0}, {2000, 100}, {2999, 100}, {3000, 0}, {5999, 0}, {6000, 0}, {6001, 1}, {6999, 999}};
    for (const Probe& p : probes)
        EXPECT_EQ(all[static_cast<size_t>(2 * p.frame)], p.value) << p.frame;
    int n = 10;
    EXPECT_EQ(mix.Read(&n), nullptr);
    // A target past the end is clamped to the mix length, 7000.
    EXPECT_EQ(mix.Seek(8000, 0), 7000);
    EXPECT_EQ(mix.Seek(10, 2), 7000); // nothing current: the mix is at its end

    // Reading across 4 s adds B from its first frame.
    GenSource longA = Stereo(10, Constant(1000));
    GenSource shortB = Stereo(3, Counter());
    CAudioMix over(kRate, 2, 16);
    over.AddSource(&longA, 0);
    over.AddSource(&shortB, 4);
    ASSERT_EQ(over.Open(), 1);
    // Frames 3900 to 4099 are read, so index 100 is frame 4000: 1000 + 0 there and 1000 + 1 on the
    // next. An off-by-one in B's start would shift these values.
    over.Seek(3900, 0);
    n = 200;
    const auto* p = reinterpret_cast<const int16_t*>(over.Read(&n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 200);
    EXPECT_EQ(p[2 * 99], 1000);
    EXPECT_EQ(p[2 * 100], 1000);
    EXPECT_EQ(p[2 * 101], 1001);
}

TEST(AudioMix, SumsSaturate)
{
    struct Case { int bits; int a, b, expect; };
    // 8-bit samples are summed as distances from 128: 138 and 148 are +10 and +20, giving 158,
    // while 228 twice would be +200 and stops at 255.
    const Case cases[] = {{16, 30000, 10000, 32767}, {16, -30000, -10000, -32768}, {16, 1200, -200, 1000},
                          {8, 228, 228, 255}, {8, 28, 28, 0}, {8, 138, 148, 158}};
    for (const Case& c : cases) {
        GenSource a(kRate, 1, c.bits, 500, Constant(c.a));
        GenSource b(kRate, 1, c.bits, 500, Constant(c.b));
        CAudioMix mix(kRate, 1, c.bits);
        mix.AddSource(&a, 0);
        // B starts at frame 250 and ends at 750, so frames 250 to 499 overlap. Frame 300 holds the
        // sum, 100 only A and 700 only B.
        mix.AddSource(&b, 0.25);
        ASSERT_EQ(mix.Open(), 1);
        int n = 1000;
        const uint8_t* p = mix.Read(&n);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(n, 750);
        // The two branches have types int16_t and uint8_t, which promote to int, so one lambda
        // serves both sample sizes.
        auto at = [&](int f) { return c.bits == 16 ? reinterpret_cast<const int16_t*>(p)[f] : p[f]; };
        EXPECT_EQ(at(300), c.expect) << c.bits << ": " << c.a << "+" << c.b;
        EXPECT_EQ(at(100), c.a);
        EXPECT_EQ(at(700), c.b);
    }
}

TEST(AudioMix, EightBitGapsAreSilent)
{
    GenSource a(kRate, 1, 8, 100, Constant(200));
    CAudioMix mix(kRate, 1, 8);
    mix.AddSource(&a, 0.5);
    ASSERT_EQ(mix.Open(), 1);
    // One read covers the 500 frames of gap and the 100 of sound. Silence in unsigned 8-bit is
    // 128; zero bytes would be full negative level.
    int n = 600;
    const uint8_t* p = mix.Read(&n);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(n, 600);
    EXPECT_EQ(p[0], 128);
    EXPECT_EQ(p[499], 128);
    EXPECT_EQ(p[500], 200);
}

TEST(AudioMix, RateChangeRescalesTheTimeline)
{
    GenSource a(44100, 2, 16, 10 * 44100, Counter());
    GenSource b(44100, 2, 16, 3 * 44100, Counter());
    CAudioMix mix(44100, 2, 16);
    mix.AddSource(&a, 0);
    mix.AddSource(&b, 4);
    // Bounds stored in frames must be rescaled: B's start goes from 176400 to 192000, still 4 s.
    mix.SetFormat(48000, 2, 16);
    const std::vector<Span> t = Timeline(mix);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].start, 4 * 48000);
    EXPECT_EQ(t[1].end, 7 * 48000);
    EXPECT_EQ(mix.GetLength(), 10 * 48000);
    ASSERT_EQ(mix.Open(), 1);
    int64_t total = 0;
    for (;;) {
        int n = 4800;
        if (!mix.Read(&n) || n <= 0)
            break;
        total += n;
    }
    // The 441000 frames of A have to come out as exactly 480000; a rounding loss at an interval
    // join would show in this total.
    EXPECT_EQ(total, 10 * 48000);
}
