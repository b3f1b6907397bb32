/*
 * Plays a looping preview of two slides joined by one transition effect and hands out the picture
 * for the clock's current frame. RenderFrame asks UpdatePhase which part of the loop the frame
 * falls in; on a change of part, UpdatePhase restarts render models with new clock offsets and,
 * for a transition, gives the effect its sources. RenderFrame then returns either the front view
 * of one side's triple buffer or the effect's output. New slides, durations, presets or effects
 * set m_phase to 4, which makes the next frame set the models up again.
 */
#include "render/EffectDirector.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "platform/LangPack.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// Gives the picture as PNG bytes in memory, the form LoadSide hands to the clip set; empty when
// the picture is missing or cannot be encoded.
QByteArray PictureBytes(int id)
{
    const QImage picture = platform::LangPack::Instance().Picture(id);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// A placeholder slide: 4 s of picture and effect, entered through a 2 s transition, with one
// placeholder picture item (its keyframes take the pan-and-zoom presets).
std::unique_ptr<CSlide> MakePlaceholder()
{
    auto slide = std::make_unique<CSlide>();
    slide->SetDisplayDuration(4.0);
    slide->SetTransitionDuration(2.0);
    slide->AddItem(CImageSamp(1, -1));
    return slide;
}

} // namespace

CEffectDirector::CEffectDirector(int width, int height, CTimerBase* clock)
    : m_width(width)
    , m_height(height)
    , m_clock(clock)
{
    m_pictureFrames = m_effectFrames = FramesOf(2.0);
    for (int i = 0; i < 2; ++i) {
        // A side lives on the heap because its buffer, source and model are handed pointers into
        // it, which must stay valid when its owner moves into the array.
        auto side = std::make_unique<Side>();
        side->placeholder = MakePlaceholder();
        side->bitmap = i == 0 ? kFirstPlaceholder : kSecondPlaceholder;
        side->picture = PictureBytes(side->bitmap);
        for (int k = 0; k < 3; ++k)
            MakeFrameBlock(width, height, side->pixels[k], side->views[k]);
        side->buffer.Init(&side->lock, side->views);
        side->source = std::make_unique<CAlbumDirector::CEffectSrc>(&side->buffer);
        side->model = std::make_unique<CRenderModelBuilder>(&side->buffer, 1.0, clock);
        m_sides[static_cast<size_t>(i)] = std::move(side);
    }
    m_outStride = -MakeFrameBlock(width, height, m_outPixels, m_outView);
}

CEffectDirector::~CEffectDirector()
{
    // The effect outlives the director, so it must let go of the sources before the sides that own
    // them are destroyed.
    if (m_effect)
        m_effect->SetSources(nullptr, nullptr);
    for (auto& side : m_sides) {
        side->model.reset(); // draws into the buffer
        side.reset();
    }
}

