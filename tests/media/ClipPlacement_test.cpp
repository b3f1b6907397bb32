/*
 * Checks how a clip picture is fitted into a frame and how it is then drawn on a layer. The
 * placement tests give CClipPlacement a FakeSrc with a chosen crop, pixel shape, orientation and
 * row order, and compare scale, references and rotation with values worked out by hand. The
 * animator tests draw small Pictures through CClipAnimator into a CClipBuffer, read the layer back
 * pixel by pixel and compare it with the dirty rectangle or with a second layer. The reading
 * helpers take a zero pixel as not drawn, so the pictures use opaque colours.
 */
#include "media/ClipAnimator.h"
#include "media/ClipPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// The defaults describe an upright picture with square pixels in the same row order as the frames
// used here, so neither scale is negative until a test changes a field. A placement reads the
// source again on Update, so the source must outlive it.
struct FakeSrc : IClipPlacementSrc {
    PixelRect crop{0, 0, 400, 300};
    double aspect = 1.0;
    int orientation = 0;
    bool bottomUp = true;
    PixelRect GetPlacementCrop() const override { return crop; }
    double GetPlacementPixelAspect() const override { return aspect; }
    int GetPlacementOrientation() const override { return orientation; }
    bool IsPlacementBottomUp() const override { return bottomUp; }
};

// One row of the table. sourceAspect is the pixel shape of the source and pixelAspect that of the
// frame. The name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
struct ScaleCase {
    std::string name;
    int cropW, cropH;
    double sourceAspect;
    int orientation;
    bool sourceBottomUp;
    double pixelAspect;
    int fit;
    int referenceHeight;
    double scaleX, scaleY;
};

class PlacementScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(PlacementScale, FitsTheCropIntoA720x576Frame)
{
    const ScaleCase& c = GetParam();
    CClipBuffer frame(720, 576, true);
    FakeSrc src;
    // The crop starts away from the origin, so a scale computed from right and bottom instead of
    // width and height would fail.
    src.crop = {10, 20, 10 + c.cropW, 20 + c.cropH};
    src.aspect = c.sourceAspect;
    src.orientation = c.orientation;
    src.bottomUp = c.sourceBottomUp;
    CClipPlacement p(frame, &src, c.pixelAspect, c.fit, c.referenceHeight, 0);
    EXPECT_NEAR(p.scaleX, c.scaleX, 1e-9);
    EXPECT_NEAR(p.scaleY, c.scaleY, 1e-9);
    // States the rule for empty crops on its own: a division by their zero size would give
    // infinity or NaN.
    EXPECT_TRUE(std::isfinite(p.scaleX) && std::isfinite(p.scaleY));
}

