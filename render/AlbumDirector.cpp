/*
 * Turns an album into composed frames, driven by a clock. BuildTimeline lays the slides out as
 * alternating transition and display segments, counted in frames. Three slots, addressed relative
 * to m_currentSlot, hold the current, next and previous slide, so moving by one slide loads only
 * one. For each frame RenderFrame has Locate find the segment and shift the slots, has KeepRunning
 * start or stop their models, and then composes picture, captions and logo. Neighbours may load on
 * the CLoadWorker thread; a slot's pending load has to be collected before its model is used
 * again.
 */
#include "render/AlbumDirector.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "render/PosterLoader.h"
#include "util/Settings.h"

#include <algorithm>
#include <cmath>

// Allocates a 4-byte-per-pixel block and attaches a zeroed view to it. The view's stride is
// negative, marking the rows as stored bottom-up. Returns the positive row step in bytes, which
// can exceed width * 4, or 0 when the allocation fails; the view is then not attached.
int MakeFrameBlock(int width, int height, CVexaBlock& pixels, CBmpView& view)
{
    int step = 0;
    pixels.reset(CVexa::ippiMalloc_8u_C4(std::max(width, 1), std::max(height, 1), &step));
    if (!pixels)
        return 0;
    view.Attach(pixels.get(), width, height, -step);
    view.Fill(0);
    return step;
}

// --- Loads ahead --------------------------------------------------------------------------

CLoadWorker::CLoadWorker()
    : m_thread([this] { ThreadProc(); })
{
}

// The flag is set under the lock so that the worker cannot miss it between testing its condition
// and going to sleep. Work already queued still runs before the join returns.
CLoadWorker::~CLoadWorker()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// The future is taken before the task moves into the queue. An exception thrown by the work is
// stored in it and comes out at get().
std::future<bool> CLoadWorker::Run(std::function<bool()> work)
{
    std::packaged_task<bool()> task(std::move(work));
    std::future<bool> result = task.get_future();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_all();
    return result;
}

// One thread serves the queue, so loads run one at a time in the order they were queued.
void CLoadWorker::ThreadProc()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_quit || !m_queue.empty(); });
        // Quitting is tested through the empty queue, which is what lets the remaining work finish
        // first.
        if (m_queue.empty())
            return; // quit, nothing left
        std::packaged_task<bool()> task = std::move(m_queue.front());
        m_queue.pop_front();
        // The lock is dropped during the load, so Run can queue more without waiting for it.
        hold.unlock();
        task();
        hold.lock();
    }
}

// --- Effect source ------------------------------------------------------------------------

void CAlbumDirector::CEffectSrc::Hold()
{
    // Pins the front buffer: until Release, GetFrame hands out this picture and does not acquire a
    // newer one, whatever the renderer publishes in between.
    m_buffer->AcquireFront();
    m_held = true;
}

int CAlbumDirector::CEffectSrc::GetFrame(std::uint8_t** pixels, int* stride)
{
    // Unless Hold came first, the front is acquired here, when the effect asks. On 0 the outputs
    // are left untouched.
    if (!m_held && !m_buffer->AcquireFront())
        return 0;
    const CBmpView* front = m_buffer->GetFront();
    if (!front || !front->pixels)
        return 0;
    *pixels = front->pixels;
    *stride = front->SignedStride();
    return 1;
}

// --- Construction -------------------------------------------------------------------------

