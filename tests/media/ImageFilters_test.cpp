// The image filters on small bitmaps.
#include "media/ImageFilters.h"

#include <gtest/gtest.h>

namespace {

// A bitmap with every pixel from a function of (x, y); inverted: rows stored bottom-up.
template <class F>
std::unique_ptr<PLBmp> Make(int w, int h, F pixel, bool inverted = false)
{
    // Both arms of the conditional need a common type: the explicit base pointer supplies it, and
    // the other arm converts to it.
    std::unique_ptr<PLBmp> bmp = inverted ? std::unique_ptr<PLBmp>(new PLAnyInvBmp) : std::make_unique<PLAnyBmp>();
    bmp->Create(w, h, 32, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp->SetPixel(x, y, pixel(x, y));
    return bmp;
}

// Blue sits in the lowest byte, so `& 0xFF` on a pixel reads blue and `& 0xFFFFFF` drops alpha:
// Bgra(0, 0, 255, 255) is 0xFFFF0000. Arguments are not masked, so each must lie in 0..255 or it
// spills into its neighbours.
uint32_t Bgra(int b, int g, int r, int a)
{
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

bool Same(const PLBmp& a, const PLBmp& b)
{
    // Sizes come first, so the loop asks both bitmaps only for coordinates they share.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y))
                return false;
    return true;
}

} // namespace

TEST(ImageFilters, FillKeepsAlpha)
{
    // Alpha is 0, 10, 20 across the columns, so a filter writing one constant alpha would fail.
    auto bmp = Make(3, 2, [](int x, int) { return Bgra(1, 2, 3, x * 10); });
    bmp->ApplyFilter(PLFilterFill2(0x00112233)); // red 0x33, green 0x22, blue 0x11
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(bmp->GetPixel(x, 1), Bgra(0x11, 0x22, 0x33, x * 10));
}

TEST(ImageFilters, LightAndContrast)
{
    const struct {
        int amount;
        // The amounts of -300 and 300 exceed the whole range of a channel, and 10 - 20 falls below
        // zero: all three must clamp, not wrap.
        int in, out;
    } cases[] = {{-300, 200, 0}, {-20, 10, 0}, {40, 200, 240}, {300, 10, 255}, {0, 77, 77}};
    for (const auto& c : cases) {
        auto src = Make(2, 2, [&](int, int) { return Bgra(c.in, c.in, c.in, 99); });
        PLAnyBmp dst;
        PLFilterLight(c.amount).Apply(*src, dst);
        EXPECT_EQ(dst.GetPixel(1, 1), Bgra(c.out, c.out, c.out, 99)) << c.amount;
    }
    // Contrast 2 around 128, then 10 darker.
    auto src = Make(3, 1, [](int x, int) { return Bgra(x == 0 ? 100 : x == 1 ? 128 : 250, 128, 128, 255); });
    PLAnyBmp dst;
    PLFilterContLight(2.0, 128, -10).Apply(*src, dst);
    EXPECT_EQ(dst.GetPixel(0, 0) & 0xFF, 62u); // 128 + (100 - 128) x 2 - 10
    // 128 is the pivot of the contrast, so only the offset moves it.
    EXPECT_EQ(dst.GetPixel(1, 0) & 0xFF, 118u);
    // 128 + (250 - 128) x 2 is 372; clamping only after the offset would give 255 instead of 245.
    EXPECT_EQ(dst.GetPixel(2, 0) & 0xFF, 245u); // saturated at 255, then 10 darker
}

TEST(ImageFilters, ResizeLetterboxes)
{
    auto src = Make(200, 100, [](int, int) { return Bgra(0, 0, 255, 255); });
    PLAnyBmp dst;
    // Fitting 200 x 100 into 96 x 96 scales by 0.48 to 96 x 48; the 48 spare rows split into 24
    // above and 24 below.
    PLFilterResize2(96, 96, true, 0x00FFFFFF).Apply(*src, dst);
    ASSERT_EQ(dst.GetWidth(), 96);
    ASSERT_EQ(dst.GetHeight(), 96);
    for (int y = 0; y < 96; ++y) {
        const uint32_t colour = dst.GetPixel(50, y) & 0xFFFFFF;
        EXPECT_EQ(colour, y < 24 || y >= 72 ? 0xFFFFFFu : 0xFF0000u) << "row " << y;
    }
    PLAnyBmp stretched;
    // Without keeping the ratio the picture fills the whole target, so opposite corners are red
    // and the border colour 0 shows in neither.
    PLFilterResize2(50, 10, false, 0).Apply(*src, stretched);
    EXPECT_EQ(stretched.GetWidth(), 50);
    EXPECT_EQ(stretched.GetPixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(stretched.GetPixel(49, 9) & 0xFFFFFF, 0xFF0000u);
}

TEST(ImageFilters, AutoLevels)
{
    // Flat colour: unchanged.
    auto flat = Make(10, 10, [](int, int) { return Bgra(90, 90, 90, 255); });
    // ApplyFilter changes its bitmap in place, so an identical second one serves as reference.
    auto before = Make(10, 10, [](int, int) { return Bgra(90, 90, 90, 255); });
    flat->ApplyFilter(PLFilterAutoLev());
    EXPECT_TRUE(Same(*flat, *before));

    // Levels 20..220 stretch to 0..255: 100 pixels, 20 at 20, 20 at 220, the rest at 120.
    auto bmp = Make(10, 10, [](int x, int y) {
        const int v = y < 2 ? 20 : y >= 8 ? 220 : 120;
        (void)x;
        return Bgra(v, v, v, 200);
    });
    bmp->ApplyFilter(PLFilterAutoLev());
    EXPECT_EQ(bmp->GetPixel(0, 0), Bgra(0, 0, 0, 200));
    EXPECT_EQ(bmp->GetPixel(0, 9), Bgra(255, 255, 255, 200));
    // (120 - 20) x 255 / (220 - 20) is 127.5, cut to 127 by integer division.
    EXPECT_EQ(bmp->GetPixel(0, 5) & 0xFF, uint32_t(100 * 255 / 200));
}

TEST(ImageFilters, RotateFlip)
{
    // Every source pixel has its own colour, so finding that of (0, 0) at a position identifies it
    // beyond doubt.
    auto src = Make(3, 2, [](int x, int y) { return Bgra(x, y, 0, 255); });
    const struct {
        int angle;
        bool lr, tb;
        int w, h;
        int atX, atY; // where source pixel (0, 0) ends up
    } cases[] = {
        {0, false, false, 3, 2, 0, 0}, {90, false, false, 2, 3, 1, 0}, {180, false, false, 3, 2, 2, 1},
        {270, false, false, 2, 3, 0, 2}, {0, true, false, 3, 2, 2, 0},   {0, false, true, 3, 2, 0, 1},
        {0, true, true, 3, 2, 2, 1},
    };
    for (const auto& c : cases) {
        PLAnyBmp dst;
        PLFilterRotateFlip(c.angle, c.lr, c.tb).Apply(*src, dst);
        // Quarter turns swap the sides; a wrong size stops the test before a pixel is read at
        // coordinates that may not exist.
        ASSERT_EQ(dst.GetWidth(), c.w) << c.angle;
        ASSERT_EQ(dst.GetHeight(), c.h) << c.angle;
        EXPECT_EQ(dst.GetPixel(c.atX, c.atY), Bgra(0, 0, 0, 255)) << c.angle << c.lr << c.tb;
    }
    // Both mirrors are one more half turn.
    const PLFilterRotateFlip both(90, true, true);
    // 90 + 180 = 270, with the mirror flags folded into the angle.
    EXPECT_EQ(both.GetAngle(), 270);
    EXPECT_EQ(both.GetMirror(), 0);
    PLAnyBmp a, b;
    both.Apply(*src, a);
    PLFilterRotateFlip(270, false, false).Apply(*src, b);
    EXPECT_TRUE(Same(a, b));
}

TEST(ImageFilters, WorkOnBottomUpBitmaps)
{
    // Blue grows with x and green with y, up to 180, so adding 10 never saturates and a swapped
    // row order shows up as a wrong green.
    auto src = Make(4, 4, [](int x, int y) { return Bgra(x * 60, y * 60, 0, 255); }, true);
    PLAnyInvBmp dst;
    PLFilterLight(10).Apply(*src, dst);
    EXPECT_EQ(dst.GetPixel(3, 0), Bgra(190, 10, 10, 255));
    EXPECT_EQ(dst.GetPixel(0, 3), Bgra(10, 190, 10, 255));
}