// Rounds to the nearest frame: 2 s at 15 frames per second gives 30.5, truncated to 30. NaN and
// infinity become 0, which UpdatePhase refuses. The clamp keeps the cast defined and lets the sum
// of two counts still fit an int.
int CEffectDirector::FramesOf(double seconds) const
{
    const double v = seconds * m_clock->GetFrameRate() + 0.5;
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

void CEffectDirector::GetFrameSize(int* width, int* height) const
{
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
}

CSlide* CEffectDirector::GetSlide(int i) const
{
    if (i < 0 || i > 1)
        return nullptr;
    const Side& side = *m_sides[static_cast<size_t>(i)];
    return side.user ? side.user.get() : side.placeholder.get();
}

int CEffectDirector::CountPlaceholders() const
{
    return (m_sides[0]->user ? 0 : 1) + (m_sides[1]->user ? 0 : 1);
}

int CEffectDirector::SetSlides(const CAlbum* album, int first)
{
    // The models are stopped and reset before the slide copies they were loaded from are
    // destroyed.
    for (auto& side : m_sides) {
        side->model->Stop();
        side->model->Reset(true);
        side->user.reset();
    }
    m_sides[0]->bitmap = kFirstPlaceholder;
    m_sides[1]->bitmap = kSecondPlaceholder;
    if (album) {
        const int count = album->GetSlideCount();
        int index = first < 0 ? 0 : first;
        // With 6 slides and first 5, side 0 copies slide 5 and side 1 keeps its placeholder.
        for (int i = 0; i < 2 && index < count; ++i, ++index) {
            Side& side = *m_sides[static_cast<size_t>(i)];
            side.user = album->GetSlide(index)->Clone();
            side.bitmap = side.user->GetMainItem() ? 0 : kNoMainItem;
        }
    }
    for (auto& side : m_sides)
        side->picture = side->bitmap ? PictureBytes(side->bitmap) : QByteArray();
    SetDurations(2.0, 2.0);
    return 1;
}

int CEffectDirector::SetEffect(CEffect* effect)
{
    m_effect = effect;
    if (m_effect) {
        m_effect->SetFrameSize(m_width, m_height);
        m_effect->SetFrameCount(m_effectFrames);
    }
    m_phase = 4; // the effect gets its sources at the next transition
    return 1;
}

bool CEffectDirector::LoadSide(Side& side)
{
    CSlide* slide = side.user ? side.user.get() : side.placeholder.get();
    bool ok = side.model->Load(slide, nullptr, false, true, true);
    if (!side.bitmap)
        return ok;
    // The stand-in picture in place of the slide's media (the placeholder item's keyframes stay).
    CSlideClipsBase* set = side.model->GetActive();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(side.picture.constData());
    const std::size_t size = static_cast<std::size_t>(side.picture.size());
    const CCropFractions whole;
    if (set->SelectClip(0))
        ok = set->ReplacePictureData(bytes, size, false, 0.0, 0.0, whole, 0, 1, 1.0) && side.model->ApplyKeyframes();
    else
        ok = set->AddPictureData(bytes, size, false, 0.0, 0.0, whole, 0, 1, 1.0, true) >= 0;
    return ok;
}

void CEffectDirector::SetDurations(double pictureSeconds, double effectSeconds)
{
    m_pictureSeconds = pictureSeconds;
    m_effectSeconds = effectSeconds;
    m_pictureFrames = FramesOf(pictureSeconds);
    m_effectFrames = FramesOf(effectSeconds);
    for (auto& side : m_sides) {
        CSlide* slide = side->user ? side->user.get() : side->placeholder.get();
        // A slide's time covers the transition into it and its picture, so 2 s and 2 s make 4 s.
        slide->SetDisplayDuration(pictureSeconds + effectSeconds);
        slide->SetTransitionDuration(effectSeconds);
        side->model->Stop();
        LoadSide(*side);
    }
    if (m_effect)
        m_effect->SetFrameCount(m_effectFrames);
    m_phase = 4;
}

bool CEffectDirector::ApplyPanZoomPreset(int mode)
{
    bool ok = true;
    for (auto& side : m_sides) {
        CSlide* slide = side->user ? side->user.get() : side->placeholder.get();
        const CAlbumItem* main = side->user ? side->user->GetMainItem() : nullptr;
        slide->ApplyPanZoomPreset(nullptr, main && main->GetKind() == CAlbumItem::kindVideo ? 0 : mode);
        side->model->Stop();
        ok = LoadSide(*side);
    }
    m_phase = 4;
    return ok;
}

// With 30 picture and 30 effect frames, frame 100 lies in cycle 1 at position 40, so the phase is
// 3 and starts at frame 90. Expects a frame of 0 or more, which RenderFrame ensures.
bool CEffectDirector::UpdatePhase(int frame)
{
    const int p = m_pictureFrames;
    const int f = m_effectFrames;
    if (p <= 0 || f <= 0)
        return false;
    const int cycle = p + f;
    const int k = frame / cycle;
    // Two cycles make the loop: a frame past them (a clock counting further) repeats them.
    int phase = 2 * (k % 2);
    int start = k * cycle;
    if (frame % cycle >= p) {
        phase += 1;
        start += p;
    }
    // The phase may be the same but a lap later: a jump from frame 10 to 130 moves the start from
    // 0 to 120.
    if (phase == m_phase) {
        m_phaseStart = start;
        return true;
    }
    m_phase = phase;
    m_phaseStart = start;
    CRenderModelBuilder& first = *m_sides[0]->model;
    CRenderModelBuilder& second = *m_sides[1]->model;
    IEffectTranSrc* a = m_sides[0]->source.get();
    IEffectTranSrc* b = m_sides[1]->source.get();
    // A model's frame is the clock's frame less its offset, as in CClockLayer. With 30 and 30, the
    // second slide begins with its frame 0 at clock frame 30 and has reached its frame 30 at 60;
    // the first begins again at clock frame 90 and, once the loop wraps to 0, goes on with its
    // frame 30.
    switch (phase) {
    case 1:
        first.Stop();
        first.Start(-f);
        second.Stop();
        second.Start(p);
        if (m_effect)
            m_effect->SetSources(a, b);
        break;
    case 2:
        second.Stop();
        second.Start(p);
        break;
    case 3:
        second.Stop();
        second.Start(p);
        first.Stop();
        first.Start(m_phaseStart);
        if (m_effect)
            m_effect->SetSources(b, a);
        break;
    default:
        first.Stop();
        first.Start(-f);
        break;
    }
    return true;
}

CBmpView* CEffectDirector::RenderFrame()
{
    const int frame = m_clock->GetFrame();
    const int old = m_phase;
    if (frame < 0 || !UpdatePhase(frame))
        return nullptr;
    // Even phases show one slide alone: phase 0 maps to side 0, phase 2 to side 1.
    if (m_phase % 2 == 0) {
        CTripleBuf& buffer = m_sides[static_cast<size_t>(m_phase / 2)]->buffer;
        buffer.AcquireFront();
        return buffer.GetFront();
    }
    m_outView.Fill(0);
    if (m_effect) {
        // Only the first frame of a transition resets the effect, after UpdatePhase has set its
        // sources.
        if (m_phase != old)
            m_effect->Reset();
        m_effect->Render(frame - m_phaseStart, m_outView.pixels, m_outStride);
    }
    return &m_outView;
}
