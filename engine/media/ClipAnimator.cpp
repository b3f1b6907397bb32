/*
 * Draws a picture, scaled, rotated, moved and faded, into the view that the clip buffer hands out,
 * and reports the touched area as a dirty rectangle. Draw builds the affine matrix in the members,
 * centres the picture, clears the view, warps and then applies the opacity. An opacity that rounds
 * to 0 ends in Clear, and a step that fails after the view was fetched empties the dirty
 * rectangle.
 */
#include "engine/media/ClipAnimator.h"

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

bool CClipAnimator::Clear()
{
    if (!target)
        return false;
    CBmpView* view = nullptr;
    PixelRect* dirty = nullptr;
    target->GetTarget(&view, &dirty);
    dirty->SetEmpty();
    return view && view->Fill(0);
}

bool CClipAnimator::Draw(const CBmpView& source, double dx, double dy, double sx, double sy, double r, double opacity)
{
    const double rounded = std::floor(opacity + 0.5);
    // Written as a negated test so that NaN too becomes 0; 127.6 gives 128 and 300 gives 255.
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
    // The aspect divides only the target's x, after the rotation: with an aspect of 2, an
    // unscaled, unrotated picture 100 wide covers 50 columns.
    m00 = inverseAspect * sx * c;
    m01 = -inverseAspect * sy * s;
    m10 = sx * s;
    m11 = sy * c;
    m02 = m12 = 0.0;

    double coeffs[2][3] = {{m00, m01, m02}, {m10, m11, m12}};
    double bound[2][2];
    if (CVexa::ippiGetAffineBound({0, 0, source.width, source.height}, bound, coeffs) != ippStsNoErr)
        return fail();
    // The bound was taken without a shift, so this moves its centre to the buffer's centre plus
    // dx: a bound from 0 to 100 on 200 columns gets 100 + dx - 50.
    m02 = centreX + dx - (bound[0][0] + bound[1][0]) / 2;
    m12 = centreY + dy - (bound[0][1] + bound[1][1]) / 2;
    const double xMin = bound[0][0] + m02, xMax = bound[1][0] + m02;
    const double yMin = bound[0][1] + m12, yMax = bound[1][1] + m12;
    if (!std::isfinite(xMin + xMax + yMin + yMax))
        return fail();

    // Memory rows turn into top-down rows. Clamped in double first: a far-off picture must not
    // overflow the integer conversion.
    const int W = target->Width(), H = target->Height();
    auto trunc = [](double v, int lo, int hi) {
        return static_cast<int>(std::clamp(std::trunc(v), static_cast<double>(lo), static_cast<double>(hi)));
    };
    dirty->left = trunc(std::max(0.0, xMin), 0, W);
    // With H 100 and y from 10 to 30, top is 100 - 31 = 69 and bottom 100 - 10 = 90.
    dirty->top = std::max(0, H - trunc(yMax + 1, -1, H + 1));
    dirty->right = std::min(W, trunc(xMax + 1, -1, W + 1));
    dirty->bottom = std::min(H, H - trunc(yMin, -1, H + 1));
    if (dirty->IsEmpty())
        dirty->SetEmpty();

    // The warp skips pixels outside the picture and mixes its smooth edges with what the view
    // holds, so the view must be zero first.
    if (!view->Fill(0))
        return fail();
    coeffs[0][2] = m02;
    coeffs[1][2] = m12;
    if (CVexa::ippiWarpAffine_8u_C4R(source.pixels, {source.width, source.height}, source.stride,
                                     {0, 0, source.width, source.height}, view->pixels, view->stride, {0, 0, W, H},
                                     coeffs, IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE) != ippStsNoErr)
        return fail();
    if (op < 255) {
        const Ipp8u value[4] = {static_cast<Ipp8u>(op), static_cast<Ipp8u>(op), static_cast<Ipp8u>(op),
                                static_cast<Ipp8u>(op)};
        if (CVexa::ippiMulCScale_8u_C4IR(value, view->pixels, view->stride, {W, H}) != ippStsNoErr)
            return fail();
    }
    return true;
}
