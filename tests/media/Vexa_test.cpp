/*
 * Checks the pixel, geometry and signal routines of CVexa against expected bytes. Most tests build
 * small Image buffers with marked padding, make one call, then compare pixels and often the
 * padding too. Per-pixel operations and compositing run from value tables through parameterised
 * tests, while copying, mirroring, resizing and warping have tests of their own. Expected values
 * are mostly worked out by hand; two tests compute them in floating point instead. Each test makes
 * its own buffers, so they can run in any order.
 */
#include "media/Vexa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Px = std::array<Ipp8u, 4>;

// A small four-byte image with padded rows, so that writes past a row's end show up.
struct Image {
    // Rows are step bytes apart: w * 4 for the pixels and 8 of padding, so 20 for a width of 3.
    int w, h, step;
    std::vector<Ipp8u> bytes;
    // The fill covers pixels and padding alike. The default 0xEE doubles as the mark for bytes
    // that were not written; an image made with another fill cannot be checked with PaddingIntact.
    Image(int width, int height, Ipp8u fill = 0xEE)
        : w(width)
        , h(height)
        , step(width * 4 + 8)
        , bytes(static_cast<std::size_t>(step * height), fill)
    {
    }
    Ipp8u* Data() { return bytes.data(); }
    // Address of a pixel's first byte, without a range check. Other code reads and writes through
    // it directly.
    Ipp8u* At(int x, int y) { return bytes.data() + y * step + 4 * x; }
    Px Get(int x, int y) { return {At(x, y)[0], At(x, y)[1], At(x, y)[2], At(x, y)[3]}; }
    void Set(int x, int y, Px p) { std::memcpy(At(x, y), p.data(), 4); }
    // Looks for changed bytes behind each row's last pixel. It sees writes that run up to eight
    // bytes too far, unless they happen to write 0xEE.
    bool PaddingIntact()
    {
        for (int y = 0; y < h; ++y)
            for (int i = w * 4; i < step; ++i)
                if (bytes[static_cast<std::size_t>(y * step + i)] != 0xEE)
                    return false;
        return true;
    }
    IppiSize Size() const { return {w, h}; }
};

// One-pixel operations: input pixel, operation, expected pixel.
struct PixelCase {
    std::string name;
    Px in;
    // Gets the first byte and the step of the test's image and applies one operation to its whole
    // area.
    std::function<IppStatus(Ipp8u*, int)> op;
    Px expected;
};

class VexaPixelOps : public ::testing::TestWithParam<PixelCase> {};

