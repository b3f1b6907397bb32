/*
 * Converts a crop rectangle between pixels and fractions of the picture, and works out what a
 * mouse drag does to it. HitTest tells which part of the rectangle a point is on, and the answer
 * picks the follow-up: MoveBy for the inside, DragHandle for a corner. The functions keep no state
 * and leave the rectangle passed in unchanged, so the caller has to store the returned one.
 */
#include "editors/CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace cropgeom {

namespace {

// Adding 0.5 and truncating rounds to nearest only from zero up: 2.5 gives 3, but -2.5 gives -2.
// That suits sizes; the signed centre offsets go through std::lround instead.
int Round(double v)
{
    return static_cast<int>(v + 0.5);
}

bool Contains(int left, int top, int right, int bottom, int x, int y)
{
    return x >= left && x < right && y >= top && y < bottom;
}

} // namespace

void FitSize(int pw, int ph, int w, int h, bool keepAspect, int* fw, int* fh)
{
    *fw = *fh = 0;
    if (w <= 0 || h <= 0)
        return;
    if (!keepAspect) {
        *fw = w;
        *fh = h;
        return;
    }
    if (pw <= 0 || ph <= 0)
        return;
    // The smaller scale wins, so neither side overflows: 400 x 300 into 200 x 200 takes 0.5, not
    // 0.667, and gives 200 x 150.
    const double s = std::min(static_cast<double>(w) / pw, static_cast<double>(h) / ph);
    *fw = static_cast<int>(pw * s);
    *fh = static_cast<int>(ph * s);
}

Fractions ToFractions(const Rect& r, int w, int h)
{
    Fractions f;
    if (w <= 0 || h <= 0)
        return f;
    // The halves are whole pixels here and in FromFractions, so odd sizes lose the same half pixel
    // both ways. Left 10 and right 51 in a width of 100 give centre 30 and cx -0.2; back again, 50
    // - 20 - 41 / 2 is 10.
    f.cx = static_cast<double>((r.left + r.right) / 2 - w / 2) / w;
    f.cy = static_cast<double>((r.top + r.bottom) / 2 - h / 2) / h;
    f.width = static_cast<double>(r.Width()) / w;
    f.height = static_cast<double>(r.Height()) / h;
    return f;
}

Rect FromFractions(const Fractions& f, int w, int h)
{
    const int cw = Round(w * f.width);
    const int ch = Round(h * f.height);
    // Offsets round to the nearest pixel on both sides of the centre, so that a rectangle
    // turned into fractions and back stays where it was.
    const int cx = w / 2 + static_cast<int>(std::lround(f.cx * w));
    const int cy = h / 2 + static_cast<int>(std::lround(f.cy * h));
    Rect r;
    r.left = cx - cw / 2;
    r.top = cy - ch / 2;
    r.right = r.left + cw;
    r.bottom = r.top + ch;
    return r;
}

Fractions ToShown(const Fractions& f, int quarterTurns, bool mirrored)
{
    Fractions shown = f;
    if (mirrored)
        shown.cx = -shown.cx;
    // Masking with 3 also takes negative counts: -1 becomes three turns clockwise, which is one
    // turn back.
    for (int turn = 0; turn < (quarterTurns & 3); ++turn)
        shown = Fractions{-shown.cy, shown.cx, shown.height, shown.width}; // a quarter clockwise
    return shown;
}

Fractions FromShown(const Fractions& f, int quarterTurns, bool mirrored)
{
    Fractions stored = f;
    // Undoes ToShown in the opposite order, turns first and mirroring last; swapping the two would
    // give another crop for odd turns.
    for (int turn = 0; turn < (quarterTurns & 3); ++turn)
        stored = Fractions{stored.cy, -stored.cx, stored.height, stored.width}; // a quarter back
    if (mirrored)
        stored.cx = -stored.cx;
    return stored;
}

Rect ShrinkToAspect(const Rect& r, double aspect)
{
    // Written as a negation so that a NaN aspect is turned away too.
    if (!(aspect > 0.0))
        return r;
    const int w = r.Width();
    const int h = r.Height();
    int nw = Round(h * aspect);
    int nh = h;
    // The full height is tried first. A 100 x 100 rectangle at aspect 2 would need width 200, so
    // the width stays 100 and the height drops to 50.
    if (nw > w) {
        nw = w;
        nh = Round(w / aspect);
    }
    Rect out = r;
    out.left += (w - nw) / 2;
    out.right = out.left + nw;
    out.top += (h - nh) / 2;
    out.bottom = out.top + nh;
    return out;
}

