/*
 * Turns a slide into clips, a background and keyframes on one of two models: m_adj when a
 * multi-picture effect draws the slide, m_pz when keyframes move the pictures. A load resets both
 * models, picks the active one, adds the items and then applies the keyframes. LoadAsync takes the
 * same path on a detached copy: the request goes to CAsyncSlideLoader, whose event calls LoadCopy
 * and then Start. m_loadLock keeps loads and resets apart, while the small setters go straight to
 * a model without it.
 */
#include "render/RenderModelBuilder.h"

#include "core/AlbumItem.h"
#include "core/ClipShow.h"
#include "core/Slide.h"
#include "render/RenderEffects.h"
#include "util/Settings.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace {

// A record has a single zoom, so both scales get it and the picture keeps its proportions.
CKeyframeValues ToValues(const CPZKeyframe& k)
{
    CKeyframeValues v;
    v.time = k.time;
    v.easing = k.curve;
    v.posX = k.x;
    v.posY = k.y;
    v.scaleX = v.scaleY = k.zoom;
    v.rotation = k.rotation;
    v.opacity = k.opacity;
    return v;
}

// Largest and smallest zoom of the keyframes; -1 and -1 for none.
void ZoomRange(const std::vector<CPZKeyframe>& keys, double* maxZoom, double* minZoom)
{
    *maxZoom = *minZoom = -1.0;
    // A negative value marks "none yet", so the first keyframe sets both ends. Zooms of 1.5, 1 and
    // 3 give 3 and 1.
    for (const CPZKeyframe& k : keys) {
        *maxZoom = *maxZoom < 0.0 ? k.zoom : std::max(*maxZoom, k.zoom);
        *minZoom = *minZoom < 0.0 ? k.zoom : std::min(*minZoom, k.zoom);
    }
}

std::vector<CPZKeyframe> KeyframesOf(const CAlbumItem& item)
{
    std::vector<CPZKeyframe> keys;
    for (const auto& k : item.GetKeyframes())
        keys.push_back(*k);
    return keys;
}

CCropFractions CropOf(const CAlbumItem& item)
{
    // The item keeps its crop as the centre offset, width and height of the rectangle.
    CCropFractions crop;
    item.GetCrop(&crop.x, &crop.y, &crop.width, &crop.height);
    return crop;
}

} // namespace

int PlaceholderPicture(int number)
{
    // 3 gives the base plus 3, while 0 and 10 both give the base itself.
    return number >= 1 && number <= 9 ? kPlaceholderPictureBase + number : kPlaceholderPictureBase;
}

// --- CAsyncSlideLoader ---

CAsyncSlideLoader::CAsyncSlideLoader(CRenderModelBuilder& builder, CTripleBuf* target)
    : CTimerBase(false, false)
    , m_builder(builder)
    , m_target(target)
{
    m_event = CreateEvent();
    // The handler is set before the event starts, so the event never runs without one.
    m_event->SetProc(this);
    m_event->Start();
}

CAsyncSlideLoader::~CAsyncSlideLoader()
{
    DeleteEvent(m_event); // waits for a load in progress
    Shutdown();
}

// Holds one waiting request, so a newer one replaces a request that has not begun. If 6 and 7
// arrive while 5 loads, 6 is dropped and m_finished goes from 5 to 7. assets is kept as a plain
// pointer and has to live until its load is over.
void CAsyncSlideLoader::Request(const CSlide* slide, IAssetLoader* assets, bool multiItem, int startFrame)
{
    Pending request;
    request.pending = true;
    if (slide) {
        // Its length is taken here, where the album is.
        request.duration = slide->GetTotalDuration();
        request.slide = CRenderModelBuilder::DetachedCopy(*slide);
    }
    request.assets = assets;
    request.multiItem = multiItem;
    request.startFrame = startFrame;
    {
        std::lock_guard<std::mutex> hold(m_cs);
        // Numbered under the same lock that stores the request, so a higher number is also the
        // later request.
        request.number = m_requested.load() + 1;
        m_requested = request.number;
        m_pending = std::move(request);
    }
    SignalAll(false);
}

