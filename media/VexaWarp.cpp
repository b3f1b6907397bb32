// Affine bound and forward affine warp.
#include "media/Vexa.h"

#include "media/VexaBands.h"
#include "media/VexaCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace vexa;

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
    if (!std::isfinite(bound[0][0]) || !std::isfinite(bound[0][1]) || !std::isfinite(bound[1][0]) ||
        !std::isfinite(bound[1][1]))
        return ippStsCoeffErr;
    return ippStsNoErr;
}

namespace {

// Bilinear blend, vertical first, each stage rounded: 8-bit weights of the second row and column.
inline unsigned Lerp(unsigned a, unsigned b, unsigned w) { return (a * (256u - w) + b * w + 128u) >> 8; }

inline void Bilerp(const Ipp8u* p00, const Ipp8u* p01, const Ipp8u* p10, const Ipp8u* p11, unsigned wx, unsigned wy,
                   unsigned px[4])
{
    for (int k = 0; k < 4; ++k)
        px[k] = Lerp(Lerp(p00[k], p10[k], wy), Lerp(p01[k], p11[k], wy), wx);
}

#if defined(__SSE2__)
// First stage of Bilerp on words: (t x topW + b x bottomW + 128) >> 8.
inline __m128i BlendWords(__m128i t, __m128i b, __m128i topW, __m128i bottomW)
{
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t, topW), _mm_mullo_epi16(b, bottomW)), _mm_set1_epi16(128)), 8);
}
#endif

// The same for two adjacent pixels in each row, written straight to out.
inline void BilerpPair(const Ipp8u* p00, const Ipp8u* p10, unsigned wx, unsigned wy, Ipp8u* out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    __m128i top, bottom;
    std::int64_t t, b;
    std::memcpy(&t, p00, 8);
    std::memcpy(&b, p10, 8);
    top = _mm_unpacklo_epi8(_mm_cvtsi64_si128(t), zero);
    bottom = _mm_unpacklo_epi8(_mm_cvtsi64_si128(b), zero);
    const __m128i v =
        BlendWords(top, bottom, _mm_set1_epi16(static_cast<short>(256u - wy)), _mm_set1_epi16(static_cast<short>(wy)));
    const __m128i w = _mm_set_epi16(static_cast<short>(wx), static_cast<short>(wx), static_cast<short>(wx),
                                    static_cast<short>(wx), static_cast<short>(256u - wx),
                                    static_cast<short>(256u - wx), static_cast<short>(256u - wx),
                                    static_cast<short>(256u - wx));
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

#if defined(__SSE2__)
// The low 16 bits of start + k step for k = 0..3, each in two adjacent words (pixel k in words
// 2k and 2k + 1).
inline __m128i Fractions4(std::int64_t start, std::int64_t step)
{
    auto f = [&](int k) { return static_cast<short>(static_cast<std::uint16_t>(start + k * step)); };
    return _mm_set_epi16(f(3), f(3), f(2), f(2), f(1), f(1), f(0), f(0));
}

// Adds a 16.16 step to every fraction of Fractions4; the wrap-around drops only the integer part.
inline __m128i StepFractions(std::int64_t step)
{
    return _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(step)));
}

// Two rows' pixels as words: the eight bytes at a in the low half, those at b in the high half.
inline void LoadPairs(const Ipp8u* a, const Ipp8u* b, __m128i& lo, __m128i& hi)
{
    const __m128i both = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    lo = _mm_unpacklo_epi8(both, _mm_setzero_si128());
    hi = _mm_unpackhi_epi8(both, _mm_setzero_si128());
}

