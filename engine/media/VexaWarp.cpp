// Affine bound and forward affine warp.
#include "engine/media/Vexa.h"

#include "engine/media/VexaCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace vexa;

// An affine map turns the rectangle into a parallelogram, whose extremes lie at its corners, so
// four points are enough. bound[0] takes the smallest x and y, bound[1] the largest. The far
// corners use x + width, the outer edge, not the last pixel: 100 x 50 turned by 90 degrees (x' =
// -y, y' = x) spans x from -50 to 0 and y from 0 to 100.
IppStatus CVexa::ippiGetAffineBound(IppiRect srcRoi, double bound[2][2], const double coeffs[2][3])
{
    if (!bound || !coeffs)
        return ippStsNullPtrErr;
    if (srcRoi.width <= 0 || srcRoi.height <= 0)
        return ippStsSizeErr;
    const double xs[2] = {static_cast<double>(srcRoi.x), static_cast<double>(srcRoi.x) + srcRoi.width};
    const double ys[2] = {static_cast<double>(srcRoi.y), static_cast<double>(srcRoi.y) + srcRoi.height};
    bound[0][0] = bound[0][1] = HUGE_VAL;
    bound[1][0] = bound[1][1] = -HUGE_VAL;
    for (double x : xs) {
        for (double y : ys) {
            const double tx = coeffs[0][0] * x + coeffs[0][1] * y + coeffs[0][2];
            const double ty = coeffs[1][0] * x + coeffs[1][1] * y + coeffs[1][2];
            bound[0][0] = std::min(bound[0][0], tx);
            bound[0][1] = std::min(bound[0][1], ty);
            bound[1][0] = std::max(bound[1][0], tx);
            bound[1][1] = std::max(bound[1][1], ty);
        }
    }
    // A NaN loses each comparison in std::min and std::max, so the infinite start values remain
    // and are caught here too.
    if (!std::isfinite(bound[0][0]) || !std::isfinite(bound[0][1]) || !std::isfinite(bound[1][0]) ||
        !std::isfinite(bound[1][1]))
        return ippStsCoeffErr;
    return ippStsNoErr;
}

namespace {

// Bilinear blend, vertical first, each stage rounded: 8-bit weights of the second row and column.
inline unsigned Lerp(unsigned a, unsigned b, unsigned w) { return (a * (256u - w) + b * w + 128u) >> 8; }

// The scalar blend. With 10 and 20 and weight 64, Lerp gives (10 * 192 + 20 * 64 + 128) >> 8 = 13.
// BilerpPair rounds in the same order, so equal weights give equal pixels from either.
inline void Bilerp(const Ipp8u* p00, const Ipp8u* p01, const Ipp8u* p10, const Ipp8u* p11, unsigned wx, unsigned wy,
                   unsigned px[4])
{
    for (int k = 0; k < 4; ++k)
        px[k] = Lerp(Lerp(p00[k], p10[k], wy), Lerp(p01[k], p11[k], wy), wx);
}

// The same for two adjacent pixels in each row, written straight to out.
inline void BilerpPair(const Ipp8u* p00, const Ipp8u* p10, unsigned wx, unsigned wy, Ipp8u* out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    __m128i top, bottom;
    std::int64_t t, b;
    // Eight bytes are the pixel and its right neighbour, so both must exist in both rows; memcpy
    // needs no alignment.
    std::memcpy(&t, p00, 8);
    std::memcpy(&b, p10, 8);
    top = _mm_unpacklo_epi8(_mm_cvtsi64_si128(t), zero);
    bottom = _mm_unpacklo_epi8(_mm_cvtsi64_si128(b), zero);
    // The largest sum, 255 * 256 + 128 = 65408, still fits 16 unsigned bits, which is why the
    // shift is a logical one.
    const __m128i v = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256u - wy))),
                                    _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(wy)))),
                      round),
        8);
    const __m128i w = _mm_set_epi16(static_cast<short>(wx), static_cast<short>(wx), static_cast<short>(wx),
                                    static_cast<short>(wx), static_cast<short>(256u - wx),
                                    static_cast<short>(256u - wx), static_cast<short>(256u - wx),
                                    static_cast<short>(256u - wx));
    // The low four lanes hold the left pixel, the high four the right; the shift by 8 bytes lays
    // right over left so that the sum blends them channel by channel.
    const __m128i prod = _mm_mullo_epi16(v, w);
    const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(prod, _mm_srli_si128(prod, 8)), round), 8);
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(sum, zero));
    std::memcpy(out, &packed, 4);
