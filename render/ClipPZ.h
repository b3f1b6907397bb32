#pragma once
// Pan-and-zoom clips: a clip whose transform follows four keyframe channels (position,
// scale, rotation, opacity), held in the engine's units. Keyframes arrive in the callers'
// units and are converted with the placement of the moment; opacity always runs linearly.

#include "render/ClipPipeline.h"
#include "render/KeyChannel.h"

#include <vector>

// One keyframe of a clip at a frame of the slide, in the callers' units.
struct CClipKeyframe {
    int frame = 0;
    int easing = 0;
    CClipParams params;
};

class CClipPZBase : public CClipPipeline {
public:
    CClipPZBase(int width, int height, bool bottomUp, double pixelAspect, CFrameSrc* source, int fitMode,
                int referenceHeight, int alignment);

    // All channels rebuilt from the keyframes (false for none).
    bool SetKeyframes(const std::vector<CClipKeyframe>& keys);
    // Each applies to all four channels or, when any channel refuses, to none.
    bool SetKeyframe(int index, const CClipKeyframe& key);
    bool InsertKeyframe(int index, const CClipKeyframe& key);
    bool RemoveKeyframe(int index);

    // The channels at the frame, in the engine's units.
    CClipTransform Evaluate(int frame);
    // Draws the frame into the layer with the opacity times factor (outside the range: clears).
    virtual bool Render(int frame, double opacityFactor);
    // Draws the source's outline mask instead of the picture (the picture is warped again next time).
    bool DrawOutline(int frame);

private:
    bool ClearLayer();
    void Convert(const CClipKeyframe& key, CKeyPoint2D* pos, CKeyPoint2D* scale, CKeyPoint* rot,
                 CKeyPoint* opacity) const;

    CKeyChannel2D m_position{CKeyVec2{0.0, 0.0}};
    CKeyChannel2D m_scale{CKeyVec2{1.0, 1.0}};
    CKeyChannel m_rotation{0.0};
    CKeyChannel m_opacity{255.0};
};

class CClipPZImage : public CClipPZBase {
public:
    CClipPZImage(int width, int height, bool bottomUp, double pixelAspect, CFrameSrcImage* source, int fitMode,
                 int referenceHeight, int alignment)
        : CClipPZBase(width, height, bottomUp, pixelAspect, source, fitMode, referenceHeight, alignment)
        , m_picture(source)
    {
    }
    CFrameSrcImage* GetPicture() const { return m_picture; }

private:
    CFrameSrcImage* m_picture;
};

class CClipPZVideo : public CClipPZBase {
public:
    CClipPZVideo(int width, int height, bool bottomUp, double pixelAspect, CFrameSrcVideo* source, int fitMode,
                 int referenceHeight, int alignment)
        : CClipPZBase(width, height, bottomUp, pixelAspect, source, fitMode, referenceHeight, alignment)
        , m_video(source)
    {
    }
    CFrameSrcVideo* GetVideo() const { return m_video; }

private:
    CFrameSrcVideo* m_video;
};