// Takes the waiting request under m_cs but loads without it, so Request does not block for the
// length of a load.
void CAsyncSlideLoader::OnTimerEvent()
{
    Pending request;
    {
        std::lock_guard<std::mutex> hold(m_cs);
        request = std::move(m_pending);
        // Moving leaves the pending flag set, so without this line a second signal would run an
        // emptied request.
        m_pending = Pending();
    }
    if (!request.pending)
        return;
    const bool loaded = m_builder.LoadCopy(request.slide, request.duration, request.assets, request.multiItem);
    if (loaded && request.slide) {
        m_builder.Start(request.startFrame);
    } else {
        // With no slide or a failed load an empty frame is published, so the previous slide's
        // picture does not stay up.
        m_target->ClearBack(0);
        m_target->Publish();
    }
    // Written last, so a number seen here means that the request's start or empty frame has
    // already been dealt with.
    m_finished = request.number;
}

// --- CRenderModelBuilder ---

CRenderModelBuilder::CRenderModelBuilder(CTripleBuf* target, double pixelAspect, CTimerBase* clock)
    : m_target(target)
    , m_adj(std::make_unique<CSlideClipsAdj>(target, pixelAspect, clock))
    , m_pz(std::make_unique<CSlideClipsPZ>(target, pixelAspect, clock))
{
    m_active = m_pz.get();
    // Made last, because it is handed this builder and starts its event at once; the models have
    // to exist by then.
    m_loader = std::make_unique<CAsyncSlideLoader>(*this, target);
}

CRenderModelBuilder::~CRenderModelBuilder()
{
    // The loader goes first, since a load in progress still uses this builder and its models.
    // Reset then has nothing to wait for.
    m_loader.reset();
    Reset(false);
    m_adj.reset();
    m_pz.reset();
    m_effect.reset();
}

bool CRenderModelBuilder::WaitLoader()
{
    return m_loader ? m_loader->WaitAll() : true;
}

// The wait comes before the lock: a load on the loader's side needs m_loadLock to finish, so
// waiting while holding it would block both for good. Without waitPending, a request still waiting
// can fill the models again afterwards.
void CRenderModelBuilder::Reset(bool waitPending)
{
    if (waitPending)
        WaitLoader();
    std::lock_guard<std::mutex> hold(m_loadLock);
    ResetLocked();
}

// The caller holds m_loadLock. Both models are cleared whichever is active, and m_slide is set to
// null before the copy it may point into is released.
void CRenderModelBuilder::ResetLocked()
{
    m_adj->Clear(); // detaches the effect before it goes
    m_pz->Clear();
    m_effect.reset();
    m_slide = nullptr;
    m_ownedSlide.reset();
    m_multiItem = false;
    m_active = m_pz.get();
}

// Keeps the slide's pointer for later calls of ApplyKeyframes, so the caller's slide has to live
// until the next load or reset. A null slide just empties the models and counts as success.
bool CRenderModelBuilder::Load(CSlide* slide, IAssetLoader* assets, bool multiItem, bool useZoomRange,
                               bool waitPending)
{
    if (waitPending)
        WaitLoader();
    std::lock_guard<std::mutex> hold(m_loadLock);
    return LoadLocked(slide, slide ? slide->GetTotalDuration() : 0.0, assets, multiItem, useZoomRange);
}

std::shared_ptr<CSlide> CRenderModelBuilder::DetachedCopy(const CSlide& slide)
{
    std::shared_ptr<CSlide> copy = slide.Clone();
    // Without a container the copy no longer leads back to the album, which the loader's thread
    // must not reach. The slide's length is therefore read before copying and passed along.
    copy->SetContainer(nullptr);
    return copy;
}

bool CRenderModelBuilder::LoadCopy(std::shared_ptr<CSlide> slide, double duration, IAssetLoader* assets,
                                   bool multiItem)
{
    std::lock_guard<std::mutex> hold(m_loadLock);
    const bool loaded = LoadLocked(slide.get(), duration, assets, multiItem, true);
    // Stored only now, because LoadLocked starts with a reset that drops m_ownedSlide; until here
    // the parameter keeps the slide alive. A failed load stores it too, as m_slide still points to
    // it.
    m_ownedSlide = std::move(slide);
    return loaded;
}

