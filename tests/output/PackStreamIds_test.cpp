#include "output/PackStreamIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using mcodec::PackStreamIds;

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& to, std::initializer_list<uint8_t> bytes)
{
    for (const uint8_t b : bytes)
        to.push_back(b);
}

// A packet of stream `id` whose payload holds what looks like start codes: data, never
// renamed.
void Packet(Bytes& to, uint8_t id)
{
    Append(to, {0, 0, 1, id, 0, 10, 0x0F, 0, 0, 1, 0xE0, 0, 0, 1, 0xBB, 0x55});
}

// MPEG-1 and MPEG-2 packs with system headers, packets, zero fill and the end code; the
// same stream with stream 0xE0 as `video`.
Bytes Stream(uint8_t video)
{
    Bytes s;
    Append(s, {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1}); // MPEG-1 pack
    // System header: rate and bounds (6 bytes), then the entries of both streams.
    Append(s, {0, 0, 1, 0xBB, 0, 12, 0x80, 0, 1, 0x04, 0xE1, 0xFF, video, 0xE0, 0x2E, 0xC0, 0xC0, 0x20});
    Packet(s, video);
    Append(s, {0, 0, 0, 0, 0});                                                       // zero fill
    Append(s, {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xFA, 0xFF, 0xFF});        // MPEG-2, 2 stuffing
    Packet(s, 0xC0);
    Packet(s, video);
    Append(s, {0, 0, 1, 0xBE, 0, 3, 0xFF, 0xFF, 0xFF}); // padding
    Append(s, {0, 0, 1, 0xB9});
    return s;
}

TEST(PackStreamIds, RenamesPacketsAndEntriesAcrossEverySplit)
{
    const Bytes in = Stream(0xE0);
    const Bytes expected = Stream(0xE2);
    for (const size_t chunk : {size_t{1}, size_t{2}, size_t{5}, size_t{13}, in.size()}) {
        SCOPED_TRACE(chunk);
        Bytes out;
        PackStreamIds ids([&](const uint8_t* d, size_t n) {
            out.insert(out.end(), d, d + n);
            return true;
        });
        EXPECT_FALSE(ids.Renames());
        ids.Rename(0xE0, 0xE2);
        EXPECT_TRUE(ids.Renames());
        for (size_t at = 0; at < in.size(); at += chunk)
            ASSERT_TRUE(ids.Feed(in.data() + at, std::min(chunk, in.size() - at)));
        ASSERT_TRUE(ids.Finish());
        EXPECT_EQ(out, expected);
    }
}

TEST(PackStreamIds, CutStreamsAndRefusingSinks)
{
    // A stream cut inside a header still passes on every byte.
    Bytes in = Stream(0xE0);
    in.resize(in.size() - 2);
    Bytes out;
    PackStreamIds ids([&](const uint8_t* d, size_t n) {
        out.insert(out.end(), d, d + n);
        return true;
    });
    ASSERT_TRUE(ids.Feed(in.data(), in.size()));
    ASSERT_TRUE(ids.Finish());
    EXPECT_EQ(out, in);

    PackStreamIds refusing([](const uint8_t*, size_t) { return false; });
    EXPECT_FALSE(refusing.Feed(in.data(), in.size()));
}

} // namespace