// Fills every pixel with the same input, so a routine that skips a column or row leaves a pixel
// that differs from the expected value.
TEST_P(VexaPixelOps, GivesExpectedBytesOverAWholeArea)
{
    const PixelCase& c = GetParam();
    Image img(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.Set(x, y, c.in);
    ASSERT_EQ(c.op(img.Data(), img.step), ippStsNoErr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(img.Get(x, y), c.expected) << "pixel " << x << "," << y;
    EXPECT_TRUE(img.PaddingIntact());
}

// Must match the 3 x 2 image in the test above. At namespace scope the table's lambdas can use it
// without a capture, though std::function would allow one.
const IppiSize k3x2{3, 2};

// Products are divided by 255 and rounded to nearest. Premultiplying {200, 100, 50} by alpha 128
// gives 100.4, 50.2 and 25.1, hence {100, 50, 25}, while alpha itself stays 128.
INSTANTIATE_TEST_SUITE_P(
    Table, VexaPixelOps,
    ::testing::Values(
        PixelCase{"SetC4", {1, 2, 3, 4},
                  [](Ipp8u* p, int s) {
                      const Ipp8u v[4] = {10, 20, 30, 40};
                      return CVexa::ippiSet_8u_C4R(v, p, s, k3x2);
                  },
                  {10, 20, 30, 40}},
        PixelCase{"SetAC4KeepsAlpha", {1, 2, 3, 4},
                  [](Ipp8u* p, int s) {
                      // Three values suffice for the AC4 form: the fourth byte of each pixel keeps
                      // its old value, here 4.
                      const Ipp8u v[3] = {10, 20, 30};
                      return CVexa::ippiSet_8u_AC4R(v, p, s, k3x2);
                  },
                  {10, 20, 30, 4}},
        PixelCase{"SetOneChannel", {1, 2, 3, 4},
                  [](Ipp8u* p, int s) { return CVexa::ippiSet_8u_C4CR(255, p + 3, s, k3x2); }, {1, 2, 3, 255}},
        PixelCase{"MulCScaleRoundsToNearest", {255, 200, 1, 1},
                  [](Ipp8u* p, int s) {
                      // 255 * 128 / 255 = 128 and 200 * 100 / 255 = 78.4, so 78. The last two sit
                      // on either side of a half: 127 / 255 = 0.498 gives 0, 128 / 255 = 0.502
                      // gives 1.
                      const Ipp8u v[4] = {128, 100, 127, 128};
                      return CVexa::ippiMulCScale_8u_C4IR(v, p, s, k3x2);
                  },
                  {128, 78, 0, 1}},
        PixelCase{"MulCScaleByZeroClears", {255, 200, 1, 77},
                  [](Ipp8u* p, int s) {
                      // The C4 form scales alpha along with the colours, so 77 becomes 0 as well.
                      const Ipp8u v[4] = {0, 0, 0, 0};
                      return CVexa::ippiMulCScale_8u_C4IR(v, p, s, k3x2);
                  },
                  {0, 0, 0, 0}},
        PixelCase{"MulCScaleBy255KeepsValues", {255, 200, 1, 77},
                  [](Ipp8u* p, int s) {
                      // 255 stands for a factor of one and must return every value unchanged,
                      // without a loss through rounding.
                      const Ipp8u v[4] = {255, 255, 255, 255};
                      return CVexa::ippiMulCScale_8u_C4IR(v, p, s, k3x2);
                  },
                  {255, 200, 1, 77}},
        PixelCase{"PremultiplyColoursByAlpha", {200, 100, 50, 128},
                  [](Ipp8u* p, int s) { return CVexa::ippiAlphaPremul_8u_AC4IR(p, s, k3x2); }, {100, 50, 25, 128}},
        PixelCase{"PremultiplyOpaqueUnchanged", {200, 100, 50, 255},
                  [](Ipp8u* p, int s) { return CVexa::ippiAlphaPremul_8u_AC4IR(p, s, k3x2); }, {200, 100, 50, 255}},
        PixelCase{"AddSaturatesAndAddsZeroToAlpha", {250, 100, 0, 200},
                  [](Ipp8u* p, int s) {
                      // 250 + 10 = 260 is held at 255. The last argument is the scale factor, and
                      // 0 means the sum is not divided.
                      const Ipp8u v[4] = {10, 10, 10, 0};
                      return CVexa::ippiAddC_8u_C4IRSfs(v, p, s, k3x2, 0);
                  },
                  {255, 110, 10, 200}},
        PixelCase{"SubtractSaturatesAtZero", {5, 100, 255, 200},
                  [](Ipp8u* p, int s) {
                      // 5 - 10 is held at 0 instead of wrapping to 251.
                      const Ipp8u v[4] = {10, 10, 255, 0};
                      return CVexa::ippiSubC_8u_C4IRSfs(v, p, s, k3x2, 0);
                  },
                  {0, 90, 0, 200}},
        PixelCase{"SubtractAC4KeepsAlpha", {5, 100, 255, 200},
                  [](Ipp8u* p, int s) {
                      // 5 - 10 gives 0, 100 - 20 gives 80 and 255 - 30 gives 225; alpha 200 is
                      // left alone.
                      const Ipp8u v[3] = {10, 20, 30};
                      return CVexa::ippiSubC_8u_AC4IRSfs(v, p, s, k3x2, 0);
                  },
                  {0, 80, 225, 200}},
        PixelCase{"ScaleFactorHalvesTiesToEven", {3, 5, 6, 250},
                  [](Ipp8u* p, int s) {
                      // A scale factor of 1 halves the sum, with ties going to the even number:
                      // 1.5 gives 2, 2.5 gives 2 and 3.5 gives 4. The last channel shows that
                      // saturation comes after the division: (250 + 10) / 2 = 130, whereas a sum
                      // first held at 255 would give 128.
                      const Ipp8u v[4] = {0, 0, 1, 10};
                      return CVexa::ippiAddC_8u_C4IRSfs(v, p, s, k3x2, 1);
                  },
                  {2, 2, 4, 130}},
        PixelCase{"AddIntoOtherBuffer", {250, 1, 2, 3},
                  [](Ipp8u* p, int s) {
                      const Ipp8u v[4] = {10, 1, 1, 1};
                      // Two rows of s bytes, padding included. The input is copied away so that
                      // source and destination are separate buffers, with the destination being
                      // the image the test checks.
                      std::vector<Ipp8u> src(static_cast<std::size_t>(s * 2));
                      std::memcpy(src.data(), p, src.size());
                      return CVexa::ippiAddC_8u_C4RSfs(src.data(), s, v, p, s, k3x2, 0);
                  },
                  {255, 2, 3, 4}},
        PixelCase{"SubtractIntoOtherBuffer", {250, 1, 2, 3},
                  [](Ipp8u* p, int s) {
                      // Covers an ordinary difference (240), an exact zero, a negative result held
                      // at 0 and a subtraction of nothing.
                      const Ipp8u v[4] = {10, 1, 3, 0};
                      std::vector<Ipp8u> src(static_cast<std::size_t>(s * 2));
                      std::memcpy(src.data(), p, src.size());
                      return CVexa::ippiSubC_8u_C4RSfs(src.data(), s, v, p, s, k3x2, 0);
                  },
                  {240, 0, 0, 3}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return info.param.name; });

// Compositing: first over (or plus) second, both premultiplied.
struct CompCase {
    std::string name;
    // Four bytes each with alpha last; the colours are already multiplied by it.
    Px first, second;
    IppiAlphaType kind;
    Px expected;
};

class VexaAlphaComp : public ::testing::TestWithParam<CompCase> {};

// Runs each case twice, first into a third buffer and then over the second source, where a routine
// that wrote a pixel before reading it would go wrong.
TEST_P(VexaAlphaComp, ComposesIntoSeparateAndSharedDestination)
{
    const CompCase& c = GetParam();
    // Seven pixels a row: whole blocks of four and a remainder.
    Image a(7, 2), b(7, 2), out(7, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x) {
            a.Set(x, y, c.first);
            b.Set(x, y, c.second);
        }
    ASSERT_EQ(CVexa::ippiAlphaComp_8u_AC4R(a.Data(), a.step, b.Data(), b.step, out.Data(), out.step, {7, 2}, c.kind),
              ippStsNoErr);
    // Looks at the second row here and the first row below, so a step applied wrongly between rows
    // can show up.
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(out.Get(x, 1), c.expected) << x;
    // The usual call composes into the second source itself.
    ASSERT_EQ(CVexa::ippiAlphaComp_8u_AC4R(a.Data(), a.step, b.Data(), b.step, b.Data(), b.step, {7, 2}, c.kind),
              ippStsNoErr);
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(b.Get(x, 0), c.expected) << x;
    EXPECT_TRUE(b.PaddingIntact());
}

// Over adds the second picture times (255 - first alpha) / 255. For HalfOverOpaque, 64 + 200 * 127
// / 255 = 163.6 gives 164, and alpha is 128 + 127 = 255. Over a half-covered pixel alpha becomes
// 128 + 63.75, so 192. Plus adds without weighting: 64 + 200 is held at 255.
INSTANTIATE_TEST_SUITE_P(
    Table, VexaAlphaComp,
    ::testing::Values(CompCase{"OpaqueOverHidesSecond", {10, 20, 30, 255}, {200, 100, 0, 255}, ippAlphaOverPremul,
                               {10, 20, 30, 255}},
                      CompCase{"TransparentOverShowsSecond", {0, 0, 0, 0}, {200, 100, 0, 128}, ippAlphaOverPremul,
                               {200, 100, 0, 128}},
                      CompCase{"HalfOverOpaque", {64, 64, 64, 128}, {200, 100, 0, 255}, ippAlphaOverPremul,
                               {164, 114, 64, 255}},
                      CompCase{"HalfOverHalf", {64, 0, 0, 128}, {0, 64, 0, 128}, ippAlphaOverPremul,
                               {64, 32, 0, 192}},
                      CompCase{"PlusSaturates", {64, 64, 64, 128}, {200, 100, 0, 255}, ippAlphaPlusPremul,
                               {255, 164, 64, 255}}),
    [](const ::testing::TestParamInfo<CompCase>& info) { return info.param.name; });

TEST(Vexa, OverRoundsEveryAlphaToNearest)
{
    // One pixel per alpha value over a varied background.
    Image a(256, 1, 0), b(256, 1, 0), out(256, 1);
    for (int x = 0; x < 256; ++x) {
        // No colour exceeds its alpha, as premultiplied pixels require. Channel 1 equals alpha,
        // the highest value allowed.
        a.Set(x, 0, {Ipp8u(x / 2), Ipp8u(x), 0, Ipp8u(x)});
        // The background varies from pixel to pixel. Its alpha reaches 255 * 3 / 4 + 60 = 251 at
        // most, which still fits a byte.
        b.Set(x, 0, {Ipp8u(255 - x), Ipp8u((x * 7) & 0xFF), 255, Ipp8u(x * 3 / 4 + 60)});
    }
    ASSERT_EQ(CVexa::ippiAlphaComp_8u_AC4R(a.Data(), a.step, b.Data(), b.step, out.Data(), out.step, {256, 1},
                                           ippAlphaOverPremul),
              ippStsNoErr);
    for (int x = 0; x < 256; ++x) {
        const Px p = a.Get(x, 0), q = b.Get(x, 0), r = out.Get(x, 0);
        for (int c = 0; c < 4; ++c) {
            // For x = 128, channel 0 is 64 + 127 * 127 / 255 = 64 + 63.25, so 127. Just the
            // background's share is rounded, as the first picture's value is already whole.
            const long expected = std::min(255L, p[c] + std::lround(q[c] * (255 - p[3]) / 255.0));
            ASSERT_EQ(r[c], expected) << "alpha " << x << " channel " << c;
        }
    }
}

TEST(Vexa, AllocatorGivesAlignedRowsOfAtLeastTheWidth)
{
    // Widths around the 64-byte alignment: 16 pixels fill 64 bytes exactly, so 17 need a step of
    // at least 128.
    for (int w : {1, 15, 16, 17, 720}) {
        int step = 0;
        // Takes over the block and releases it at the end of each round.
        CVexaBlock block(CVexa::ippiMalloc_8u_C4(w, 3, &step));
        ASSERT_NE(block, nullptr);
        EXPECT_GE(step, 4 * w);
        EXPECT_EQ(step % 64, 0);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % 64, 0u);
        // Writes every byte of the three rows, so a block smaller than step * height can be
        // noticed by a memory checker.
        std::memset(block.get(), 1, static_cast<std::size_t>(step) * 3); // the whole block is ours
    }
    int step = -1;
    // A width of zero or a negative height yields null instead of an empty block.
    EXPECT_EQ(CVexa::ippiMalloc_8u_C4(0, 5, &step), nullptr);
    EXPECT_EQ(CVexa::ippiMalloc_8u_C4(5, -1, &step), nullptr);
    // Four bytes times 0x40000000 is 2 to the power of 32, too large for an int. The size has to
    // be refused, not wrapped to a small allocation.
    EXPECT_EQ(CVexa::ippiMalloc_8u_C4(0x40000000, 0x40000000, &step), nullptr);
}

TEST(Vexa, CopiesAllChannelsColourOrOneChannel)
{
    Image src(3, 2, 0), dst(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.Set(x, y, {Ipp8u(x), Ipp8u(y), Ipp8u(x + y), Ipp8u(100 + x)});

    ASSERT_EQ(CVexa::ippiCopy_8u_C4R(src.Data(), src.step, dst.Data(), dst.step, src.Size()), ippStsNoErr);
    // The last pixel of the last row, x = 2 and y = 1, holds {2, 1, 2 + 1, 100 + 2}.
    EXPECT_EQ(dst.Get(2, 1), (Px{2, 1, 3, 102}));
    EXPECT_TRUE(dst.PaddingIntact());

    Image colour(3, 2);
    ASSERT_EQ(CVexa::ippiCopy_8u_AC4R(src.Data(), src.step, colour.Data(), colour.step, src.Size()), ippStsNoErr);
    // Alpha still has the fill value, as the AC4 form copies the three colours.
    EXPECT_EQ(colour.Get(2, 1), (Px{2, 1, 3, 0xEE}));

    Image mask(3, 2);
    // Blue of the source into alpha of the target.
    ASSERT_EQ(CVexa::ippiCopy_8u_C4CR(src.Data(), src.step, mask.Data() + 3, mask.step, src.Size()), ippStsNoErr);
    // Source and target pointers may start at different channels. The three bytes before alpha
    // were stepped over and keep their fill.
    EXPECT_EQ(mask.Get(2, 1), (Px{0xEE, 0xEE, 0xEE, 2}));

    // Three-byte pixels in tightly packed rows of 9 bytes, so index 9 + 6 is the first byte of
    // pixel 2 in row 1.
    std::vector<Ipp8u> rgb(3 * 3 * 2, 0xEE);
    ASSERT_EQ(CVexa::ippiCopy_8u_AC4C3R(src.Data(), src.step, rgb.data(), 9, src.Size()), ippStsNoErr);
    EXPECT_EQ(rgb[9 + 6], 2);
    EXPECT_EQ(rgb[9 + 7], 1);
    EXPECT_EQ(rgb[9 + 8], 3);

    // A negative step walks the source upwards: rows come out flipped.
    Image flipped(3, 2);
    // The start pointer is the last row, not the beginning of the buffer, because the negative
    // step leads down from there in memory.
    ASSERT_EQ(CVexa::ippiCopy_8u_C4R(src.At(0, 1), -src.step, flipped.Data(), flipped.step, src.Size()), ippStsNoErr);
    EXPECT_EQ(flipped.Get(0, 0), src.Get(0, 1));
    EXPECT_EQ(flipped.Get(0, 1), src.Get(0, 0));
}

TEST(Vexa, MirrorMovesColoursAndLeavesAlphaInPlace)
{
    struct Case {
        // Names the line the picture is turned over: the horizontal axis swaps rows, the vertical
        // one swaps columns.
        IppiAxis axis;
        int fromX, fromY; // the source pixel that lands at (0, 0)
    };
    for (const Case& c : {Case{ippAxsHorizontal, 0, 1}, Case{ippAxsVertical, 2, 0}, Case{ippAxsBoth, 2, 1}}) {
        Image img(3, 2, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                img.Set(x, y, {Ipp8u(x), Ipp8u(y), 7, Ipp8u(10 * x + y)});
        ASSERT_EQ(CVexa::ippiMirror_8u_AC4IR(img.Data(), img.step, img.Size(), c.axis), ippStsNoErr);
        // The first two bytes hold the original coordinates, so they tell which pixel arrived.
        // Alpha at (0, 0) was 0 and must still be.
        EXPECT_EQ(img.Get(0, 0), (Px{Ipp8u(c.fromX), Ipp8u(c.fromY), 7, 0})) << c.axis;
        // Pixel (1, 0) began with alpha 10. Had alpha moved along with the colours, mirroring over
        // the horizontal or both axes would have brought 11 here.
        EXPECT_EQ(img.Get(1, 0)[3], 10);
    }
}

TEST(Vexa, HistogramCountsEvenBinsUpToTheUpperLevel)
{
    Image img(4, 1, 0);
    const Ipp8u values[4] = {0, 128, 254, 255};
    for (int x = 0; x < 4; ++x)
        img.Set(x, 0, {values[x], Ipp8u(values[x] / 2), 9, 0});
    std::vector<Ipp32s> hist[3], levels[3];
    Ipp32s* h[3];
    Ipp32s* l[3];
    // Numbers of levels, one more than the number of bins: 256 levels bound 255 bins, 5 levels
    // bound 4.
    int n[3] = {256, 256, 5};
    Ipp32s lower[3] = {0, 0, 0}, upper[3] = {256, 256, 256};
    for (int c = 0; c < 3; ++c) {
        // Filled with -1, which is no valid count, so a bin that was not written is noticed.
        hist[c].assign(static_cast<std::size_t>(n[c] - 1), -1);
        levels[c].assign(static_cast<std::size_t>(n[c]), -1);
        h[c] = hist[c].data();
        l[c] = levels[c].data();
    }
    ASSERT_EQ(CVexa::ippiHistogramEven_8u_AC4R(img.Data(), img.step, img.Size(), h, l, n, lower, upper), ippStsNoErr);
    EXPECT_EQ(levels[0][0], 0);
    // Levels are spaced 256 / 255 apart and cut to whole numbers: the one at 254 is 254.99 and
    // becomes 254, the last is exactly 256. That is why the last bin covers two values.
    EXPECT_EQ(levels[0][254], 254);
    EXPECT_EQ(levels[0][255], 256);
    EXPECT_EQ(hist[0][0], 1);
    EXPECT_EQ(hist[0][128], 1);
    EXPECT_EQ(hist[0][254], 2); // 254 and 255 share the last, wider bin
    EXPECT_EQ(hist[1][127], 2); // 254 / 2 and 255 / 2
    EXPECT_EQ(levels[2], (std::vector<Ipp32s>{0, 64, 128, 192, 256}));
    // All four pixels hold 9 in this channel, which is below 64.
    EXPECT_EQ(hist[2], (std::vector<Ipp32s>{4, 0, 0, 0}));
}

TEST(Vexa, ResizeModes)
{
    // Linear: centres onto centres; 0 and 200 in two pixels become 0, 50, 150, 200.
    Image src(2, 1, 0);
    // Target pixel x samples the source at (x + 0.5) / 2 - 0.5, that is -0.25, 0.25, 0.75 and
    // 1.25. The outer two are held at the edge pixels; the inner two mix 200 by a quarter and
    // three quarters.
    src.Set(0, 0, {0, 0, 0, 255});
    src.Set(1, 0, {200, 200, 200, 255});
    Image dst(4, 1);
    ASSERT_EQ(CVexa::ippiResize_8u_C4R(src.Data(), src.Size(), src.step, {0, 0, 2, 1}, dst.Data(), dst.step, {4, 1},
                                       2.0, 1.0, IPPI_INTER_LINEAR),
              ippStsNoErr);
    EXPECT_EQ(dst.Get(0, 0), (Px{0, 0, 0, 255}));
    EXPECT_EQ(dst.Get(1, 0), (Px{50, 50, 50, 255}));
    EXPECT_EQ(dst.Get(2, 0), (Px{150, 150, 150, 255}));
    EXPECT_EQ(dst.Get(3, 0), (Px{200, 200, 200, 255}));
    EXPECT_TRUE(dst.PaddingIntact());

    // The AC4 form writes no alpha.
    Image noAlpha(4, 1);
    ASSERT_EQ(CVexa::ippiResize_8u_AC4R(src.Data(), src.Size(), src.step, {0, 0, 2, 1}, noAlpha.Data(), noAlpha.step,
                                        {4, 1}, 2.0, 1.0, IPPI_INTER_LINEAR),
              ippStsNoErr);
    // Same colour as in the four-channel result, with alpha still at the fill value.
    EXPECT_EQ(noAlpha.Get(1, 0), (Px{50, 50, 50, 0xEE}));

    // Nearest neighbour repeats pixels.
    Image nn(4, 1);
    ASSERT_EQ(CVexa::ippiResize_8u_C4R(src.Data(), src.Size(), src.step, {0, 0, 2, 1}, nn.Data(), nn.step, {4, 1}, 2.0,
                                       1.0, IPPI_INTER_NN),
              ippStsNoErr);
    // Target pixel 1 lies at 1.5 / 2 = 0.75, still inside source pixel 0; pixel 2 lies at 1.25,
    // inside source pixel 1.
    EXPECT_EQ(nn.Get(1, 0)[0], 0);
    EXPECT_EQ(nn.Get(2, 0)[0], 200);

    // Super-sampling averages the covered area: 3 pixels to 2 weighs the middle one half each way.
    Image three(3, 2, 0);
    // Both rows are equal, so the vertical reduction by half leaves the values alone and the
    // result shows the horizontal weights.
    for (int y = 0; y < 2; ++y) {
        three.Set(0, y, {0, 30, 0, 255});
        three.Set(1, y, {90, 30, 0, 255});
        three.Set(2, y, {180, 30, 0, 255});
    }
    Image two(2, 1);
    ASSERT_EQ(CVexa::ippiResize_8u_C4R(three.Data(), three.Size(), three.step, {0, 0, 3, 2}, two.Data(), two.step,
                                       {2, 1}, 2.0 / 3.0, 0.5, IPPI_INTER_SUPER),
              ippStsNoErr);
    // Each target pixel covers one and a half source pixels: (0 + 90 / 2) / 1.5 = 30 here and (90
    // / 2 + 180) / 1.5 = 150 for the next.
    EXPECT_EQ(two.Get(0, 0), (Px{30, 30, 0, 255}));
    EXPECT_EQ(two.Get(1, 0), (Px{150, 30, 0, 255}));

    // Three-byte pixels, and a source region inside a larger picture.
    const Ipp8u rgb[2 * 3 * 2] = {1, 2, 3, 40, 50, 60, 7, 8, 9, 40, 50, 60};
    Ipp8u out[2 * 3 * 2] = {};
    ASSERT_EQ(CVexa::ippiResize_8u_C3R(rgb, {2, 2}, 6, {1, 0, 1, 2}, out, 6, {2, 2}, 2.0, 1.0, IPPI_INTER_LINEAR),
              ippStsNoErr);
    for (int i = 0; i < 12; i += 3)
        EXPECT_EQ((std::array<int, 3>{out[i], out[i + 1], out[i + 2]}), (std::array<int, 3>{40, 50, 60}));

    // Bad arguments.
    EXPECT_EQ(CVexa::ippiResize_8u_C4R(src.Data(), src.Size(), src.step, {0, 0, 2, 1}, dst.Data(), dst.step, {4, 1},
                                       0.0, 1.0, IPPI_INTER_LINEAR),
              ippStsResizeFactorErr);
    // The mode 4 is not one the routine accepts and must be reported instead of falling back to
    // another.
    EXPECT_EQ(CVexa::ippiResize_8u_C4R(src.Data(), src.Size(), src.step, {0, 0, 2, 1}, dst.Data(), dst.step, {4, 1},
                                       2.0, 1.0, 4),
              ippStsInterpolationErr);
    // The region starts at (5, 5), entirely outside the 2 x 1 source.
    EXPECT_EQ(CVexa::ippiResize_8u_C4R(src.Data(), src.Size(), src.step, {5, 5, 2, 1}, dst.Data(), dst.step, {4, 1},
                                       2.0, 1.0, IPPI_INTER_LINEAR),
              ippStsWrongIntersectROI);
}

TEST(Vexa, AffineBoundOfTheRectangleArea)
{
    // First index: 0 for the minimum corner, 1 for the maximum. Second index: 0 for x, 1 for y.
    double bound[2][2];
    // Maps (x, y) to (10 - y, x). The rectangle counts as an area with corners 0 to 4 and 0 to 2,
    // not as pixel centres, which would give a width of 1 instead of 2.
    const double rot90[2][3] = {{0, -1, 10}, {1, 0, 0}};
    ASSERT_EQ(CVexa::ippiGetAffineBound({0, 0, 4, 2}, bound, rot90), ippStsNoErr);
    EXPECT_DOUBLE_EQ(bound[0][0], 8);  // x min: 10 - 2
    EXPECT_DOUBLE_EQ(bound[1][0], 10); // x max
    EXPECT_DOUBLE_EQ(bound[0][1], 0);  // y min
    EXPECT_DOUBLE_EQ(bound[1][1], 4);  // y max
    EXPECT_EQ(CVexa::ippiGetAffineBound({0, 0, 0, 2}, bound, rot90), ippStsSizeErr);
}

TEST(Vexa, WarpAffineMapsPixelsAndLeavesTheRestUntouched)
{
    Image src(2, 1, 0);
    src.Set(0, 0, {10, 20, 30, 255});
    src.Set(1, 0, {40, 50, 60, 255});
    const Px untouched{0xEE, 0xEE, 0xEE, 0xEE};

    // All three modes must agree here, since whole-pixel moves need no interpolation and leave no
    // partly covered edge. The smoothing flag is combined with the mode by OR.
    for (int interp : {int(IPPI_INTER_NN), int(IPPI_INTER_LINEAR), IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE}) {
        // Translation by whole pixels copies exactly.
        Image dst(4, 3);
        // Coefficients map source to target: two to the right and one down, so the row lands at
        // (2, 1) and (3, 1).
        const double shift[2][3] = {{1, 0, 2}, {0, 1, 1}};
        ASSERT_EQ(CVexa::ippiWarpAffine_8u_C4R(src.Data(), src.Size(), src.step, {0, 0, 2, 1}, dst.Data(), dst.step,
                                               {0, 0, 4, 3}, shift, interp),
                  ippStsNoErr);
        EXPECT_EQ(dst.Get(2, 1), src.Get(0, 0)) << interp;
        EXPECT_EQ(dst.Get(3, 1), src.Get(1, 0)) << interp;
        // Left of, above and below the moved row the target has to keep its old bytes.
        EXPECT_EQ(dst.Get(1, 1), untouched) << interp;
        EXPECT_EQ(dst.Get(2, 0), untouched) << interp;
        EXPECT_EQ(dst.Get(2, 2), untouched) << interp;
        EXPECT_TRUE(dst.PaddingIntact());

        // A quarter turn puts the row into a column: (x, y) -> (1 - y, x) maps [0, 2] x [0, 1] onto [0, 1] x [0, 2].
        Image col(2, 2);
        // The centre of source pixel 1, (1.5, 0.5), goes to (0.5, 1.5), the centre of target pixel
        // (0, 1). The offset of 1 keeps the turned picture at positive x.
        const double turn[2][3] = {{0, -1, 1}, {1, 0, 0}};
        ASSERT_EQ(CVexa::ippiWarpAffine_8u_C4R(src.Data(), src.Size(), src.step, {0, 0, 2, 1}, col.Data(), col.step,
                                               {0, 0, 2, 2}, turn, interp),
                  ippStsNoErr);
        EXPECT_EQ(col.Get(0, 0), src.Get(0, 0)) << interp;
        EXPECT_EQ(col.Get(0, 1), src.Get(1, 0)) << interp;
        EXPECT_EQ(col.Get(1, 0), untouched) << interp;
    }

    // Smoothed edges: half a pixel off, the edge pixels are half blended with what was there.
    Image black(4, 1, 0);
    const Px opaque{200, 200, 200, 255};
    Image wide(2, 1, 0);
    wide.Set(0, 0, opaque);
    wide.Set(1, 0, opaque);
    // The two pixels now cover 0.5 to 2.5: half of target pixels 0 and 2, and all of pixel 1. Over
    // black that gives 200 / 2 = 100 and, for alpha, 127.5 rounded to 128.
    const double half[2][3] = {{1, 0, 0.5}, {0, 1, 0}};
    ASSERT_EQ(CVexa::ippiWarpAffine_8u_C4R(wide.Data(), wide.Size(), wide.step, {0, 0, 2, 1}, black.Data(), black.step,
                                           {0, 0, 4, 1}, half, IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE),
              ippStsNoErr);
    EXPECT_EQ(black.Get(0, 0), (Px{100, 100, 100, 128}));
    EXPECT_EQ(black.Get(1, 0), opaque);
    EXPECT_EQ(black.Get(2, 0), (Px{100, 100, 100, 128}));
    EXPECT_EQ(black.Get(3, 0), (Px{0, 0, 0, 0}));

    Image dst(2, 2);
    // The second row is twice the first, so 1 * 4 - 2 * 2 = 0 and the mapping cannot be inverted.
    const double singular[2][3] = {{1, 2, 0}, {2, 4, 0}};
    EXPECT_EQ(CVexa::ippiWarpAffine_8u_C4R(src.Data(), src.Size(), src.step, {0, 0, 2, 1}, dst.Data(), dst.step,
                                           {0, 0, 2, 2}, singular, IPPI_INTER_LINEAR),
              ippStsCoeffErr);

    // Moved beyond any pixel position to the side (a pan-and-zoom key of a damaged project)
    // and off the target's rows: nothing is drawn.
    const double away[2][3] = {{46, 0, 2.76e250}, {0, 1, 1e6}};
    for (int interp : {int(IPPI_INTER_NN), int(IPPI_INTER_LINEAR), IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE}) {
        Image off(4, 3);
        ASSERT_EQ(CVexa::ippiWarpAffine_8u_C4R(src.Data(), src.Size(), src.step, {0, 0, 2, 1}, off.Data(), off.step,
                                               {0, 0, 4, 3}, away, interp),
                  ippStsNoErr);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(off.Get(x, y), untouched) << interp << " " << x << "," << y;
        EXPECT_TRUE(off.PaddingIntact());
    }
}

TEST(Vexa, WarpAffineSamplesLargerPicturesBilinearly)
{
    // A smooth pattern, so that bilinear sampling has a well-defined expected value.
    Image src(24, 16, 0);
    // The largest values are 10 * 23 = 230, 15 * 15 = 225 and 5 * 23 + 7 * 15 = 220, so nothing
    // wraps in a byte and the pattern stays smooth.
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x)
            src.Set(x, y, {Ipp8u(10 * x), Ipp8u(15 * y), Ipp8u(5 * x + 7 * y), 255});

    // Identity: an exact copy.
    Image same(24, 16);
    const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(CVexa::ippiWarpAffine_8u_C4R(src.Data(), src.Size(), src.step, {0, 0, 24, 16}, same.Data(), same.step,
                                           {0, 0, 24, 16}, identity, IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE),
              ippStsNoErr);
    // Exact even at the border and with smoothing on, because every target pixel is fully covered.
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x)
            ASSERT_EQ(same.Get(x, y), src.Get(x, y)) << x << "," << y;
    EXPECT_TRUE(same.PaddingIntact());

    // Rotated and scaled: inner pixels match a plain bilinear evaluation.
    const double r = 0.4, k = 1.3;
    // A rotation by 0.4 radians combined with an enlargement of 1.3. The determinant below is
    // therefore 1.3 squared, 1.69.
    const double a = k * std::cos(r), b = -k * std::sin(r), d = k * std::sin(r), e = k * std::cos(r);
    const double coeffs[2][3] = {{a, b, 12}, {d, e, -3}};
    Image dst(40, 40, 0);
    ASSERT_EQ(CVexa::ippiWarpAffine_8u_C4R(src.Data(), src.Size(), src.step, {0, 0, 24, 16}, dst.Data(), dst.step,
                                           {0, 0, 40, 40}, coeffs, IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE),
              ippStsNoErr);
    const double det = a * e - b * d;
    int checked = 0, worst = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Takes the centre of the target pixel and removes the translation of 12 and -3.
            const double tx = x + 0.5 - 12, ty = y + 0.5 + 3;
            // Applies the inverse matrix, then subtracts 0.5 to get from positions back to pixel
            // indices.
            const double sx = (e * tx - b * ty) / det - 0.5, sy = (-d * tx + a * ty) / det - 0.5;
            // Pixels near the source's border depend on edge handling and are not compared. Those
            // more than two pixels outside must still hold the zero fill; the strip in between is
            // skipped.
            if (sx < 1 || sy < 1 || sx > src.w - 2 || sy > src.h - 2) {
                if (sx < -2 || sy < -2 || sx > src.w + 1 || sy > src.h + 1) {
                    EXPECT_EQ(dst.Get(x, y), (Px{0, 0, 0, 0})) << x << "," << y; // far outside: untouched
                }
                continue;
            }
            // Cutting off the fraction equals rounding down, as both are at least 1 here. They are
            // also at most w - 2 and h - 2, so the neighbours at ix + 1 and iy + 1 exist.
            const int ix = int(sx), iy = int(sy);
            const double fx = sx - ix, fy = sy - iy;
            for (int c = 0; c < 4; ++c) {
                const double v = (1 - fy) * ((1 - fx) * src.At(ix, iy)[c] + fx * src.At(ix + 1, iy)[c]) +
                                 fy * ((1 - fx) * src.At(ix, iy + 1)[c] + fx * src.At(ix + 1, iy + 1)[c]);
                // Keeps the largest deviation over all channels, so one check at the end replaces
                // thousands.
                worst = std::max(worst, std::abs(int(dst.At(x, y)[c]) - int(std::lround(v))));
            }
            ++checked;
        }
    }
    // Guards against a mapping that leaves nothing to compare, in which case worst would be 0 and
    // prove nothing.
    EXPECT_GT(checked, 150);
    EXPECT_LE(worst, 2);
}

