/*
 * Keeps the ordered clips of one slide with an optional background, and draws them through a
 * multi-picture effect into a triple buffer. Opening a file, a memory block or a bitmap gives an
 * element, a source with its clip, which gets crop, orientation and fit before it joins the list.
 * The base class holds the list, selection, duration and background under m_lock; its hooks run
 * with that lock held and let the derived set mirror changes into the effect, whose source indices
 * have to match the list. A timer event fills the background, lets the effect draw over it and
 * publishes the result. Edits that redraw do so after releasing the lock.
 */
#include "render/SlideClips.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Maps a fraction of the slide to a frame, so that 0 gives the first frame and 1 the last, with
// rounding to the nearest. For 101 frames, t = 0.25 gives 100 * 0.25 + 0.5 = 25.5, so frame 25;
// for 100 frames, t = 1 gives 99.5, so frame 99. With 0 frames both ends give 0.
int SlideFrameOf(int frames, double t)
{
    const double v = (frames - 1.0) * t + 0.5;
    // NaN would pass through the clamp unchanged, and converting it to int is undefined.
    if (!std::isfinite(v))
        return 0;
    // The clamp comes before the cast because a double outside the range of int cannot be
    // converted.
    return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

// --- CSlideClipsBase::CIntClipPipeline ---

CSlideClipsBase::CIntClipPipeline::CIntClipPipeline(CFrameSrc* source, CClipPipeline* clip, int width, int height,
                                                     int frames)
    : m_source(source)
    , m_clip(clip)
    , m_width(width)
    , m_height(height)
    , m_frames(frames)
{
}

CSlideClipsBase::CIntClipPipeline::~CIntClipPipeline() = default;

// Start and end are remembered as fractions of the slide, so a new length only needs both
// converted again. A clip ending at 1.0 moves its end from 50 to 100 when the slide grows from 50
// to 100 frames.
int CSlideClipsBase::CIntClipPipeline::SetFrameCount(int frames)
{
    m_frames = frames;
    SetStartTime(m_startTime);
    SetEndTime(m_endTime);
    return 1;
}

int CSlideClipsBase::CIntClipPipeline::SetStartTime(double t)
{
    m_startTime = t;
    const int frame = SlideFrameOf(m_frames, t);
    m_clip->SetStartFrame(frame);
    return frame;
}

// The end passed to the clip is one past the frame t falls on: with 100 frames, t = 1 gives 99 + 1
// = 100. With 0 frames, a clip from 0 to 1 still gets start 0 and end 1.
int CSlideClipsBase::CIntClipPipeline::SetEndTime(double t)
{
    m_endTime = t;
    const int frame = SlideFrameOf(m_frames, t) + 1;
    m_clip->SetEndFrame(frame);
    return frame;
}

// The source takes the crop first, so that the placement update after it works from the new
// picture area. SetOrientation keeps the same order.
int CSlideClipsBase::CIntClipPipeline::SetCrop(const CCropFractions& crop)
{
    m_source->SetCrop(crop.x, crop.y, crop.width, crop.height);
    m_clip->GetPlacement().Update();
    return 1;
}

int CSlideClipsBase::CIntClipPipeline::SetOrientation(int code)
{
    m_source->SetOrientation(code);
    m_clip->GetPlacement().Update();
    return 1;
}

int CSlideClipsBase::CIntClipPipeline::SetFitMode(int mode)
{
    m_clip->GetPlacement().SetFit(mode, 0);
    return 1;
}

// Fallback for elements that have no picture adjustment: 0 tells the caller nothing was applied.
// CIntClipImg has its own version.
int CSlideClipsBase::CIntClipPipeline::SetAdjustment(bool, double, double)
{
    return 0;
}

// Fallback for elements without a time range; CIntClipVid has its own version.
int CSlideClipsBase::CIntClipPipeline::SetVideoRange(const CVideoRange&)
{
    return 0;
}

// --- CSlideClipsBase ---

CSlideClipsBase::CSlideClipsBase(CTripleBuf* target, double pixelAspect, CTimerBase* timer)
    : CClockLayer(target, pixelAspect, timer)
{
}

// By the time this runs the derived part is gone and virtual calls stop at this class. A derived
// set whose OnCleared matters therefore has to call Clear in its own destructor.
CSlideClipsBase::~CSlideClipsBase()
{
    EndEvent();
    Clear();
}

// Returns the set to its empty state. OnCleared runs while the elements still exist, so an effect
// can let go of their sources before they are destroyed.
void CSlideClipsBase::Clear()
{
    Stop();
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    OnCleared();
    m_selected = nullptr;
    m_selIndex = -1;
    m_elements.clear();
    // The view came from the background clip, and the clip was built on a plain pointer to the
    // source, so they go in the order view, clip, source.
    m_bkView = nullptr;
    m_bkClip.reset();
    m_bkSource.reset();
    // Opaque black.
    m_bkColour = 0xFF000000u;
    m_duration = 0.0;
    m_frames = 0;
}

// Sets the slide's length and rescales every clip to it. The frame rate is read from the timer
// again each time, so the frame count follows the clock's current rate.
void CSlideClipsBase::SetDuration(double seconds)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_frameRate = m_timer->GetFrameRate();
        m_duration = seconds;
        const double frames = seconds * m_frameRate + 0.5;
        // Rounds to the nearest frame: 3 seconds at 29.97 give 89.91 + 0.5 = 90.41, so 90.
        // Negative durations become 0 frames, and so do values that are not finite.
        m_frames = std::isfinite(frames) ? static_cast<int>(std::clamp(std::trunc(frames), 0.0, 1e9)) : 0;
        for (const ElementPtr& e : m_elements)
            e->SetFrameCount(m_frames);
        // Runs after m_frames is updated, because the derived set passes that value on to its
        // effect.
        OnDurationChanged();
    }
    Refresh();
}

