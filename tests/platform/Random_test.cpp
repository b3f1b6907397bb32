/*
 * Seeds the generator twice with 42 and expects the same 16 values, within 0 and kRandMax
 * inclusive.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

TEST(Random, SeededSequenceRepeatsAndStaysInRange)
{
    platform::SeedRand(42);
    int first[16];
    for (int& v : first) {
        v = platform::Rand();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, platform::kRandMax);
    }
    platform::SeedRand(42);
    for (int v : first)
        EXPECT_EQ(platform::Rand(), v);
}