// Second stage of Bilerp for four target pixels: v[k] holds pixel k's left and right neighbours
// (already blended by rows) as words, fracX the four fractions as from Fractions4.
inline void Columns4(const __m128i v[4], __m128i fracX, Ipp8u* out)
{
    const __m128i round = _mm_set1_epi16(128);
    const __m128i wx = _mm_srli_epi16(fracX, 8), iwx = _mm_sub_epi16(_mm_set1_epi16(256), wx);
    // Weights of pixel k: 256 - wx in the low four words, wx in the high four.
    const __m128i w01 = _mm_unpacklo_epi32(iwx, wx), w23 = _mm_unpackhi_epi32(iwx, wx);
    const __m128i h0 = _mm_mullo_epi16(v[0], _mm_shuffle_epi32(w01, _MM_SHUFFLE(1, 1, 0, 0)));
    const __m128i h1 = _mm_mullo_epi16(v[1], _mm_shuffle_epi32(w01, _MM_SHUFFLE(3, 3, 2, 2)));
    const __m128i h2 = _mm_mullo_epi16(v[2], _mm_shuffle_epi32(w23, _MM_SHUFFLE(1, 1, 0, 0)));
    const __m128i h3 = _mm_mullo_epi16(v[3], _mm_shuffle_epi32(w23, _MM_SHUFFLE(3, 3, 2, 2)));
    auto sum = [&](__m128i a, __m128i b) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), round), 8);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(sum(h0, h1), sum(h2, h3)));
}

// Four adjacent target pixels with the rounding of Bilerp. p[k] addresses the top-left neighbour
// of pixel k; fracX and fracY hold the four positions' fractions as from Fractions4.
inline void Bilerp4(const Ipp8u* const p[4], std::ptrdiff_t srcStep, __m128i fracX, __m128i fracY, Ipp8u* out)
{
    const __m128i wy = _mm_srli_epi16(fracY, 8), iwy = _mm_sub_epi16(_mm_set1_epi16(256), wy);
    __m128i top[4], bottom[4];
    LoadPairs(p[0], p[1], top[0], top[1]);
    LoadPairs(p[2], p[3], top[2], top[3]);
    LoadPairs(p[0] + srcStep, p[1] + srcStep, bottom[0], bottom[1]);
    LoadPairs(p[2] + srcStep, p[3] + srcStep, bottom[2], bottom[3]);
    const __m128i v[4] = {BlendWords(top[0], bottom[0], _mm_shuffle_epi32(iwy, 0x00), _mm_shuffle_epi32(wy, 0x00)),
                          BlendWords(top[1], bottom[1], _mm_shuffle_epi32(iwy, 0x55), _mm_shuffle_epi32(wy, 0x55)),
                          BlendWords(top[2], bottom[2], _mm_shuffle_epi32(iwy, 0xAA), _mm_shuffle_epi32(wy, 0xAA)),
                          BlendWords(top[3], bottom[3], _mm_shuffle_epi32(iwy, 0xFF), _mm_shuffle_epi32(wy, 0xFF))};
    Columns4(v, fracX, out);
}
#endif

// First stage of Bilerp along `pixels` pixels of two source rows.
void BlendRows(const Ipp8u* top, const Ipp8u* bottom, unsigned wy, int pixels, Ipp8u* out)
{
    const int bytes = pixels * 4;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i topW = _mm_set1_epi16(static_cast<short>(256u - wy)), bottomW = _mm_set1_epi16(static_cast<short>(wy));
    for (; i + 16 <= bytes; i += 16) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
        const __m128i lo = BlendWords(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero), topW, bottomW);
        const __m128i hi = BlendWords(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero), topW, bottomW);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < bytes; ++i)
        out[i] = static_cast<Ipp8u>(Lerp(top[i], bottom[i], wy));
}

// Interior pixels of a target row, whose bilinear neighbours all lie inside the source: `count`
// pixels from the 16.16 source position (fx, fy) on, stepping by (stepX, stepY).
void InteriorRun(const Ipp8u* pSrc, int srcStep, std::int64_t fx, std::int64_t fy, std::int64_t stepX,
                 std::int64_t stepY, int count, Ipp8u* out)
{
    int i = 0;
#if defined(__SSE2__)
    if (count >= 4) {
        __m128i fracX = Fractions4(fx, stepX), fracY = Fractions4(fy, stepY);
        const __m128i stepFracX = StepFractions(4 * stepX), stepFracY = StepFractions(4 * stepY);
        for (; i + 4 <= count; i += 4, out += 16) {
            const Ipp8u* p[4];
            for (int k = 0; k < 4; ++k, fx += stepX, fy += stepY)
                p[k] = Row(pSrc, srcStep, static_cast<int>(fy >> 16)) + 4 * static_cast<int>(fx >> 16);
            Bilerp4(p, srcStep, fracX, fracY, out);
            fracX = _mm_add_epi16(fracX, stepFracX);
            fracY = _mm_add_epi16(fracY, stepFracY);
        }
    }
#endif
    for (; i < count; ++i, fx += stepX, fy += stepY, out += 4) {
        const int ix = static_cast<int>(fx >> 16), iy = static_cast<int>(fy >> 16);
        const unsigned wx = static_cast<unsigned>(fx >> 8) & 255u, wy = static_cast<unsigned>(fy >> 8) & 255u;
        const Ipp8u* p00 = Row(pSrc, srcStep, iy) + 4 * ix;
        BilerpPair(p00, p00 + srcStep, wx, wy, out);
    }
}

