// Resizing: nearest neighbour, linear (pixel centres mapped onto pixel centres) and super-sampling
// (each target pixel the area-weighted mean of the source pixels it covers).
#include "media/Vexa.h"

#include "media/VexaCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vexa;

namespace {

// Linear taps along one axis: target i reads source index i0 and i0 + 1 (clamped) with 8-bit weight w of the second.
struct LinearTap {
    // The second index equals i0 at the last source pixel, so a reader can fetch both without a
    // bounds test. The weight w runs from 0 to 256 inclusive: a fraction just below 1 rounds up to
    // 256, which hands the whole weight to i1.
    int i0;
    int i1;
    int w;
};

std::vector<LinearTap> LinearTaps(int dstLen, int srcLen, double factor)
{
    std::vector<LinearTap> taps(static_cast<std::size_t>(dstLen));
    for (int i = 0; i < dstLen; ++i) {
        // With factor 2, target 1 gives 1.5 / 2 - 0.5 = 0.25, so i0 = 0 and w = 64. Target 0 gives
        // -0.25, which the clamp turns into 0.
        double s = (i + 0.5) / factor - 0.5;
        // Clamping before the cast keeps s non-negative, so truncation equals floor, and i0 stays
        // a valid index however far the target reaches past the source.
        s = std::clamp(s, 0.0, static_cast<double>(srcLen - 1));
        const int i0 = static_cast<int>(s);
        const int w = static_cast<int>(std::lround((s - i0) * 256.0));
        taps[static_cast<std::size_t>(i)] = {i0, std::min(i0 + 1, srcLen - 1), w};
    }
    return taps;
}

// Area taps along one axis: target i covers source [i / factor, (i + 1) / factor).
struct AreaSpan {
    // Source pixels first to first + count - 1 contribute, and their weights sit consecutively in
    // the array shared by all spans of the axis.
    int first;
    int count;
    std::size_t weights; // index of the first weight
};

// The weights of each span add up to 1 apart from float rounding, since each overlap is divided by
// the clamped length. With srcLen 5 and factor 0.4, target 0 covers [0, 2.5) and gets 0.4, 0.4,
// 0.2 for pixels 0 to 2; target 1 covers [2.5, 5) and gets 0.2, 0.4, 0.4 for pixels 2 to 4.
void AreaTaps(int dstLen, int srcLen, double factor, std::vector<AreaSpan>& spans, std::vector<float>& weights)
{
    spans.resize(static_cast<std::size_t>(dstLen));
    weights.clear();
    for (int i = 0; i < dstLen; ++i) {
        double a = std::clamp(i / factor, 0.0, static_cast<double>(srcLen));
        double b = std::clamp((i + 1) / factor, 0.0, static_cast<double>(srcLen));
        // This also keeps total, the divisor below, away from zero.
        if (b - a < 1e-9) { // beyond the source: repeat the nearest pixel
            a = std::min(a, srcLen - 1.0);
            b = a + 1.0;
        }
        const int first = static_cast<int>(std::floor(a));
        // ceil(b) - 1 leaves out a pixel that only begins at b: b = 3.0 ends at pixel 2, and so
        // does b = 2.5.
        const int last = std::min(srcLen - 1, static_cast<int>(std::ceil(b)) - 1);
        AreaSpan span{first, last - first + 1, weights.size()};
        const double total = b - a;
        for (int k = first; k <= last; ++k) {
            const double overlap = std::min<double>(b, k + 1) - std::max<double>(a, k);
            weights.push_back(static_cast<float>(std::max(0.0, overlap) / total));
        }
        spans[static_cast<std::size_t>(i)] = span;
    }
}

// Channels may be smaller than PixelBytes; the remaining bytes of each target pixel are then left
// as they were. The same holds for the other two kernels.
template <int PixelBytes, int Channels>
void ResizeNearest(const Ipp8u* src, int srcStep, int sw, int sh, Ipp8u* dst, int dstStep, IppiSize d, double xf,
                   double yf)
{
    // Source columns are the same for every row, so they are worked out once. With xf = 0.5,
    // target 0 reads column 1 and target 1 column 3.
    std::vector<int> xs(static_cast<std::size_t>(d.width));
    for (int x = 0; x < d.width; ++x)
        xs[static_cast<std::size_t>(x)] = std::clamp(static_cast<int>(std::floor((x + 0.5) / xf)), 0, sw - 1);
    for (int y = 0; y < d.height; ++y) {
        const int sy = std::clamp(static_cast<int>(std::floor((y + 0.5) / yf)), 0, sh - 1);
        const Ipp8u* s = Row(src, srcStep, sy);
        Ipp8u* o = Row(dst, dstStep, y);
        for (int x = 0; x < d.width; ++x, o += PixelBytes) {
            const Ipp8u* p = s + PixelBytes * xs[static_cast<std::size_t>(x)];
            for (int c = 0; c < Channels; ++c)
                o[c] = p[c];
        }
    }
}

// Blends vertically into mid, then horizontally from mid into the target, and rounds only once, at
// the end. Every byte of a pixel goes through mid, so both passes use the same PixelBytes stride.
template <int PixelBytes, int Channels>
void ResizeLinear(const Ipp8u* src, int srcStep, int sw, int sh, Ipp8u* dst, int dstStep, IppiSize d, double xf,
                  double yf)
{
    const std::vector<LinearTap> cols = LinearTaps(d.width, sw, xf);
    const std::vector<LinearTap> rows = LinearTaps(d.height, sh, yf);
    // One source row pair blended vertically, 8.8 fixed point.
    std::vector<std::uint16_t> mid(static_cast<std::size_t>(sw) * PixelBytes);
    for (int y = 0; y < d.height; ++y) {
        const LinearTap& ty = rows[static_cast<std::size_t>(y)];
        const Ipp8u* r0 = Row(src, srcStep, ty.i0);
        const Ipp8u* r1 = Row(src, srcStep, ty.i1);
        // The two weights add up to 256, so a blended value is at most 255 * 256 = 65280 and fits
        // the 16 bits of mid.
        const unsigned wy = static_cast<unsigned>(ty.w), wy0 = 256u - wy;
        std::uint16_t* m = mid.data();
        const int n = sw * PixelBytes;
        for (int i = 0; i < n; ++i)
            m[i] = static_cast<std::uint16_t>(r0[i] * wy0 + r1[i] * wy);
        Ipp8u* o = Row(dst, dstStep, y);
        for (int x = 0; x < d.width; ++x, o += PixelBytes) {
            const LinearTap& tx = cols[static_cast<std::size_t>(x)];
            const std::uint16_t* p0 = m + PixelBytes * tx.i0;
            const std::uint16_t* p1 = m + PixelBytes * tx.i1;
            const unsigned wx = static_cast<unsigned>(tx.w), wx0 = 256u - wx;
            // Each pass scales by 256, hence the shift by 16, with 32768 as one half. For 100 and
            // 200 with wx = 64 and wy = 0: 25600 * 192 + 51200 * 64 + 32768 = 8224768, which
            // shifts down to 125.
            for (int c = 0; c < Channels; ++c)
                o[c] = static_cast<Ipp8u>((p0[c] * wx0 + p1[c] * wx + 32768u) >> 16);
        }
    }
}

// The area weight of a source pixel is its row weight times its column weight, so the rows are
// summed first, into one accumulator per source column, and the columns afterwards.
template <int PixelBytes, int Channels>
void ResizeSuper(const Ipp8u* src, int srcStep, int sw, int sh, Ipp8u* dst, int dstStep, IppiSize d, double xf,
                 double yf)
{
    std::vector<AreaSpan> cols, rows;
    std::vector<float> cw, rw;
    AreaTaps(d.width, sw, xf, cols, cw);
    AreaTaps(d.height, sh, yf, rows, rw);
    std::vector<float> acc(static_cast<std::size_t>(sw) * Channels);
    for (int y = 0; y < d.height; ++y) {
        const AreaSpan& sy = rows[static_cast<std::size_t>(y)];
        // The accumulator is added to below, so the previous target row must be erased first.
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = 0; k < sy.count; ++k) {
            const float w = rw[sy.weights + static_cast<std::size_t>(k)];
            const Ipp8u* s = Row(src, srcStep, sy.first + k);
            float* a = acc.data();
            // acc holds only Channels floats per column, so the source and accumulator pointers
            // advance by different strides.
            for (int x = 0; x < sw; ++x, s += PixelBytes, a += Channels)
                for (int c = 0; c < Channels; ++c)
                    a[c] += w * s[c];
        }
        Ipp8u* o = Row(dst, dstStep, y);
        for (int x = 0; x < d.width; ++x, o += PixelBytes) {
            const AreaSpan& sx = cols[static_cast<std::size_t>(x)];
            float sum[Channels] = {};
            for (int k = 0; k < sx.count; ++k) {
                const float w = cw[sx.weights + static_cast<std::size_t>(k)];
                const float* a = acc.data() + static_cast<std::size_t>(sx.first + k) * Channels;
                for (int c = 0; c < Channels; ++c)
                    sum[c] += w * a[c];
            }
            for (int c = 0; c < Channels; ++c)
                o[c] = static_cast<Ipp8u>(std::clamp(static_cast<int>(sum[c] + 0.5f), 0, 255));
        }
    }
}

