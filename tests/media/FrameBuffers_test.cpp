#include "media/FrameBuffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A block of `height` rows of `width` pixels, rows `stride` bytes apart.
struct Block {
    int width, height, stride;
    std::vector<Ipp8u> bytes;
    Block(int w, int h, int padding = 8)
        : width(w)
        , height(h)
        , stride(w * 4 + padding)
        , bytes(static_cast<std::size_t>(stride * h), 0)
    {
    }
    Ipp8u* Data() { return bytes.data(); }
    Ipp8u* MemRow(int r) { return bytes.data() + r * stride; }
};

std::uint32_t PixelAt(const Ipp8u* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(BmpView, AttachBuildsRowTablesForBothRowOrders)
{
    Block b(4, 3);
    struct Case {
        int signedStride;
        bool bottomUp;
        int memRowOfTop; // memory row that rows[0] points at
        int memRowOfBottom;
    };
    for (const Case& c : {Case{b.stride, false, 0, 2}, Case{-b.stride, true, 2, 0}}) {
        CBmpView v;
        EXPECT_EQ(v.Attach(b.Data(), 4, 3, c.signedStride), 1);
        EXPECT_EQ(v.bottomUp, c.bottomUp);
        EXPECT_EQ(v.stride, b.stride);
        EXPECT_EQ(v.SignedStride(), c.signedStride);
        EXPECT_EQ(v.GetRow(0), b.MemRow(c.memRowOfTop));
        EXPECT_EQ(v.GetRow(2), b.MemRow(c.memRowOfBottom));
        EXPECT_EQ(v.GetRow(3), nullptr);
        EXPECT_EQ(v.GetRow(-1), nullptr);
    }

    // Stride 0: bottom-up, every row the same memory.
    CBmpView same;
    same.Attach(b.Data(), 4, 3, 0);
    EXPECT_TRUE(same.bottomUp);
    EXPECT_EQ(same.GetRow(0), b.Data());
    EXPECT_EQ(same.GetRow(2), b.Data());

    // Replacing the pixels drops the table; rectangle starts still work from the geometry.
    CBmpView v;
    v.Attach(b.Data(), 4, 3, -b.stride);
    v.SetPixels(b.Data());
    EXPECT_EQ(v.GetRow(0), nullptr);
    EXPECT_EQ(v.GetRectStart({1, 0, 2, 1}), b.MemRow(2) + 4);

    // A copy has its own table over the same pixels.
    CBmpView original;
    original.Attach(b.Data(), 4, 3, -b.stride);
    CBmpView copy = original;
    original.Free();
    EXPECT_EQ(copy.GetRow(0), b.MemRow(2));
}

TEST(BmpView, RectStartIsTheLowestAddressedRow)
{
    Block b(8, 10);
    CBmpView up, down, none;
    up.Attach(b.Data(), 8, 10, -b.stride);
    down.Attach(b.Data(), 8, 10, b.stride);
    none.Attach(nullptr, 8, 10, 0); // a block that could not be allocated
    struct Case {
        const CBmpView* view;
        PixelRect rect;
        int memRow; // -1: null
        int column;
    };
    const Case cases[] = {
        {&up, {2, 0, 5, 4}, 10 - 1 - 3, 2}, // bottom-up uses top-down row 3, the rectangle's last
        {&down, {2, 0, 5, 4}, 0, 2},        // top-down uses its first row
        {&up, {0, 5, 8, 10}, 0, 0},
        {&up, {2, 5, 5, 11}, -1, 0}, // bottom row beyond the view
        {&up, {8, 0, 9, 4}, -1, 0},  // left edge not inside
        {&up, {2, 0, 5, 0}, -1, 0},  // empty at the top: no row
        {&down, {0, 10, 1, 11}, -1, 0},
        {&none, {2, 0, 5, 4}, -1, 0},
    };
    for (const Case& c : cases) {
        Ipp8u* p = c.view->GetRectStart(c.rect);
        if (c.memRow < 0) {
            EXPECT_EQ(p, nullptr) << c.rect.left << "," << c.rect.top << "," << c.rect.bottom;
        } else {
            EXPECT_EQ(p, b.MemRow(c.memRow) + 4 * c.column) << c.rect.left << "," << c.rect.top;
        }
    }
}

TEST(BmpView, FillWritesColourBytesLowestFirst)
{
    Block b(4, 4);
    CBmpView v;
    v.Attach(b.Data(), 4, 4, -b.stride);
    ASSERT_TRUE(v.Fill(0xFF000000u));
    EXPECT_EQ(b.bytes[0], 0x00);
    EXPECT_EQ(b.bytes[3], 0xFF);
    EXPECT_EQ(PixelAt(v.GetRow(3) + 12), 0xFF000000u);
    EXPECT_EQ(b.bytes[16], 0x00); // padding untouched

    // A rectangle in top-down rows of a bottom-up view.
    const PixelRect r{1, 0, 3, 2};
    ASSERT_TRUE(v.Fill(0x80112233u, &r));
    EXPECT_EQ(PixelAt(v.GetRow(0) + 4), 0x80112233u);
    EXPECT_EQ(PixelAt(v.GetRow(1) + 8), 0x80112233u);
    EXPECT_EQ(PixelAt(v.GetRow(2) + 4), 0xFF000000u);
    EXPECT_EQ(PixelAt(v.GetRow(0)), 0xFF000000u);
    EXPECT_EQ(v.GetRow(0)[4], 0x33); // blue first

    // Clipped to the view, never past it.
    const PixelRect outside{2, 2, 9, 9};
    ASSERT_TRUE(v.Fill(0, &outside));
    EXPECT_EQ(PixelAt(v.GetRow(3) + 12), 0u);
    EXPECT_EQ(b.bytes[16], 0x00);
}

// Three frames of one triple buffer over bottom-up blocks.
struct Frames {
    std::vector<Block> blocks;
    CBmpView views[3];
    CTripleBufLock lock;
    explicit Frames(int w = 16, int h = 8)
    {
        for (int i = 0; i < 3; ++i)
            blocks.emplace_back(w, h);
        for (int i = 0; i < 3; ++i)
            views[i].Attach(blocks[static_cast<std::size_t>(i)].Data(), w, h, -blocks[0].stride);
    }
};

TEST(TripleBuf, ReaderSeesNewestPublishedFrameOnly)
{
    Frames f;
    CTripleBuf tb;
    tb.Init(&f.lock, f.views);
    EXPECT_EQ(tb.Width(), 16);
    EXPECT_TRUE(tb.IsBottomUp());

    // Without a publish the front stays put.
    ASSERT_TRUE(tb.AcquireFront());
    CBmpView* first = tb.GetFront();
    ASSERT_TRUE(tb.AcquireFront());
    EXPECT_EQ(tb.GetFront(), first);

    PixelRect* dirty = nullptr;
    CBmpView* back = tb.GetBack(&dirty);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, first);
    ASSERT_TRUE(tb.ClearBack(0xFF0000FFu));
    *dirty = {1, 2, 3, 4};
    ASSERT_TRUE(tb.Publish());
    EXPECT_NE(tb.GetBack(), back); // the writer moved on to another buffer

    PixelRect seen;
    ASSERT_TRUE(tb.AcquireFront());
    EXPECT_EQ(tb.GetFront(&seen), back);
    EXPECT_EQ(seen, (PixelRect{1, 2, 3, 4}));
    EXPECT_EQ(PixelAt(tb.GetFront()->GetRow(0)), 0xFF0000FFu);

    // Two publishes before a read: the reader gets the second.
    CBmpView* b1 = tb.GetBack();
    tb.Publish();
    CBmpView* b2 = tb.GetBack();
    tb.Publish();
    tb.AcquireFront();
    EXPECT_EQ(tb.GetFront(), b2);
    EXPECT_NE(tb.GetFront(), b1);
}

