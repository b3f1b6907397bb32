#pragma once
// How a clip's source fits into the frame: scale factors from source pixels to frame pixels,
// the references that turn frame-relative positions into pixels, and the rotation the
// source's orientation asks for.

#include "media/PixelRect.h"

class CClipBuffer;

// What a placement reads of its frame source; the frame sources implement it.
class IClipPlacementSrc {
public:
    virtual ~IClipPlacementSrc() = default;
    virtual PixelRect GetPlacementCrop() const = 0; // in source pixels
    virtual double GetPlacementPixelAspect() const = 0;
    virtual int GetPlacementOrientation() const = 0; // low two bits quarter turns, 16 mirrored
    virtual bool IsPlacementBottomUp() const = 0;    // row order of the source's view
};

// Orientation code helpers.
constexpr int kOrientMirror = 16;
inline int OrientQuarterTurns(int code) { return code & 3; }
inline bool OrientMirrored(int code) { return (code & kOrientMirror) != 0; }
double OrientBaseRotation(int code);

enum ClipFitMode {
    kFitInside = 0, // 0, 1 and any other value
    kFitCover = 2,
    kFitStretch = 3,
    kFitReferenceScale = 4,
};

struct CClipPlacement {
    int width = 0; // target size
    int height = 0;
    bool bottomUp = false;
    double pixelAspect = 1.0;
    const IClipPlacementSrc* source = nullptr; // not owned
    int fitMode = kFitInside;
    int scaleReferenceHeight = 0;
    int alignment = 0; // 0 frame size, 1 inside the edges, 2 outside them
    double scaleX = 0.0;
    double scaleY = 0.0;
    int referenceWidth = 0;
    int referenceHeight = 0;
    double baseRotation = 0.0; // radians

    CClipPlacement(const CClipBuffer& target, const IClipPlacementSrc* source, double pixelAspect, int fitMode,
                   int scaleReferenceHeight, int alignment);

    // A reference height of 0 means the target height. Recomputes the scale only.
    void SetFit(int fitMode, int scaleReferenceHeight);
    void Update();
    void ComputeScale();
    void ComputeReferences();
    void ComputeBaseRotation();

    // Engine units (pixels, factors, radians) back to interface units (fractions, half turns).
    void Normalise(double& sx, double& sy, double& x, double& y, double& r) const;
};
