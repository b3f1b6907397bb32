/*
 * Checks the crop arithmetic with worked numbers: fitting a picture into a box, turning pixel
 * rectangles into fractions and back, and moving, resizing and hitting the crop rectangle.
 * Fractions give the centre as an offset from the picture's centre, and the size as a share of the
 * picture's size. Rectangles exclude their right and bottom edges. Most cases are tables of inputs
 * and exact results, since rounding to whole pixels is part of what is fixed here.
 */
#include "editors/CropGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace cropgeom;

namespace cropgeom {
// Lives in the namespace of Rect because googletest finds PrintTo through the argument's type;
// failures then show the four edges.
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace cropgeom

TEST(CropGeometry, FitKeepsTheAspectOrStretches)
{
    struct Case {
        int pw, ph, w, h;
        bool keep;
        int fw, fh;
    };
    // The smaller of the two scales wins: 4000x3000 in 400x400 allows 0.1 across and 0.133 down,
    // so 0.1 gives 400x300.
    const Case cases[] = {
        {4000, 3000, 400, 400, true, 400, 300},
        {4000, 3000, 400, 400, false, 400, 400},
        {3000, 4000, 400, 400, true, 300, 400},
        {10, 10, 400, 300, true, 300, 300}, // small pictures grow
        {0, 3000, 400, 400, true, 0, 0},    // a broken header has no size
        {4000, 3000, 0, 400, true, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that a zero result was written and not just left over.
        int fw = -1, fh = -1;
        FitSize(c.pw, c.ph, c.w, c.h, c.keep, &fw, &fh);
        EXPECT_EQ(fw, c.fw) << c.pw << "x" << c.ph;
        EXPECT_EQ(fh, c.fh) << c.pw << "x" << c.ph;
    }
}

TEST(CropGeometry, FractionsRoundTripWithinAPixel)
{
    // At 400x300 this is 200x150 pixels around (240, 120): the centre (200, 150) moved by 0.1 *
    // 400 and -0.1 * 300.
    const Fractions in{0.1, -0.1, 0.5, 0.5};
    for (const auto& [w, h] : {std::pair{400, 300}, std::pair{333, 251}, std::pair{7, 5}}) {
        const Fractions out = ToFractions(FromFractions(in, w, h), w, h);
        EXPECT_NEAR(out.cx, in.cx, 1.0 / w) << w;
        EXPECT_NEAR(out.cy, in.cy, 1.0 / h) << h;
        EXPECT_NEAR(out.width, in.width, 1.0 / w) << w;
        EXPECT_NEAR(out.height, in.height, 1.0 / h) << h;
    }
    EXPECT_EQ(FromFractions({0, 0, 1, 1}, 400, 300), (Rect{0, 0, 400, 300}));
    // A rectangle turned into fractions and back stays where it was, on either side of
    // the centre.
    for (const Rect& r : {Rect{38, 38, 164, 164}, Rect{250, 200, 301, 241}, Rect{0, 0, 333, 251}})
        EXPECT_EQ(FromFractions(ToFractions(r, 333, 251), 333, 251), r);
    // With no picture size there is nothing to divide by; the answer is the whole picture,
    // centred.
    const Fractions unknown = ToFractions(Rect{0, 0, 50, 50}, 0, 0);
    EXPECT_EQ(unknown.width, 1.0);
    EXPECT_EQ(unknown.cx, 0.0);
}

TEST(CropGeometry, ACropOfATurnedPictureAsItShowsAndBack)
{
    // The stored picture's top-left quarter, wider than high.
    const Fractions corner{-0.25, -0.25, 0.5, 0.4};
    struct Case {
        int turns;
        bool mirrored;
        Fractions shown;
    };
    // A clockwise quarter turn takes a centre (x, y) to (-y, x) and swaps width and height;
    // mirroring negates x first. For the last row, (-0.25, -0.25) becomes (0.25, -0.25) and then
    // (0.25, 0.25).
    const Case cases[] = {
        {0, false, {-0.25, -0.25, 0.5, 0.4}},
        {0, true, {0.25, -0.25, 0.5, 0.4}},  // mirrored: top right
        {1, false, {0.25, -0.25, 0.4, 0.5}}, // a quarter clockwise: top right, higher than wide
        {2, false, {0.25, 0.25, 0.5, 0.4}},  // half a turn: bottom right
        {3, false, {-0.25, 0.25, 0.4, 0.5}}, // three quarters: bottom left
        {1, true, {0.25, 0.25, 0.4, 0.5}},   // mirrored to the top right, then turned: bottom right
    };
    for (const Case& c : cases) {
        const Fractions shown = ToShown(corner, c.turns, c.mirrored);
        EXPECT_EQ(shown.cx, c.shown.cx) << c.turns << c.mirrored;
        EXPECT_EQ(shown.cy, c.shown.cy) << c.turns << c.mirrored;
        EXPECT_EQ(shown.width, c.shown.width) << c.turns << c.mirrored;
        EXPECT_EQ(shown.height, c.shown.height) << c.turns << c.mirrored;
        // Back exactly, the signs of zero included, so that an untouched crop stays as stored.
        for (const Fractions& f : {corner, Fractions{0.0, -0.0, 1.0, 1.0}, Fractions{0.0123, 0.456, 0.1, 0.7}}) {
            const Fractions back = FromShown(ToShown(f, c.turns, c.mirrored), c.turns, c.mirrored);
            // The signs are compared separately because 0.0 and -0.0 count as equal in EXPECT_EQ.
            EXPECT_EQ(std::signbit(back.cx), std::signbit(f.cx));
            EXPECT_EQ(std::signbit(back.cy), std::signbit(f.cy));
            EXPECT_EQ(back.cx, f.cx);
            EXPECT_EQ(back.cy, f.cy);
            EXPECT_EQ(back.width, f.width);
            EXPECT_EQ(back.height, f.height);
        }
    }
}

TEST(CropGeometry, AspectShrinksAboutTheCentre)
{
    // 300 / (4/3) = 225 high, leaving 75 to share: the top moves from 0 to 37 and the bottom to
    // 262. An aspect of 0 means no constraint, as the third check shows.
    EXPECT_EQ(ShrinkToAspect(Rect{0, 0, 300, 300}, 4.0 / 3.0), (Rect{0, 37, 300, 262}));
    EXPECT_EQ(ShrinkToAspect(Rect{0, 0, 400, 100}, 16.0 / 9.0), (Rect{111, 0, 289, 100}));
    EXPECT_EQ(ShrinkToAspect(Rect{5, 5, 50, 60}, 0.0), (Rect{5, 5, 50, 60}));
}

TEST(CropGeometry, MovesStayInsideThePicture)
{
    // The left edge would land at -40 and stops at 0; the size stays 100x50, so hitting a border
    // shifts the rectangle and never shrinks it.
    EXPECT_EQ(MoveBy(Rect{10, 10, 110, 60}, -50, -50, 400, 300), (Rect{0, 0, 100, 50}));
    EXPECT_EQ(MoveBy(Rect{10, 10, 110, 60}, 500, 500, 400, 300), (Rect{300, 250, 400, 300}));
    EXPECT_EQ(MoveBy(Rect{10, 10, 110, 60}, 5, -3, 400, 300), (Rect{15, 7, 115, 57}));
}

TEST(CropGeometry, HandleDrags)
{
    struct Case {
        const char* what;
        Rect start;
        int handle, dx, dy;
        double aspect;
        Rect end;
        int movedX, movedY;
    };
    // Handles run clockwise from the top left: 1, 2, 3, 4. With the aspect clamped, the right edge
    // stops at 400, so the width is 300 and the height 300 * 9 / 16, rounded to 169: the bottom
    // becomes 269 and the movement 140 by 79.
    const Case cases[] = {
        {"handle 1 past the right edge stops 10 before it", {100, 100, 200, 200}, 1, 150, 0, 0.0,
         {190, 100, 200, 200}, 90, 0},
        {"handle 3 grows the rectangle", {100, 100, 200, 200}, 3, 20, 30, 0.0, {100, 100, 220, 230}, 20, 30},
        {"handle 3 beyond the picture is clamped", {100, 100, 200, 200}, 3, 500, 500, 0.0, {100, 100, 400, 300},
         200, 100},
        {"handle 1 beyond the top-left is clamped", {100, 100, 200, 200}, 1, -300, -300, 0.0, {0, 0, 200, 200},
         -100, -100},
        {"a wide drag raises the height to the aspect", {0, 0, 160, 90}, 3, 32, 0, 16.0 / 9.0, {0, 0, 192, 108}, 32,
         18},
        {"a tall drag raises the width to the aspect", {0, 0, 160, 90}, 2, 0, -0, 16.0 / 9.0, {0, 0, 160, 90}, 0, 0},
        {"clamped with an aspect: shrunk back with the opposite corner kept", {100, 100, 260, 190}, 3, 400, 0,
         16.0 / 9.0, {100, 100, 400, 269}, 140, 79},
        {"clamped at the bottom with an aspect", {200, 100, 360, 190}, 4, -100, 200, 16.0 / 9.0,
         {4, 100, 360, 300}, -196, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies, because DragHandle overwrites them with the movement that really took place. In
        // the first case 150 comes back as 90, since the left edge stops at 190 to keep the
        // minimum width of 10.
        int dx = c.dx, dy = c.dy;
        const Rect r = DragHandle(c.start, c.handle, &dx, &dy, c.aspect, 10, 10, 400, 300);
        EXPECT_EQ(r, c.end);
        EXPECT_EQ(dx, c.movedX);
        EXPECT_EQ(dy, c.movedY);
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, 400);
        EXPECT_LE(r.bottom, 300);
        if (c.aspect > 0) {
            // Whole pixels cannot hit 16:9 exactly, 300 / 169 being about 1.775, hence the
            // tolerance.
            EXPECT_NEAR(static_cast<double>(r.Width()) / r.Height(), c.aspect, 0.02);
        }
    }
}

TEST(CropGeometry, HitTestFindsTheHandlesInsideTheCorners)
{
    const Rect r{10, 10, 110, 60};
    // The probes lie up to 8 pixels in from each corner, such as 17 from the left edge 10 and 102
    // from the right edge 110. Inside but off the handles gives 0, outside gives -1; x = 110 is
    // already outside.
    EXPECT_EQ(HitTest(r, 10, 10), 1);
    EXPECT_EQ(HitTest(r, 109, 17), 2);
    EXPECT_EQ(HitTest(r, 102, 52), 3);
    EXPECT_EQ(HitTest(r, 17, 59), 4);
    EXPECT_EQ(HitTest(r, 50, 30), 0);
    EXPECT_EQ(HitTest(r, 110, 30), -1);
    EXPECT_EQ(HitTest(r, 9, 30), -1);
}
