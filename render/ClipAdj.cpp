/*
 * Draws a clip under its one stored transform and hands out a view of the layer.
 */
#include "render/ClipAdj.h"

CClipAdjBase::CClipAdjBase(int width, int height, bool bottomUp, double pixelAspect, CFrameSrc* source, int fitMode,
                           int referenceHeight, int alignment)
    : CClipPipeline(width, height, bottomUp, pixelAspect, source, fitMode, referenceHeight, alignment)
{
}

int CClipAdjBase::Render(int frame, CBmpView** view, PixelRect* rect)
{
    if (!InRange(frame)) {
        if (view)
            *view = nullptr;
        if (rect)
            rect->SetEmpty();
        return 1;
    }
    CFrameSrc* source = GetSource();
    // The source counts from the clip's start: with a start of 30, frame 45 is its frame 15.
    if (!source || !source->DrawIfChanged(GetAnimator(), frame - GetStartFrame(), ToStored(m_params)))
        return 0;
    GetBuffer().GetView(view, rect);
    return 1;
}
