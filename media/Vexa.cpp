/*
 * Implements pixel block allocation, fills, copies, mirroring, constant arithmetic, compositing,
 * histograms and two array operations on raw memory. The simpler image functions hand a per-row
 * lambda to ForRows or ForRowPairs, which run it only once pointers, size and steps have passed;
 * mirroring, compositing and histograms make those checks themselves. No state is kept between
 * calls. ippiMalloc_8u_C4 and ippiFree belong together through a header hidden in front of the
 * pixels, while the other functions take memory from elsewhere too.
 */
#include "media/Vexa.h"

#include "media/VexaBands.h"
#include "media/VexaCheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace vexa;

namespace {

constexpr std::size_t kAlign = 64;
// Blocks from this size on are mapped from the system directly.
constexpr std::size_t kMapBytes = std::size_t(1) << 20;

// Sits kAlign bytes before the pointer the caller holds. Unmapping needs the length, and the flag
// picks the way to release the block.
struct BlockHeader {
    std::size_t total; // bytes made, header included
    bool mapped;
};
static_assert(sizeof(BlockHeader) <= kAlign);

// Runs f(dstRow) over every row of a checked four-byte-pixel area.
template <typename F>
IppStatus ForRows(Ipp8u* p, int step, IppiSize roi, F f)
{
    if (!p)
        return ippStsNullPtrErr;
    if (BadSize(roi))
        return ippStsSizeErr;
    if (BadStep(step, roi.width * 4, roi.height))
        return ippStsStepErr;
    // No byte is written until the checks have passed, so a negative status means the area is
    // unchanged.
    for (int y = 0; y < roi.height; ++y)
        f(Row(p, step, y));
    return ippStsNoErr;
}

// Runs f(srcRow, dstRow) over every row pair of a checked area.
template <typename F>
IppStatus ForRowPairs(const Ipp8u* s, int sStep, int sBytes, Ipp8u* d, int dStep, int dBytes, IppiSize roi, F f)
{
    if (!s || !d)
        return ippStsNullPtrErr;
    if (BadSize(roi))
        return ippStsSizeErr;
    // Source and target row lengths are checked apart because the copy to three-byte pixels needs
    // fewer bytes on the target side.
    if (BadStep(sStep, sBytes, roi.height) || BadStep(dStep, dBytes, roi.height))
        return ippStsStepErr;
    for (int y = 0; y < roi.height; ++y)
        f(Row(s, sStep, y), Row(d, dStep, y));
    return ippStsNoErr;
}

// Saturated result of v x 2^-scale, ties to even.
inline Ipp8u ScaleSat(int v, int scale)
{
    if (scale > 0) {
        // 1 << 31 would not fit an int, and the values passed in (-255 to 510) round to 0 well
        // before that.
        if (scale > 30)
            return 0;
        // The shift rounds down, for negative v too, so rem lies in 0 .. 2^scale - 1. With scale
        // 1, v = 5 gives q 2 and a tie with an even q, so 2; v = 7 gives q 3 and a tie with an odd
        // q, so 4.
        const int q = v >> scale;
        const int rem = v - (q << scale);
        const int half = 1 << (scale - 1);
        int r = q;
        if (rem > half || (rem == half && (q & 1)))
            ++r;
        v = r;
    } else if (scale < 0) {
        // Large shifts would overflow an int, so beyond 16 only the sign is kept: 256 and -1 clamp
        // to 255 and 0. At 16, 510 x 65536 still fits.
        if (v != 0)
            v = scale < -16 ? (v > 0 ? 256 : -1) : v * (1 << -scale);
    }
    return static_cast<Ipp8u>(std::clamp(v, 0, 255));
}

// Pixels are four bytes apart whatever Channels is; with 3 the fourth byte is neither read nor
// written. Each byte is read before it is written, so d may be s, but value is read again for
// every pixel and must not lie inside the target. 200 + 100 gives 255 at scale 0 and 150 at scale
// 1.
template <int Channels, bool Add>
void ConstOpRow(const Ipp8u* s, Ipp8u* d, int width, const Ipp8u* value, int scale)
{
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < Channels; ++c) {
            const int v = Add ? s[c] + value[c] : s[c] - value[c];
            d[c] = scale == 0 ? static_cast<Ipp8u>(std::clamp(v, 0, 255)) : ScaleSat(v, scale);
        }
        s += 4;
        d += 4;
    }
}

