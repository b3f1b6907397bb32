#pragma once
// Warps a source picture into a clip's layer buffer: scale, rotation about the picture's
// centre, an offset from the layer's centre and an opacity.

#include "media/FrameBuffers.h"

struct CClipAnimator {
    CClipBuffer* target = nullptr; // not owned
    double inverseAspect = 1.0;    // 1 / pixel aspect of the output
    double centreX = 0.0;
    double centreY = 0.0;
    // Memory coordinates: x' = m00 x + m01 y + m02, y' = m10 x + m11 y + m12.
    double m00 = 1.0, m01 = 0.0, m02 = 0.0;
    double m10 = 0.0, m11 = 1.0, m12 = 0.0;

    CClipAnimator(CClipBuffer* target, double pixelAspect);

    // Empties the dirty rectangle and fills the whole layer with 0.
    bool Clear();
    // Offsets in pixels from the layer centre, rotation in radians, opacity 0..255
    // (rounded and clamped; 0 clears the layer, 255 draws unscaled).
    bool Draw(const CBmpView& source, double dx, double dy, double scaleX, double scaleY, double rotation,
              double opacity);
};
