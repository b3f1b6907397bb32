/*
 * Checks the MD5 class against published digests, feeding it whole inputs, inputs cut in two and
 * one input of a million bytes. The parameterized tests take text and expected digest from one
 * table, and Hex turns the sixteen raw bytes into the lower-case text the table holds. An object
 * is used in a fixed order, update, then finalize, then raw_digest, and the last test pins what
 * happens when that order is broken.
 */
#include "util/Md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const std::uint8_t* bytes)
{
    std::string out;
    // Room for two hex digits and the terminating zero. "%02x" keeps a leading zero, so 0x0c gives
    // "0c" and the result is always 32 characters long.
    char part[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(part, sizeof part, "%02x", bytes[i]);
        out += part;
    }
    return out;
}

struct Rfc1321Case {
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Rfc1321Case kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

class Md5Suite : public ::testing::TestWithParam<Rfc1321Case> {};

TEST_P(Md5Suite, WholeInputGivesTheReferenceDigest)
{
    const std::string input = GetParam().input;
    MD5 md5;
    md5.update(input.data(), input.size());
    md5.finalize();
    const auto digest = md5.raw_digest();
    ASSERT_TRUE(digest);
    EXPECT_EQ(Hex(digest.get()), GetParam().digest);
}

// Every split point exercises the partial-block buffering across 64-byte boundaries.
TEST_P(Md5Suite, InputInTwoPiecesGivesTheSameDigest)
{
    const std::string input = GetParam().input;
    // The cut runs up to and including the full size, so an empty first piece and an empty second
    // piece both occur: "abc" is cut at 0, 1, 2 and 3.
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        MD5 md5;
        md5.update(input.data(), cut);
        md5.update(input.data() + cut, input.size() - cut);
        md5.finalize();
        EXPECT_EQ(Hex(md5.raw_digest().get()), GetParam().digest) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, Md5Suite, ::testing::ValuesIn(kSuite));

TEST(Md5, LongInputSpanningManyBlocks)
{
    // 1,000,000 bytes are exactly 15,625 blocks of 64, so no partial block is left over and the
    // padding fills a block of its own.
    const std::string million(1000000, 'a');
    MD5 md5;
    md5.update(million.data(), million.size());
    md5.finalize();
    EXPECT_EQ(Hex(md5.raw_digest().get()), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, MisuseIsReportedAndChangesNothing)
{
    MD5 md5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(md5.raw_digest(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n");

    // The same object goes on to hash "abc", so the refused raw_digest call must have left it
    // usable.
    md5.update("abc", 3);
    md5.finalize();
    testing::internal::CaptureStderr();
    md5.update("more", 4);
    md5.finalize();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MD5::update:  Can't update a finalized digest!\n"
              "MD5::finalize:  Already finalized this digest!\n");
    EXPECT_EQ(Hex(md5.raw_digest().get()), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