// Premultiplied a over b into d, one row of `bytes` bytes; d may be b.
void OverRow(const Ipp8u* a, const Ipp8u* b, Ipp8u* d, int bytes)
{
    // The vector loop takes groups of four pixels and the scalar loop goes on from i with what is
    // left, or does the whole row without SSE2. Both must give the same bytes, or the last columns
    // would differ from the rest.
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i by257 = _mm_set1_epi16(257);
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 16 <= bytes; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        // Four opaque pixels hide the second source, four transparent ones add nothing to it.
        const __m128i alphaOnly = _mm_and_si128(va, alphaBytes);
        // The mask clears the colour bytes on both sides, so all 16 bytes match only when the four
        // alphas are 255. The full formula would give the same result, as the inverse alpha is 0.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(alphaOnly, alphaBytes)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), va);
            continue;
        }
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // Colour bytes of a may be non-zero even where its alpha is 0. They are added with
        // saturation, as in the scalar loop, where an inverse of 255 leaves b as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(alphaOnly, zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(va, vb));
            continue;
        }
        // Alpha is the top byte of each 32-bit lane; two shift-and-or steps spread it over the
        // other three, so that one multiplication pattern serves every channel.
        __m128i alpha = _mm_srli_epi32(va, 24);
        alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
        alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
        const __m128i inv = _mm_xor_si128(alpha, ones);
        // Mul255: (t + (t >> 8)) >> 8 is t x 257 >> 16.
        auto scale = [&](__m128i v, __m128i w) {
            // The largest t, 255 x 255 + 128 = 65153, still fits an unsigned 16-bit lane. For v =
            // 200 and w = 127, t is 25528 and the result 100, the nearest to 99.6.
            return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(v, w), round), by257);
        };
        const __m128i lo = scale(_mm_unpacklo_epi8(vb, zero), _mm_unpacklo_epi8(inv, zero));
        const __m128i hi = scale(_mm_unpackhi_epi8(vb, zero), _mm_unpackhi_epi8(inv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(va, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < bytes; i += 4) {
        // With a colour of 50 at alpha 128 over 200, inv is 127 and the result is 50 + 100 = 150.
        const unsigned inv = 255u - a[i + 3];
        // Written after all four reads: d may be b.
        const unsigned r0 = std::min(255u, a[i] + Mul255(b[i], inv));
        const unsigned r1 = std::min(255u, a[i + 1] + Mul255(b[i + 1], inv));
        const unsigned r2 = std::min(255u, a[i + 2] + Mul255(b[i + 2], inv));
        const unsigned r3 = std::min(255u, a[i + 3] + Mul255(b[i + 3], inv));
        d[i] = static_cast<Ipp8u>(r0);
        d[i + 1] = static_cast<Ipp8u>(r1);
        d[i + 2] = static_cast<Ipp8u>(r2);
        d[i + 3] = static_cast<Ipp8u>(r3);
    }
}

void PlusRow(const Ipp8u* a, const Ipp8u* b, Ipp8u* d, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        d[i] = static_cast<Ipp8u>(std::min(255, a[i] + b[i]));
}

} // namespace