double CSlideClipsBase::GetDuration() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_duration;
}

int CSlideClipsBase::GetFrameCount() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_frames;
}

// Selects clip i, or the last one for -1. In an empty list -1 stays -1 and, like any other index
// out of range, clears the selection and returns false. The select hooks and the redraw run in
// either case.
bool CSlideClipsBase::SelectClip(int i)
{
    bool selected = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        BeforeSelect();
        const int count = static_cast<int>(m_elements.size());
        if (i == -1)
            i = count - 1;
        if (i >= 0 && i < count) {
            m_selected = m_elements[static_cast<size_t>(i)].get();
            m_selIndex = i;
        } else {
            m_selected = nullptr;
            m_selIndex = -1;
        }
        AfterSelect();
        selected = m_selected != nullptr;
    }
    Refresh();
    return selected;
}

int CSlideClipsBase::GetSelectedIndex() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_selIndex;
}

int CSlideClipsBase::GetClipCount() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return static_cast<int>(m_elements.size());
}

// The list keeps ownership and the lock is released on return, so the pointer holds only until the
// element is replaced, removed or cleared.
CSlideClipsBase::CIntClipPipeline* CSlideClipsBase::GetElement(int i) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return i >= 0 && i < static_cast<int>(m_elements.size()) ? m_elements[static_cast<size_t>(i)].get() : nullptr;
}

// Runs an edit on the selected element under the lock, so the element cannot leave the list
// meanwhile. Without a selection it returns 0 and does not redraw; otherwise it redraws whatever
// the edit returned, even 0.
template <class F>
int CSlideClipsBase::ForSelected(F&& f)
{
    int result = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!m_selected)
            return 0;
        result = f(*m_selected);
    }
    Refresh();
    return result;
}

int CSlideClipsBase::SetCrop(const CCropFractions& crop)
{
    return ForSelected([&](CIntClipPipeline& e) { return e.SetCrop(crop); });
}

int CSlideClipsBase::SetOrientation(int code)
{
    return ForSelected([&](CIntClipPipeline& e) { return e.SetOrientation(code); });
}

int CSlideClipsBase::SetFitMode(int mode)
{
    return ForSelected([&](CIntClipPipeline& e) { return e.SetFitMode(mode); });
}

