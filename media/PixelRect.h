#pragma once
// A rectangle of pixels: left and top inclusive, right and bottom exclusive, rows counted top-down.

#include <algorithm>

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    void SetEmpty() { left = top = right = bottom = 0; }

    // The common part of both, or an empty rectangle.
    PixelRect Intersect(const PixelRect& o) const
    {
        PixelRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
        if (r.IsEmpty())
            r.SetEmpty();
        return r;
    }

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