Rect MoveBy(const Rect& r, int dx, int dy, int w, int h)
{
    Rect out{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    const auto shiftX = [&out](int by) { out.left += by; out.right += by; };
    const auto shiftY = [&out](int by) { out.top += by; out.bottom += by; };
    // Shifting both sides together keeps the size. The right and bottom checks run last, so a
    // rectangle larger than the picture sticks out at the left or top.
    if (out.left < 0)
        shiftX(-out.left);
    if (out.top < 0)
        shiftY(-out.top);
    if (out.right > w)
        shiftX(w - out.right);
    if (out.bottom > h)
        shiftY(h - out.bottom);
    return out;
}

Rect DragHandle(const Rect& r, int handle, int* dx, int* dy, double aspect, int minWidth, int minHeight, int w,
                int h)
{
    if (handle < 1 || handle > 4)
        return r;
    const bool movesLeft = handle == 1 || handle == 4;
    const bool movesTop = handle == 1 || handle == 2;
    Rect out = r;
    (movesLeft ? out.left : out.right) += *dx;
    (movesTop ? out.top : out.bottom) += *dy;
    if (out.Width() < minWidth) {
        if (movesLeft)
            out.left = out.right - minWidth;
        else
            out.right = out.left + minWidth;
    }
    if (out.Height() < minHeight) {
        if (movesTop)
            out.top = out.bottom - minHeight;
        else
            out.bottom = out.top + minHeight;
    }
    if (aspect > 0.0) {
        // Restores the aspect by enlarging the side that is too short, so the minimum just
        // enforced still holds: 60 x 40 at aspect 1 becomes 60 x 60.
        if (static_cast<double>(out.Width()) / out.Height() >= aspect) {
            const int nh = Round(out.Width() / aspect);
            if (movesTop)
                out.top = out.bottom - nh;
            else
                out.bottom = out.top + nh;
        } else {
            const int nw = Round(out.Height() * aspect);
            if (movesLeft)
                out.left = out.right - nw;
            else
                out.right = out.left + nw;
        }
    }
    bool clamped = false;
    if (out.left < 0) { out.left = 0; clamped = true; }
    if (out.top < 0) { out.top = 0; clamped = true; }
    if (out.right > w) { out.right = w; clamped = true; }
    if (out.bottom > h) { out.bottom = h; clamped = true; }
    // Clamping cut one side and broke the aspect, so the rectangle is fitted again, this time by
    // shrinking, as growing could leave the picture.
    if (clamped && aspect > 0.0) {
        int nw = Round(out.Height() * aspect);
        int nh = out.Height();
        if (nw > out.Width()) {
            nw = out.Width();
            nh = Round(out.Width() / aspect);
        }
        // The corner opposite the handle stays.
        if (movesLeft)
            out.left = out.right - nw;
        else
            out.right = out.left + nw;
        if (movesTop)
            out.top = out.bottom - nh;
        else
            out.bottom = out.top + nh;
    }
    // Measured from the original corner: a left side at 10 dragged by -30 without an aspect stops
    // at 0 and reports -10.
    const int oldX = movesLeft ? r.left : r.right;
    const int oldY = movesTop ? r.top : r.bottom;
    *dx = (movesLeft ? out.left : out.right) - oldX;
    *dy = (movesTop ? out.top : out.bottom) - oldY;
    return out;
}

int HitTest(const Rect& r, int x, int y)
{
    if (!Contains(r.left, r.top, r.right, r.bottom, x, y))
        return -1;
    const int s = kHandleSize;
    // In a rectangle smaller than two handles the squares overlap, and the lowest handle number
    // wins.
    if (Contains(r.left, r.top, r.left + s, r.top + s, x, y))
        return 1;
    if (Contains(r.right - s, r.top, r.right, r.top + s, x, y))
        return 2;
    if (Contains(r.right - s, r.bottom - s, r.right, r.bottom, x, y))
        return 3;
    if (Contains(r.left, r.bottom - s, r.left + s, r.bottom, x, y))
        return 4;
    return 0;
}

} // namespace cropgeom
