/*
 * Tests the byte queue whose two ends are both bufstreams. On the writer, Reserve gives a
 * contiguous place to fill, Commit publishes it and Write copies bytes in; on the reader the same
 * three calls look at waiting bytes, drop them and copy them out. The first two tests fix the
 * sizes and the passing of info from writer to reader, and the last one runs random operations on
 * both ends and compares them with a plain deque.
 */
#include "output/BufStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace {

// The tests free only the pair, never its two streams.
struct FifoDeleter {
    void operator()(FifoPair* p) const { FreeFifoPair(p); }
};
using Fifo = std::unique_ptr<FifoPair, FifoDeleter>;

TEST(FifoPair, SizesOfThePipelineFifo)
{
    Fifo f(CreateFifoPair(2097152, 4097));
    ASSERT_TRUE(f);
    // The request of 4097 gives a block of 4096, one less. The total is ring plus block, 2097152 +
    // 4096 = 2101248, and an empty ring offers 2097151 bytes, one less than its size.
    EXPECT_EQ(FifoTotalBytes(f.get()), 2101248u);
    bufstream* w = FifoWriter(f.get());
    bufstream* r = FifoReader(f.get());
    EXPECT_EQ(w->GetBlockSize(w), 4096u);
    EXPECT_EQ(r->GetBlockSize(r), 4096u);
    EXPECT_EQ(w->FreeSpace(w), 2097151u);
    EXPECT_EQ(r->FreeSpace(r), 0u);
    EXPECT_EQ(w->flags, 1u);
    EXPECT_EQ(r->flags, 0u);
    EXPECT_EQ(w->NextPart, nullptr);
    EXPECT_EQ(w->Release, nullptr);

    // A ring smaller than the request is refused; one of equal size is the smallest accepted for
    // that request.
    EXPECT_EQ(CreateFifoPair(4096, 4097), nullptr);
    EXPECT_NE(Fifo(CreateFifoPair(4097, 4097)), nullptr);
    FreeFifoPair(nullptr);
}

TEST(FifoPair, InfoGoesToTheReadersHandler)
{
    Fifo f(CreateFifoPair(1024, 17));
    bufstream* w = FifoWriter(f.get());
    bufstream* r = FifoReader(f.get());
    // Until the reader has a handler, info sent by the writer is answered with 0.
    EXPECT_EQ(w->SendInfo(w, 0, bsinfo::kPicture, nullptr, 0), 0);
    // Static because a lambda used as a plain function pointer cannot capture locals.
    static unsigned lastCode;
    static void* lastOwner;
    r->owner = &lastCode;
    r->SendInfo = [](bufstream* bs, unsigned, unsigned code, void*, unsigned) {
        lastCode = code;
        lastOwner = bs->owner;
        return 42;
    };
    EXPECT_EQ(w->SendInfo(w, 0, bsinfo::kPicture, nullptr, 0), 42);
    EXPECT_EQ(lastCode, bsinfo::kPicture);
    EXPECT_EQ(lastOwner, &lastCode);
}

// Random writer and reader operations against a reference queue, on a ring small enough
// to wrap every few operations.
TEST(FifoPair, RandomisedAgainstAReferenceQueue)
{
    for (const unsigned ring : {64u, 100u, 4097u}) {
        const unsigned request = 17;
        Fifo f(CreateFifoPair(ring, request));
        ASSERT_TRUE(f);
        bufstream* w = FifoWriter(f.get());
        bufstream* r = FifoReader(f.get());
        const unsigned block = w->GetBlockSize(w);
        std::deque<uint8_t> ref;
        // Seeded with the ring size, so a failing step comes up again on the next run.
        std::mt19937 rng(ring);
        uint8_t next = 0;
        std::vector<uint8_t> buf(4 * block + ring);
        for (int step = 0; step < 200000; ++step) {
            // The ring keeps one byte empty; a tail the reader moved into the mirror
            // frees its old place early, so there may be a little more room for a while.
            const unsigned free = w->FreeSpace(w);
            // For a ring of 64 and a block of 16 with 10 bytes waiting, the free space must lie
            // between 53 and 69.
            ASSERT_GE(static_cast<long>(free), static_cast<long>(ring) - 1 - static_cast<long>(ref.size())) << step;
            ASSERT_LE(free + ref.size(), ring - 1 + block) << step;
            ASSERT_EQ(r->FreeSpace(r), ref.size()) << step;
            // Ranges from 0 to block + 1, so empty requests and requests just over a block both
            // occur.
            const unsigned n = rng() % (block + 2);
            switch (rng() % 4) {
            case 0: { // Reserve + Commit
                uint8_t* p = w->Reserve(w, n);
                if (n > free) {
                    ASSERT_EQ(p, nullptr) << step;
                    break;
                }
                // Up to a block, free space must be available in one piece even where the ring
                // wraps. A longer request may fail although enough bytes are free in total.
                if (n <= block) {
                    ASSERT_NE(p, nullptr) << step;
                }
                if (!p)
                    break; // longer than any contiguous span
                // Often commits less than was reserved; only the committed part may reach the
                // reader, so only that goes into the reference.
                const unsigned m = n ? rng() % (n + 1) : 0;
                for (unsigned i = 0; i < m; ++i) {
                    p[i] = next;
                    ref.push_back(next++);
                }
                ASSERT_EQ(w->Commit(w, m), m);
                break;
            }
            case 1: { // Write, possibly more than fits
                const unsigned want = rng() % (2 * block + 3);
                for (unsigned i = 0; i < want; ++i)
                    buf[i] = static_cast<uint8_t>(next + i);
                const unsigned got = w->Write(w, buf.data(), want);
                // The writer's Write takes what fits and returns that count. next advances only by
                // the accepted bytes, so the sequence has no gaps.
                ASSERT_EQ(got, std::min(want, free)) << step;
                for (unsigned i = 0; i < got; ++i)
                    ref.push_back(next++);
                break;
            }
            case 2: { // Peek + Consume
                const uint8_t* p = r->Reserve(r, n);
                if (n <= block && n <= ref.size()) {
                    ASSERT_NE(p, nullptr) << step;
                }
                if (!p) {
                    // Looking ahead may fail only when too few bytes wait or more than a block is
                    // asked for.
                    ASSERT_TRUE(n > ref.size() || n > block) << step;
                    break;
                }
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ(p[i], ref[i]) << step;
                const unsigned drop = rng() % (n + 1);
                ASSERT_EQ(r->Commit(r, drop), drop);
                // The bytes that were seen but not dropped stay in the reference, so later reads
                // must return them again.
                ref.erase(ref.begin(), ref.begin() + drop);
                break;
            }
            default: { // Read
                // Unlike the writer's, the reader's Write is all or nothing: it copies n bytes or
                // returns 0 and leaves the queue as it was.
                const unsigned got = r->Write(r, buf.data(), n);
                if (got == 0) {
                    ASSERT_TRUE(n == 0 || n > ref.size() || n > block) << step;
                    break;
                }
                ASSERT_EQ(got, n);
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ(buf[i], ref[i]) << step;
                ref.erase(ref.begin(), ref.begin() + n);
                break;
            }
            }
        }
        // Consume drops at most what is there.
        EXPECT_EQ(r->Commit(r, static_cast<unsigned>(ref.size()) + 5), ref.size());
        EXPECT_EQ(r->FreeSpace(r), 0u);
    }
}

} // namespace
