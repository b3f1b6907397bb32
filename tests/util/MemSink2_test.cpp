/*
 * Tests how the memory sink grows, how it survives a growth that fails, and how its buffer is
 * given away or freed. A sink is opened first and then written to, and the tests read back its
 * size, capacity and bytes.
 */
#include "util/MemSink2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(MemSink2, GrowsByWhatIsNeededPlusTheStep)
{
    CMemSink2 sink(4096);
    ASSERT_EQ(sink.Open(), 0);
    EXPECT_EQ(sink.GetCapacity(), 4096u);

    std::vector<std::uint8_t> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 31);
    EXPECT_EQ(sink.WriteNBytes(data.size(), data.data()), 5000u);
    // 5000 bytes do not fit in 4096, so the capacity becomes the 5000 needed plus the step of
    // 4096, which is 9096 and no multiple of the step.
    EXPECT_EQ(sink.GetCapacity(), 5000u + 4096u);

    // Within the margin nothing moves.
    const std::uint8_t* before = sink.GetBufferPtr();
    sink.WriteByte(0xab);
    sink.Skip(3);
    EXPECT_EQ(sink.GetBufferPtr(), before);
    EXPECT_EQ(sink.GetDataSize(), 5004u);
    EXPECT_EQ(std::memcmp(sink.GetBufferPtr(), data.data(), data.size()), 0);
    // The written byte is followed by the three skipped ones, which must read as zero.
    const std::uint8_t tail[] = {0xab, 0, 0, 0};
    EXPECT_EQ(std::memcmp(sink.GetBufferPtr() + 5000, tail, 4), 0);
    EXPECT_EQ(CMemSink2::GetMaxDataSize(), -1);
}

TEST(MemSink2, FailedGrowthLeavesTheSinkAsItWas)
{
    CMemSink2 sink(16);
    ASSERT_EQ(sink.Open(), 0);
    sink.WriteNBytes(4, "abcd");
    // With 4 bytes held, the needed size is still representable, but adding the step of 16 wraps
    // round to 11. The write must be refused before copying, since the source is only a short
    // literal.
    EXPECT_EQ(sink.WriteNBytes(std::numeric_limits<std::size_t>::max() - 8, "x"), 0u);
    EXPECT_EQ(sink.GetDataSize(), 4u);
    EXPECT_EQ(sink.GetCapacity(), 16u);
    EXPECT_EQ(std::memcmp(sink.GetBufferPtr(), "abcd", 4), 0);
}

TEST(MemSink2, DetachHandsOverAndCloseFrees)
{
    CMemSink2 sink(8);
    ASSERT_EQ(sink.Open(), 0);
    sink.WriteNBytes(10, "0123456789");
    // Read before Detach, which resets the size to zero.
    const std::size_t size = sink.GetDataSize();
    const auto buffer = sink.Detach();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(std::memcmp(buffer.get(), "0123456789", size), 0);
    EXPECT_EQ(sink.GetBufferPtr(), nullptr);
    EXPECT_EQ(sink.GetDataSize(), 0u);
    EXPECT_EQ(sink.GetCapacity(), 0u);

    // A detached sink can be opened again and starts with a new buffer.
    ASSERT_EQ(sink.Open(), 0);
    sink.WriteByte('z');
    sink.Close();
    EXPECT_EQ(sink.GetBufferPtr(), nullptr);
    EXPECT_EQ(sink.GetDataSize(), 0u);
}

} // namespace