// The same along one source row pair blended beforehand (BlendRows): `blended` holds the
// columns from firstColumn on.
void InteriorRunBlended(const Ipp8u* blended, int firstColumn, std::int64_t fx, std::int64_t stepX, int count,
                        Ipp8u* out)
{
    auto at = [&](std::int64_t x) { return blended + 4 * (static_cast<int>(x >> 16) - firstColumn); };
    int i = 0;
#if defined(__SSE2__)
    if (count >= 4) {
        __m128i fracX = Fractions4(fx, stepX);
        const __m128i stepFracX = StepFractions(4 * stepX);
        for (; i + 4 <= count; i += 4, out += 16) {
            const Ipp8u* p[4];
            for (int k = 0; k < 4; ++k, fx += stepX)
                p[k] = at(fx);
            __m128i v[4];
            LoadPairs(p[0], p[1], v[0], v[1]);
            LoadPairs(p[2], p[3], v[2], v[3]);
            Columns4(v, fracX, out);
            fracX = _mm_add_epi16(fracX, stepFracX);
        }
    }
#endif
    for (; i < count; ++i, fx += stepX, out += 4) {
        const Ipp8u* p = at(fx);
        const unsigned wx = static_cast<unsigned>(fx >> 8) & 255u;
        for (int k = 0; k < 4; ++k)
            out[k] = static_cast<Ipp8u>(Lerp(p[k], p[k + 4], wx));
    }
}

