/*
 * Checks that InRange accepts both bounds and that Clamp moves a value outside them to the nearer
 * one, with the fallback kept for NaN.
 */
#include "util/NumberRange.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares false with every number, so it has no nearer bound and Clamp must give the
// fallback, here 5.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberRange, TakesFiniteValuesInsideTheBoundsOnly)
{
    const struct {
        double value;
        bool inRange;
        double clamped; // in [1, 20], fallback 5
    } cases[] = {
        {1, true, 1},       {20, true, 20},       {7.5, true, 7.5},  {0, false, 1},     {25, false, 20},
        {-1e300, false, 1}, {1e20, false, 20},    {kInf, false, 20}, {-kInf, false, 1}, {kNaN, false, 5},
        {0.999999, false, 1}, {20.000001, false, 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbers::InRange(c.value, 1, 20), c.inRange) << c.value;
        EXPECT_EQ(numbers::Clamp(c.value, 1, 20, 5), c.clamped) << c.value;
    }
    // an open side is the largest finite double, never an infinity
    const double big = std::numeric_limits<double>::max();
    EXPECT_TRUE(numbers::InRange(1e300, 0, big));
    // Infinity is greater than the largest finite double, so even a range open at the top refuses
    // it.
    EXPECT_FALSE(numbers::InRange(kInf, 0, big));
}

} // namespace