void CRenderModelBuilder::LoadAsync(const CSlide* slide, IAssetLoader* assets, bool multiItem, int startFrame)
{
    m_loader->Request(slide, assets, multiItem, startFrame);
}

// The caller holds m_loadLock. The order matters: the effect decides which model is active, and
// the duration, background and clips then all go to that model. A failure leaves what was added so
// far in place until the next reset.
bool CRenderModelBuilder::LoadLocked(CSlide* slide, double duration, IAssetLoader* assets, bool multiItem,
                                     bool useZoomRange)
{
    ResetLocked();
    if (!slide)
        return true;
    m_slide = slide;
    m_multiItem = multiItem;

    CMultiLayout multi;
    if (multiItem) {
        multi = GetMultiLayout(*slide);
        if (multi.effect) {
            // m_effect owns the clone while the model gets a pointer into it, so the clone has to
            // stay for as long as the model uses it.
            m_effect = std::move(multi.effect);
            m_active = m_adj.get();
            m_adj->SetEffect(m_effect->GetMultiEffect());
        }
    }
    CSlideClipsBase* active = m_active.load();
    const bool animated = m_effect != nullptr;
    active->SetDuration(duration);

    // The result is not looked at, so a background picture that cannot be opened does not fail the
    // load.
    if (slide->m_bkMode == 1 || slide->m_bkMode == 2)
        SetBackgroundPicture(slide->m_bkPicture, slide->m_bkMode, assets);
    else
        SetBackgroundColor(slide->m_bkColor);

    std::vector<const CAlbumItem*> items;
    if (multiItem) {
        for (const auto& item : slide->GetItems())
            items.push_back(item.get());
    } else if (const CAlbumItem* main = slide->GetMainItem()) {
        items.push_back(main);
    }
    bool ok = true;
    for (size_t i = 0; i < items.size(); ++i) {
        double maxZoom = -1.0, minZoom = -1.0;
        // Picks the zoom range that decides how large each picture is loaded. An effect, or a
        // layout without useZoomRange, counts as zoom 1. With useZoomRange the range comes from
        // the layout's keyframes or else the item's own, and a layout with fewer entries than
        // items leaves -1 for the rest. In the remaining case both stay -1.
        if (animated || (multi.hasLayout && !useZoomRange)) {
            maxZoom = minZoom = 1.0;
        } else if (useZoomRange) {
            if (multi.hasLayout)
                ZoomRange(i < multi.layout.size() ? multi.layout[i] : std::vector<CPZKeyframe>(), &maxZoom, &minZoom);
            else
                ZoomRange(KeyframesOf(*items[i]), &maxZoom, &minZoom);
        }
        // refresh is false here, because the keyframes are applied once for all clips after the
        // loop.
        if (AddItem(*items[i], assets, false, maxZoom, minZoom) < 0) {
            ok = false;
            break;
        }
    }
    if (ok)
        ok = ApplyKeyframes();
    active->SelectClip(0);
    return ok;
}

// Has three outcomes: nothing when the slide's effect is missing or is not a multi-picture one, a
// layout of keyframes for each picture, or a live effect. Each call makes a new clone, so
// ApplyKeyframes can ask again without touching the effect that is drawing.
CRenderModelBuilder::CMultiLayout CRenderModelBuilder::GetMultiLayout(CSlide& slide) const
{
    CMultiLayout multi;
    EffectClone effect = CloneEffect(kEffectMulti, slide.GetMultiEffect());
    if (!effect || !effect->GetMultiEffect())
        return multi;
    int count = 0;
    const CEffectSetting* layout = effect->GetPictureKeyframes(slide.CountItems(), &count);
    // The type of the first entry stands for the whole array.
    if (layout && count >= 1 && layout[0].m_type == CEffectSetting::kKeyframes) {
        multi.hasLayout = true;
        for (int i = 0; i < count; ++i) {
            const CPZKeyframe* keys = layout[i].Keyframes();
            // An entry without keyframes still adds an empty list, so the layout's indices keep
            // matching the item order.
            const int n = keys ? layout[i].m_count : 0;
            multi.layout.emplace_back(keys, keys + n);
        }
        return multi; // the layout's keyframes are used; the effect is not driven
    }
    // The effect draws the slide, with the slide's own settings (or the stored ones).
    const CEffectSettingList& settings = slide.GetMultiEffectSettings();
    effect->ApplySettings(settings.empty() ? nullptr : &settings);
    multi.effect = std::move(effect);
    return multi;
}