CAlbumDirector::CAlbumDirector(int width, int height, double pixelAspect, CTimerBase* clock, bool captionLayer,
                               const PixelRect* viewRect)
    : m_width(width)
    , m_height(height)
    , m_viewRect(viewRect ? *viewRect : PixelRect{0, 0, width, height})
    , m_pixelAspect(pixelAspect)
    , m_clock(clock)
    , m_effects(std::make_unique<CEffectMgr>())
    , m_loader(std::make_unique<CLoadWorker>())
{
    for (auto& slotPtr : m_slots) {
        slotPtr = std::make_unique<Slot>();
        Slot& slot = *slotPtr;
        for (int i = 0; i < 3; ++i)
            MakeFrameBlock(width, height, slot.pixels[i], slot.views[i]);
        // Both buffers share the same three views and one lock. The model and the effect source
        // work on the view rectangle, while RenderFrame takes the whole frame.
        slot.fullBuf.Init(&slot.lock, slot.views);
        slot.viewBuf.Init(&slot.lock, slot.views, viewRect ? &m_viewRect : nullptr);
        slot.model = std::make_unique<CRenderModelBuilder>(&slot.viewBuf, pixelAspect, clock);
        slot.effectSource = std::make_unique<CEffectSrc>(&slot.viewBuf);
        MakeFrameBlock(width, height, slot.transitionPixels, slot.transitionView);
        // Effects are sized to the view rectangle, so they draw from its start inside the
        // full-size transition view.
        slot.transitionTarget =
            viewRect ? slot.transitionView.GetRectStart(m_viewRect) : slot.transitionView.pixels;
    }
    if (captionLayer) {
        for (int i = 0; i < 3; ++i)
            MakeFrameBlock(width, height, m_textPixels[i], m_textViews[i]);
        m_textFull.Init(&m_textLock, m_textViews);
        m_textView.Init(&m_textLock, m_textViews, viewRect ? &m_viewRect : nullptr);
        m_text = std::make_unique<CAlbumTextBuilder>(&m_textView, pixelAspect, clock, true);
    }
    // One stride serves all frame blocks, as they are allocated at the same size: effects get it
    // as it is, bottom-up, and ComposeOver negates it into a positive step.
    m_outStride = -MakeFrameBlock(width, height, m_outPixels, m_outView);
}

CAlbumDirector::~CAlbumDirector()
{
    // Order matters: pending loads are finished, then the loader thread is joined, since its tasks
    // hold raw model pointers. Only then may the models go, and the effect manager goes after the
    // clones made from its effects.
    Clear();
    m_loader.reset();
    m_text.reset();
    m_logoView.reset();
    for (auto& slot : m_slots) {
        slot->transition.reset(); // holds the effect sources
        slot->model.reset();      // draws into the triple buffers
        slot.reset();
    }
    m_effects.reset();
}

