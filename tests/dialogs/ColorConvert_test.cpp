#include "dialogs/ColorConvert.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace colorpick;

namespace {

struct HsvCase {
    double h, s, v;
    int r, g, b;
};

} // namespace

TEST(ColorConvert, HsvToColorRefTable)
{
    const HsvCase cases[] = {
        {0, 0, 0, 0, 0, 0},
        {0, 0, 1, 255, 255, 255},
        {123, 0, 0.5, 127, 127, 127}, // no saturation: grey; 127.5 rounds down
        {0, 1, 1, 255, 0, 0},
        {360, 1, 1, 255, 0, 0}, // 360 counts as 0
        {60, 1, 1, 255, 255, 0},
        {120, 1, 1, 0, 255, 0},
        {180, 1, 1, 0, 255, 255},
        {240, 1, 1, 0, 0, 255},
        {300, 1, 1, 255, 0, 255},
        {30.2, 1, 1, 255, 128, 0},
        {210, 0.5, 0.8, 102, 153, 204},
        {359, 1, 1, 255, 0, 4},
    };
    for (const HsvCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.s << " " << c.v);
        EXPECT_EQ(HsvToColorRef(c.h, c.s, c.v), MakeColorRef(c.r, c.g, c.b));
    }
}

TEST(ColorConvert, OutOfRangeInputIsRefused)
{
    double r = -7, g = -7, b = -7;
    for (const auto& in : std::vector<std::array<double, 3>>{
             {-1, 0.5, 0.5}, {360.5, 0.5, 0.5}, {10, -0.1, 0.5}, {10, 1.1, 0.5}, {10, 0.5, -0.1}, {10, 0.5, 1.01}}) {
        EXPECT_EQ(HsvToRgb(in[0], in[1], in[2], &r, &g, &b), -1);
        EXPECT_EQ(r, -7); // untouched
        EXPECT_EQ(HsvToColorRef(in[0], in[1], in[2]), 0u);
    }
    double h = -7, s = -7, v = -7;
    EXPECT_EQ(RgbToHsv(-0.01, 0.5, 0.5, &h, &s, &v), -1);
    EXPECT_EQ(RgbToHsv(0.5, 1.01, 0.5, &h, &s, &v), -1);
    EXPECT_EQ(h, -7);
}

TEST(ColorConvert, RgbToHsvTable)
{
    struct Case {
        double r, g, b, h, s, v;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {0.5, 0.5, 0.5, 0, 0, 0.5},
        {1, 0, 0, 0, 1, 1},
        {1, 0.5, 0, 30, 1, 1},
        {0, 1, 0, 120, 1, 1},
        {0, 0, 1, 240, 1, 1},
        {1, 0, 1, 300, 1, 1},  // red and blue tie: red's formula
        {0, 1, 1, 180, 1, 1},  // green and blue tie: green's formula
        {1, 0, 0.25, 345, 1, 1}, // negative hue wraps
        {0.2, 0.4, 0.8, 220, 0.75, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        double h = -1, s = -1, v = -1;
        ASSERT_EQ(RgbToHsv(c.r, c.g, c.b, &h, &s, &v), 0);
        EXPECT_NEAR(h, c.h, 1e-9);
        EXPECT_NEAR(s, c.s, 1e-9);
        EXPECT_NEAR(v, c.v, 1e-9);
    }
}

// Every colour on the twelve edges of the RGB cube, split into each mode's units and
// composed again, comes back as it was.
TEST(ColorConvert, RoundTripsOverTheCubeEdgesInEveryMode)
{
    std::vector<ColorRef> edges;
    for (int fixedA = 0; fixedA <= 255; fixedA += 255)
        for (int fixedB = 0; fixedB <= 255; fixedB += 255)
            for (int t = 0; t <= 255; ++t) {
                edges.push_back(MakeColorRef(t, fixedA, fixedB));
                edges.push_back(MakeColorRef(fixedA, t, fixedB));
                edges.push_back(MakeColorRef(fixedA, fixedB, t));
            }
    for (int mode = 0; mode < ModeCount; ++mode) {
        int failures = 0;
        for (ColorRef c : edges) {
            int z = -1, x = -1, y = -1;
            SplitColor(mode, c, &z, &x, &y);
            EXPECT_GE(z, 0);
            EXPECT_LE(z, ZMax(mode));
            EXPECT_LE(x, XMax(mode));
            EXPECT_LE(y, YMax(mode));
            if (ComposeColor(mode, z, x, y) != c && ++failures <= 5)
                ADD_FAILURE() << "mode " << mode << " colour " << std::hex << c << " became "
                              << ComposeColor(mode, z, x, y);
        }
    }
}

TEST(ColorConvert, OrangeInTheHueModeTakesItsUnitsRoundedUp)
{
    int z = 0, x = 0, y = 0;
    SplitColor(ModeHue, MakeColorRef(255, 128, 0), &z, &x, &y);
    EXPECT_EQ(z, 302);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 1000);
    EXPECT_EQ(ComposeColor(ModeHue, z, x, y), MakeColorRef(255, 128, 0));
    // The RGB modes place the channels as their table says.
    SplitColor(ModeGreen, MakeColorRef(1, 2, 3), &z, &x, &y);
    EXPECT_EQ((std::array<int, 3>{z, x, y}), (std::array<int, 3>{2, 3, 1}));
    SplitColor(ModeBlue, MakeColorRef(1, 2, 3), &z, &x, &y);
    EXPECT_EQ((std::array<int, 3>{z, x, y}), (std::array<int, 3>{3, 1, 2}));
}