// The warp reads only inside the source, however it is placed: the source sits inside a larger
// image of another colour, which must never show in the target.
TEST(Vexa, WarpAffineReadsOnlyTheSource)
{
    // The surroundings are 0 in every channel, below both the source and the old target bytes. Any
    // share of them would push a value under the allowed range.
    const Px colour{200, 200, 200, 255}, around{0, 0, 0, 0}, untouched{0xEE, 0xEE, 0xEE, 0xEE};
    struct Case {
        const char* name;
        int srcW, srcH;
        double coeffs[2][3];
        int dstW, dstH;
        // Half-open: x1 and y1 are the first column and row that must stay as they were.
        int x0, y0, x1, y1; // the target pixels that may change
    };
    // In the first case the 24 x 4 source lands on x from -4 to 20 and y from 4 to 8; the half
    // turn reaches the same area through 20 - x and 8 - y. FarReduced shrinks 4 pixels to 0.2,
    // inside target pixel (2, 2). The skewed case may touch the whole target, so there the value
    // range alone is checked.
    const Case cases[] = {
        // Wider than the target and shorter: the rows above and below stay as they were.
        {"WiderAndShorter", 24, 4, {{1, 0, -4}, {0, 1, 4}}, 16, 12, 0, 4, 16, 8},
        {"WiderAndShorterHalfTurn", 24, 4, {{-1, 0, 20}, {0, -1, 8}}, 16, 12, 0, 4, 16, 8},
        // Reduced to a fraction of a pixel, straight and skewed.
        {"FarReduced", 4, 4, {{0.05, 0, 2}, {0, 0.05, 2}}, 16, 12, 2, 2, 3, 3},
        {"FarReducedSkewed", 37, 8, {{-1.18571, 1.97535, -11.0717}, {-1.17313, 1.99653, 20.4702}}, 70, 38, 0, 0, 70, 38},
    };
    for (const Case& c : cases) {
        constexpr int m = 8; // margin around the source
        Image big(c.srcW + 2 * m, c.srcH + 2 * m, 0);
        for (int y = 0; y < big.h; ++y)
            for (int x = 0; x < big.w; ++x)
                big.Set(x, y, (x >= m && y >= m && x < m + c.srcW && y < m + c.srcH) ? colour : around);
        Image dst(c.dstW, c.dstH);
        // The source pointer is the inner corner and the step is that of the larger image, so
        // reading past the source's edge stays inside valid memory but picks up the margin's
        // zeros.
        ASSERT_EQ(CVexa::ippiWarpAffine_8u_C4R(big.At(m, m), {c.srcW, c.srcH}, big.step, {0, 0, c.srcW, c.srcH},
                                               dst.Data(), dst.step, {0, 0, c.dstW, c.dstH}, c.coeffs,
                                               IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE),
                  ippStsNoErr)
            << c.name;
        for (int y = 0; y < dst.h; ++y)
            for (int x = 0; x < dst.w; ++x) {
                const Px p = dst.Get(x, y);
                if (x < c.x0 || y < c.y0 || x >= c.x1 || y >= c.y1) {
                    ASSERT_EQ(p, untouched) << c.name << " " << x << "," << y;
                }
                // Colours have to lie between 200 and 238 and alpha between 238 and 255, the
                // source value and the target's fill.
                for (int k = 0; k < 4; ++k) {
                    // A blend of the source with what was there, nothing else.
                    ASSERT_GE(p[k], std::min(colour[k], untouched[k])) << c.name << " " << x << "," << y;
                    ASSERT_LE(p[k], std::max(colour[k], untouched[k])) << c.name << " " << x << "," << y;
                }
            }
    }
}