bool CRenderModelBuilder::Start(int startFrame)
{
    return m_active.load()->Start(startFrame);
}

void CRenderModelBuilder::Stop()
{
    // Both are stopped, so it does not matter which one was active when it started.
    m_adj->Stop();
    m_pz->Stop();
}

int CRenderModelBuilder::OrientationCode(int rotationType, bool mirrorLeftRight, bool mirrorTopBottom)
{
    // The result is a rotation of 0 to 3 quarter turns, plus 16 when mirrored left to right. Both
    // mirrors together equal a half turn, and a top-bottom mirror equals a left-right one plus a
    // half turn. For rotation 1 that gives 3 for both, 19 for top-bottom and 17 for left-right. A
    // rotation out of range counts as 0.
    const int t = rotationType >= 0 && rotationType <= 3 ? rotationType : 0;
    if (mirrorLeftRight && mirrorTopBottom)
        return (t + 2) % 4;
    if (mirrorTopBottom)
        return (t + 2) % 4 + 16;
    if (mirrorLeftRight)
        return t + 16;
    return t;
}

double CRenderModelBuilder::SizeFactor(double maxZoom, double minZoom, double loadFactor)
{
    // When the zoom more than doubles, loading for the largest zoom would cost much for little of
    // the show, so a size between the two is taken on a logarithmic scale. Zooms 1 to 4 with a
    // factor of 0.75 give about 2.83; zooms 1 to 2 are not over the limit and give 2. A range of
    // -1 passes through as -1.
    if (maxZoom > 0.0 && minZoom > 0.0 && minZoom != maxZoom &&
        std::log(maxZoom) - std::log(minZoom) > std::log(2.0))
        return std::exp(std::log(minZoom) + loadFactor * (std::log(maxZoom) - std::log(minZoom)));
    return maxZoom;
}

// Returns the model's result for the new clip, negative on failure. A kind other than video, image
// or sample gives -1.
int CRenderModelBuilder::AddItem(const CAlbumItem& item, IAssetLoader* assets, bool refresh, double maxZoom,
                                 double minZoom)
{
    CSlideClipsBase* active = m_active.load();
    const CCropFractions crop = CropOf(item);
    const int code = OrientationCode(item.m_rotation, item.m_flipH != 0, item.m_flipV != 0);
    const int fit = item.m_fitMode == 1 ? 3 : 1;
    int result = -1;
    const double factor = SizeFactor(maxZoom, minZoom, GetSettingFloat(QStringLiteral("AALoadFactor"), 0.75f));
    switch (item.GetKind()) {
    case CAlbumItem::kindVideo: {
        double start = 0.0, length = 0.0;
        item.GetTrim(&start, &length);
        // The trim is a start and a length while the range wants an end: start 2 and length 5
        // become 2 to 7. A length of 0 means no trim end and is passed as -1.
        const CVideoRange range{start, length == 0.0 ? -1.0 : start + length, 0.0, -1.0, false, true};
        result = active->AddVideo(item.GetPath(), range, crop, code, fit, refresh, factor);
        break;
    }
    case CAlbumItem::kindImage: {
        QByteArray bytes;
        // An entry in assets wins over a file of the same path; without assets or an entry the
        // path is opened directly. The bytes live only to the end of this block.
        if (assets && assets->LoadEntry(item.GetPath(), bytes))
            result = active->AddPictureData(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                            static_cast<std::size_t>(bytes.size()), item.m_bAutoLevels != 0,
                                            item.m_brightness, item.m_contrast, crop, code, fit, factor, refresh);
        else
            result = active->AddPicture(item.GetPath(), item.m_bAutoLevels != 0, item.m_brightness, item.m_contrast,
                                        crop, code, fit, factor, refresh);
        break;
    }
    case CAlbumItem::kindSample: {
        // An item that is not a CImageSamp gets number 0 and so the base placeholder.
        const auto* sample = dynamic_cast<const CImageSamp*>(&item);
        result = active->AddPlaceholder(PlaceholderPicture(sample ? sample->m_number : 0), crop, code, fit, refresh);
        break;
    }
    default:
        return -1;
    }
    // The outcome of the keyframes is not passed on: the clip counts as added even when they could
    // not be applied.
    if (refresh && result >= 0)
        ApplyKeyframes();
    return result;
}