#else
    unsigned px[4];
    Bilerp(p00, p00 + 4, p10, p10 + 4, wx, wy, px);
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<Ipp8u>(px[k]);
#endif
}

// The part [lo, hi) of the target row x range in which a + b x stays inside [minV, maxV].
void LimitSpan(double a, double b, double minV, double maxV, double& lo, double& hi)
{
    if (std::fabs(b) < 1e-12) {
        if (a < minV || a > maxV)
            hi = lo; // empty
        return;
    }
    // Solves a + b x for both limits. A negative b swaps the ends: a = 10, b = -2 and limits 0 to
    // 10 give 5 and 0, so x runs from 0 to 5.
    double x0 = (minV - a) / b, x1 = (maxV - a) / b;
    if (x0 > x1)
        std::swap(x0, x1);
    lo = std::max(lo, x0);
    hi = std::min(hi, x1);
}

} // namespace

// Walks the target rows and maps pixel centres back into the source with the inverse matrix. Each
// row is cut to the span the source can reach; the span's ends go through edgePixel, its middle
// through the faster fixed-point loop. Target pixels that are not reached keep their content, and
// partly covered ones are mixed with it, so the caller prepares the target first.
IppStatus CVexa::ippiWarpAffine_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                       Ipp8u* pDst, int dstStep, IppiRect dstRoi, const double coeffs[2][3],
                                       int interpolation)
{
    if (!pSrc || !pDst || !coeffs)
        return ippStsNullPtrErr;
    if (BadSize(srcSize) || srcRoi.width <= 0 || srcRoi.height <= 0 || dstRoi.width <= 0 || dstRoi.height <= 0)
        return ippStsSizeErr;
    if (dstRoi.x < 0 || dstRoi.y < 0)
        return ippStsWrongIntersectROI;
    // pDst addresses target pixel (0, 0) and not the corner of the ROI, so row bytes and rows are
    // counted up to the ROI's far edge.
    if (BadStep(srcStep, srcSize.width * 4, srcSize.height) ||
        BadStep(dstStep, (dstRoi.x + dstRoi.width) * 4, dstRoi.y + dstRoi.height))
        return ippStsStepErr;
    const bool smooth = (interpolation & IPPI_SMOOTH_EDGE) != 0;
    const int mode = interpolation & ~IPPI_SMOOTH_EDGE;
    if (mode != IPPI_INTER_NN && mode != IPPI_INTER_LINEAR)
        return ippStsInterpolationErr;

    // The ROI may stick out of the source and is clipped: x = -10 and width 50 on a source 30 wide
    // leaves 0 to 30.
    const int sx0 = std::max(srcRoi.x, 0), sy0 = std::max(srcRoi.y, 0);
    const int sx1 = std::min(srcRoi.x + srcRoi.width, srcSize.width);
    const int sy1 = std::min(srcRoi.y + srcRoi.height, srcSize.height);
    if (sx1 <= sx0 || sy1 <= sy0)
        return ippStsWrongIntersectROI;

    const double a = coeffs[0][0], b = coeffs[0][1], c = coeffs[0][2];
    const double d = coeffs[1][0], e = coeffs[1][1], f = coeffs[1][2];
    // A determinant near 0 means the picture collapses to a line or a point, as with a scale of 0,
    // and has no inverse.
    const double det = a * e - b * d;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12 || !std::isfinite(c) || !std::isfinite(f))
        return ippStsCoeffErr;
    // Inverse: source x = ia x + ib y + ic, source y = id x + ie y + if_.
    const double ia = e / det, ib = -b / det, ic = (b * f - c * e) / det;
    const double id = -d / det, ie = a / det, if_ = (c * d - a * f) / det;
    // Source units per target pixel along each source axis, for edge distances in target pixels.
    const double gx = std::max(std::hypot(ia, ib), 1e-12), gy = std::max(std::hypot(id, ie), 1e-12);

    // Pixel (i, j) covers [i, i + 1) x [j, j + 1); the source covers [sx0, sx1] x [sy0, sy1].
    const double ex0 = sx0, ex1 = sx1, ey0 = sy0, ey1 = sy1;
    // Smoothing reaches half a target pixel beyond the edge, here in source units: unrotated at
    // half size, ia is 2, gx is 2 and mx is 1.
    const double mx = smooth ? 0.5 * gx : 0.0, my = smooth ? 0.5 * gy : 0.0;
    const double maxX = sx1 - 1, maxY = sy1 - 1;

    for (int ty = dstRoi.y; ty < dstRoi.y + dstRoi.height; ++ty) {
        // Target pixel centres along the row: source x = rowX + ia t, source y = rowY + id t.
        const double rowX = ib * (ty + 0.5) + ia * 0.5 + ic, rowY = ie * (ty + 0.5) + id * 0.5 + if_;
        double lo = dstRoi.x, hi = dstRoi.x + dstRoi.width - 1;
        LimitSpan(rowX, ia, ex0 - mx, ex1 + mx, lo, hi);
        LimitSpan(rowY, id, ey0 - my, ey1 + my, lo, hi);
        if (hi < lo)
            continue;
        // Rounded outwards so no border pixel is lost; edgePixel tests each centre again and drops
        // those outside.
        const int first = std::max(dstRoi.x, static_cast<int>(std::floor(lo)));
        const int last = std::min(dstRoi.x + dstRoi.width - 1, static_cast<int>(std::ceil(hi)));
        Ipp8u* const rowOut = Row(pDst, dstStep, ty);

        // Any pixel: edge coverage and clamped sampling.
        auto edgePixel = [&](int tx) {
            Ipp8u* out = rowOut + 4 * tx;
            const double sx = rowX + ia * tx, sy = rowY + id * tx;
            int cover = 256;
            if (smooth) {
                // Distance to the nearer edge, negative outside. A centre on one edge gives 0.5
                // and cover 128, on a corner 0.25 and 64, half a target pixel inside both edges
                // the full 256.
                const double inX = std::min(sx - ex0, ex1 - sx), inY = std::min(sy - ey0, ey1 - sy);
                const double cx = std::clamp(inX / gx + 0.5, 0.0, 1.0);
                const double cy = std::clamp(inY / gy + 0.5, 0.0, 1.0);
                cover = static_cast<int>(cx * cy * 256.0 + 0.5);
                if (cover <= 0)
                    return;
            } else if (sx < ex0 || sx >= ex1 || sy < ey0 || sy >= ey1) {
                return;
            }
            unsigned px[4];
            // Sampling positions in pixel-centre units.
            const double cxs = std::clamp(sx - 0.5, static_cast<double>(sx0), maxX);
            const double cys = std::clamp(sy - 0.5, static_cast<double>(sy0), maxY);
            if (mode == IPPI_INTER_NN) {
                const int ix = std::min(static_cast<int>(cxs + 0.5), sx1 - 1);
                const int iy = std::min(static_cast<int>(cys + 0.5), sy1 - 1);
                const Ipp8u* p = Row(pSrc, srcStep, iy) + 4 * ix;
                for (int k = 0; k < 4; ++k)
                    px[k] = p[k];
            } else {
                // Clamping has made cxs and cys non-negative, so the cast rounds down. 7.25 gives
                // column 7 and weight 64; in the last column ix1 stays at ix.
                const int ix = static_cast<int>(cxs), iy = static_cast<int>(cys);
                const int ix1 = std::min(ix + 1, sx1 - 1), iy1 = std::min(iy + 1, sy1 - 1);
                const unsigned wx = static_cast<unsigned>((cxs - ix) * 256.0);
                const unsigned wy = static_cast<unsigned>((cys - iy) * 256.0);
                const Ipp8u* r0 = Row(pSrc, srcStep, iy);
                const Ipp8u* r1 = Row(pSrc, srcStep, iy1);
                Bilerp(r0 + 4 * ix, r0 + 4 * ix1, r1 + 4 * ix, r1 + 4 * ix1, wx, wy, px);
            }
            if (cover >= 256) {
                for (int k = 0; k < 4; ++k)
                    out[k] = static_cast<Ipp8u>(px[k]);
            } else {
                // Over a zero target, 200 at cover 64 becomes (12800 + 128) >> 8 = 50.
                const unsigned cv = static_cast<unsigned>(cover), rest = 256u - cv;
                for (int k = 0; k < 4; ++k)
                    out[k] = static_cast<Ipp8u>((px[k] * cv + out[k] * rest + 128u) >> 8);
            }
        };

        // Interior: fully covered, and both bilinear neighbours inside the source without clamping.
        int innerFirst = last + 1, innerLast = last;
        // Nearest-neighbour mode and sources one pixel wide or high go through edgePixel for the
        // whole span.
        if (mode == IPPI_INTER_LINEAR && sx1 - sx0 > 1 && sy1 - sy0 > 1) {
            constexpr double kSafe = 1.0 / 256;
            // Half a source pixel keeps the sample between two pixel centres; smoothing needs half
            // a target pixel for full cover. At a quarter of the size gx is 4 and that half is 2;
            // enlarged four times it is 0.125 and the 0.5 wins.
            const double marginX = std::max(0.5, smooth ? 0.5 * gx : 0.0) + kSafe;
            const double marginY = std::max(0.5, smooth ? 0.5 * gy : 0.0) + kSafe;
            double ilo = first, ihi = last;
            LimitSpan(rowX, ia, sx0 + marginX, sx1 - marginX, ilo, ihi);
            LimitSpan(rowY, id, sy0 + marginY, sy1 - marginY, ilo, ihi);
            if (ilo <= ihi) {
                innerFirst = std::max(first, static_cast<int>(std::ceil(ilo)));
                innerLast = std::min(last, static_cast<int>(std::floor(ihi)));
            }
        }
        // With no interior the first loop takes first to last and the other two run empty.
        if (innerFirst > innerLast) {
            innerFirst = last + 1;
            innerLast = last;
        }
        for (int tx = first; tx < innerFirst; ++tx)
            edgePixel(tx);
        // 16.16 fixed point stepping, re-anchored every 64 pixels so the drift stays far below kSafe.
        const double baseX = rowX - 0.5, baseY = rowY - 0.5;
        const std::int64_t stepX = std::llround(ia * 65536.0), stepY = std::llround(id * 65536.0);
        // Rounding the step loses at most 1/131072 per pixel, so over 64 pixels at most 1/2048,
        // well under the 1/256 of kSafe.
        for (int chunk = innerFirst; chunk <= innerLast; chunk += 64) {
            std::int64_t fx = std::llround((baseX + ia * chunk) * 65536.0);
            std::int64_t fy = std::llround((baseY + id * chunk) * 65536.0);
            const int chunkLast = std::min(innerLast, chunk + 63);
            Ipp8u* out = rowOut + 4 * chunk;
            for (int tx = chunk; tx <= chunkLast; ++tx, fx += stepX, fy += stepY, out += 4) {
                // In 16.16 form 7.25 is 475136: the upper part gives column 7 and the next 8 bits
                // give weight 64.
                const int ix = static_cast<int>(fx >> 16), iy = static_cast<int>(fy >> 16);
                const unsigned wx = static_cast<unsigned>(fx >> 8) & 255u, wy = static_cast<unsigned>(fy >> 8) & 255u;
                const Ipp8u* p00 = Row(pSrc, srcStep, iy) + 4 * ix;
                BilerpPair(p00, p00 + srcStep, wx, wy, out);
            }
        }
        for (int tx = innerLast + 1; tx <= last; ++tx)
            edgePixel(tx);
    }
    return ippStsNoErr;
}