TEST(Vexa, SignalPrimitivesSaturateAndXor)
{
    // 30000 + 10000 and its negative leave the 16-bit range and are held at 32767 and -32768; the
    // last two sums are ordinary zeros.
    const Ipp16s add[4] = {30000, -30000, 5, -1};
    Ipp16s acc[4] = {10000, -10000, -5, 1};
    ASSERT_EQ(CVexa::ippsAdd_16s_I(add, acc, 4), ippStsNoErr);
    EXPECT_EQ(acc[0], 32767);
    EXPECT_EQ(acc[1], -32768);
    EXPECT_EQ(acc[2], 0);
    EXPECT_EQ(acc[3], 0);

    Ipp8u bytes[3] = {0x00, 0x80, 0xFF};
    // Flips the top bit, which turns unsigned samples centred on 0x80 into signed ones centred on
    // 0.
    ASSERT_EQ(CVexa::ippsXorC_8u_I(0x80, bytes, 3), ippStsNoErr);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x7F);
    // A length of zero is reported as an error, not accepted as nothing to do.
    EXPECT_EQ(CVexa::ippsXorC_8u_I(0x80, bytes, 0), ippStsSizeErr);
}

TEST(Vexa, BadArgumentsAreReportedNotRun)
{
    Image img(2, 2);
    const Ipp8u v[4] = {1, 2, 3, 4};
    EXPECT_EQ(CVexa::ippiSet_8u_C4R(v, nullptr, img.step, img.Size()), ippStsNullPtrErr);
    EXPECT_EQ(CVexa::ippiSet_8u_C4R(v, img.Data(), img.step, {0, 2}), ippStsSizeErr);
    // Two pixels need 8 bytes a row, so a step of 4 would make the rows overlap.
    EXPECT_EQ(CVexa::ippiSet_8u_C4R(v, img.Data(), 4, img.Size()), ippStsStepErr);
    // Zero matches neither of the kinds used in the table above and must be refused.
    EXPECT_EQ(CVexa::ippiAlphaComp_8u_AC4R(img.Data(), img.step, img.Data(), img.step, img.Data(), img.step,
                                           img.Size(), static_cast<IppiAlphaType>(0)),
              ippStsBadArgErr);
    EXPECT_TRUE(img.PaddingIntact());
    // The image was handed to several of the rejected calls and still has its fill, so the
    // arguments are checked before the first write.
    EXPECT_EQ(img.Get(0, 0), (Px{0xEE, 0xEE, 0xEE, 0xEE}));
}

} // namespace
