#include "platform/MemoryPolicy.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

// A block the compiler cannot leave out: touched, and kept in a volatile.
void* volatile gBlock = nullptr;

void* Touched(size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block)
        std::memset(block, 1, bytes);
    gBlock = block;
    return block;
}

} // namespace

// After a large block is freed, a frame-sized block still gets a mapping of its own (given
// back to the system on free) instead of staying in the heap.
TEST(MemoryPolicy, FrameSizedBlockAfterLargeFreeIsMapped)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's";
#endif
    ASSERT_TRUE(platform::ReturnLargeBlocksToSystem());
    std::free(Touched(16 << 20));
    const size_t mappedBefore = mallinfo2().hblks;
    void* frame = Touched(720 * 576 * 4);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1);
    std::free(frame);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
}