// Narrows the target row x range [lo, hi] to where a + b x stays inside [minV, maxV]; an empty
// result leaves hi below lo (whatever lo is: far from 0, lo - 1 is lo).
void LimitSpan(double a, double b, double minV, double maxV, double& lo, double& hi)
{
    if (minV > maxV || (std::fabs(b) < 1e-12 && (a < minV || a > maxV))) {
        hi = -std::numeric_limits<double>::infinity(); // empty
        return;
    }
    if (std::fabs(b) < 1e-12)
        return;
    double x0 = (minV - a) / b, x1 = (maxV - a) / b;
    if (x0 > x1)
        std::swap(x0, x1);
    lo = std::max(lo, x0);
    hi = std::min(hi, x1);
}

} // namespace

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
    if (BadStep(srcStep, srcSize.width * 4, srcSize.height) ||
        BadStep(dstStep, (dstRoi.x + dstRoi.width) * 4, dstRoi.y + dstRoi.height))
        return ippStsStepErr;
    const bool smooth = (interpolation & IPPI_SMOOTH_EDGE) != 0;
    const int mode = interpolation & ~IPPI_SMOOTH_EDGE;
    if (mode != IPPI_INTER_NN && mode != IPPI_INTER_LINEAR)
        return ippStsInterpolationErr;

    const int sx0 = std::max(srcRoi.x, 0), sy0 = std::max(srcRoi.y, 0);
    const int sx1 = std::min(srcRoi.x + srcRoi.width, srcSize.width);
    const int sy1 = std::min(srcRoi.y + srcRoi.height, srcSize.height);
    if (sx1 <= sx0 || sy1 <= sy0)
        return ippStsWrongIntersectROI;

    const double a = coeffs[0][0], b = coeffs[0][1], c = coeffs[0][2];
    const double d = coeffs[1][0], e = coeffs[1][1], f = coeffs[1][2];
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
    const double mx = smooth ? 0.5 * gx : 0.0, my = smooth ? 0.5 * gy : 0.0;
    const double maxX = sx1 - 1, maxY = sy1 - 1;

    // Rows are independent: bands of them are warped at the same time, each band with its own
    // blended source row pair for rows without rotation (see blendOnce below).
    ForBands(dstRoi.height, 64, [&](int firstRow, int lastRow) {
        std::vector<Ipp8u> blended;
        if (mode == IPPI_INTER_LINEAR && id == 0.0)
            blended.resize(static_cast<std::size_t>(sx1 - sx0) * 4);

        for (int ty = dstRoi.y + firstRow; ty < dstRoi.y + lastRow; ++ty) {
            // Target pixel centres along the row: source x = rowX + ia t, source y = rowY + id t.
            const double rowX = ib * (ty + 0.5) + ia * 0.5 + ic, rowY = ie * (ty + 0.5) + id * 0.5 + if_;
            double lo = dstRoi.x, hi = dstRoi.x + dstRoi.width - 1;
            LimitSpan(rowX, ia, ex0 - mx, ex1 + mx, lo, hi);
            LimitSpan(rowY, id, ey0 - my, ey1 + my, lo, hi);
            if (hi < lo)
                continue;
            const int first = std::max(dstRoi.x, static_cast<int>(std::floor(lo)));
            const int last = std::min(dstRoi.x + dstRoi.width - 1, static_cast<int>(std::ceil(hi)));
            Ipp8u* const rowOut = Row(pDst, dstStep, ty);

            // Any pixel: edge coverage and clamped sampling.
            auto edgePixel = [&](int tx) {
                Ipp8u* out = rowOut + 4 * tx;
                const double sx = rowX + ia * tx, sy = rowY + id * tx;
                int cover = 256;
                if (smooth) {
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
                    const unsigned cv = static_cast<unsigned>(cover), rest = 256u - cv;
                    for (int k = 0; k < 4; ++k)
                        out[k] = static_cast<Ipp8u>((px[k] * cv + out[k] * rest + 128u) >> 8);
                }
            };

            // Interior: fully covered, and both bilinear neighbours inside the source without clamping.
            int innerFirst = last + 1, innerLast = last;
            if (mode == IPPI_INTER_LINEAR && sx1 - sx0 > 1 && sy1 - sy0 > 1) {
                constexpr double kSafe = 1.0 / 256;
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
            if (innerFirst > innerLast) {
                innerFirst = last + 1;
                innerLast = last;
            }
            for (int tx = first; tx < innerFirst; ++tx)
                edgePixel(tx);
            // 16.16 fixed point stepping, re-anchored every 64 pixels so the drift stays far below kSafe.
            const double baseX = rowX - 0.5, baseY = rowY - 0.5;
            const std::int64_t stepX = std::llround(ia * 65536.0), stepY = std::llround(id * 65536.0);
            // A row that stays on one source row pair (no rotation) blends that pair once, across
            // the columns its interior reads.
            const bool blendOnce = id == 0.0 && innerFirst <= innerLast;
            int firstColumn = 0;
            if (blendOnce) {
                const std::int64_t fy = std::llround(baseY * 65536.0);
                const int iy = static_cast<int>(fy >> 16);
                const double xa = baseX + ia * innerFirst, xb = baseX + ia * innerLast;
                firstColumn = std::max(sx0, static_cast<int>(std::floor(std::min(xa, xb))) - 1);
                const int lastColumn = std::min(sx1 - 1, static_cast<int>(std::floor(std::max(xa, xb))) + 2);
                BlendRows(Row(pSrc, srcStep, iy) + 4 * firstColumn, Row(pSrc, srcStep, iy + 1) + 4 * firstColumn,
                          static_cast<unsigned>(fy >> 8) & 255u, lastColumn - firstColumn + 1, blended.data());
            }
            for (int chunk = innerFirst; chunk <= innerLast; chunk += 64) {
                const std::int64_t fx = std::llround((baseX + ia * chunk) * 65536.0);
                const std::int64_t fy = std::llround((baseY + id * chunk) * 65536.0);
                const int count = std::min(innerLast, chunk + 63) - chunk + 1;
                if (blendOnce)
                    InteriorRunBlended(blended.data(), firstColumn, fx, stepX, count, rowOut + 4 * chunk);
                else
                    InteriorRun(pSrc, srcStep, fx, fy, stepX, stepY, count, rowOut + 4 * chunk);
            }
            for (int tx = innerLast + 1; tx <= last; ++tx)
                edgePixel(tx);
        }
    });
    return ippStsNoErr;
}
