/*
 * Moves the pictures and videos of a slide along keyframes and draws them frame by frame into the
 * triple buffer's back buffer. Each element holds its keyframes twice: as slide fractions in its
 * own list, and as frame numbers in its clip, which does the rendering. An edit goes to the clip
 * first and reaches the list only if the clip accepts it, so the list can rebuild the clip's
 * frames when the slide length changes. Edits of the selected element and the drawing on the
 * worker take the same lock, and a refresh runs after the edit has released it.
 */
#include "render/SlideClipsPZ.h"

// --- CSlideClipsPZ::CIntKFStore ---

CSlideClipsPZ::CIntKFStore::CIntKFStore(CFrameSrc* source, CClipPZBase* clip, int width, int height, int frames)
    : CIntClipPipeline(source, clip, width, height, frames)
    , m_pz(clip)
{
}

// The frame depends on the current m_frames, so the result is stale once the length changes. With
// 100 frames, time 0.25 gives trunc(99 x 0.25 + 0.5) = 25.
CClipKeyframe CSlideClipsPZ::CIntKFStore::ToClip(const CKeyframeValues& key) const
{
    CClipKeyframe k;
    k.frame = SlideFrameOf(m_frames, key.time);
    k.easing = key.easing;
    k.params = {key.posX, key.posY, key.scaleX, key.scaleY, key.rotation, key.opacity};
    return k;
}

bool CSlideClipsPZ::CIntKFStore::Reset()
{
    // Emptied first and refilled only after the clip has taken its defaults; if the clip refuses
    // them, the list stays empty and Reapply has nothing to do.
    m_keys.clear();
    SetStartTime(0.0);
    SetEndTime(1.0);
    CClipKeyframe first, last;
    // The same frame ToClip gives for time 1: with 250 frames, trunc(249 + 0.5) = 249.
    last.frame = m_frames - 1;
    if (!m_pz->SetKeyframes({first, last}))
        return false;
    CKeyframeValues end;
    end.time = 1.0;
    m_keys = {CKeyframeValues{}, end};
    return true;
}

// The first keyframe also sets where the clip's range starts and the last one where it ends, so
// moving either changes the frames in which the element is drawn. With a single keyframe both
// apply.
bool CSlideClipsPZ::CIntKFStore::SetKeyframe(int index, const CKeyframeValues& key)
{
    if (!m_pz->SetKeyframe(index, ToClip(key)))
        return false;
    const int count = static_cast<int>(m_keys.size());
    if (index >= 0 && index < count)
        m_keys[static_cast<size_t>(index)] = key;
    if (index == 0)
        SetStartTime(key.time);
    if (index == count - 1)
        SetEndTime(key.time);
    return true;
}

bool CSlideClipsPZ::CIntKFStore::InsertKeyframe(int index, const CKeyframeValues& key)
{
    if (!m_pz->InsertKeyframe(index, ToClip(key)))
        return false;
    // The new key goes behind keyframe index, or to the end of the list when there is none after
    // it: with two keys, index 0 inserts at 1 and index 1 appends at 2.
    const size_t at = index + 1 < static_cast<int>(m_keys.size()) ? static_cast<size_t>(index + 1) : m_keys.size();
    m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(at), key);
    return true;
}

bool CSlideClipsPZ::CIntKFStore::DeleteKeyframe(int index)
{
    if (!m_pz->RemoveKeyframe(index))
        return false;
    if (index >= 0 && index < static_cast<int>(m_keys.size()))
        m_keys.erase(m_keys.begin() + index);
    return true;
}

// Stops at the first keyframe the clip refuses; those already set keep their new frames.
bool CSlideClipsPZ::CIntKFStore::Reapply(bool fromLast)
{
    // A copy, because SetKeyframe writes to m_keys while the loop runs.
    const std::vector<CKeyframeValues> keys = m_keys;
    const int count = static_cast<int>(keys.size());
    for (int n = 0; n < count; ++n) {
        // Starting from the last keeps ascending keyframes from running into each other as the
        // slide grows. For times 0, 0.5 and 1, going from 101 to 201 frames moves 0, 50, 100 to 0,
        // 100, 200; from the front, the middle key would land on 100 while the last was still
        // there.
        const int i = fromLast ? count - 1 - n : n;
        if (!SetKeyframe(i, keys[static_cast<size_t>(i)]))
            return false;
    }
    return true;
}

int CSlideClipsPZ::CIntKFStore::SetFrameCount(int frames)
{
    // Read before the base call overwrites it. The base has to store the new count before Reapply,
    // since ToClip computes frames from it.
    const int old = m_frames;
    CIntClipPipeline::SetFrameCount(frames);
    return Reapply(frames >= old) ? 1 : 0;
}

int CSlideClipsPZ::CIntKFStore::SetCrop(const CCropFractions& crop)
{
    CIntClipPipeline::SetCrop(crop);
    // The length is unchanged, so each keyframe returns to the frame it had and the order doesn't
    // matter.
    return Reapply(false) ? 1 : 0;
}

int CSlideClipsPZ::CIntKFStore::SetOrientation(int code)
{
    CIntClipPipeline::SetOrientation(code);
    return Reapply(false) ? 1 : 0;
}