Ipp8u* CVexa::ippiMalloc_8u_C4(int widthPixels, int heightPixels, int* pStepBytes)
{
    if (widthPixels < 1 || heightPixels < 1)
        return nullptr;
    // Rounded up to a multiple of 64: 100 pixels need 400 bytes and get a row of 448. The result
    // must fit an int because steps are passed as int.
    const std::size_t row = (static_cast<std::size_t>(widthPixels) * 4 + kAlign - 1) / kAlign * kAlign;
    if (row > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    if (static_cast<std::size_t>(heightPixels) > std::numeric_limits<std::size_t>::max() / row)
        return nullptr;
    const std::size_t bytes = row * static_cast<std::size_t>(heightPixels);
    if (bytes > std::numeric_limits<std::size_t>::max() - kAlign)
        return nullptr;
    // A header of one alignment unit in front of the block says how it was made. Frame-sized
    // blocks are mapped from the system and given back whole when freed, so pictures loaded and
    // released one after another (slides, on several threads) do not scatter over the heaps.
    const std::size_t total = bytes + kAlign;
    // 512 x 512 pixels make 1 MiB plus the header and are mapped; one row fewer comes from the
    // heap. Mapped memory starts zeroed and heap memory does not, so callers must fill a block
    // before reading it.
    const bool mapped = total >= kMapBytes;
    void* base = nullptr;
    if (mapped) {
        base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return nullptr;
    } else {
        // aligned_alloc wants a size that is a multiple of the alignment; total is one, as both
        // the rows and the header space are.
        base = std::aligned_alloc(kAlign, total);
        if (!base)
            return nullptr;
    }
    BlockHeader* header = static_cast<BlockHeader*>(base);
    header->total = total;
    header->mapped = mapped;
    if (pStepBytes)
        *pStepBytes = static_cast<int>(row);
    return static_cast<Ipp8u*>(base) + kAlign;
}

void CVexa::ippiFree(void* ptr)
{
    if (!ptr)
        return;
    // ptr must be exactly what ippiMalloc_8u_C4 returned: with another address, even a later row
    // of the same block, unrelated bytes would be taken for the header.
    void* base = static_cast<Ipp8u*>(ptr) - kAlign;
    const BlockHeader* header = static_cast<const BlockHeader*>(base);
    if (header->mapped)
        munmap(base, header->total);
    else
        std::free(base);
}

IppStatus CVexa::ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    if (!value)
        return ippStsNullPtrErr;
    // Copying the bytes into an integer and back keeps their order on any machine and asks no
    // alignment of pDst.
    std::uint32_t v;
    std::memcpy(&v, value, 4);
    return ForRows(pDst, dstStep, roiSize, [&](Ipp8u* d) {
        for (int x = 0; x < roiSize.width; ++x)
            std::memcpy(d + 4 * x, &v, 4);
    });
}

IppStatus CVexa::ippiSet_8u_AC4R(const Ipp8u value[3], Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    if (!value)
        return ippStsNullPtrErr;
    const Ipp8u b = value[0], g = value[1], r = value[2];
    return ForRows(pDst, dstStep, roiSize, [&](Ipp8u* d) {
        for (int x = 0; x < roiSize.width; ++x, d += 4) {
            d[0] = b;
            d[1] = g;
            d[2] = r;
        }
    });
}

IppStatus CVexa::ippiSet_8u_C4CR(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    // To fill the alpha bytes, pDst is the first pixel's address plus 3; steps of four then stay
    // on that channel.
    return ForRows(pDst, dstStep, roiSize, [&](Ipp8u* d) {
        for (int x = 0; x < roiSize.width; ++x)
            d[4 * x] = value;
    });
}

IppStatus CVexa::ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    // Computed before the size is checked, but used only after ForRowPairs has accepted it.
    // memmove allows a source row to overlap its target row.
    const std::size_t bytes = static_cast<std::size_t>(roiSize.width) * 4;
    return ForRowPairs(pSrc, srcStep, roiSize.width * 4, pDst, dstStep, roiSize.width * 4, roiSize,
                       [&](const Ipp8u* s, Ipp8u* d) { std::memmove(d, s, bytes); });
}