// 0 can mean that nothing is selected, that the element does not support adjustment, or that its
// picture refused it.
int CSlideClipsBase::SetAdjustment(bool autoLevels, double brightness, double contrast)
{
    return ForSelected([&](CIntClipPipeline& e) { return e.SetAdjustment(autoLevels, brightness, contrast); });
}

int CSlideClipsBase::SetVideoRange(const CVideoRange& range)
{
    return ForSelected([&](CIntClipPipeline& e) { return e.SetVideoRange(range); });
}

// Inserts after the selected clip, or at the end when none is selected, and selects the new clip.
// With three clips and clip 0 selected, the new one gets index 1 and the old clips 1 and 2 become
// 2 and 3. Successive adds therefore keep their order. A null element gives -1 and changes
// nothing.
int CSlideClipsBase::AddClip(ElementPtr element, bool refresh)
{
    if (!element)
        return -1;
    int index = -1;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        // Saved before the selection moves, because the hook tells the effect which source the new
        // one follows.
        const int previous = m_selIndex;
        // Taken before the move, which leaves element null.
        CIntClipPipeline* raw = element.get();
        BeforeSelect();
        if (m_selected) {
            index = m_selIndex + 1;
            m_elements.insert(m_elements.begin() + index, std::move(element));
        } else {
            m_elements.push_back(std::move(element));
            index = static_cast<int>(m_elements.size()) - 1;
        }
        m_selected = raw;
        m_selIndex = index;
        AfterSelect();
        OnClipAdded(previous, raw);
    }
    if (refresh)
        Refresh();
    return index;
}

// Swaps the selected clip in place, so its index and the selection index stay the same. False when
// nothing is selected or the element is null.
bool CSlideClipsBase::ReplaceClip(ElementPtr element)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!m_selected || !element)
            return false;
        CIntClipPipeline* raw = element.get();
        // This destroys the old element, while the effect gets the new source only in
        // OnClipReplaced. The lock held across both keeps a timer event from drawing in between.
        m_elements[static_cast<size_t>(m_selIndex)] = std::move(element);
        m_selected = raw;
        AfterSelect();
        OnClipReplaced(raw);
    }
    Refresh();
    return true;
}

// With nothing selected there is nothing to do, and the result is still true. False means only
// that CanRemoveClip refused.
bool CSlideClipsBase::RemoveSelectedClip(bool refresh)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_selected) {
            // Has to come before the erase: CSlideClipsAdj takes the source out of the effect in
            // this call, which needs the index still valid and the clip still alive.
            if (!CanRemoveClip())
                return false;
            m_elements.erase(m_elements.begin() + m_selIndex);
            // The same index now names the clip that followed. Removing clip 1 of three selects
            // the former clip 2 at index 1; removing the last clip leaves no selection.
            if (m_selIndex < static_cast<int>(m_elements.size())) {
                m_selected = m_elements[static_cast<size_t>(m_selIndex)].get();
            } else {
                m_selected = nullptr;
                m_selIndex = -1;
            }
            AfterSelect();
        }
    }
    if (refresh)
        Refresh();
    return true;
}

// Size to decode for, enlarged so that the cropped part still has enough pixels at the wanted
// zoom. For a frame of 1920 x 1080, factor 2 and a crop of 0.5 x 0.8, the smaller side 0.5 gives
// 7680 x 4320. One side serves both axes, which keeps the frame's proportions. An unknown factor,
// such as -1, counts as 2.
void CSlideClipsBase::RequestedSize(double sizeFactor, const CCropFractions& crop, int* w, int* h) const
{
    const double factor = sizeFactor > 0.0 && std::isfinite(sizeFactor) ? sizeFactor : 2.0;
    double side = std::min(crop.width, crop.height);
    // Written as a negated comparison so that NaN is caught along with zero and negative sides;
    // the picture then counts as uncropped.
    if (!(side > 0.0) || !std::isfinite(side))
        side = 1.0;
    auto size = [&](int frame) {
        // Kept between 1 and 65536, so a tiny crop cannot ask for an endless size or overflow the
        // int.
        return static_cast<int>(std::clamp(std::trunc(frame * factor / side), 1.0, 65536.0));
    };
    *w = size(m_width);
    *h = size(m_height);
}