int CAlbumDirector::FramesOf(double seconds) const
{
    // Rounds to the nearest frame: 2.5 seconds at 25 frames a second are 62.5, which gives 63. The
    // clamp keeps the cast within int, and a result that is not finite gives 0.
    const double v = seconds * m_clock->GetFrameRate() + 0.5;
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

void CAlbumDirector::GetFrameSize(int* width, int* height) const
{
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
}

// --- Album and timeline -------------------------------------------------------------------

bool CAlbumDirector::SetAlbum(CAlbum* album, IAssetLoader* assets, int skip, int count, bool endTransitions)
{
    // Clear also resets m_assets, so the new loader is stored after it.
    Clear();
    m_assets = assets;
    // The result is not used: an album plays without its logo when that cannot be loaded.
    PrepareLogo();
    if (!album)
        return false;
    return BuildTimeline(*album, skip, count, endTransitions);
}

// Takes count slides from index skip on, or all the rest when count is negative. Returns false
// when that leaves no slide.
bool CAlbumDirector::BuildTimeline(CAlbum& album, int skip, int count, bool endTransitions)
{
    const auto& slides = album.GetSlides();
    if (slides.empty())
        return false;
    const size_t total = slides.size();
    size_t i = static_cast<size_t>(std::clamp(skip, 0, static_cast<int>(total)));
    double t = 0.0;
    int a = 0;
    for (int taken = 0; i < total && (count < 0 || taken < count); ++i, ++taken) {
        CSlide* slide = slides[i].get();
        // Captions start with the slide's transition, not with its display time.
        if (m_text)
            m_text->AddSlideCaptions(slide, t);
        double display = 0.0;
        double transition = 0.0;
        slide->GetDurations(&display, &transition, nullptr);
        t += transition;
        // Both ends come from the running time in seconds, so rounding errors do not add up. At 25
        // frames a second a transition of 1 second and a display of 3 give [0, 25) and [25, 100),
        // both with slideStart 0; the next slide starts at 100.
        const int e1 = FramesOf(t);
        m_segments.push_back({CAlbumSegment::kTransition, a, e1, a, slide->GetEffect(), slide});
        t += display;
        const int e2 = FramesOf(t);
        m_segments.push_back({CAlbumSegment::kDisplay, e1, e2, a, QString(), slide});
        m_displaySegments.push_back(static_cast<int>(m_segments.size()) - 1);
        a = e2;
    }
    if (m_text)
        m_text->Start(0);
    if (m_segments.empty())
        return false;

    QString name;
    double u = 0.0;
    // The closing transition is that of the first slide left out, or the album's own when the
    // range runs to the last slide.
    if (i < total) {
        slides[i]->GetDurations(nullptr, &u, nullptr);
        name = slides[i]->GetEffect();
    } else {
        album.GetTransition(&name, &u);
    }
    const int e3 = FramesOf(t + u);
    if (endTransitions) {
        m_segments.push_back({CAlbumSegment::kTransition, a, e3, a, name, nullptr});
    } else {
        // The first slide starts at once, the last one holds to the end.
        CAlbumSegment& last = m_segments[static_cast<size_t>(m_displaySegments.back())];
        // With one slide of [0, 25) and [25, 100) and a closing transition of 25 frames, the
        // display becomes [0, 125) and both transitions are empty. They stay in the list because
        // the index arithmetic counts on a transition on either side of each display.
        last.end = e3;
        last.effectName.clear();
        CAlbumSegment& opening = m_segments.front();
        opening.end = opening.start;
        opening.effectName.clear();
        CAlbumSegment& first = m_segments[1];
        first.start = opening.start;
        first.slideStart = opening.start;
        m_segments.push_back({CAlbumSegment::kTransition, e3, e3, e3, name, nullptr});
    }
    m_totalFrames = e3;
    m_current = 0;
    // An empty opening needs no special case: frame 0 is not inside it, so Locate steps on to
    // segment 1, which is already the current display, and shifts nothing.
    m_currentDisplay = 1;
    m_currentSlot = 0;
    // A slide whose media cannot be loaded shows what did load (at least its background),
    // the first slide as much as any other: the album has its frames all the same.
    Shift(3, true);
    return true;
}

int CAlbumDirector::GetSlideFrame(int i, bool first) const
{
    if (i < 0 || i >= static_cast<int>(m_displaySegments.size()))
        return 0;
    // The frames of the display segment, without the transition before it; the end is exclusive.
    // The index counts the slides taken into the timeline, not those of the album.
    const CAlbumSegment& seg = m_segments[static_cast<size_t>(m_displaySegments[static_cast<size_t>(i)])];
    return first ? seg.start : seg.end;
}

void CAlbumDirector::Clear()
{
    // Comes first because loads in progress still use the models and the asset loader.
    FinishLoads();
    m_totalFrames = 0;
    if (m_text)
        m_text->Clear();
    for (auto& slot : m_slots) {
        slot->model->Reset(true);
        slot->slide = nullptr;
        slot->fullBuf.ClearBack(0);
        slot->fullBuf.Publish();
        slot->transition.reset();
        slot->transitionView.Fill(0);
    }
    // With -1 here RenderFrame, Locate and Reload refuse to work until a new timeline is built.
    m_current = -1;
    m_currentDisplay = -1;
    m_assets = nullptr;
    m_currentSlot = 0;
    m_segments.clear();
    m_displaySegments.clear();
}

// --- Slots --------------------------------------------------------------------------------

void CAlbumDirector::SetupTransition(int slotIndex, int seg, int outgoing, int incoming)
{
    Slot& slot = *m_slots[static_cast<size_t>(slotIndex)];
    slot.transition.reset();
    if (seg < 0 || seg >= static_cast<int>(m_segments.size()))
        return;
    const CAlbumSegment& s = m_segments[static_cast<size_t>(seg)];
    const int length = s.end - s.start;
    // Too short for an effect. RenderFrame shows the incoming slide for a single frame, and an
    // empty segment is never rendered.
    if (length <= 1)
        return;
    // An unknown or empty name falls back to the first transition effect. With none at all the
    // transition's frames stay transparent black.
    CEffect* effect = s.effectName.isEmpty() ? nullptr : m_effects->FindEffect(kEffectTransition, s.effectName, true);
    if (!effect)
        effect = m_effects->GetFirstEffect(kEffectTransition);
    if (!effect)
        return;
    EffectClone clone(effect->Clone());
    if (!clone)
        return;
    // The closing transition has no slide, so its clone keeps the settings it came with.
    if (s.slide) {
        const CEffectSettingList& settings = s.slide->GetEffectSettings();
        clone->ApplySettings(settings.empty() ? nullptr : &settings);
    }
    // Size, length and sources are in place before Reset. The sources belong to the slots, so the
    // clone has to go before they do.
    clone->SetFrameSize(m_viewRect.Width(), m_viewRect.Height());
    clone->SetFrameCount(length);
    clone->SetSources(m_slots[static_cast<size_t>(outgoing)]->effectSource.get(),
                      m_slots[static_cast<size_t>(incoming)]->effectSource.get());
    clone->Reset();
    slot.transition = std::move(clone);
}

bool CAlbumDirector::LoadSlot(int slotIndex, int seg, bool wait, bool ahead)
{
    Slot& slot = *m_slots[static_cast<size_t>(slotIndex)];
    // A load still running for this slot uses the same model, so it is waited for; its result no
    // longer matters.
    if (slot.loading.valid())
        slot.loading.get();
    const CAlbumSegment* s =
        seg >= 0 && seg < static_cast<int>(m_segments.size()) ? &m_segments[static_cast<size_t>(seg)] : nullptr;
    CSlide* slide = s ? s->slide : nullptr;
    const bool multiItem = slide && !slide->GetRenderedVideo();
    slot.slide = slide;
    slot.startFrame = s ? s->slideStart : 0;
    // Real time: the model loads and starts by itself, so true only says that the load was handed
    // over.
    if (!wait) {
        slot.model->LoadAsync(slide, m_assets, multiItem, slot.startFrame);
        return true;
    }
    if (slide && ahead) {
        // The model must not draw while the worker loads into it; FinishLoad starts it again once
        // the slide is needed.
        slot.model->Stop();
        CRenderModelBuilder* model = slot.model.get();
        IAssetLoader* assets = m_assets;
        // The worker loads a copy: the album's slide may be replaced (a commit, an undo, a new
        // project) before the load is done. Its length is taken here, where the album is.
        const double duration = slide->GetTotalDuration();
        std::shared_ptr<CSlide> copy = slide->Clone();
        copy->SetContainer(nullptr);
        // The copy is held by a shared_ptr because std::function needs a copyable closure. The
        // model is a raw pointer, valid because the loader is destroyed before the slots.
        slot.loading = m_loader->Run([model, copy, duration, assets, multiItem] {
            model->WaitLoader();
            return model->LoadCopy(copy, duration, assets, multiItem);
        });
        return true;
    }
    const bool loaded = slot.model->Load(slide, m_assets, multiItem, true, true);
    // A slide whose media failed still shows what loaded (at least its background).
    if (slide && slot.model->Start(slot.startFrame))
        return loaded;
    // Nothing to show: transparent black.
    slot.model->Stop();
    slot.fullBuf.ClearBack(0);
    slot.fullBuf.Publish();
    return slide == nullptr;
}

bool CAlbumDirector::FinishLoad(Slot& slot)
{
    // get() leaves the future invalid, so a finished load is collected and started once; later
    // calls return at once.
    if (!slot.loading.valid())
        return true;
    const bool loaded = slot.loading.get();
    slot.model->Start(slot.startFrame); // draws the current frame at once
    return loaded;
}

void CAlbumDirector::FinishLoads()
{
    // Waits without starting anything, as the caller is about to reset the models.
    for (auto& slot : m_slots) {
        if (slot->loading.valid())
            slot->loading.get();
    }
}

// A slot keeps the transition that leads into its slide. So into sets up the one in the current
// slot, with the previous slot outgoing, and out sets up the one in the next slot, with the
// current slot outgoing.
bool CAlbumDirector::LoadCurrent(bool wait, bool into, bool out)
{
    if (into)
        SetupTransition(m_currentSlot, m_currentDisplay - 1, SlotOf(2), m_currentSlot);
    if (out)
        SetupTransition(SlotOf(1), m_currentDisplay + 1, m_currentSlot, SlotOf(1));
    return LoadSlot(m_currentSlot, m_currentDisplay, wait);
}

bool CAlbumDirector::LoadPrevious(bool wait)
{
    // Also renews the transition into the current slide, since its outgoing side is the slot
    // loaded here. Before the first slide the index is negative and LoadSlot empties the slot.
    SetupTransition(m_currentSlot, m_currentDisplay - 1, SlotOf(2), m_currentSlot);
    return LoadSlot(SlotOf(2), m_currentDisplay - 2, wait, true);
}

bool CAlbumDirector::LoadNext(bool wait)
{
    // This is the transition segment, which carries the same slide and slideStart as the display
    // after it. The closing transition has no slide, so after the last one the slot is emptied.
    const int next = m_currentDisplay + 1;
    SetupTransition(SlotOf(1), next, m_currentSlot, SlotOf(1));
    return LoadSlot(SlotOf(1), next, wait, true);
}

bool CAlbumDirector::Shift(int delta, bool wait)
{
    // Display segments lie at odd indices: one per slide, after its transition.
    auto moveDisplay = [this](int by) { m_currentDisplay += 2 * by; };
    // Delta counts slides. Moving by one renames the slots and reloads the one that fell out: with
    // current 0, next 1 and previous 2, a step forward makes 1 current and 0 previous, and slot 2
    // loads the new next slide.
    switch (delta) {
    case 0:
        return true;
    case 1:
        m_currentSlot = SlotOf(1);
        moveDisplay(1);
        return LoadNext(wait);
    case -1:
        m_currentSlot = SlotOf(2);
        moveDisplay(-1);
        return LoadPrevious(wait);
    case 2: {
        // Two ahead, the old next slide becomes the previous one and keeps its slot: from current
        // 0, next 1, previous 2 to current 2, next 0, previous 1. Two slots load instead of three.
        m_currentSlot = SlotOf(2);
        moveDisplay(2);
        // Both loads run before the results are combined, so a failure in the first does not skip
        // the second.
        const bool a = LoadCurrent(wait, true, false);
        const bool b = LoadNext(wait);
        return a && b;
    }
    case -2: {
        m_currentSlot = SlotOf(1);
        moveDisplay(-2);
        const bool a = LoadCurrent(wait, false, true);
        const bool b = LoadPrevious(wait);
        return a && b;
    }
    default: {
        // Larger jumps, and the 3 that callers pass to force a reload, fill all slots anew from
        // m_current. A transition goes with the display after it, the closing one with the display
        // before it.
        m_currentSlot = 0;
        const int last = static_cast<int>(m_segments.size()) - 1;
        const int cur = std::clamp(m_current, 0, last);
        if (m_segments[static_cast<size_t>(cur)].kind == CAlbumSegment::kDisplay)
            m_currentDisplay = cur;
        else if (cur + 1 <= last && m_segments[static_cast<size_t>(cur + 1)].kind == CAlbumSegment::kDisplay)
            m_currentDisplay = cur + 1;
        else
            m_currentDisplay = cur - 1;
        // No transitions are set up here, as LoadNext and LoadPrevious do both.
        const bool a = LoadCurrent(wait, false, false);
        const bool b = LoadNext(wait);
        const bool c = LoadPrevious(wait);
        return a && b && c;
    }
    }
}

bool CAlbumDirector::Locate(int frame, bool wait)
{
    if (m_current < 0 || m_segments.empty())
        return false;
    const CAlbumSegment& cur = m_segments[static_cast<size_t>(m_current)];
    if (cur.start <= frame && frame < cur.end)
        return true;
    // Counts the displays passed on the way, leaving out the one already current. From display 1
    // to transition 2 the count is 0 and slide 1 stays current; going on to display 3 makes it 1.
    int count = 0;
    bool found = false;
    int i = m_current;
    const int n = static_cast<int>(m_segments.size());
    if (frame < cur.start) {
        while (i > 0) {
            --i;
            const CAlbumSegment& s = m_segments[static_cast<size_t>(i)];
            if (s.kind == CAlbumSegment::kDisplay && i != m_currentDisplay)
                --count;
            if (s.start <= frame) {
                found = true;
                break;
            }
        }
    } else {
        while (i + 1 < n) {
            ++i;
            const CAlbumSegment& s = m_segments[static_cast<size_t>(i)];
            if (s.kind == CAlbumSegment::kDisplay && i != m_currentDisplay)
                ++count;
            // Ends are exclusive, so empty segments are stepped over.
            if (frame < s.start || frame < s.end) {
                found = true;
                break;
            }
        }
    }
    // Set before Shift, whose full reload starts from it. It moves even when the frame lies past
    // the end: the walk then stops at the last segment and the result is false.
    m_current = i;
    // A slide that failed to load leaves its slot with what it could show; the album goes on.
    Shift(count, wait);
    return found;
}

bool CAlbumDirector::Reload()
{
    if (m_current < 0)
        return false;
    // Loads the current slide before returning; the neighbours follow on the worker.
    return Shift(3, true);
}

bool CAlbumDirector::SetItemPath(int slide, int item, const QString& path)
{
    if (slide < 0 || slide >= static_cast<int>(m_displaySegments.size()))
        return false;
    CSlide* s = m_segments[static_cast<size_t>(m_displaySegments[static_cast<size_t>(slide)])].slide;
    CAlbumItem* it = s ? s->GetItem(item) : nullptr;
    if (!it)
        return false;
    // Changes the album's own slide, as the timeline holds pointers and not copies, so a reload is
    // enough to show it.
    it->SetPath(path);
    return Reload();
}

bool CAlbumDirector::SetSlideBackground(int slide, const QString& path)
{
    if (slide < 0 || slide >= static_cast<int>(m_displaySegments.size()))
        return false;
    CSlide* s = m_segments[static_cast<size_t>(m_displaySegments[static_cast<size_t>(slide)])].slide;
    if (!s)
        return false;
    s->m_bkPicture = path;
    return Reload();
}

// --- Frames -------------------------------------------------------------------------------

bool CAlbumDirector::ComposeOver(const CBmpView& layer, const PixelRect& area, CBmpView*& picture)
{
    const PixelRect r = area.Intersect({0, 0, m_width, m_height});
    if (r.IsEmpty())
        return true;
    const int step = -m_outStride;
    // The picture so far belongs to a slot, so it is copied before anything is drawn on it. The
    // first layer redirects picture to m_outView, and a second layer then skips the copy.
    if (picture != &m_outView) {
        if (CVexa::ippiCopy_8u_C4R(picture->pixels, step, m_outView.pixels, step, {m_width, m_height}) != ippStsNoErr)
            return false;
        picture = &m_outView;
    }
    Ipp8u* out = m_outView.GetRectStart(r);
    return CVexa::ippiAlphaComp_8u_AC4R(layer.GetRectStart(r), step, out, step, out, step, {r.Width(), r.Height()},
                                        ippAlphaOverPremul) == ippStsNoErr;
}

void CAlbumDirector::KeepRunning(bool current, bool previous, bool next)
{
    // The order is that of the slot offsets, next before previous, and differs from the
    // parameters.
    const bool need[3] = {current, next, previous}; // by offset from the current slot
    for (int offset = 0; offset < 3; ++offset) {
        Slot& slot = *m_slots[static_cast<size_t>(SlotOf(offset))];
        // A slot loading on its model's loader keeps showing its last frame; the loader
        // starts it (a start from here could run both clip sets into one buffer).
        if (!slot.slide || slot.model->IsLoading())
            continue;
        // Waits for a load only when this frame needs the slot; otherwise the load goes on in the
        // background.
        if (slot.loading.valid()) {
            if (need[offset])
                FinishLoad(slot);
            continue; // stopped while it loads
        }
        CSlideClipsBase* active = slot.model->GetActive();
        const bool running = active && active->IsRunning();
        if (need[offset] && !running)
            slot.model->Start(slot.startFrame); // draws the current frame at once
        else if (!need[offset] && running)
            slot.model->Stop();
    }
}

// Returns nullptr when the frame lies outside the timeline or a layer cannot be composed. The
// picture stays owned by the director: a slot's view or m_outView.
CBmpView* CAlbumDirector::RenderFrame(bool wait, const std::function<void()>& acquired)
{
    const int frame = m_clock->GetFrame();
    if (m_current < 0 || frame < 0 || !Locate(frame, wait))
        return nullptr;
    const CAlbumSegment& seg = m_segments[static_cast<size_t>(m_current)];
    const bool display = seg.kind == CAlbumSegment::kDisplay;
    // Locate leaves the last shown slide current, so a transition reached forwards leads out of it
    // and one reached backwards leads into it.
    const bool out = !display && m_current == m_currentDisplay + 1;
    if (wait) {
        // Stepped: a display needs the current slot alone, a transition also the slide on its
        // other side. The rest is stopped.
        KeepRunning(true, !display && !out, out);
    } else {
        // Real time: every slot renders; loads that ran ahead start now, and slots that a
        // stepped frame before had stopped run again.
        KeepRunning(true, true, true);
    }

    // The layers, taken from their renderers.
    CBmpView* picture = nullptr;
    Slot* transitionSlot = nullptr; // the slot whose transition view is the picture
    CEffectSrc* held[2] = {nullptr, nullptr};
    if (display) {
        Slot& slot = *m_slots[static_cast<size_t>(m_currentSlot)];
        slot.fullBuf.AcquireFront();
        picture = slot.fullBuf.GetFront();
    } else {
        // The transition is kept with its incoming slide: the next slot on the way out, the
        // current one on the way in.
        Slot& slot = *m_slots[static_cast<size_t>(out ? SlotOf(1) : m_currentSlot)];
        if (!slot.transition && seg.end - seg.start == 1) {
            // A one-frame transition has no effect: it shows the incoming slide, not black.
            slot.fullBuf.AcquireFront();
            picture = slot.fullBuf.GetFront();
        } else {
            picture = &slot.transitionView;
            transitionSlot = &slot;
            if (slot.transition) {
                // Stepped: both sides are taken now, so that the renderers may go on at once.
                if (wait) {
                    // The outgoing side is the current slot on the way out and the previous one on
                    // the way in; the incoming side is the slot that owns the transition.
                    held[0] = m_slots[static_cast<size_t>(out ? m_currentSlot : SlotOf(2))]->effectSource.get();
                    held[1] = slot.effectSource.get();
                    held[0]->Hold();
                    held[1]->Hold();
                }
            }
        }
    }
    if (!picture)
        return nullptr;
    const CBmpView* captions = nullptr;
    PixelRect area;
    if (m_text && m_textFull.AcquireFront()) {
        // The captions cover the dirty rectangle of their front buffer (inside the view).
        captions = m_textFull.GetFront();
        if (!captions)
            return nullptr;
        m_textView.GetFront(&area);
        // The dirty rectangle is relative to the view: left 20 in a view that starts at 100
        // becomes 120 in the frame.
        area = {area.left + m_viewRect.left, area.top + m_viewRect.top, area.right + m_viewRect.left,
                area.bottom + m_viewRect.top};
    }
    // An effect that takes its sides itself has taken them only once it rendered.
    const bool taken = !transitionSlot || !transitionSlot->transition || held[0];
    // The callback runs at most once a frame: here, or after Render when the effect fetches its
    // sources itself.
    if (acquired && taken)
        acquired();

    // Composing.
    if (transitionSlot) {
        // Cleared each time, so an effect does not draw over the frame before, and a transition
        // without an effect shows transparent black.
        picture->Fill(0);
        if (transitionSlot->transition)
            transitionSlot->transition->Render(frame - seg.slideStart, transitionSlot->transitionTarget, m_outStride);
    }
    for (CEffectSrc* side : held) {
        if (side)
            side->Release();
    }
    if (acquired && !taken)
        acquired();
    // Captions go on before the logo, so the logo lies on top.
    if (captions && !area.IsEmpty() && !ComposeOver(*captions, area, picture))
        return nullptr;
    if (m_logoReady && m_logoView && !ComposeOver(*m_logoView, m_logoRect, picture))
        return nullptr;
    return picture;
}

// --- Logo ---------------------------------------------------------------------------------

bool CAlbumDirector::PrepareLogo()
{
    const bool wide = GetSettingInt(QStringLiteral("AspRatio"), 0) == 1;
    const QString path = GetSettingString(wide ? QStringLiteral("WmWide") : QStringLiteral("WmStd"), QString());
    const bool changed = path != m_logoPath;
    if (changed)
        m_logoPath = path;
    // A failed load leaves m_logoReady false, so the next album tries again even with the same
    // path. No logo at all counts as ready, with m_logoView empty.
    if (m_logoReady && !changed)
        return true;
    m_logoView.reset();
    m_logoPixels.reset();
    if (path.isEmpty()) {
        m_logoReady = true;
        return true;
    }
    m_logoView = std::make_unique<CBmpView>();
    MakeFrameBlock(m_width, m_height, m_logoPixels, *m_logoView);
    m_logoReady = LoadLogo(path);
    return m_logoReady;
}

bool CAlbumDirector::LoadLogo(const QString& path)
{
    const bool wide = GetSettingInt(QStringLiteral("AspRatio"), 0) == 1;
    const int corner = GetSettingInt(wide ? QStringLiteral("WmWidePos") : QStringLiteral("WmStdPos"), 0);
    double x = 0.0;
    double y = 0.0;
    // A value outside 1 to 4 leaves the offset at 0, 0.
    switch (corner) {
    case 1: x = -0.5; y = 0.5; break;
    case 2: x = 0.5; y = 0.5; break;
    case 3: x = -0.5; y = -0.5; break;
    case 4: x = 0.5; y = -0.5; break;
    default: break;
    }
    CPosterLoader loader(m_viewRect.Width(), m_viewRect.Height(), m_pixelAspect);
    if (!loader.Load(path, 0.0, 0.0, 1.0, 1.0, 0, kFitReferenceScale, 576, 1))
        return false;
    CBmpView area;
    // A window onto the view rectangle of m_logoView, so the logo is placed within the view while
    // the bitmap keeps the frame's size.
    area.Attach(m_logoView->GetRectStart(m_viewRect), m_viewRect.Width(), m_viewRect.Height(),
                m_logoView->SignedStride());
    if (!loader.RenderInto(area, 0.0, x, y, 1.0, 1.0, 0.0, 1.0))
        return false;
    // The logo's extent, so that frames compose only that part.
    m_logoRect.SetEmpty();
    // Grows the rectangle around each pixel whose alpha is not 0: pixels (5, 2) and (9, 7) give
    // left 5, top 2, right 10, bottom 8. A fully transparent logo leaves it empty, and ComposeOver
    // then has nothing to do.
    for (int y0 = 0; y0 < m_height; ++y0) {
        const Ipp8u* row = m_logoView->GetRow(y0);
        for (int x0 = 0; x0 < m_width; ++x0) {
            if (row[4 * x0 + 3] != 0)
                m_logoRect = UniteRects(m_logoRect, {x0, y0, x0 + 1, y0 + 1});
        }
    }
    return true;
}