IppStatus CVexa::ippiCopy_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return ForRowPairs(pSrc, srcStep, roiSize.width * 4, pDst, dstStep, roiSize.width * 4, roiSize,
                       [&](const Ipp8u* s, Ipp8u* d) {
                           for (int x = 0; x < roiSize.width; ++x, s += 4, d += 4) {
                               d[0] = s[0];
                               d[1] = s[1];
                               d[2] = s[2];
                           }
                       });
}

IppStatus CVexa::ippiCopy_8u_C4CR(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return ForRowPairs(pSrc, srcStep, roiSize.width * 4, pDst, dstStep, roiSize.width * 4, roiSize,
                       [&](const Ipp8u* s, Ipp8u* d) {
                           // The two pointers may address different channels: pSrc at byte 3 and
                           // pDst at byte 0 copy alpha into the first channel.
                           for (int x = 0; x < roiSize.width; ++x)
                               d[4 * x] = s[4 * x];
                       });
}

IppStatus CVexa::ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return ForRowPairs(pSrc, srcStep, roiSize.width * 4, pDst, dstStep, roiSize.width * 3, roiSize,
                       [&](const Ipp8u* s, Ipp8u* d) {
                           for (int x = 0; x < roiSize.width; ++x, s += 4, d += 3) {
                               d[0] = s[0];
                               d[1] = s[1];
                               d[2] = s[2];
                           }
                       });
}

IppStatus CVexa::ippiMirror_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip)
{
    if (flip != ippAxsHorizontal && flip != ippAxsVertical && flip != ippAxsBoth)
        return ippStsBadArgErr;
    if (!pSrcDst)
        return ippStsNullPtrErr;
    if (BadSize(roiSize))
        return ippStsSizeErr;
    if (BadStep(srcDstStep, roiSize.width * 4, roiSize.height))
        return ippStsStepErr;
    const int w = roiSize.width, h = roiSize.height;
    auto swapColour = [](Ipp8u* a, Ipp8u* b) {
        std::swap(a[0], b[0]);
        std::swap(a[1], b[1]);
        std::swap(a[2], b[2]);
    };
    // Stops at h / 2 because going on would swap the rows back. With height 5, rows 0 and 4 and
    // rows 1 and 3 change places, and row 2 stays.
    if (flip != ippAxsVertical) {
        for (int y = 0; y < h / 2; ++y) {
            Ipp8u* a = Row(pSrcDst, srcDstStep, y);
            Ipp8u* b = Row(pSrcDst, srcDstStep, h - 1 - y);
            for (int x = 0; x < w; ++x)
                swapColour(a + 4 * x, b + 4 * x);
        }
    }
    // ippAxsBoth runs both passes, which turns the colours by 180 degrees; the middle row left by
    // the first pass is mirrored here.
    if (flip != ippAxsHorizontal) {
        for (int y = 0; y < h; ++y) {
            Ipp8u* r = Row(pSrcDst, srcDstStep, y);
            for (int x = 0; x < w / 2; ++x)
                swapColour(r + 4 * x, r + 4 * (w - 1 - x));
        }
    }
    return ippStsNoErr;
}

IppStatus CVexa::ippiMulCScale_8u_C4IR(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize)
{
    if (!value)
        return ippStsNullPtrErr;
    // Read before any pixel changes. Four equal factors fade a premultiplied picture evenly, alpha
    // included: 128 turns 200 into 100.
    const unsigned v0 = value[0], v1 = value[1], v2 = value[2], v3 = value[3];
    return ForRows(pSrcDst, srcDstStep, roiSize, [&](Ipp8u* d) {
        for (int x = 0; x < roiSize.width; ++x, d += 4) {
            d[0] = static_cast<Ipp8u>(Mul255(d[0], v0));
            d[1] = static_cast<Ipp8u>(Mul255(d[1], v1));
            d[2] = static_cast<Ipp8u>(Mul255(d[2], v2));
            d[3] = static_cast<Ipp8u>(Mul255(d[3], v3));
        }
    });
}