// Sets up the element before it enters the list, so no frame shows it half configured. A null
// element from a failed open, or a setter returning 0, gives -1; the element is then freed and the
// list is untouched.
int CSlideClipsBase::AddOpened(ElementPtr element, const CCropFractions& crop, int orientation, int fitMode,
                               bool refresh)
{
    if (!element || !element->SetCrop(crop) || !element->SetOrientation(orientation) || !element->SetFitMode(fitMode))
        return -1;
    return AddClip(std::move(element), refresh);
}

// As AddOpened, but on failure the selected clip stays as it was.
bool CSlideClipsBase::ReplaceOpened(ElementPtr element, const CCropFractions& crop, int orientation, int fitMode)
{
    if (!element || !element->SetCrop(crop) || !element->SetOrientation(orientation) || !element->SetFitMode(fitMode))
        return false;
    return ReplaceClip(std::move(element));
}

// The size is worked out first because the picture is decoded while it is being opened, and the
// crop decides how large that must be.
int CSlideClipsBase::AddPicture(const QString& path, bool autoLevels, double brightness, double contrast,
                                const CCropFractions& crop, int orientation, int fitMode, double sizeFactor,
                                bool refresh)
{
    int w = 0, h = 0;
    RequestedSize(sizeFactor, crop, &w, &h);
    return AddOpened(CreatePicture(path, autoLevels, brightness, contrast, w, h), crop, orientation, fitMode, refresh);
}

int CSlideClipsBase::AddPictureData(const std::uint8_t* bytes, std::size_t size, bool autoLevels, double brightness,
                                    double contrast, const CCropFractions& crop, int orientation, int fitMode,
                                    double sizeFactor, bool refresh)
{
    int w = 0, h = 0;
    RequestedSize(sizeFactor, crop, &w, &h);
    return AddOpened(CreatePictureData(bytes, size, autoLevels, brightness, contrast, w, h), crop, orientation,
                     fitMode, refresh);
}

int CSlideClipsBase::AddVideo(const QString& path, const CVideoRange& range, const CCropFractions& crop,
                              int orientation, int fitMode, bool refresh, double sizeFactor)
{
    int w = 0, h = 0;
    RequestedSize(sizeFactor, crop, &w, &h);
    return AddOpened(CreateVideo(path, range, w, h), crop, orientation, fitMode, refresh);
}

// Takes no size factor: the bitmap is chosen by number and opened as it is.
int CSlideClipsBase::AddPlaceholder(int bitmap, const CCropFractions& crop, int orientation, int fitMode,
                                    bool refresh)
{
    return AddOpened(CreatePlaceholder(bitmap), crop, orientation, fitMode, refresh);
}

bool CSlideClipsBase::ReplacePicture(const QString& path, bool autoLevels, double brightness, double contrast,
                                     const CCropFractions& crop, int orientation, int fitMode, double sizeFactor)
{
    int w = 0, h = 0;
    RequestedSize(sizeFactor, crop, &w, &h);
    return ReplaceOpened(CreatePicture(path, autoLevels, brightness, contrast, w, h), crop, orientation, fitMode);
}

bool CSlideClipsBase::ReplacePictureData(const std::uint8_t* bytes, std::size_t size, bool autoLevels,
                                         double brightness, double contrast, const CCropFractions& crop,
                                         int orientation, int fitMode, double sizeFactor)
{
    int w = 0, h = 0;
    RequestedSize(sizeFactor, crop, &w, &h);
    return ReplaceOpened(CreatePictureData(bytes, size, autoLevels, brightness, contrast, w, h), crop, orientation,
                         fitMode);
}

bool CSlideClipsBase::ReplaceVideo(const QString& path, const CVideoRange& range, const CCropFractions& crop,
                                   int orientation, int fitMode, double sizeFactor)
{
    int w = 0, h = 0;
    RequestedSize(sizeFactor, crop, &w, &h);
    return ReplaceOpened(CreateVideo(path, range, w, h), crop, orientation, fitMode);
}

// Drops any background picture as well, because FillBackground prefers a picture to the colour.
// The alpha is forced to opaque: 0x00102030 is stored as 0xFF102030.
void CSlideClipsBase::SetBackgroundColor(std::uint32_t colour)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_bkColour = colour | 0xFF000000u;
        m_bkView = nullptr;
        m_bkClip.reset();
        m_bkSource.reset();
    }
    Refresh();
}