int CSlideClipsPZ::CIntKFStore::SetFitMode(int mode)
{
    CIntClipPipeline::SetFitMode(mode);
    return Reapply(false) ? 1 : 0;
}

// --- CSlideClipsPZ::CIntKFStoreImg / CIntKFStoreVid ---

CSlideClipsPZ::CIntKFStoreImg::CIntKFStoreImg(int width, int height, bool bottomUp, double pixelAspect, int frames)
    : CIntKFStore(&m_picture, &m_pzClip, width, height, frames)
    , m_pzClip(width, height, bottomUp, pixelAspect, &m_picture, 1, 0, 0)
{
}

// Shared end of the three open methods. The fit goes straight to the placement, and Reset then
// gives the element its first keyframes; a failed open leaves both untouched.
bool CSlideClipsPZ::CIntKFStoreImg::Opened(bool ok, int fitMode)
{
    if (!ok)
        return false;
    m_pzClip.GetPlacement().SetFit(fitMode, 0);
    m_pzClip.GetPlacement().Update();
    return Reset();
}

bool CSlideClipsPZ::CIntKFStoreImg::OpenFile(const QString& path, bool autoLevels, double brightness,
                                             double contrast, int requestedWidth, int requestedHeight, int fitMode)
{
    return Opened(m_picture.OpenFile(path, requestedWidth, requestedHeight, autoLevels, brightness, contrast), fitMode);
}

bool CSlideClipsPZ::CIntKFStoreImg::OpenData(const std::uint8_t* bytes, std::size_t size, bool autoLevels,
                                             double brightness, double contrast, int requestedWidth,
                                             int requestedHeight, int fitMode)
{
    return Opened(m_picture.OpenData(bytes, size, requestedWidth, requestedHeight, autoLevels, brightness, contrast),
                  fitMode);
}

bool CSlideClipsPZ::CIntKFStoreImg::OpenBitmap(int id, int fitMode)
{
    return Opened(m_picture.OpenBitmap(id), fitMode);
}

int CSlideClipsPZ::CIntKFStoreImg::SetAdjustment(bool autoLevels, double brightness, double contrast)
{
    return m_picture.ApplyAdjust(autoLevels, brightness, contrast);
}

CSlideClipsPZ::CIntKFStoreVid::CIntKFStoreVid(int width, int height, bool bottomUp, double pixelAspect, int frames,
                                              double frameRate)
    : CIntKFStore(&m_video, &m_pzClip, width, height, frames)
    , m_pzClip(width, height, bottomUp, pixelAspect, &m_video, 1, 0, 0)
{
    // Set at construction, so the rate is in place before Open is called.
    m_video.SetOutputRate(frameRate);
}

bool CSlideClipsPZ::CIntKFStoreVid::Open(const QString& path, const CVideoRange& range, int fitMode,
                                          int requestedWidth, int requestedHeight)
{
    if (!m_video.Open(path, range, requestedWidth, requestedHeight))
        return false;
    m_pzClip.GetPlacement().SetFit(fitMode, 0);
    m_pzClip.GetPlacement().Update();
    return Reset();
}

int CSlideClipsPZ::CIntKFStoreVid::SetVideoRange(const CVideoRange& range)
{
    return m_video.SetTiming(range) ? 1 : 0;
}

// --- CSlideClipsPZ ---

CSlideClipsPZ::CSlideClipsPZ(CTripleBuf* target, double pixelAspect, CTimerBase* timer)
    : CSlideClipsBase(target, pixelAspect, timer)
{
}

// Clearing here, not only in the base destructor, matters because virtual calls made from the base
// destructor no longer reach this class's overrides.
CSlideClipsPZ::~CSlideClipsPZ()
{
    Stop(); // no frame runs into this part of the set while it goes
    Clear();
}

void CSlideClipsPZ::SetDisplayMode(int mode)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        // Takes the border off the selected source before the mode changes; AfterSelect then puts
        // it back only if the new mode is 1 or 2.
        BeforeSelect();
        m_displayMode = mode;
        AfterSelect();
    }
    // Outside the lock's scope: the worker that draws the frame needs the lock, and a recursive
    // mutex only lets the same thread in again.
    Refresh();
}

int CSlideClipsPZ::GetDisplayMode() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_displayMode;
}

// Works on the element still selected, so it has to run before m_selected changes. The border goes
// off whatever the mode.
void CSlideClipsPZ::BeforeSelect()
{
    if (m_selected)
        m_selected->GetSource()->SetBorder(false);
}

void CSlideClipsPZ::AfterSelect()
{
    if (m_selected && (m_displayMode == 1 || m_displayMode == 2))
        m_selected->GetSource()->SetBorder(true);
}

template <class F>
bool CSlideClipsPZ::EditSelected(F&& f, bool refresh)
{
    bool ok = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        // A null selection also gives null here, so having no selected element ends the call
        // without a refresh.
        auto* store = dynamic_cast<CIntKFStore*>(m_selected);
        if (!store)
            return false;
        ok = f(*store);
    }
    // Refreshes even when the edit was refused; the result still reports the refusal.
    if (refresh)
        Refresh();
    return ok;
}

