/*
 * Turns a source's crop, pixel aspect and orientation into signed scale factors, position
 * references and a base rotation for one target. The target's size and row order are copied at
 * construction, while the source is kept by pointer and read again on each recomputation, so it
 * must outlive the placement. The references are derived from the scale factors, which therefore
 * have to be computed first. Normalise() divides by these stored results and does not refresh
 * them.
 */
#include "media/ClipPlacement.h"

#include "media/FrameBuffers.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
}

double OrientBaseRotation(int code)
{
    switch (code) {
    case 1:
    case 17:
        return -kPi / 2;
    case 2:
    case 18:
        return kPi;
    case 3:
    case 19:
        return kPi / 2;
    default:
        return 0.0;
    }
}

CClipPlacement::CClipPlacement(const CClipBuffer& target, const IClipPlacementSrc* src, double aspect, int fit,
                               int referenceHeight, int align)
    : width(target.Width())
    , height(target.Height())
    , bottomUp(target.IsBottomUp())
    , pixelAspect(aspect > 0.0 && std::isfinite(aspect) ? aspect : 1.0)
    , source(src)
    , fitMode(fit)
    , scaleReferenceHeight(referenceHeight == 0 ? target.Height() : referenceHeight)
    , alignment(align)
{
    ComputeScale();
    ComputeReferences();
    ComputeBaseRotation();
}

// With alignment 1 or 2 the references keep reflecting the previous scale until Update() runs.
void CClipPlacement::SetFit(int fit, int referenceHeight)
{
    fitMode = fit;
    scaleReferenceHeight = referenceHeight == 0 ? height : referenceHeight;
    ComputeScale();
}

void CClipPlacement::Update()
{
    ComputeScale();
    ComputeReferences();
    ComputeBaseRotation();
}

void CClipPlacement::ComputeScale()
{
    // Zeroed first, so each early return leaves "nothing to place", which Normalise() recognises.
    scaleX = scaleY = 0.0;
    if (!source)
        return;
    const PixelRect crop = source->GetPlacementCrop();
    const double rw = crop.Width(), rh = crop.Height();
    double sa = source->GetPlacementPixelAspect();
    // Written as a negation so that NaN is caught too.
    if (!(sa > 0.0) || !std::isfinite(sa))
        sa = 1.0;
    const int code = source->GetPlacementOrientation();
    // Nothing to place when the frame is empty or the crop has no area (a zero side would divide by 0).
    if ((width == 0 && height == 0) || rw <= 0 || rh <= 0)
        return;
    // The box to fill, in square pixels. After an odd quarter turn the source's width runs along
    // the frame's height, so the sides swap.
    double h = width * pixelAspect, l = height;
    if (OrientQuarterTurns(code) & 1) {
        h = height;
        l = width * pixelAspect;
    }
    // Width the crop takes when its height fills the box. A 1440x1080 crop in 1920x1080, all
    // square pixels, gives 1440: fitting inside uses the height (factor 1), covering uses the
    // width (factor 1.333).
    const double r = rw * sa * l / rh;
    auto fitWidth = [&] {
        scaleX = h / rw;
        scaleY = h / (rw * sa);
    };
    auto fitHeight = [&] {
        scaleX = sa * l / rh;
        scaleY = l / rh;
    };
    switch (fitMode) {
    case kFitCover:
        if (r >= h)
            fitHeight();
        else
            fitWidth();
        break;
    case kFitStretch:
        scaleX = h / rw;
        scaleY = l / rh;
        break;
    case kFitReferenceScale:
        // The crop size plays no part here: height 540 with reference 1080 gives 0.5. A negative
        // reference leaves both factors 0.
        if (scaleReferenceHeight > 0) {
            scaleY = static_cast<double>(height) / scaleReferenceHeight;
            scaleX = sa * height / scaleReferenceHeight;
        }
        break;
    default:
        if (r > h)
            fitWidth();
        else
            fitHeight();
        break;
    }
    if (bottomUp != source->IsPlacementBottomUp())
        scaleY = -scaleY;
    if (OrientMirrored(code))
        scaleX = -scaleX;
}

void CClipPlacement::ComputeReferences()
{
    referenceWidth = width;
    referenceHeight = height;
    if (!source || (alignment != 1 && alignment != 2))
        return;
    const PixelRect crop = source->GetPlacementCrop();
    const double rw = crop.Width(), rh = crop.Height();
    // The placed size, whatever the factors' signs: a source stored top-down or mirrored is as
    // large as any other, and must sit flush with the edges all the same.
    double X = std::fabs(rw * scaleX), Y = std::fabs(rh * scaleY);
    if (OrientQuarterTurns(source->GetPlacementOrientation()) & 1) {
        X = std::fabs(rh * scaleY);
        Y = std::fabs(rw * scaleX);
    }
    const double sign = alignment == 1 ? -1.0 : 1.0;
    // X is in square pixels, hence the division. For width 1920 and X 1440, alignment 1 gives 480:
    // half of it, 240, moves a centred picture flush with the edge. Alignment 2 gives 3360, whose
    // half puts it just outside.
    referenceWidth = static_cast<int>(std::trunc(width + sign * X / pixelAspect));
    referenceHeight = static_cast<int>(std::trunc(height + sign * Y));
}

void CClipPlacement::ComputeBaseRotation()
{
    baseRotation = source ? OrientBaseRotation(source->GetPlacementOrientation()) : 0.0;
}

void CClipPlacement::Normalise(double& sx, double& sy, double& x, double& y, double& r) const
{
    // A placement with nothing to place has zero factors: the stored scale is then 0, not infinite.
    sx = scaleX != 0.0 ? sx / scaleX : 0.0;
    sy = scaleY != 0.0 ? sy / scaleY : 0.0;
    x = referenceWidth != 0 ? x / referenceWidth : 0.0;
    y = referenceHeight != 0 ? y / referenceHeight : 0.0;
    // In half turns relative to the upright picture: r = 0 with orientation 1 gives 0.5.
    r = (r - baseRotation) / kPi;
}
