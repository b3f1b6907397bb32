/*
 * Builds the buffer, animator and placement a clip draws with, and converts transforms both ways
 * using the placement's current values.
 */
#include "render/ClipPipeline.h"

namespace {
constexpr double kPi = 3.141592653589793;
}

CClipPipeline::CClipPipeline(int width, int height, bool bottomUp, double pixelAspect, CFrameSrc* source,
                             int fitMode, int referenceHeight, int alignment)
    : m_source(source)
{
    // Built in the body because the animator is declared before the buffer but needs it; an
    // initialiser list would run in declaration order.
    m_buffer = std::make_unique<CClipBuffer>(width, height, bottomUp);
    m_animator = std::make_unique<CClipAnimator>(m_buffer.get(), pixelAspect);
    m_placement = std::make_unique<CClipPlacement>(*m_buffer, source, pixelAspect, fitMode, referenceHeight, alignment);
}

CClipPipeline::~CClipPipeline() = default;

CClipTransform CClipPipeline::ToStored(const CClipParams& p) const
{
    const CClipPlacement& pl = *m_placement;
    CClipTransform t;
    // With a reference width of 1920, a posX of 0.25 becomes 480.
    t.x = p.posX * pl.referenceWidth;
    t.y = p.posY * pl.referenceHeight;
    t.scaleX = p.scaleX * pl.scaleX;
    t.scaleY = p.scaleY * pl.scaleY;
    t.rotation = p.rotation * kPi + pl.baseRotation;
    t.opacity = p.opacity * 255.0;
    return t;
}

CClipParams CClipPipeline::FromStored(const CClipTransform& t) const
{
    CClipParams p;
    p.scaleX = t.scaleX;
    p.scaleY = t.scaleY;
    p.posX = t.x;
    p.posY = t.y;
    p.rotation = t.rotation;
    // Normalise rewrites these five fields in place, so they are loaded in the engine's units
    // first.
    m_placement->Normalise(p.scaleX, p.scaleY, p.posX, p.posY, p.rotation);
    p.opacity = t.opacity / 255.0;
    return p;
}

bool CClipPipeline::CompositeOver(const CBmpView& target, const CBmpView* second)
{
    if (!m_buffer)
        return false;
    return m_buffer->Composite(target, second, false);
}