bool CSlideClipsPZ::SetKeyframe(int index, const CKeyframeValues& key)
{
    return EditSelected([&](CIntKFStore& s) { return s.SetKeyframe(index, key); }, true);
}

bool CSlideClipsPZ::InsertKeyframe(int index, const CKeyframeValues& key)
{
    return EditSelected([&](CIntKFStore& s) { return s.InsertKeyframe(index, key); }, true);
}

bool CSlideClipsPZ::DeleteKeyframe(int index)
{
    return EditSelected([&](CIntKFStore& s) { return s.DeleteKeyframe(index); }, true);
}

bool CSlideClipsPZ::ResetKeyframes()
{
    return EditSelected([](CIntKFStore& s) { return s.Reset(); }, false);
}

void CSlideClipsPZ::OnTimerEvent()
{
    const int frame = LayerFrame();
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CBmpView* back = m_target->GetBack();
    if (!back)
        return;
    bool ok = true;
    // A colour is filled in at once. A background picture is copied here only for an empty set,
    // because otherwise the first clip drawn is composited over it.
    if (!m_bkView)
        ok = back->Fill(m_bkColour);
    else if (m_elements.empty())
        ok = CopyBackground(*back);

    const bool outline = m_displayMode == 1 || m_displayMode == 2;
    bool drawn = false;
    // List order is stacking order: later elements land on top of earlier ones.
    for (const ElementPtr& e : m_elements) {
        auto* store = dynamic_cast<CIntKFStore*>(e.get());
        if (!store)
            continue;
        CClipPZBase* clip = store->GetPZClip();
        if (!clip->InRange(frame))
            continue;
        // With nothing selected, mode 2 dims every element, as none matches m_selected.
        const double factor = m_displayMode == 2 && e.get() != m_selected ? 0.1 : 1.0;
        // The first clip drawn lands over the background picture across the whole frame.
        if (!clip->Render(frame, factor) || !clip->CompositeOver(*back, drawn ? nullptr : m_bkView)) {
            ok = false;
            break;
        }
        drawn = true;
    }
    // Covers a set whose clips are all out of range at this frame, where nothing has put the
    // background picture into the buffer yet. The copy stands before "&& ok" so that it runs even
    // after a failure.
    if (m_bkView && !m_elements.empty() && !drawn)
        ok = CopyBackground(*back) && ok;

    auto* selected = dynamic_cast<CIntKFStore*>(m_selected);
    if (outline && selected && selected->GetPZClip()->InRange(frame)) {
        // Composited after all the clips, so the outline lies on top even when later elements
        // cover the selected one.
        CClipPZBase* clip = selected->GetPZClip();
        if (clip->DrawOutline(frame) && clip->CompositeOver(*back, nullptr))
            m_target->Publish();
    } else if (ok) {
        // Without an outline to draw, a frame that failed part-way is not published.
        m_target->Publish();
    }
}

CSlideClipsBase::ElementPtr CSlideClipsPZ::CreatePicture(const QString& path, bool autoLevels, double brightness,
                                                         double contrast, int requestedWidth, int requestedHeight)
{
    // Built with the set's current frame count, which places the default keyframes over the
    // present slide length.
    auto element = std::make_unique<CIntKFStoreImg>(m_width, m_height, m_bottomUp, m_pixelAspect, m_frames);
    // Opens with fit 1 as a starting value, since the factory isn't given the caller's fit. On
    // failure the element is destroyed on return.
    if (!element->OpenFile(path, autoLevels, brightness, contrast, requestedWidth, requestedHeight, 1))
        return nullptr;
    return element;
}

CSlideClipsBase::ElementPtr CSlideClipsPZ::CreatePictureData(const std::uint8_t* bytes, std::size_t size,
                                                             bool autoLevels, double brightness, double contrast,
                                                             int requestedWidth, int requestedHeight)
{
    auto element = std::make_unique<CIntKFStoreImg>(m_width, m_height, m_bottomUp, m_pixelAspect, m_frames);
    if (!element->OpenData(bytes, size, autoLevels, brightness, contrast, requestedWidth, requestedHeight, 1))
        return nullptr;
    return element;
}

CSlideClipsBase::ElementPtr CSlideClipsPZ::CreatePlaceholder(int bitmap)
{
    auto element = std::make_unique<CIntKFStoreImg>(m_width, m_height, m_bottomUp, m_pixelAspect, m_frames);
    if (!element->OpenBitmap(bitmap, 1))
        return nullptr;
    return element;
}

CSlideClipsBase::ElementPtr CSlideClipsPZ::CreateVideo(const QString& path, const CVideoRange& range,
                                                       int requestedWidth, int requestedHeight)
{
    auto element = std::make_unique<CIntKFStoreVid>(m_width, m_height, m_bottomUp, m_pixelAspect, m_frames,
                                                    m_timer->GetFrameRate());
    // Also fails when the video opens but its default keyframes can't be set.
    if (!element->Open(path, range, 1, requestedWidth, requestedHeight))
        return nullptr;
    return element;
}