IppStatus CVexa::ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step,
                                       Ipp8u* pDst, int dstStep, IppiSize roiSize, IppiAlphaType alphaType)
{
    if (alphaType != ippAlphaOverPremul && alphaType != ippAlphaPlusPremul)
        return ippStsBadArgErr;
    if (!pSrc1 || !pSrc2 || !pDst)
        return ippStsNullPtrErr;
    if (BadSize(roiSize))
        return ippStsSizeErr;
    const int bytes = roiSize.width * 4;
    if (BadStep(src1Step, bytes, roiSize.height) || BadStep(src2Step, bytes, roiSize.height) ||
        BadStep(dstStep, bytes, roiSize.height))
        return ippStsStepErr;
    // Rows are independent: large areas are composited in bands at the same time.
    ForBands(roiSize.height, 96, [&](int first, int last) {
        // Row y of pDst is made from row y of the sources alone, and that is what lets bands run
        // together. A pDst overlapping a source shifted by some rows would break this, as another
        // band could overwrite rows still to be read.
        for (int y = first; y < last; ++y) {
            const Ipp8u* a = Row(pSrc1, src1Step, y);
            const Ipp8u* b = Row(pSrc2, src2Step, y);
            Ipp8u* d = Row(pDst, dstStep, y);
            if (alphaType == ippAlphaOverPremul)
                OverRow(a, b, d, bytes);
            else
                PlusRow(a, b, d, bytes);
        }
    });
    return ippStsNoErr;
}

IppStatus CVexa::ippiAlphaPremul_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize)
{
    return ForRows(pSrcDst, srcDstStep, roiSize, [&](Ipp8u* d) {
        for (int x = 0; x < roiSize.width; ++x, d += 4) {
            // Not repeatable: at alpha 128 a colour of 200 becomes 100, and a second call would
            // make it 50.
            const unsigned a = d[3];
            d[0] = static_cast<Ipp8u>(Mul255(d[0], a));
            d[1] = static_cast<Ipp8u>(Mul255(d[1], a));
            d[2] = static_cast<Ipp8u>(Mul255(d[2], a));
        }
    });
}

IppStatus CVexa::ippiAddC_8u_C4RSfs(const Ipp8u* pSrc, int srcStep, const Ipp8u value[4], Ipp8u* pDst, int dstStep,
                                    IppiSize roiSize, int scaleFactor)
{
    if (!value)
        return ippStsNullPtrErr;
    return ForRowPairs(pSrc, srcStep, roiSize.width * 4, pDst, dstStep, roiSize.width * 4, roiSize,
                       [&](const Ipp8u* s, Ipp8u* d) { ConstOpRow<4, true>(s, d, roiSize.width, value, scaleFactor); });
}

IppStatus CVexa::ippiAddC_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                     int scaleFactor)
{
    return ippiAddC_8u_C4RSfs(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roiSize, scaleFactor);
}

IppStatus CVexa::ippiSubC_8u_C4RSfs(const Ipp8u* pSrc, int srcStep, const Ipp8u value[4], Ipp8u* pDst, int dstStep,
                                    IppiSize roiSize, int scaleFactor)
{
    if (!value)
        return ippStsNullPtrErr;
    // Negative differences clamp to 0, so 50 - 80 gives 0; with scale factor -2, 15 - 10 gives 5 x
    // 4 = 20.
    return ForRowPairs(pSrc, srcStep, roiSize.width * 4, pDst, dstStep, roiSize.width * 4, roiSize,
                       [&](const Ipp8u* s, Ipp8u* d) { ConstOpRow<4, false>(s, d, roiSize.width, value, scaleFactor); });
}

IppStatus CVexa::ippiSubC_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                     int scaleFactor)
{
    return ippiSubC_8u_C4RSfs(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roiSize, scaleFactor);
}

