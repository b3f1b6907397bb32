#pragma once
// Clips with one fixed transform, changed only when someone sets it (a multi-picture
// effect, a poster loader): the pictures of multi-picture slides and slide backgrounds.

#include "render/ClipPipeline.h"

class CClipAdjBase : public CClipPipeline {
public:
    // The transform starts centred, fitted (scale 1), unrotated and opaque.
    CClipAdjBase(int width, int height, bool bottomUp, double pixelAspect, CFrameSrc* source, int fitMode,
                 int referenceHeight, int alignment);

    // In the callers' units; turned into the engine's when drawn, with the placement then current.
    void SetTransform(const CClipParams& params) { m_params = params; }
    const CClipParams& GetTransform() const { return m_params; }

    // Draws frame `frame` and gives the layer and the area it covers. Outside the clip's
    // range: no view and an empty area. Returns 1; 0 when drawing failed.
    virtual int Render(int frame, CBmpView** view, PixelRect* rect);

private:
    CClipParams m_params;
};

class CClipAdjImage : public CClipAdjBase {
public:
    CClipAdjImage(int width, int height, bool bottomUp, double pixelAspect, CFrameSrcImage* source, int fitMode,
                  int referenceHeight, int alignment)
        : CClipAdjBase(width, height, bottomUp, pixelAspect, source, fitMode, referenceHeight, alignment)
        , m_picture(source)
    {
    }
    CFrameSrcImage* GetPicture() const { return m_picture; }

private:
    CFrameSrcImage* m_picture;
};

class CClipAdjVideo : public CClipAdjBase {
public:
    CClipAdjVideo(int width, int height, bool bottomUp, double pixelAspect, CFrameSrcVideo* source, int fitMode,
                  int referenceHeight, int alignment)
        : CClipAdjBase(width, height, bottomUp, pixelAspect, source, fitMode, referenceHeight, alignment)
        , m_video(source)
    {
    }
    CFrameSrcVideo* GetVideo() const { return m_video; }

private:
    CFrameSrcVideo* m_video;
};