TEST(TripleBuf, SubRectangleViewsShareTheLockAndSwapTogether)
{
    Frames f(16, 8);
    CTripleBuf whole, part;
    const PixelRect r{4, 2, 12, 6};
    whole.Init(&f.lock, f.views);
    CBmpView* ptrs[3] = {&f.views[0], &f.views[1], &f.views[2]};
    part.Init(&f.lock, ptrs, &r);
    EXPECT_EQ(part.Width(), 8);
    EXPECT_EQ(part.Height(), 4);

    // Drawing into the part's back buffer lands inside the whole frame's back buffer.
    ASSERT_TRUE(whole.ClearBack(0));
    ASSERT_TRUE(part.ClearBack(0xFFFFFFFFu));
    ASSERT_TRUE(whole.Publish());
    ASSERT_TRUE(whole.AcquireFront());
    CBmpView* front = whole.GetFront();
    EXPECT_EQ(PixelAt(front->GetRow(2) + 4 * 4), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(front->GetRow(5) + 4 * 11), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(front->GetRow(1) + 4 * 4), 0u);
    EXPECT_EQ(PixelAt(front->GetRow(2) + 4 * 3), 0u);
    EXPECT_EQ(part.GetFront()->GetRow(0), front->GetRow(2) + 4 * 4);
}