// The picture is decoded for the frame size without adjustment. If it cannot be opened, the
// present background stays.
bool CSlideClipsBase::SetBackgroundPicture(const QString& path, int fitMode)
{
    auto source = std::make_unique<CFrameSrcImage>();
    if (!source->OpenFile(path, m_width, m_height, false, 0.0, 0.0))
        return false;
    return SetBackgroundSource(std::move(source), fitMode);
}

bool CSlideClipsBase::SetBackgroundPictureData(const std::uint8_t* bytes, std::size_t size, int fitMode)
{
    auto source = std::make_unique<CFrameSrcImage>();
    if (!source->OpenData(bytes, size, m_width, m_height, false, 0.0, 0.0))
        return false;
    return SetBackgroundSource(std::move(source), fitMode);
}

// Installs a decoded picture as the background. Unlike a failed open, a failed drawing removes the
// previous picture too, and frames fall back to the colour.
bool CSlideClipsBase::SetBackgroundSource(std::unique_ptr<CFrameSrcImage> source, int fitMode)
{
    // Drawn once here, outside the lock; frames only copy it afterwards.
    auto clip = std::make_unique<CClipAdjImage>(m_width, m_height, m_bottomUp, m_pixelAspect, source.get(),
                                                fitMode == 1 ? 2 : fitMode, 0, 0);
    // A range of one frame, so that the single Render of frame 0 lies inside it.
    clip->SetStartFrame(0);
    clip->SetEndFrame(1);
    CBmpView* view = nullptr;
    if (!clip->Render(0, &view, nullptr) || !view) {
        // The clip goes before the source it points to.
        clip.reset();
        source.reset();
        view = nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_bkView = nullptr;
        // Assigning the clip first destroys the old clip while its old source still exists. The
        // view stays valid through the move, since only ownership changes hands and the clip
        // object stays where it is.
        m_bkClip = std::move(clip);
        m_bkSource = std::move(source);
        m_bkView = view;
    }
    Refresh();
    return view != nullptr;
}

bool CSlideClipsBase::HasBackgroundPicture() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_bkView != nullptr;
}

bool CSlideClipsBase::OnClipAdded(int, CIntClipPipeline*)
{
    return true;
}

bool CSlideClipsBase::OnClipReplaced(CIntClipPipeline*)
{
    return true;
}

bool CSlideClipsBase::CanRemoveClip()
{
    return true;
}

// False makes the timer event give up the frame without publishing it.
bool CSlideClipsBase::FillBackground(CBmpView& back)
{
    return m_bkView ? CopyBackground(back) : back.Fill(m_bkColour);
}

// Copies only the area both bitmaps share, so a difference in size cannot run past the end of
// either. The C4 copy handles four bytes per pixel.
bool CSlideClipsBase::CopyBackground(CBmpView& back)
{
    return m_bkView &&
           CVexa::ippiCopy_8u_C4R(m_bkView->pixels, m_bkView->stride, back.pixels, back.stride,
                                  {std::min(back.width, m_bkView->width), std::min(back.height, m_bkView->height)}) ==
               ippStsNoErr;
}

// --- CSlideClipsAdj ---

void CSlideClipsAdj::CEffectSrc::SetTransform(double scaleX, double scaleY, double posX, double posY,
                                               double rotation, double opacity)
{
    // The order changes here: the effect passes scale before position, while the clip's parameters
    // start with the position.
    m_clip->SetTransform({posX, posY, scaleX, scaleY, rotation, opacity});
}

void CSlideClipsAdj::CEffectSrc::GetTransform(double* scaleX, double* scaleY, double* posX, double* posY,
                                               double* rotation, double* opacity)
{
    // Each output may be null when the effect does not need that value.
    const CClipParams& p = m_clip->GetTransform();
    if (scaleX)
        *scaleX = p.scaleX;
    if (scaleY)
        *scaleY = p.scaleY;
    if (posX)
        *posX = p.posX;
    if (posY)
        *posY = p.posY;
    if (rotation)
        *rotation = p.rotation;
    if (opacity)
        *opacity = p.opacity;
}