// Replaces a clip's content where AddItem appends one, and refuses samples. False can also mean
// that the new content is in but the keyframes could not be applied.
bool CRenderModelBuilder::LoadItem(const CAlbumItem& item, IAssetLoader* assets)
{
    CSlideClipsBase* active = m_active.load();
    const CCropFractions crop = CropOf(item);
    const int code = OrientationCode(item.m_rotation, item.m_flipH != 0, item.m_flipV != 0);
    const int fit = item.m_fitMode == 1 ? 3 : 1;
    bool ok = false;
    switch (item.GetKind()) {
    case CAlbumItem::kindVideo:
        ok = active->ReplaceVideo(item.GetPath(), CVideoRange{}, crop, code, fit);
        break;
    case CAlbumItem::kindImage: {
        QByteArray bytes;
        if (assets && assets->LoadEntry(item.GetPath(), bytes))
            ok = active->ReplacePictureData(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                            static_cast<std::size_t>(bytes.size()), item.m_bAutoLevels != 0,
                                            item.m_brightness, item.m_contrast, crop, code, fit, -1.0);
        else
            ok = active->ReplacePicture(item.GetPath(), item.m_bAutoLevels != 0, item.m_brightness, item.m_contrast,
                                        crop, code, fit, -1.0);
        break;
    }
    default:
        return false;
    }
    return ok && ApplyKeyframes();
}

bool CRenderModelBuilder::RemoveSelectedClip(bool applyKeyframes)
{
    const bool removed = m_active.load()->RemoveSelectedClip(true);
    // Clips and slide items are paired by index, so the item should have left the slide before
    // this runs. Otherwise the remaining clips get their neighbours' keyframes.
    if (removed && applyKeyframes)
        return ApplyKeyframes();
    return removed;
}

// Reads the keyframes from m_slide again and sets them on the clips: for a multi-picture slide
// clip by clip, from the layout or from each item, else from the main item on the selected clip.
// Without a slide it just renders.
bool CRenderModelBuilder::ApplyKeyframes()
{
    CSlideClipsBase* active = m_active.load();
    bool ok = true;
    if (m_slide && m_multiItem) {
        CMultiLayout multi = GetMultiLayout(*m_slide);
        if (multi.effect) {
            RenderOnce();
            return true; // the effect places the pictures itself
        }
        const auto& items = m_slide->GetItems();
        const int n = static_cast<int>(items.size());
        // Each clip takes the layout entry of its own index, so the counts have to agree.
        if (multi.hasLayout && static_cast<int>(multi.layout.size()) != n)
            return false;
        // The loop has to select each clip to set its keyframes, so the user's selection is noted
        // here and put back after it.
        const int previous = active->GetSelectedIndex();
        for (int i = 0; i < n && ok; ++i) {
            active->SelectClip(i);
            ok = multi.hasLayout ? SetKeyframesFromArray(multi.layout[static_cast<size_t>(i)])
                                 : SetItemKeyframes(*items[static_cast<size_t>(i)]);
        }
        if (!ok)
            return false;
        active->SelectClip(previous >= 0 ? previous : -2);
    } else if (m_slide) {
        if (const CAlbumItem* main = m_slide->GetMainItem())
            ok = SetItemKeyframes(*main);
    }
    RenderOnce();
    return ok;
}

bool CRenderModelBuilder::SetItemKeyframes(const CAlbumItem& item)
{
    const std::vector<CPZKeyframe> keys = KeyframesOf(item);
    // Fewer than two keyframes make this false, and with it the load that asked for them.
    return keys.size() >= 2 && SetKeyframesFromArray(keys);
}

