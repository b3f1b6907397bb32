#include "media/ClipAnimator.h"

#include <algorithm>
#include <cmath>

CClipAnimator::CClipAnimator(CClipBuffer* clipTarget, double pixelAspect)
    : target(clipTarget)
{
    // A missing or broken aspect would give infinite coefficients: treat it as square pixels.
    inverseAspect = (pixelAspect > 0.0 && std::isfinite(pixelAspect)) ? 1.0 / pixelAspect : 1.0;
    if (target) {
        centreX = target->Width() * 0.5;
        centreY = target->Height() * 0.5;
    }
}

namespace {

// Converts with clamping first: a far-off picture must not overflow the integer conversion.
int ClampToInt(double v, int lo, int hi)
{
    return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

// The view's rectangle (rows counted top-down) of columns [x0, x1) and memory rows [y0, y1).
PixelRect FromMemoryRows(const CBmpView& view, int x0, int y0, int x1, int y1)
{
    PixelRect r = view.bottomUp ? PixelRect{x0, view.height - y1, x1, view.height - y0} : PixelRect{x0, y0, x1, y1};
    if (r.IsEmpty())
        r.SetEmpty();
    return r;
}

// Zeroes `area` except `keep`, which the caller overwrites.
bool ClearAround(CBmpView& view, const PixelRect& area, const PixelRect& keep)
{
    const PixelRect k = keep.Intersect(area);
    if (k.IsEmpty())
        return view.Fill(0, &area);
    const PixelRect bands[4] = {{area.left, area.top, area.right, k.top},
                                {area.left, k.bottom, area.right, area.bottom},
                                {area.left, k.top, k.left, k.bottom},
                                {k.right, k.top, area.right, k.bottom}};
    for (const PixelRect& band : bands)
        if (!band.IsEmpty() && !view.Fill(0, &band))
            return false;
    return true;
}

} // namespace

bool CClipAnimator::Clear()
{
    if (!target)
        return false;
    CBmpView* view = nullptr;
    PixelRect* dirty = nullptr;
    target->GetTarget(&view, &dirty);
    dirty->SetEmpty();
    // Outside the written area the layer is 0 already.
    PixelRect& written = target->Written();
    if (!view || !view->Fill(0, &written))
        return false;
    written.SetEmpty();
    return true;
}

bool CClipAnimator::Draw(const CBmpView& source, double dx, double dy, double sx, double sy, double r, double opacity)
{
    const double rounded = std::floor(opacity + 0.5);
    const unsigned op = !(rounded > 0.0) ? 0u : rounded >= 255.0 ? 255u : static_cast<unsigned>(rounded);
    if (op == 0)
        return Clear();
    if (!target)
        return false;

    CBmpView* view = nullptr;
    PixelRect* dirty = nullptr;
    target->GetTarget(&view, &dirty);
    auto fail = [dirty] {
        dirty->SetEmpty();
        return false;
    };
    if (!view)
        return fail();

    const double c = std::cos(r), s = std::sin(r);
    m00 = inverseAspect * sx * c;
    m01 = -inverseAspect * sy * s;
    m10 = sx * s;
    m11 = sy * c;
    m02 = m12 = 0.0;

    double coeffs[2][3] = {{m00, m01, m02}, {m10, m11, m12}};
    double bound[2][2];
    if (CVexa::ippiGetAffineBound({0, 0, source.width, source.height}, bound, coeffs) != ippStsNoErr)
        return fail();
    m02 = centreX + dx - (bound[0][0] + bound[1][0]) / 2;
    m12 = centreY + dy - (bound[0][1] + bound[1][1]) / 2;
    const double xMin = bound[0][0] + m02, xMax = bound[1][0] + m02;
    const double yMin = bound[0][1] + m12, yMax = bound[1][1] + m12;
    if (!std::isfinite(xMin + xMax + yMin + yMax))
        return fail();

    // Memory rows turn into top-down rows.
    const int W = target->Width(), H = target->Height();
    auto trunc = [](double v, int lo, int hi) { return ClampToInt(std::trunc(v), lo, hi); };
    dirty->left = trunc(std::max(0.0, xMin), 0, W);
    dirty->top = std::max(0, H - trunc(yMax + 1, -1, H + 1));
    dirty->right = std::min(W, trunc(xMax + 1, -1, W + 1));
    dirty->bottom = std::min(H, H - trunc(yMin, -1, H + 1));
    if (dirty->IsEmpty())
        dirty->SetEmpty();

    // The layer is cleared where an earlier drawing left pixels, except where this warp overwrites
    // every pixel: a pixel or more inside the outline of a picture that is not turned by an odd
    // angle (its outline is then its bounding box).
    const double skewA = std::fabs(m01) * source.height + std::fabs(m10) * source.width;
    const double skewB = std::fabs(m00) * source.width + std::fabs(m11) * source.height;
    PixelRect solid;
    if (std::min(skewA, skewB) < 0.25)
        solid = FromMemoryRows(*view, ClampToInt(std::ceil(xMin + 1), 0, W), ClampToInt(std::ceil(yMin + 1), 0, H),
                               ClampToInt(std::floor(xMax - 1), 0, W), ClampToInt(std::floor(yMax - 1), 0, H));
    PixelRect& written = target->Written();
    const PixelRect all = view->Bounds();
    if (!ClearAround(*view, written, solid)) {
        written = all;
        return fail();
    }
    // Every pixel the warp may touch, with a pixel to spare.
    written = FromMemoryRows(*view, ClampToInt(std::floor(xMin) - 1, 0, W), ClampToInt(std::floor(yMin) - 1, 0, H),
                             ClampToInt(std::floor(xMax) + 2, 0, W), ClampToInt(std::floor(yMax) + 2, 0, H));
    coeffs[0][2] = m02;
    coeffs[1][2] = m12;
    if (CVexa::ippiWarpAffine_8u_C4R(source.pixels, {source.width, source.height}, source.stride,
                                     {0, 0, source.width, source.height}, view->pixels, view->stride, {0, 0, W, H},
                                     coeffs, IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE) != ippStsNoErr) {
        written = all;
        return fail();
    }
    if (op < 255 && !written.IsEmpty()) {
        // Zeros stay zeros: only the written area needs scaling.
        const Ipp8u value[4] = {static_cast<Ipp8u>(op), static_cast<Ipp8u>(op), static_cast<Ipp8u>(op),
                                static_cast<Ipp8u>(op)};
        if (CVexa::ippiMulCScale_8u_C4IR(value, view->GetRectStart(written), view->stride,
                                         {written.Width(), written.Height()}) != ippStsNoErr)
            return fail();
    }
    return true;
}
