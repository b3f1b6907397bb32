/*
 * Keeps a clip's movement in four parallel channels, where one index stands for the same keyframe
 * in each. Single edits ask all four channels first and change them only when none refuses. To
 * draw, the channels are evaluated at a frame and the transform goes to the source, which draws
 * through the animator into the layer; outside the clip's range the layer is cleared instead.
 */
#include "render/ClipPZ.h"

CClipPZBase::CClipPZBase(int width, int height, bool bottomUp, double pixelAspect, CFrameSrc* source, int fitMode,
                         int referenceHeight, int alignment)
    : CClipPipeline(width, height, bottomUp, pixelAspect, source, fitMode, referenceHeight, alignment)
{
}

void CClipPZBase::Convert(const CClipKeyframe& key, CKeyPoint2D* pos, CKeyPoint2D* scale, CKeyPoint* rot,
                          CKeyPoint* opacity) const
{
    // Converted once, when the key is stored: if the placement changes later, the keyframes must
    // be set again to follow it.
    const CClipTransform t = ToStored(key.params);
    *pos = {key.frame, key.easing, {t.x, t.y}};
    *scale = {key.frame, key.easing, {t.scaleX, t.scaleY}};
    *rot = {key.frame, key.easing, t.rotation};
    *opacity = {key.frame, 0, t.opacity};
}

bool CClipPZBase::SetKeyframes(const std::vector<CClipKeyframe>& keys)
{
    std::vector<CKeyPoint2D> pos(keys.size()), scale(keys.size());
    std::vector<CKeyPoint> rot(keys.size()), opacity(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        Convert(keys[i], &pos[i], &scale[i], &rot[i], &opacity[i]);
    // Separate flags keep && from skipping a rebuild: in one chained expression, a failed position
    // would leave the other three channels with their old keys.
    const bool a = m_position.Rebuild(pos);
    const bool b = m_scale.Rebuild(scale);
    const bool c = m_rotation.Rebuild(rot);
    const bool d = m_opacity.Rebuild(opacity);
    return a && b && c && d;
}

bool CClipPZBase::SetKeyframe(int index, const CClipKeyframe& key)
{
    const int f = key.frame;
    // Checked before the first change, since a refusal found halfway would leave the channels
    // holding different keyframes under one index.
    if (!m_position.CanSetPoint(index, f) || !m_scale.CanSetPoint(index, f) || !m_rotation.CanSetPoint(index, f) ||
        !m_opacity.CanSetPoint(index, f))
        return false;
    CKeyPoint2D pos, scale;
    CKeyPoint rot, opacity;
    Convert(key, &pos, &scale, &rot, &opacity);
    const bool a = m_position.SetPoint(index, pos);
    const bool b = m_scale.SetPoint(index, scale);
    const bool c = m_rotation.SetPoint(index, rot);
    const bool d = m_opacity.SetPoint(index, opacity);
    return a && b && c && d;
}

bool CClipPZBase::InsertKeyframe(int index, const CClipKeyframe& key)
{
    const int f = key.frame;
    if (!m_position.CanInsertPoint(index, f) || !m_scale.CanInsertPoint(index, f) ||
        !m_rotation.CanInsertPoint(index, f) || !m_opacity.CanInsertPoint(index, f))
        return false;
    CKeyPoint2D pos, scale;
    CKeyPoint rot, opacity;
    Convert(key, &pos, &scale, &rot, &opacity);
    const bool a = m_position.InsertPoint(index, pos);
    const bool b = m_scale.InsertPoint(index, scale);
    const bool c = m_rotation.InsertPoint(index, rot);
    const bool d = m_opacity.InsertPoint(index, opacity);
    return a && b && c && d;
}

bool CClipPZBase::RemoveKeyframe(int index)
{
    if (!m_position.CanRemovePoint(index) || !m_scale.CanRemovePoint(index) || !m_rotation.CanRemovePoint(index) ||
        !m_opacity.CanRemovePoint(index))
        return false;
    const bool a = m_position.RemovePoint(index);
    const bool b = m_scale.RemovePoint(index);
    const bool c = m_rotation.RemovePoint(index);
    const bool d = m_opacity.RemovePoint(index);
    return a && b && c && d;
}

// Takes the frame on the same scale as the keys, not counted from the clip's start.
CClipTransform CClipPZBase::Evaluate(int frame)
{
    const CKeyVec2 pos = m_position.Evaluate(frame);
    const CKeyVec2 scale = m_scale.Evaluate(frame);
    CClipTransform t;
    t.x = pos.x;
    t.y = pos.y;
    t.scaleX = scale.x;
    t.scaleY = scale.y;
    t.rotation = m_rotation.Evaluate(frame);
    t.opacity = m_opacity.Evaluate(frame);
    return t;
}

bool CClipPZBase::ClearLayer()
{
    // The source must draw again when the clip comes back into range.
    if (CFrameSrc* source = GetSource())
        source->MarkChanged();
    return GetAnimator().Clear();
}

bool CClipPZBase::Render(int frame, double opacityFactor)
{
    if (!InRange(frame))
        return ClearLayer();
    CClipTransform t = Evaluate(frame);
    // Changes the evaluated copy, not the keys: a keyed 255 with a factor of 0.5 is drawn at
    // 127.5.
    t.opacity *= opacityFactor;
    CFrameSrc* source = GetSource();
    // The source does count from the clip's start: for a clip starting at 30, frame 45 uses the
    // keys at 45 but the source's frame 15.
    return source && source->DrawIfChanged(GetAnimator(), frame - GetStartFrame(), t);
}

bool CClipPZBase::DrawOutline(int frame)
{
    if (!InRange(frame))
        return ClearLayer();
    CFrameSrc* source = GetSource();
    // Without a source there is nothing to outline, which counts as success here, while Render
    // returns false.
    return !source || source->DrawBorder(GetAnimator(), Evaluate(frame));
}
