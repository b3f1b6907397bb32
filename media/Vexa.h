#pragma once
// Image and signal primitives. Each function keeps the name, arguments and result of the
// published primitive of the same name: 8-bit channels; C4 forms treat all four bytes of a
// pixel, AC4 forms leave the alpha byte (the fourth) untouched, C4C forms one chosen byte
// (the pointers address that byte), I forms work in place, Sfs forms saturate after scaling
// by 2^-scaleFactor. Steps are byte distances between rows and may be negative.
// Every function returns 0 on success and a negative status on bad arguments.

#include <cstdint>
#include <memory>

using Ipp8u = std::uint8_t;
using Ipp16s = std::int16_t;
using Ipp32s = std::int32_t;
using IppStatus = int;

struct IppiSize {
    int width = 0;
    int height = 0;
};

struct IppiRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum : IppStatus {
    ippStsNoErr = 0,
    ippStsBadArgErr = -5,
    ippStsSizeErr = -6,
    ippStsNullPtrErr = -8,
    ippStsMemAllocErr = -9,
    ippStsStepErr = -14,
    ippStsInterpolationErr = -22,
    ippStsResizeFactorErr = -23,
    ippStsCoeffErr = -24,
    ippStsWrongIntersectROI = -25,
};

// Interpolation codes; IPPI_SMOOTH_EDGE may be or-ed into a warp's code.
enum : int {
    IPPI_INTER_NN = 1,
    IPPI_INTER_LINEAR = 2,
    IPPI_INTER_SUPER = 8,
    IPPI_SMOOTH_EDGE = static_cast<int>(0x80000000u),
};

enum IppiAxis {
    ippAxsHorizontal = 0, // rows swap top for bottom
    ippAxsVertical = 1,   // columns swap left for right
    ippAxsBoth = 2,
};

// Compositing kinds; only the premultiplied ones are provided.
enum IppiAlphaType {
    ippAlphaOverPremul = 6,
    ippAlphaPlusPremul = 11,
};

class CVexa {
public:
    // Allocation: rows aligned to 64 bytes; the row stride is written to *pStepBytes.
    static Ipp8u* ippiMalloc_8u_C4(int widthPixels, int heightPixels, int* pStepBytes);
    static void ippiFree(void* ptr);

    // Fill.
    static IppStatus ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roiSize);
    static IppStatus ippiSet_8u_AC4R(const Ipp8u value[3], Ipp8u* pDst, int dstStep, IppiSize roiSize);
    static IppStatus ippiSet_8u_C4CR(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roiSize);

    // Copy.
    static IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
    static IppStatus ippiCopy_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
    static IppStatus ippiCopy_8u_C4CR(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
    // Four-byte pixels to three-byte pixels, the fourth byte dropped.
    static IppStatus ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);

    // Resize of srcRoi (inside srcSize) by the factors into dstRoiSize pixels at pDst.
    // Interpolation IPPI_INTER_NN, IPPI_INTER_LINEAR or IPPI_INTER_SUPER (area average).
    static IppStatus ippiResize_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,
                                       int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor,
                                       int interpolation);
    static IppStatus ippiResize_8u_AC4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                        Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor,
                                        int interpolation);
    static IppStatus ippiResize_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,
                                       int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor,
                                       int interpolation);

    // In-place mirror of the colour bytes; alpha bytes stay where they are.
    static IppStatus ippiMirror_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip);

    // Geometry of the warp: pixel (i, j) covers the unit square [i, i + 1) x [j, j + 1), so a
    // rectangle (x, y, width, height) spans x .. x + width and y .. y + height.
    // Bounding box {{x min, y min}, {x max, y max}} of the rectangle under
    // x' = c00 x + c01 y + c02, y' = c10 x + c11 y + c12.
    static IppStatus ippiGetAffineBound(IppiRect srcRoi, double bound[2][2], const double coeffs[2][3]);
    // Forward affine warp of srcRoi into dstRoi (positions relative to the image origins): every
    // target pixel whose centre maps inside the source area gets the source sampled there; the
    // others are left untouched. With IPPI_SMOOTH_EDGE, pixels on the warped outline are blended
    // with the target by the part of them the source covers.
    static IppStatus ippiWarpAffine_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                           Ipp8u* pDst, int dstStep, IppiRect dstRoi, const double coeffs[2][3],
                                           int interpolation);

    // Every channel times value / 255, rounded to nearest.
    static IppStatus ippiMulCScale_8u_C4IR(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize);
    // Premultiplied compositing of src1 with src2 into dst (dst may be src2): over gives
    // src1 + src2 x (255 - alpha1) / 255, plus gives the saturated sum; the alpha byte gets the same rule.
    static IppStatus ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step,
                                           Ipp8u* pDst, int dstStep, IppiSize roiSize, IppiAlphaType alphaType);
    // Colour bytes times alpha / 255, rounded to nearest.
    static IppStatus ippiAlphaPremul_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize);

    // Per-channel constant arithmetic with saturation; results scaled by 2^-scaleFactor, ties to even.
    static IppStatus ippiAddC_8u_C4RSfs(const Ipp8u* pSrc, int srcStep, const Ipp8u value[4], Ipp8u* pDst,
                                        int dstStep, IppiSize roiSize, int scaleFactor);
    static IppStatus ippiAddC_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                         int scaleFactor);
    static IppStatus ippiSubC_8u_C4RSfs(const Ipp8u* pSrc, int srcStep, const Ipp8u value[4], Ipp8u* pDst,
                                        int dstStep, IppiSize roiSize, int scaleFactor);
    static IppStatus ippiSubC_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                         int scaleFactor);
    static IppStatus ippiSubC_8u_AC4IRSfs(const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                          int scaleFactor);

    // Histograms of the three colour channels. Levels of channel c: nLevels[c] values
    // lowerLevel + k (upperLevel - lowerLevel) / (nLevels - 1) (integer division); bin k of
    // pHist[c] counts values v with level[k] <= v < level[k + 1].
    static IppStatus ippiHistogramEven_8u_AC4R(const Ipp8u* pSrc, int srcStep, IppiSize roiSize, Ipp32s* pHist[3],
                                               Ipp32s* pLevels[3], int nLevels[3], Ipp32s lowerLevel[3],
                                               Ipp32s upperLevel[3]);

    // Signal primitives.
    static IppStatus ippsAdd_16s_I(const Ipp16s* pSrc, Ipp16s* pSrcDst, int len);
    static IppStatus ippsXorC_8u_I(Ipp8u val, Ipp8u* pSrcDst, int len);
};

// Owner of a block from CVexa::ippiMalloc_8u_C4.
struct CVexaFree {
    void operator()(Ipp8u* p) const { CVexa::ippiFree(p); }
};
using CVexaBlock = std::unique_ptr<Ipp8u, CVexaFree>;
