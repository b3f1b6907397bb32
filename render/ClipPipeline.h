#pragma once
// A clip: one visual layer of a rendered frame. A frame source drawn under a transform into
// a layer buffer of the frame's size during a range of frames [start, end); the owner
// composites the layer over its target. Base of every clip class of the rendering engine.
//
// Units: callers give frame-relative values (scale 1 = fitted by the placement; positions
// as fractions of the frame from its centre, y upwards; rotation in half turns; opacity
// 0..1); the clip stores the engine's units (CClipTransform).
//
// A clip has no lock: it is drawn on its owner's worker and changed through its owner.

#include "media/ClipAnimator.h"
#include "media/ClipPlacement.h"
#include "media/FrameBuffers.h"
#include "render/FrameSrc.h"

#include <memory>

// A transform in the units callers use.
struct CClipParams {
    double posX = 0.0;
    double posY = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotation = 0.0; // half turns
    double opacity = 1.0;
};

class CClipPipeline {
public:
    // Fit modes (see CClipPlacement): 1 inside, 2 cover, 3 stretch, 4 reference scale.
    // A reference height of 0 means the frame height; alignment 0 centres on the frame.
    CClipPipeline(int width, int height, bool bottomUp, double pixelAspect, CFrameSrc* source, int fitMode,
                  int referenceHeight, int alignment);
    virtual ~CClipPipeline();
    CClipPipeline(const CClipPipeline&) = delete;
    CClipPipeline& operator=(const CClipPipeline&) = delete;

    int GetStartFrame() const { return m_start; }
    int GetEndFrame() const { return m_end; }
    void SetStartFrame(int frame) { m_start = frame; }
    void SetEndFrame(int frame) { m_end = frame; }
    bool InRange(int frame) const { return frame >= m_start && frame < m_end; }

    CFrameSrc* GetSource() const { return m_source; }
    CClipBuffer& GetBuffer() { return *m_buffer; }
    const CClipBuffer& GetBuffer() const { return *m_buffer; }
    CClipAnimator& GetAnimator() { return *m_animator; }
    CClipPlacement& GetPlacement() { return *m_placement; }
    const CClipPlacement& GetPlacement() const { return *m_placement; }

    CClipTransform ToStored(const CClipParams& p) const;
    CClipParams FromStored(const CClipTransform& t) const;

    // The layer over the target inside the area last drawn, or, with a second view, the layer
    // over that view into the target over the whole frame. False without a layer buffer.
    bool CompositeOver(const CBmpView& target, const CBmpView* second);

private:
    int m_start = 0;
    int m_end = -1;
    CFrameSrc* m_source;
    // Declared so that they go in the order placement, buffer, animator.
    std::unique_ptr<CClipAnimator> m_animator;
    std::unique_ptr<CClipBuffer> m_buffer;
    std::unique_ptr<CClipPlacement> m_placement;
};