// Gives the effect the clip's picture for a frame. 0 means the clip failed to render. 1 without a
// view means there is nothing to draw; the outputs are then left untouched, so the caller has to
// set them beforehand.
int CSlideClipsAdj::CEffectSrc::GetFrame(int frame, std::uint8_t** pixels, int* stride, EffectRect* rect)
{
    CBmpView* view = nullptr;
    PixelRect area;
    if (!m_clip->Render(frame, &view, &area))
        return 0;
    if (view) {
        if (pixels)
            *pixels = view->pixels;
        if (stride)
            *stride = view->SignedStride();
        if (rect)
            *rect = EffectRect{area.left, area.top, area.right, area.bottom};
    }
    return 1;
}

CSlideClipsAdj::CIntClip::CIntClip(CFrameSrc* source, CClipAdjBase* clip, int width, int height, int frames)
    : CIntClipPipeline(source, clip, width, height, frames)
    , m_effectSource(clip)
{
}

// The base is constructed before the members, so it receives the addresses of a picture and a clip
// that do not exist yet and may only store them. The times reach through to the clip and are
// therefore set in the body.
CSlideClipsAdj::CIntClipImg::CIntClipImg(int width, int height, bool bottomUp, double pixelAspect, int frames)
    : CIntClip(&m_picture, &m_adjClip, width, height, frames)
    , m_adjClip(width, height, bottomUp, pixelAspect, &m_picture, 1, 0, 0)
{
    // The clip spans the whole slide by default.
    SetStartTime(0.0);
    SetEndTime(1.0);
}

int CSlideClipsAdj::CIntClipImg::SetAdjustment(bool autoLevels, double brightness, double contrast)
{
    return m_picture.ApplyAdjust(autoLevels, brightness, contrast);
}

CSlideClipsAdj::CIntClipVid::CIntClipVid(int width, int height, bool bottomUp, double pixelAspect, int frames,
                                         double frameRate)
    : CIntClip(&m_video, &m_adjClip, width, height, frames)
    , m_adjClip(width, height, bottomUp, pixelAspect, &m_video, 1, 0, 0)
{
    // Set at construction, so the rate is in place before CreateVideo opens the file.
    m_video.SetOutputRate(frameRate);
    SetStartTime(0.0);
    SetEndTime(1.0);
}

int CSlideClipsAdj::CIntClipVid::SetVideoRange(const CVideoRange& range)
{
    return m_video.SetTiming(range) ? 1 : 0;
}

CSlideClipsAdj::CSlideClipsAdj(CTripleBuf* target, double pixelAspect, CTimerBase* timer)
    : CSlideClipsBase(target, pixelAspect, timer)
{
}

CSlideClipsAdj::~CSlideClipsAdj()
{
    Stop(); // no frame runs into this part of the set while it goes
    // Called here, while OnCleared still reaches this class and detaches the effect. The base
    // destructor then clears a set that is already empty.
    Clear();
}

// Connects an effect to the clips already loaded, or disconnects with null. The effect is not
// owned: it has to stay alive until it is replaced here or the set is cleared.
bool CSlideClipsAdj::SetEffect(IEffectMulti* effect)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_effect)
        m_effect->Detach();
    m_effect = effect;
    if (!m_effect)
        return true;
    // Starts the new effect without sources, so clips it had before are not mixed in. This also
    // makes it possible to pass the current effect again.
    m_effect->Detach();
    OnDurationChanged();
    m_effect->SetFrameSize(m_width, m_height);
    // Each insert returns the index of the new source, which the next one follows. Three clips are
    // inserted after -1, 0 and 1 and so keep the order of the list.
    int position = -1;
    for (const ElementPtr& e : m_elements)
        if (auto* clip = dynamic_cast<CIntClip*>(e.get()))
            position = m_effect->InsertSource(position, clip->GetEffectSource());
    return true;
}

IEffectMulti* CSlideClipsAdj::GetEffect() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_effect;
}