bool CRenderModelBuilder::SetKeyframesFromArray(const std::vector<CPZKeyframe>& records)
{
    // Keyframes belong to the m_pz model alone and go to its selected clip, so an active effect or
    // no selection is a failure.
    if (m_active.load() != m_pz.get() || records.size() < 2 || m_pz->GetSelectedIndex() < 0)
        return false;
    // Applied over the two defaults, so applying a clip's keyframes again replaces them;
    // keyframes that cannot all be applied (out of order) leave the defaults.
    bool ok = m_pz->ResetKeyframes() && m_pz->SetKeyframe(0, ToValues(records.front())) &&
              m_pz->SetKeyframe(1, ToValues(records.back()));
    // The first and last records are already in place, and each inner one goes in after the one
    // before it. With A, B, C and D, B is inserted with index 0 and C with index 1, which is B's
    // place.
    for (size_t i = 1; ok && i + 1 < records.size(); ++i)
        ok = m_pz->InsertKeyframe(static_cast<int>(i) - 1, ToValues(records[i]));
    if (!ok)
        m_pz->ResetKeyframes();
    return ok;
}

void CRenderModelBuilder::RenderOnce()
{
    // Shows a change at once while the model runs; a stopped model draws nothing here.
    if (CTimerBase::CTimerEvent* event = m_active.load()->GetEvent(); event && event->IsRunning())
        event->RunOnce();
}

void CRenderModelBuilder::SetDuration(double seconds)
{
    m_active.load()->SetDuration(seconds);
}

bool CRenderModelBuilder::SetBackgroundPicture(const QString& path, int type, IAssetLoader* assets)
{
    CSlideClipsBase* active = m_active.load();
    // Any other type means a plain background of colour 0 and counts as success.
    if (type != 1 && type != 2) {
        active->SetBackgroundColor(0);
        return true;
    }
    const int fit = type == 1 ? 3 : 2;
    QByteArray bytes;
    if (assets && assets->LoadEntry(path, bytes))
        return active->SetBackgroundPictureData(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                static_cast<std::size_t>(bytes.size()), fit);
    return active->SetBackgroundPicture(path, fit);
}

void CRenderModelBuilder::SetBackgroundColor(std::uint32_t colorref)
{
    const std::uint32_t red = colorref & 0xFF, green = (colorref >> 8) & 0xFF, blue = (colorref >> 16) & 0xFF;
    // Swaps red and blue and makes the colour opaque: 0x00102030 becomes 0xFF302010.
    m_active.load()->SetBackgroundColor(0xFF000000u | red << 16 | green << 8 | blue);
}

bool CRenderModelBuilder::SelectClip(int i)
{
    // Acts on the model that the last load made active, as the setters below do; a LoadAsync still
    // waiting may change which one that is.
    return m_active.load()->SelectClip(i);
}

void CRenderModelBuilder::SetDisplayMode(int mode)
{
    // Goes to m_pz even while m_adj is active, and any value but 1 or 2 becomes 0.
    m_pz->SetDisplayMode(mode == 1 || mode == 2 ? mode : 0);
}

int CRenderModelBuilder::SetCrop(const CCropFractions& crop)
{
    return m_active.load()->SetCrop(crop);
}

bool CRenderModelBuilder::SetKeyframe(int index, const CPZKeyframe& record)
{
    // Changes the model and not the slide, as do the next two methods, so a later ApplyKeyframes
    // puts back what the slide holds.
    return m_pz->SetKeyframe(index, ToValues(record));
}

bool CRenderModelBuilder::InsertKeyframe(int index, const CPZKeyframe& record)
{
    return m_pz->InsertKeyframe(index, ToValues(record));
}

bool CRenderModelBuilder::DeleteKeyframe(int index)
{
    return m_pz->DeleteKeyframe(index);
}

int CRenderModelBuilder::SetAdjust(bool autoLevels, double brightness, double contrast)
{
    return m_active.load()->SetAdjustment(autoLevels, brightness, contrast);
}

int CRenderModelBuilder::SetVideoRange(const CVideoRange& range)
{
    return m_active.load()->SetVideoRange(range);
}

int CRenderModelBuilder::SetOrientation(int rotationType, bool mirrorLeftRight, bool mirrorTopBottom)
{
    return m_active.load()->SetOrientation(OrientationCode(rotationType, mirrorLeftRight, mirrorTopBottom));
}

int CRenderModelBuilder::SetStretch(bool stretch)
{
    // The same two fit codes that AddItem derives from an item's fit mode.
    return m_active.load()->SetFitMode(stretch ? 3 : 1);
}