// Inside takes the smaller of 720 / 400 = 1.8 and 576 / 300 = 1.92, cover the larger, and stretch
// uses both. Fit 4 divides the frame height by the reference height: 576 / 288 = 2. With source
// pixels twice as wide, the picture counts as 800 x 300 and fits as 720 x 270, so Y is 270 / 300 =
// 0.9. With wide frame pixels the frame counts as 1440 across, so the height decides: 1.92.
// Orientation 19 is 16, the mirror, plus 3, a quarter turn.
INSTANTIATE_TEST_SUITE_P(
    Table, PlacementScale,
    ::testing::Values(
        // 400 x 300 at its height 576 would be 768 wide: inside fits the width, cover the height.
        ScaleCase{"Inside", 400, 300, 1.0, 0, true, 1.0, 0, 0, 1.8, 1.8},
        ScaleCase{"FitOneIsInside", 400, 300, 1.0, 0, true, 1.0, 1, 0, 1.8, 1.8},
        ScaleCase{"UnknownFitIsInside", 400, 300, 1.0, 0, true, 1.0, 9, 0, 1.8, 1.8},
        ScaleCase{"Cover", 400, 300, 1.0, 0, true, 1.0, 2, 0, 1.92, 1.92},
        ScaleCase{"Stretch", 400, 300, 1.0, 0, true, 1.0, 3, 0, 1.8, 1.92},
        ScaleCase{"ReferenceScaleHalfHeight", 400, 300, 1.0, 0, true, 1.0, 4, 288, 2.0, 2.0},
        ScaleCase{"ReferenceScaleDefaultsToFrameHeight", 400, 300, 1.0, 0, true, 1.0, 4, 0, 1.0, 1.0},
        ScaleCase{"TallCropInsideFitsHeight", 300, 400, 1.0, 0, true, 1.0, 0, 0, 1.44, 1.44},
        ScaleCase{"MirroredNegatesX", 400, 300, 1.0, 16, true, 1.0, 0, 0, -1.8, 1.8},
        ScaleCase{"RowOrderDifferenceNegatesY", 400, 300, 1.0, 0, false, 1.0, 0, 0, 1.8, -1.8},
        // A quarter turn swaps the frame's roles: 576 across, 720 along the crop's height.
        ScaleCase{"QuarterTurn", 400, 300, 1.0, 1, true, 1.0, 0, 0, 1.44, 1.44},
        ScaleCase{"QuarterTurnMirrored", 400, 300, 1.0, 19, true, 1.0, 0, 0, -1.44, 1.44},
        ScaleCase{"HalfTurnKeepsRoles", 400, 300, 1.0, 2, true, 1.0, 0, 0, 1.8, 1.8},
        ScaleCase{"WideSourcePixels", 400, 300, 2.0, 0, true, 1.0, 0, 0, 1.8, 0.9},
        ScaleCase{"WideFramePixels", 400, 300, 1.0, 0, true, 2.0, 0, 0, 1.92, 1.92},
        // No area, no scale (and no division by zero).
        ScaleCase{"EmptyCrop", 0, 0, 1.0, 0, true, 1.0, 0, 0, 0.0, 0.0},
        ScaleCase{"ZeroWidthCrop", 0, 300, 1.0, 0, true, 1.0, 0, 0, 0.0, 0.0},
        ScaleCase{"ZeroHeightCropCover", 400, 0, 1.0, 0, true, 1.0, 2, 0, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

TEST(ClipPlacement, ReferencesFollowTheAlignment)
{
    CClipBuffer frame(720, 576, true);
    FakeSrc src; // 400 x 300, inside: 720 x 540 in the frame
    struct Case {
        int alignment;
        int refW, refH;
    };
    // Alignment 0 refers to the frame itself, 1 to the frame minus the fitted picture (576 - 540 =
    // 36) and 2 to their sum (576 + 540 = 1116). The unknown value 7 must act like 0.
    for (const Case& c : {Case{0, 720, 576}, Case{1, 0, 36}, Case{2, 1440, 1116}, Case{7, 720, 576}}) {
        CClipPlacement p(frame, &src, 1.0, 0, 0, c.alignment);
        EXPECT_EQ(p.referenceWidth, c.refW) << c.alignment;
        EXPECT_EQ(p.referenceHeight, c.refH) << c.alignment;
    }
    // With a quarter turn the crop's height lies across the frame.
    src.orientation = 1; // scale 1.44: 432 across, 576 down
    // The 300 high crop now lies across the frame, 300 x 1.44 = 432, and its width runs down it,
    // 400 x 1.44 = 576, which leaves no vertical room.
    CClipPlacement turned(frame, &src, 1.0, 0, 0, 1);
    EXPECT_EQ(turned.referenceWidth, 720 - 432);
    EXPECT_EQ(turned.referenceHeight, 0);
}

TEST(ClipPlacement, BaseRotationFromOrientationCode)
{
    CClipBuffer frame(64, 48, true);
    FakeSrc src;
    struct Case {
        int code;
        double rotation;
    };
    // Adding 16 mirrors the picture but must not change the rotation. Codes 5 and 32 are unknown
    // and give 0; looking only at the low two bits would wrongly turn 5 into a quarter turn.
    for (const Case& c : {Case{0, 0}, Case{1, -kPi / 2}, Case{2, kPi}, Case{3, kPi / 2}, Case{16, 0},
                          Case{17, -kPi / 2}, Case{18, kPi}, Case{19, kPi / 2}, Case{5, 0}, Case{32, 0}}) {
        src.orientation = c.code;
        CClipPlacement p(frame, &src, 1.0, 0, 0, 0);
        EXPECT_DOUBLE_EQ(p.baseRotation, c.rotation) << c.code;
    }
}

TEST(ClipPlacement, SetFitRecomputesOnlyTheScaleAndUpdateEverything)
{
    CClipBuffer frame(720, 576, true);
    FakeSrc src;
    CClipPlacement p(frame, &src, 1.0, 0, 0, 1);
    ASSERT_EQ(p.referenceHeight, 36);
    // Cover makes the picture 768 x 576, which would bring the vertical reference to 0, yet it
    // stays at 36 until Update runs.
    p.SetFit(2, 0);
    EXPECT_DOUBLE_EQ(p.scaleX, 1.92);
    EXPECT_EQ(p.referenceHeight, 36);
    src.orientation = 2;
    // Reads the changed orientation and keeps both the fit set by SetFit and the alignment from
    // the constructor.
    p.Update();
    EXPECT_EQ(p.referenceHeight, 0); // cover: 576 high
    EXPECT_DOUBLE_EQ(p.baseRotation, kPi);
}

TEST(ClipPlacement, NormaliseInvertsTheStoredUnits)
{
    CClipBuffer frame(720, 576, true);
    FakeSrc src;
    src.orientation = 3;
    CClipPlacement p(frame, &src, 1.0, 0, 0, 0);
    // Stored units: scale 1.5 / 0.5, position 0.25 / -0.1 of the frame, a quarter turn.
    double sx = 1.5 * p.scaleX, sy = 0.5 * p.scaleY, x = 0.25 * p.referenceWidth, y = -0.1 * p.referenceHeight;
    // Rotation is stored in units of pi. Code 3 has a base of pi / 2, so r is pi here, and (pi -
    // pi / 2) / pi gives back 0.5.
    double r = 0.5 * kPi + p.baseRotation;
    // All five arguments are changed in place: scales are divided by the fitted scales, positions
    // by the references, and the base rotation is taken off first.
    p.Normalise(sx, sy, x, y, r);
    EXPECT_NEAR(sx, 1.5, 1e-12);
    EXPECT_NEAR(sy, 0.5, 1e-12);
    EXPECT_NEAR(x, 0.25, 1e-12);
    EXPECT_NEAR(y, -0.1, 1e-12);
    EXPECT_NEAR(r, 0.5, 1e-12);

    // Zero references give position 0; zero factors give scale 0 instead of infinity.
    p.referenceWidth = 200;
    // The results are written directly to reach zero divisors. The width stays usable, so x must
    // still become 50 / 200 = 0.25 while y falls to 0.
    p.referenceHeight = 0;
    p.scaleX = 0;
    sx = 3, sy = 1, x = 50, y = 40, r = 0;
    p.Normalise(sx, sy, x, y, r);
    EXPECT_EQ(y, 0.0);
    EXPECT_DOUBLE_EQ(x, 0.25);
    EXPECT_EQ(sx, 0.0);
}

// --- animator ---

struct Picture {
    int w, h;
    std::vector<Ipp8u> bytes;
    CBmpView view;
    // The view points into bytes, so that vector must not be resized, and a copied Picture would
    // still view the pixels of the first one.
    Picture(int width, int height, std::uint32_t colour)
        : w(width)
        , h(height)
        , bytes(static_cast<std::size_t>(width * height * 4))
    {
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            std::memcpy(&bytes[i], &colour, 4);
        // A negative stride marks the rows as bottom-up: bytes begins with the lowest row of the
        // picture.
        view.Attach(bytes.data(), w, h, -w * 4);
    }
};

// Counts y from the top in either row order. The position must lie inside the view, as GetRow
// gives null for a row outside it.
std::uint32_t PixelAt(const CBmpView& v, int x, int y)
{
    std::uint32_t p;
    std::memcpy(&p, v.GetRow(y) + 4 * x, 4);
    return p;
}

// Top-down rectangle of every non-zero pixel of the view.
PixelRect Drawn(const CBmpView& v, int* count = nullptr)
{
    // Starts inside out, so the first pixel found sets all four edges. Right and bottom are
    // exclusive, hence the + 1 below.
    PixelRect r{v.width, v.height, 0, 0};
    int n = 0;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            if (PixelAt(v, x, y) != 0) {
                ++n;
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
            }
    if (count)
        *count = n;
    // With nothing found the inside-out start value must not escape, so an empty rectangle is
    // returned.
    return n ? r : PixelRect{};
}

// An empty inner rectangle fits anywhere, so a caller that expects a drawing has to check for one
// separately.
bool Contains(const PixelRect& outer, const PixelRect& inner)
{
    return inner.IsEmpty() || (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
                               inner.bottom <= outer.bottom);
}

constexpr std::uint32_t kGrey = 0xFFC8C8C8u; // opaque (200, 200, 200)

TEST(ClipAnimator, FullFramePictureCoversTheWholeTarget)
{
    CClipBuffer clip(72, 56, true);
    CClipAnimator anim(&clip, 1.0);
    EXPECT_DOUBLE_EQ(anim.centreX, 36);
    EXPECT_DOUBLE_EQ(anim.centreY, 28);
    Picture pic(72, 56, kGrey);
    ASSERT_TRUE(anim.Draw(pic.view, 0, 0, 1, 1, 0, 255));
    EXPECT_EQ(clip.Dirty(), (PixelRect{0, 0, 72, 56}));
    CBmpView* v = nullptr;
    clip.GetView(&v);
    int n = 0;
    // A full count, together with exact corner colours, shows that no edge pixel is lost or
    // blended with the empty surroundings.
    Drawn(*v, &n);
    EXPECT_EQ(n, 72 * 56);
    EXPECT_EQ(PixelAt(*v, 0, 0), kGrey);
    EXPECT_EQ(PixelAt(*v, 71, 55), kGrey);
}

TEST(ClipAnimator, OffsetsMoveUpOnScreenAndDirtyRectangleHoldsTheDrawing)
{
    struct Case {
        const char* name;
        int srcW, srcH;
        double dx, dy, sx, sy, r, pixelAspect;
        int expectCount; // -1: not checked
    };
    // Counts follow from the drawn size: Scaled gives 8 x 2 = 16, and WideFramePixels halves the
    // columns to 2 x 4 = 8. The fractional rotation has partly covered edges, so its count is left
    // open.
    const Case cases[] = {
        {"Offset", 4, 4, 4, 2, 1, 1, 0, 1.0, 16},
        {"QuarterTurn", 4, 2, 0, 0, 1, 1, kPi / 2, 1.0, 8},
        {"Scaled", 4, 4, 0, 0, 2, 0.5, 0, 1.0, 16},
        {"WideFramePixels", 4, 4, -3, 0, 1, 1, 0, 2.0, 8},
        {"RotatedFractional", 5, 3, 1.3, -2.7, 1.7, 1.1, 0.6, 1.0, -1},
        {"Mirrored", 4, 4, 0, 0, -1, -1, 0, 1.0, 16},
    };
    for (const Case& c : cases) {
        CClipBuffer clip(16, 16, true);
        CClipAnimator anim(&clip, c.pixelAspect);
        Picture pic(c.srcW, c.srcH, kGrey);
        ASSERT_TRUE(anim.Draw(pic.view, c.dx, c.dy, c.sx, c.sy, c.r, 255)) << c.name;
        CBmpView* v = nullptr;
        PixelRect dirty;
        clip.GetView(&v, &dirty);
        int n = 0;
        const PixelRect drawn = Drawn(*v, &n);
        EXPECT_FALSE(drawn.IsEmpty()) << c.name;
        // The dirty rectangle may be larger than the drawing but must never miss a pixel of it.
        EXPECT_TRUE(Contains(dirty, drawn)) << c.name << " dirty " << dirty.left << "," << dirty.top << ","
                                            << dirty.right << "," << dirty.bottom;
        if (c.expectCount >= 0) {
            EXPECT_EQ(n, c.expectCount) << c.name;
        }
    }

    // dx 4, dy 2 on a 16 x 16 bottom-up layer: columns 10..13, top-down rows 4..7 (y points up).
    CClipBuffer clip(16, 16, true);
    CClipAnimator anim(&clip, 1.0);
    Picture pic(4, 4, kGrey);
    ASSERT_TRUE(anim.Draw(pic.view, 4, 2, 1, 1, 0, 255));
    CBmpView* v = nullptr;
    clip.GetView(&v);
    // Centred, the picture would fill 6..9 both ways. Adding 4 moves the columns to 10..13, and
    // going up by 2 moves the rows to 4..7.
    EXPECT_EQ(Drawn(*v), (PixelRect{10, 4, 14, 8}));
    EXPECT_EQ(PixelAt(*v, 10, 4), kGrey);
}

TEST(ClipAnimator, OpacityIsRoundedAndClamped)
{
    struct Case {
        double opacity;
        std::uint32_t pixel; // at the centre
        bool cleared;
    };
    const Case cases[] = {
        {0.4, 0u, true},           // rounds to 0: clear
        {-5, 0u, true},            //
        {254.6, kGrey, false},     // rounds to 255: unscaled
        {127.5, 0x80646464u, false}, // 128: 200 x 128 / 255 = 100
        {300, kGrey, false},       // above the range: full opacity
    };
    for (const Case& c : cases) {
        CClipBuffer clip(8, 8, true);
        CClipAnimator anim(&clip, 1.0);
        Picture pic(4, 4, kGrey);
        // A first picture at full opacity gives the second call something to remove. If that call
        // blended instead of replacing, the half-faded case would not come out as 100.
        ASSERT_TRUE(anim.Draw(pic.view, 0, 0, 1, 1, 0, 255));
        ASSERT_TRUE(anim.Draw(pic.view, 0, 0, 1, 1, 0, c.opacity)) << c.opacity;
        CBmpView* v = nullptr;
        PixelRect dirty;
        clip.GetView(&v, &dirty);
        EXPECT_EQ(PixelAt(*v, 4, 4), c.pixel) << c.opacity;
        // Opacity 0 counts as a successful draw, but it leaves the layer and its dirty rectangle
        // empty.
        EXPECT_EQ(dirty.IsEmpty(), c.cleared) << c.opacity;
        if (c.cleared) {
            EXPECT_TRUE(Drawn(*v).IsEmpty());
        }
    }
}

// A layer reused frame after frame holds exactly what one drawing on a new layer gives: nothing
// of an earlier, larger, moved, turned or faded picture stays behind.
TEST(ClipAnimator, EachDrawLeavesOnlyItsOwnPicture)
{
    struct Step {
        const char* name;
        double dx, dy, sx, sy, r, opacity;
    };
    // The order matters: the first step scales 12 x 8 to 36 x 24 and fills the 32 x 24 layer, so
    // anything the smaller steps fail to clear shows up.
    const Step steps[] = {
        {"CoversAll", 0, 0, 3, 3, 0, 255},     {"SmallMoved", 5, -3, 1, 1, 0, 255},
        {"Turned", 1, 2, 1.5, 1.5, 0.5, 255},  {"QuarterTurn", -2, 0, 2, 2, kPi / 2, 255},
        {"Faded", -4, 1, 1.2, 1.2, 0, 100},    {"Cleared", 0, 0, 1, 1, 0, 0},
        {"Half", 3, 3, 0.5, 0.5, 0, 255},      {"Mirrored", 0, -1, -2, 2, 0, 255},
        {"OffTheEdge", 14, 9, 1, 1, 0, 255},   {"CoversAllAgain", 0, 0, 3.1, 2.9, 0, 200},
    };
    Picture pic(12, 8, 0);
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            // Every position gets its own colour, so a wrong turn or mirror changes the result.
            // The largest values, 220 and 210, still fit a byte.
            const Ipp8u px[4] = {Ipp8u(20 * x), Ipp8u(30 * y), 90, 255};
            std::memcpy(&pic.bytes[static_cast<std::size_t>((y * pic.w + x) * 4)], px, 4);
        }
    // A new layer's pixels are whatever the allocator gave.
    auto newLayer = [](bool bottomUp) {
        auto clip = std::make_unique<CClipBuffer>(32, 24, bottomUp);
        CBmpView* v = nullptr;
        clip->GetView(&v);
        // Filling through the view does not enlarge the layer's dirty rectangle, so the animator
        // gets no hint that these pixels are set.
        v->Fill(0xA5A5A5A5u);
        return clip;
    };
    // Collects pixels row by row from the top, which leaves out the padding between rows and makes
    // the list independent of the row order.
    auto bytes = [](CClipBuffer& clip) {
        CBmpView* v = nullptr;
        clip.GetView(&v);
        std::vector<std::uint32_t> all;
        for (int y = 0; y < v->height; ++y)
            for (int x = 0; x < v->width; ++x)
                all.push_back(PixelAt(*v, x, y));
        return all;
    };
    for (bool bottomUp : {true, false}) {
        auto reused = newLayer(bottomUp);
        // This layer and animator live through all steps, while each step's reference below gets
        // new ones with no history.
        CClipAnimator anim(reused.get(), 1.0);
        for (const Step& st : steps) {
            ASSERT_TRUE(anim.Draw(pic.view, st.dx, st.dy, st.sx, st.sy, st.r, st.opacity)) << st.name;
            auto fresh = newLayer(bottomUp);
            CClipAnimator once(fresh.get(), 1.0);
            ASSERT_TRUE(once.Draw(pic.view, st.dx, st.dy, st.sx, st.sy, st.r, st.opacity)) << st.name;
            EXPECT_EQ(bytes(*reused), bytes(*fresh)) << st.name << (bottomUp ? " bottom-up" : " top-down");
        }
    }
}

TEST(ClipAnimator, FailedDrawEmptiesTheDirtyRectangle)
{
    CClipBuffer clip(8, 8, true);
    CClipAnimator anim(&clip, 1.0);
    Picture pic(4, 4, kGrey);
    ASSERT_TRUE(anim.Draw(pic.view, 0, 0, 1, 1, 0, 255));
    ASSERT_FALSE(clip.Dirty().IsEmpty());
    // The draw before it made the dirty rectangle non-empty, so finding it empty afterwards proves
    // that the failing call reset it.
    EXPECT_FALSE(anim.Draw(pic.view, 0, 0, 0, 0, 0, 255)); // singular transform
    EXPECT_TRUE(clip.Dirty().IsEmpty());
    CBmpView empty;
    EXPECT_FALSE(anim.Draw(empty, 0, 0, 1, 1, 0, 255));
    // A NaN offset has to be refused like the view without pixels, and neither call may bring the
    // dirty rectangle back.
    EXPECT_FALSE(anim.Draw(pic.view, std::nan(""), 0, 1, 1, 0, 255));
    EXPECT_TRUE(clip.Dirty().IsEmpty());

    // A layer whose pixels could not be allocated draws and clears nothing.
    CClipBuffer huge(1 << 29, 4, true);
    // One row would need 2^29 x 4 = 2^31 bytes, one more than a 32-bit signed int can hold.
    CClipAnimator none(&huge, 1.0);
    EXPECT_FALSE(none.Draw(pic.view, 0, 0, 1, 1, 0, 255));
    // Opacity 0 normally succeeds by clearing, but with no pixels to clear it has to report
    // failure as well.
    EXPECT_FALSE(none.Draw(pic.view, 0, 0, 1, 1, 0, 0));
    EXPECT_TRUE(huge.Dirty().IsEmpty());
}

} // namespace