// Draws one frame. Without a back buffer, a filled background or an effect nothing is published,
// so the last published picture stays.
void CSlideClipsAdj::OnTimerEvent()
{
    const int frame = LayerFrame();
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CBmpView* back = m_target->GetBack();
    if (!back || !FillBackground(*back) || !m_effect)
        return;
    // Here 0 is success, unlike the clip calls, where 0 means failure.
    if (m_effect->Render(frame, back->pixels, back->SignedStride()) == 0)
        m_target->Publish();
}

bool CSlideClipsAdj::OnClipAdded(int previousIndex, CIntClipPipeline* element)
{
    auto* clip = dynamic_cast<CIntClip*>(element);
    if (!m_effect || !clip)
        return true;
    // True only if the effect put the source at the clip's index in the list; replacing and
    // removing address sources by that index.
    return m_effect->InsertSource(previousIndex, clip->GetEffectSource()) == m_selIndex;
}

bool CSlideClipsAdj::OnClipReplaced(CIntClipPipeline* element)
{
    auto* clip = dynamic_cast<CIntClip*>(element);
    if (m_effect && clip)
        m_effect->ReplaceSource(m_selIndex, clip->GetEffectSource());
    return true;
}

// More than a question: with an effect set, this already takes the source out of it. Call it only
// when the clip is erased right afterwards, or the indices of effect and list drift apart.
bool CSlideClipsAdj::CanRemoveClip()
{
    return !m_effect || m_effect->RemoveSource(m_selIndex) != 0;
}

// Without an effect the count simply waits in m_frames until SetEffect calls this again.
void CSlideClipsAdj::OnDurationChanged()
{
    if (m_effect)
        m_effect->SetFrameCount(m_frames);
}

// Also forgets the effect, so after Clear nothing is drawn until SetEffect is called again.
void CSlideClipsAdj::OnCleared()
{
    if (m_effect)
        m_effect->Detach();
    m_effect = nullptr;
}

CSlideClipsBase::ElementPtr CSlideClipsAdj::CreatePicture(const QString& path, bool autoLevels, double brightness,
                                                          double contrast, int requestedWidth, int requestedHeight)
{
    auto element = std::make_unique<CIntClipImg>(m_width, m_height, m_bottomUp, m_pixelAspect, m_frames);
    if (!element->Source().OpenFile(path, requestedWidth, requestedHeight, autoLevels, brightness, contrast))
        return nullptr;
    // The clip was built around a source that was not open yet, so its placement is brought up to
    // date now that the picture is known. The other Create methods do the same.
    element->GetClip()->GetPlacement().Update();
    return element;
}

CSlideClipsBase::ElementPtr CSlideClipsAdj::CreatePictureData(const std::uint8_t* bytes, std::size_t size,
                                                              bool autoLevels, double brightness, double contrast,
                                                              int requestedWidth, int requestedHeight)
{
    auto element = std::make_unique<CIntClipImg>(m_width, m_height, m_bottomUp, m_pixelAspect, m_frames);
    if (!element->Source().OpenData(bytes, size, requestedWidth, requestedHeight, autoLevels, brightness, contrast))
        return nullptr;
    element->GetClip()->GetPlacement().Update();
    return element;
}

// A bitmap that cannot be opened gives null, which AddPlaceholder reports as -1.
CSlideClipsBase::ElementPtr CSlideClipsAdj::CreatePlaceholder(int bitmap)
{
    auto element = std::make_unique<CIntClipImg>(m_width, m_height, m_bottomUp, m_pixelAspect, m_frames);
    if (!element->Source().OpenBitmap(bitmap))
        return nullptr;
    element->GetClip()->GetPlacement().Update();
    return element;
}

CSlideClipsBase::ElementPtr CSlideClipsAdj::CreateVideo(const QString& path, const CVideoRange& range,
                                                        int requestedWidth, int requestedHeight)
{
    auto element = std::make_unique<CIntClipVid>(m_width, m_height, m_bottomUp, m_pixelAspect, m_frames,
                                                 m_timer->GetFrameRate());
    if (!element->Source().Open(path, range, requestedWidth, requestedHeight))
        return nullptr;
    element->GetClip()->GetPlacement().Update();
    return element;
}