TEST(TripleBuf, FramesAreNeverTornBetweenWriterAndReader)
{
    // The writer stamps every pixel of a frame with its number; the reader must always see one number only.
    constexpr int kFrames = 20000;
    Frames f(32, 16);
    CTripleBuf writer, reader;
    writer.Init(&f.lock, f.views);
    reader.Init(&f.lock, f.views);

    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (std::uint32_t n = 1; n <= kFrames; ++n) {
            if (!writer.ClearBack(n)) {
                ADD_FAILURE() << "clear failed";
                break;
            }
            writer.Publish();
        }
        done = true;
    });
    std::uint32_t last = 0;
    int torn = 0, backwards = 0;
    while (true) {
        const bool finished = done.load();
        reader.AcquireFront();
        const CBmpView* v = reader.GetFront();
        const std::uint32_t n = PixelAt(v->GetRow(0));
        for (int y = 0; y < v->height; ++y)
            for (int x = 0; x < v->width; ++x)
                torn += PixelAt(v->GetRow(y) + 4 * x) != n;
        backwards += n < last;
        last = n;
        if (finished)
            break;
    }
    producer.join();
    reader.AcquireFront();
    EXPECT_EQ(PixelAt(reader.GetFront()->GetRow(0)), static_cast<std::uint32_t>(kFrames));
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
}

TEST(TripleBuf, UninitialisedGivesNothing)
{
    CTripleBuf tb;
    EXPECT_FALSE(tb.AcquireFront());
    EXPECT_EQ(tb.GetFront(), nullptr);
    EXPECT_EQ(tb.GetBack(), nullptr);
    EXPECT_FALSE(tb.Publish());
    EXPECT_FALSE(tb.ClearBack(0));
}

std::uint32_t Opaque(Ipp8u grey) { return 0xFF000000u | grey * 0x010101u; }

TEST(ClipBuffer, AllocatesAViewInTheTargetsRowOrder)
{
    CClipBuffer clip(10, 6, true);
    CBmpView* view = nullptr;
    PixelRect dirty{1, 1, 2, 2};
    EXPECT_EQ(clip.GetView(&view, &dirty), 1);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->bottomUp);
    EXPECT_GE(view->stride, 40);
    EXPECT_EQ(view->GetRow(5), view->pixels);
    EXPECT_TRUE(dirty.IsEmpty());
}

TEST(ClipBuffer, CompositeInsideDirtyAreaOrOverBackgroundEverywhere)
{
    constexpr int W = 8, H = 4;
    CClipBuffer clip(W, H, true);
    CBmpView* layer = nullptr;
    PixelRect* dirty = nullptr;
    clip.GetTarget(&layer, &dirty);
    ASSERT_TRUE(layer->Fill(0));
    const PixelRect drawn{2, 1, 4, 3};
    ASSERT_TRUE(layer->Fill(0x80404040u, &drawn)); // half-transparent grey, premultiplied
    const PixelRect outsideDirty{6, 0, 8, 1};
    ASSERT_TRUE(layer->Fill(Opaque(9), &outsideDirty)); // not in the dirty area: must not show

    Block tb(W, H);
    CBmpView target;
    target.Attach(tb.Data(), W, H, -tb.stride);

    // Empty dirty area: nothing drawn, success.
    ASSERT_TRUE(target.Fill(Opaque(200)));
    PixelRect used{9, 9, 9, 9};
    EXPECT_TRUE(clip.Composite(target, nullptr, false, &used));
    EXPECT_TRUE(used.IsEmpty());
    EXPECT_EQ(PixelAt(target.GetRow(1) + 8), Opaque(200));

    *dirty = drawn;
    EXPECT_TRUE(clip.Composite(target, nullptr, false, &used));
    EXPECT_EQ(used, drawn);
    EXPECT_EQ(PixelAt(target.GetRow(1) + 8), Opaque(64 + 100)); // 64 + 200 x 127 / 255
    EXPECT_EQ(PixelAt(target.GetRow(2) + 12), Opaque(164));
    EXPECT_EQ(PixelAt(target.GetRow(0) + 24), Opaque(200));
    EXPECT_EQ(PixelAt(target.GetRow(0) + 8), Opaque(200));

    // Plus adds.
    ASSERT_TRUE(target.Fill(Opaque(100)));
    EXPECT_TRUE(clip.Composite(target, nullptr, true));
    EXPECT_EQ(PixelAt(target.GetRow(1) + 8), Opaque(164));

    // With a background the whole frame is written: clip over background.
    Block bb(W, H);
    CBmpView background;
    background.Attach(bb.Data(), W, H, -bb.stride);
    ASSERT_TRUE(background.Fill(Opaque(200)));
    ASSERT_TRUE(target.Fill(0));
    EXPECT_TRUE(clip.Composite(target, &background, false, &used));
    EXPECT_EQ(used, (PixelRect{0, 0, W, H}));
    EXPECT_EQ(PixelAt(target.GetRow(1) + 8), Opaque(164));
    EXPECT_EQ(PixelAt(target.GetRow(3)), Opaque(200));
    EXPECT_EQ(PixelAt(target.GetRow(0) + 24), Opaque(9));

    // A target too small for the area is refused, not overrun.
    Block small(2, 2);
    CBmpView tiny;
    tiny.Attach(small.Data(), 2, 2, -small.stride);
    EXPECT_FALSE(clip.Composite(tiny, nullptr, false));
}

} // namespace