IppStatus CVexa::ippiSubC_8u_AC4IRSfs(const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                      int scaleFactor)
{
    if (!value)
        return ippStsNullPtrErr;
    // value has three entries here; four channels would read past its end and change alpha.
    return ForRows(pSrcDst, srcDstStep, roiSize,
                   [&](Ipp8u* d) { ConstOpRow<3, false>(d, d, roiSize.width, value, scaleFactor); });
}

IppStatus CVexa::ippiHistogramEven_8u_AC4R(const Ipp8u* pSrc, int srcStep, IppiSize roiSize, Ipp32s* pHist[3],
                                           Ipp32s* pLevels[3], int nLevels[3], Ipp32s lowerLevel[3],
                                           Ipp32s upperLevel[3])
{
    if (!pSrc || !pHist || !pLevels || !nLevels || !lowerLevel || !upperLevel)
        return ippStsNullPtrErr;
    if (BadSize(roiSize))
        return ippStsSizeErr;
    if (BadStep(srcStep, roiSize.width * 4, roiSize.height))
        return ippStsStepErr;
    // Per channel, the bin of every byte value (-1: outside every bin).
    int binOf[3][256];
    for (int c = 0; c < 3; ++c) {
        // Channels are checked in turn, so an error in a later one comes after the levels and
        // counts of earlier ones were written.
        if (!pHist[c] || !pLevels[c])
            return ippStsNullPtrErr;
        const int n = nLevels[c];
        if (n < 2 || lowerLevel[c] >= upperLevel[c])
            return ippStsBadArgErr;
        // The distance between two 32-bit levels, and its product with k, may need 64 bits. From 0
        // to 256 with 5 levels this gives 0, 64, 128, 192, 256.
        const long long lo = lowerLevel[c], span = static_cast<long long>(upperLevel[c]) - lo;
        for (int k = 0; k < n; ++k)
            pLevels[c][k] = static_cast<Ipp32s>(lo + static_cast<long long>(k) * span / (n - 1));
        // Counts start afresh at each call; n levels bound n - 1 bins.
        std::fill(pHist[c], pHist[c] + (n - 1), 0);
        int k = 0;
        for (int v = 0; v < 256; ++v) {
            // v and the levels both rise, so k never has to go back. The loop also steps over
            // empty bins, whose two levels are equal.
            while (k < n - 1 && v >= pLevels[c][k + 1])
                ++k;
            // At or above the top level k has reached n - 1, so an upper level of 255 leaves the
            // value 255 uncounted. Below the first level k is still 0 and the second test fails.
            binOf[c][v] = (k < n - 1 && v >= pLevels[c][k] && v < pLevels[c][k + 1]) ? k : -1;
        }
    }
    for (int y = 0; y < roiSize.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        for (int x = 0; x < roiSize.width; ++x, s += 4) {
            for (int c = 0; c < 3; ++c) {
                const int bin = binOf[c][s[c]];
                if (bin >= 0)
                    ++pHist[c][bin];
            }
        }
    }
    return ippStsNoErr;
}

IppStatus CVexa::ippsAdd_16s_I(const Ipp16s* pSrc, Ipp16s* pSrcDst, int len)
{
    if (!pSrc || !pSrcDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    // The sum is made in int, so 30000 + 10000 clamps to 32767 instead of wrapping.
    for (int i = 0; i < len; ++i)
        pSrcDst[i] = static_cast<Ipp16s>(std::clamp(pSrc[i] + pSrcDst[i], -32768, 32767));
    return ippStsNoErr;
}

IppStatus CVexa::ippsXorC_8u_I(Ipp8u val, Ipp8u* pSrcDst, int len)
{
    if (!pSrcDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    // A second run with the same val restores the data.
    for (int i = 0; i < len; ++i)
        pSrcDst[i] ^= val;
    return ippStsNoErr;
}