TEST(ColorConvert, GradientRows)
{
    // A hue sweep repeats the colour at each of the five inner segment joins and runs
    // through the corners red, yellow, green, cyan, blue, magenta.
    std::vector<std::uint32_t> sweep(100);
    HueSweep(sweep.data(), 100, 1.0, 1.0);
    const int joins[] = {16, 33, 50, 66, 83};
    const std::uint32_t corners[] = {0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(sweep[static_cast<std::size_t>(joins[k] - 1)], sweep[static_cast<std::size_t>(joins[k])]) << k;
        EXPECT_EQ(sweep[static_cast<std::size_t>(joins[k])], corners[k]) << k;
    }
    EXPECT_EQ(sweep.front(), 0xFF0000u);
    EXPECT_EQ(sweep.back(), 0xFF0000u);
    // Half saturation keeps the other channels at half brightness.
    HueSweep(sweep.data(), 100, 0.5, 1.0);
    EXPECT_EQ(sweep.front(), 0xFF7F7Fu);

    // The saturation row runs from grey toward the full colour and stops one step short.
    std::vector<std::uint32_t> row(10);
    SaturationRow(row.data(), 10, 0.0, 1.0);
    EXPECT_EQ(row.front(), 0xFFFFFFu);
    EXPECT_EQ(row.back(), 0xFF1919u); // 255 - 9 * 25.5
    // The brightness row starts at black and stops one step short of the full colour.
    BrightnessRow(row.data(), 10, 120.0, 1.0);
    EXPECT_EQ(row.front(), 0u);
    EXPECT_EQ(row.back(), 0x00E500u); // 9 * 25.5
    // A linear row runs from end to end (the integer steps may stop one short); one entry
    // takes the start colour.
    LinearRow(row.data(), 10, 0x000000, 0x0000FF);
    EXPECT_EQ(row.front(), 0u);
    EXPECT_GE(row.back(), 0xFEu);
    EXPECT_EQ(row.back() & 0xFFFF00u, 0u);
    std::uint32_t one = 7;
    LinearRow(&one, 1, 0x123456, 0xFFFFFF);
    EXPECT_EQ(one, 0x123456u);
    HueSweep(&one, 1, 1.0, 1.0); // only the last segment has a pixel: its start
    EXPECT_EQ(one, 0xFF00FFu);
}

TEST(ColorConvert, WidgetColourOfAColourReference)
{
    // Red sits in the low byte; the top byte of a reference is not part of the colour.
    const QColor orange = ToQColor(0xFF0080FFu);
    EXPECT_EQ(orange.red(), 0xFF);
    EXPECT_EQ(orange.green(), 0x80);
    EXPECT_EQ(orange.blue(), 0x00);
    EXPECT_EQ(orange.alpha(), 255);
    for (ColorRef c : {0x000000u, 0xFFFFFFu, 0x123456u, 0x0000FFu, 0xFF0000u})
        EXPECT_EQ(FromQColor(ToQColor(c)), c);
    EXPECT_EQ(FromQColor(QColor(1, 2, 3)), MakeColorRef(1, 2, 3));
}
