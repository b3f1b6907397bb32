#include "output/FramePool.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using mcodec::FramePool;

constexpr int kPal[2] = {720, 576};

FramePool PalPool(int keep)
{
    return FramePool(AV_PIX_FMT_YUV420P, kPal[0], kPal[1], keep);
}

struct Layout {
    const char* name;
    AVPixelFormat format;
    int width, height;
};

void PrintTo(const Layout& l, std::ostream* os)
{
    *os << l.name;
}

class FramePoolLayout : public ::testing::TestWithParam<Layout> {};

// Every plane of a frame from the pool lies aligned inside the pool's buffer, apart from the
// others, with room for every row the frame's height needs: all of it can be written.
TEST_P(FramePoolLayout, PlanesAreAlignedSeparateAndInsideTheBuffer)
{
    const Layout& l = GetParam();
    FramePool pool(l.format, l.width, l.height, 2);
    FfFramePtr frame = pool.Take();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, l.format);
    EXPECT_EQ(frame->width, l.width);
    EXPECT_EQ(frame->height, l.height);
    EXPECT_TRUE(av_frame_is_writable(frame.get()));
    ASSERT_TRUE(frame->buf[0]);
    const std::uint8_t* begin = frame->buf[0]->data;
    const std::uint8_t* end = begin + frame->buf[0]->size;

    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(l.format);
    int minLine[4] = {};
    ASSERT_GE(av_image_fill_linesizes(minLine, l.format, l.width), 0);
    std::vector<std::pair<const std::uint8_t*, const std::uint8_t*>> planes;
    for (int i = 0; i < 4 && frame->data[i]; ++i) {
        const int rows = i == 0 || i == 3 ? l.height : AV_CEIL_RSHIFT(l.height, desc->log2_chroma_h);
        EXPECT_EQ(frame->linesize[i] % 64, 0) << "plane " << i;
        EXPECT_GE(frame->linesize[i], minLine[i]) << "plane " << i;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frame->data[i]) % 64, 0u) << "plane " << i;
        const std::uint8_t* last = frame->data[i] + std::ptrdiff_t(rows) * frame->linesize[i];
        EXPECT_GE(frame->data[i], begin);
        EXPECT_LE(last, end) << "plane " << i;
        planes.emplace_back(frame->data[i], last);
        std::memset(frame->data[i], 0x5A, std::size_t(rows) * std::size_t(frame->linesize[i]));
    }
    EXPECT_EQ(int(planes.size()), av_pix_fmt_count_planes(l.format));
    for (size_t a = 0; a < planes.size(); ++a)
        for (size_t b = a + 1; b < planes.size(); ++b)
            EXPECT_TRUE(planes[a].second <= planes[b].first || planes[b].second <= planes[a].first)
                << "planes " << a << " and " << b << " overlap";
}