// Checks all arguments before writing anything, then picks the kernel. The factors alone set the
// mapping and are not compared with dstSize: the whole target is filled, and positions past the
// region repeat its edge pixels.
template <int PixelBytes, int Channels>
IppStatus Resize(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect roi, Ipp8u* pDst, int dstStep,
                 IppiSize dstSize, double xf, double yf, int interpolation)
{
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    if (BadSize(srcSize) || BadSize(dstSize))
        return ippStsSizeErr;
    // The region is clipped to the image.
    const int x0 = std::max(roi.x, 0), y0 = std::max(roi.y, 0);
    const int x1 = std::min(roi.x + roi.width, srcSize.width), y1 = std::min(roi.y + roi.height, srcSize.height);
    // Catches a region wholly outside the image as well as one with zero or negative extent; the
    // kernels rely on sw and sh being at least 1.
    if (x1 <= x0 || y1 <= y0)
        return ippStsWrongIntersectROI;
    if (BadStep(srcStep, srcSize.width * PixelBytes, srcSize.height) ||
        BadStep(dstStep, dstSize.width * PixelBytes, dstSize.height))
        return ippStsStepErr;
    // Written as a negated comparison so that NaN is rejected too.
    if (!(xf > 0.0) || !(yf > 0.0) || !std::isfinite(xf) || !std::isfinite(yf))
        return ippStsResizeFactorErr;
    // Kernels count from the clipped corner: a region starting at x = -10 maps target column 0
    // from image column 0. The step still spans a full image row.
    const Ipp8u* origin = Row(pSrc, srcStep, y0) + x0 * PixelBytes;
    const int sw = x1 - x0, sh = y1 - y0;
    switch (interpolation) {
    case IPPI_INTER_NN:
        ResizeNearest<PixelBytes, Channels>(origin, srcStep, sw, sh, pDst, dstStep, dstSize, xf, yf);
        return ippStsNoErr;
    case IPPI_INTER_LINEAR:
        ResizeLinear<PixelBytes, Channels>(origin, srcStep, sw, sh, pDst, dstStep, dstSize, xf, yf);
        return ippStsNoErr;
    case IPPI_INTER_SUPER:
        ResizeSuper<PixelBytes, Channels>(origin, srcStep, sw, sh, pDst, dstStep, dstSize, xf, yf);
        return ippStsNoErr;
    default:
        return ippStsInterpolationErr;
    }
}

} // namespace

IppStatus CVexa::ippiResize_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,
                                   int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation)
{
    return Resize<4, 4>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, interpolation);
}

// Only three channels are resized; the fourth byte of each target pixel keeps its previous value.
IppStatus CVexa::ippiResize_8u_AC4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,
                                    int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor,
                                    int interpolation)
{
    return Resize<4, 3>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, interpolation);
}

IppStatus CVexa::ippiResize_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,
                                   int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation)
{
    return Resize<3, 3>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, interpolation);
}