INSTANTIATE_TEST_SUITE_P(Formats, FramePoolLayout,
                         ::testing::Values(Layout{"Pal420", AV_PIX_FMT_YUV420P, 720, 576},
                                           Layout{"Ntsc420", AV_PIX_FMT_YUV420P, 720, 480},
                                           Layout{"Odd420", AV_PIX_FMT_YUV420P, 723, 577},
                                           Layout{"Tiny420", AV_PIX_FMT_YUV420P, 2, 2},
                                           Layout{"Bgra", AV_PIX_FMT_BGRA, 33, 7},
                                           Layout{"Yuv422", AV_PIX_FMT_YUV422P, 352, 288}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sizes and formats that cannot be laid out give no frames rather than a buffer too small.
TEST(FramePool, RefusesWhatCannotBeLaidOut)
{
    const Layout refused[] = {{"zero", AV_PIX_FMT_YUV420P, 0, 576},
                              {"negative", AV_PIX_FMT_YUV420P, 720, -2},
                              {"no format", AV_PIX_FMT_NONE, 720, 576},
                              {"huge", AV_PIX_FMT_BGRA, 1 << 30, 1 << 30}};
    for (const Layout& l : refused) {
        FramePool pool(l.format, l.width, l.height, 2);
        EXPECT_FALSE(pool.Take()) << l.name;
        EXPECT_EQ(pool.Made(), 0) << l.name;
    }
}

// A frame given back is handed out again, however often: a long run makes only as many
// buffers as are in use at once, and a picture still referenced is never handed out twice.
TEST(FramePool, HandsBackTheSameBuffersAndNeverOneInUse)
{
    FramePool pool = PalPool(4);
    FfFramePtr first = pool.Take();
    ASSERT_TRUE(first);
    const std::uint8_t* buffer = first->buf[0]->data;
    first.reset();
    EXPECT_EQ(pool.Waiting(), 1);
    for (int i = 0; i < 100; ++i) {
        FfFramePtr again = pool.Take();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->buf[0]->data, buffer);
    }
    EXPECT_EQ(pool.Made(), 1);

    // The coder's reference keeps the picture out of the pool until it lets go.
    FfFramePtr mine = pool.Take();
    FfFramePtr coders(av_frame_clone(mine.get()));
    ASSERT_TRUE(coders);
    mine.reset();
    EXPECT_EQ(pool.Waiting(), 0);
    FfFramePtr other = pool.Take();
    ASSERT_TRUE(other);
    EXPECT_NE(other->buf[0]->data, coders->buf[0]->data);
    EXPECT_EQ(pool.Made(), 2);
    coders.reset();
    EXPECT_EQ(pool.Waiting(), 1);
}

// No more than `keep` free buffers wait; the others in use at a peak are freed as they come back.
TEST(FramePool, KeepsNoMoreThanItsBound)
{
    const int keep = 3;
    FramePool pool = PalPool(keep);
    std::vector<FfFramePtr> out;
    for (int i = 0; i < 7; ++i)
        out.push_back(pool.Take());
    std::set<const std::uint8_t*> distinct;
    for (const auto& f : out) {
        ASSERT_TRUE(f);
        distinct.insert(f->buf[0]->data);
    }
    EXPECT_EQ(distinct.size(), 7u);
    EXPECT_EQ(pool.Made(), 7);
    out.clear();
    EXPECT_EQ(pool.Waiting(), keep);
    for (int i = 0; i < keep; ++i)
        out.push_back(pool.Take());
    EXPECT_EQ(pool.Made(), 7);
    EXPECT_EQ(pool.Waiting(), 0);

    FramePool none = PalPool(0);
    none.Take().reset();
    EXPECT_EQ(none.Waiting(), 0);
    EXPECT_TRUE(none.Take());
    EXPECT_EQ(none.Made(), 2);
}

// A frame may outlive its pool (the coder lets go of its last pictures after the encoder's
// pool is gone): it stays whole and is freed when it goes (the sanitizers and valgrind
// builds see a leak or a late write).
TEST(FramePool, FramesOutliveThePool)
{
    FfFramePtr late;
    FfFramePtr clone;
    {
        FramePool pool = PalPool(4);
        FfFramePtr waiting = pool.Take();
        late = pool.Take();
        waiting.reset(); // one free buffer in the pool as it ends
        clone.reset(av_frame_clone(late.get()));
    }
    ASSERT_TRUE(late && clone);
    std::memset(late->data[0], 0x10, std::size_t(late->linesize[0]) * kPal[1]);
    EXPECT_EQ(clone->data[0][kPal[0] - 1], 0x10);
    late.reset();
    clone.reset();
}

// Pictures are taken on one thread and let go on the coder's threads: under threads taking
// and releasing at once the pool hands no buffer out twice and makes no more than are in
// use at once.
TEST(FramePool, TakenAndGivenBackOnManyThreads)
{
    const int threads = 6;
    FramePool pool = PalPool(threads);
    std::vector<std::thread> workers;
    std::vector<int> clashes(threads, 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&pool, &clashes, t] {
            for (int i = 0; i < 300; ++i) {
                FfFramePtr f = pool.Take();
                if (!f) {
                    ++clashes[t];
                    continue;
                }
                // Marks the buffer as this thread's; another holder would overwrite the mark.
                f->data[0][0] = static_cast<std::uint8_t>(t);
                FfFramePtr ref(av_frame_clone(f.get()));
                f.reset();
                std::thread releaser([r = std::move(ref), &clashes, t]() mutable {
                    if (r->data[0][0] != t)
                        ++clashes[t];
                    r.reset();
                });
                releaser.join();
            }
        });
    }
    for (auto& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(clashes[t], 0) << "thread " << t;
    EXPECT_LE(pool.Made(), threads);
    EXPECT_EQ(pool.Waiting(), pool.Made());
}

} // namespace
