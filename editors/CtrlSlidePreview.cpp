/*
 * Previews one slide for editing, composed of a picture layer, a caption layer above it and an
 * optional TV-safe overlay. A builder renders each layer into its own buffers; Compose mixes the
 * newest front of both into m_output, which GetFrame hands to the base class. LoadSlide fills the
 * builders. Most edits then go through Paused, which holds the position clock still, or Live,
 * which lets it run, and both finish by showing the result. The slide's sound reaches the player
 * through a crop source, and the clock follows that player. State and drag messages are posted to
 * the owner.
 */
#include "editors/CtrlSlidePreview.h"

#include "core/Slide.h"
#include "platform/PostMessage.h"
#include "render/AlbumDirector.h"
#include "render/AlbumTextBuilder.h"
#include "render/RenderModelBuilder.h"
#include "util/Settings.h"

#include <QMouseEvent>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr int kDefaultTVSafe = 90;
constexpr std::uint32_t kOverlayGrey = 0x80808080u; // grey at half opacity, premultiplied
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// Rounds to the nearest frame: 20 frames a second for 3.28 s is 65.6, so 66. NaN, infinite and
// negative products give 0, and the cap at 1e8 keeps the conversion to int in range.
int FramesOf(double rate, double seconds)
{
    const double v = std::trunc(rate * seconds + 0.5);
    if (!std::isfinite(v) || v < 0.0)
        return 0;
    return static_cast<int>(std::min(v, 1e8));
}

} // namespace

CCtrlSlidePreview::CCtrlSlidePreview(int width, int height, QWidget* parent)
    : CCtrlPreview(true, parent)
    , m_width(std::max(width, 1))
    , m_height(std::max(height, 1))
    , m_sound(std::make_unique<CDirectSound>())
    , m_player(std::make_unique<CAudioPlay2>(kMsgSoundPosition, kMsgSoundStarted, kMsgSoundStopped))
{
    MakeFrameBlock(m_width, m_height, m_outPixels, m_output);
    m_output.Fill(kOpaqueBlack);
    InitLayer(m_pictures);
    InitLayer(m_captions);
    BuildOverlay();
    // The builders receive pointers to their layer's buffer and to the clock, so both layers are
    // initialised first and the destructor drops the builders before those members go.
    m_pictures.builder = std::make_unique<CRenderModelBuilder>(&m_pictures.buffer, 1.0, &PositionClock());
    m_captions.builder = std::make_unique<CAlbumTextBuilder>(&m_captions.buffer, 1.0, &PositionClock(), false);
    PositionClock().SetAudioPlayer(m_player.get());
    // The blocks, the overlay and the builders are made once for this size, so the window must
    // keep it.
    setFixedSize(m_width, m_height);
}

CCtrlSlidePreview::~CCtrlSlidePreview()
{
    // Calls the base directly, so that no stopped message is posted during destruction.
    CCtrlPreview::Stop(false, 0);
    PositionClock().SetAudioPlayer(nullptr);
    // Closed before the crop loses its source, which the player would otherwise still be reading.
    m_player->Close();
    m_player.reset();
    m_sound.reset();
    m_crop.RemoveSources();
    std::lock_guard<std::mutex> hold(RendererLock());
    ClearFrame();
    m_captions.builder.reset();
    m_pictures.builder.reset();
}

void CCtrlSlidePreview::InitLayer(Layer& layer)
{
    // Three blocks for each layer, handed to its buffer together with the layer's lock.
    for (int k = 0; k < 3; ++k)
        MakeFrameBlock(m_width, m_height, layer.pixels[k], layer.views[k]);
    layer.buffer.Init(&layer.lock, layer.views);
}

// Half of the unsafe share goes to each side. For 720 x 576 at 90 percent the bands are 720 * 10 /
// 200 = 36 and 576 * 10 / 200 = 28 pixels; 100 percent leaves no bands.
QSize CCtrlSlidePreview::TVSafeBands(int width, int height, int percent)
{
    percent = std::clamp(percent, 0, 100);
    return {width * (100 - percent) / 200, height * (100 - percent) / 200};
}

void CCtrlSlidePreview::BuildOverlay()
{
    MakeFrameBlock(m_width, m_height, m_overlayPixels, m_overlay);
    const QSize bands = TVSafeBands(m_width, m_height, GetSettingInt(QStringLiteral("TVSafe"), kDefaultTVSafe));
    const int mx = bands.width();
    const int my = bands.height();
    const PixelRect rects[] = {{0, 0, m_width, my},
                               {0, m_height - my, m_width, m_height},
                               {0, 0, mx, m_height},
                               {m_width - mx, 0, m_width, m_height}};
    // The bands overlap in the corners. Filling sets pixels instead of blending them, so the
    // corners look like the rest.
    for (const PixelRect& r : rects)
        if (r.Width() > 0 && r.Height() > 0)
            m_overlay.Fill(kOverlayGrey, &r);
}

bool CCtrlSlidePreview::Create(QWidget* parent, const QPoint& topLeft, int id, unsigned positionMessage,
                               unsigned stateMessage, unsigned dragMessage)
{
    m_stateMessage = stateMessage;
    m_dragMessage = dragMessage;
    // The base gets 0 as its state message and so sends none; the owner hears only the codes
    // posted by this class. Style 0 means no border, which keeps the client at the frame size.
    return CCtrlPreview::Create(parent, QRect(topLeft, QSize(m_width, m_height)), 0, id, positionMessage, 0);
}

void CCtrlSlidePreview::OnCreate()
{
    m_sound->Init(this, 0);
    // Opens the sound of a slide loaded before the window existed, which SetMusic passed over
    // because the device was not ready.
    OpenSound(false);
    ShowFrame(true);
}

void CCtrlSlidePreview::PostToOwner(unsigned message, qint64 wParam, qint64 lParam)
{
    // Posted, so the owner reacts later and not in the middle of the calling method; message 0
    // turns it off.
    if (message)
        platform::PostMessage(GetNotifyTarget(), message, wParam, lParam);
}

bool CCtrlSlidePreview::Play(bool notify)
{
    const bool playing = CCtrlPreview::Play();
    if (notify && playing)
        PostToOwner(m_stateMessage, kStatePlaying, 0);
    return playing;
}

// Unlike the base class, posts the stopped state even when nothing was playing. The result is
// false only if the redraw clock did not stop.
bool CCtrlSlidePreview::Stop(bool notify)
{
    CCtrlPreview::Stop(false, 0);
    const bool stopped = !IsPlaying();
    if (notify && stopped)
        PostToOwner(m_stateMessage, kStateStopped, 0);
    return stopped;
}

// The form that the base class and the pause task call; it leads to the posted message and drops
// the second argument.
void CCtrlSlidePreview::Stop(bool notify, qint64)
{
    Stop(notify);
}

void CCtrlSlidePreview::Seek(double fraction, bool notify)
{
    const int count = GetFrameCount();
    // Fraction 1 is the last frame: with 101 frames, 0.25 gives frame 25 and 1.0 gives frame 100.
    // With no frames the product is not positive, frame is 0 and the clock is not moved.
    const int frame = FramesOf(1.0, (count - 1) * std::clamp(fraction, 0.0, 1.0));
    const bool inside = count > 0 && PositionClock().Seek(std::min(frame, std::max(count - 1, 0)), true);
    // Draws even when the frame number stays the same, which SeekFrame does not do.
    ShowFrame(true);
    if (notify && inside) {
        const float f = static_cast<float>(fraction);
        // The fraction travels as the bit pattern of a float, so 0.5 arrives as 0x3F000000 and the
        // owner must cast the bits back. It is the caller's value, not the clamped one.
        PostToOwner(m_stateMessage, kStateSeek, static_cast<qint64>(std::bit_cast<std::uint32_t>(f)));
    }
}

void CCtrlSlidePreview::SetTVSafe(bool on)
{
    if (IsPlaying()) {
        // Compose reads the flag on the redraw sink, so the clocks are stopped while it changes.
        // Both calls are silent, and the owner sees no change of state.
        Stop(false);
        m_tvSafe = on;
        Play(false);
    } else {
        m_tvSafe = on;
        ShowFrame(true);
    }
}

// ---- Loading -------------------------------------------------------------------------------

void CCtrlSlidePreview::OpenSound(bool needWindow)
{
    // With needWindow set, nothing is opened until the device is ready; OnCreate makes up for it
    // later.
    if (!m_soundPresent || (needWindow && !m_sound->IsReady()))
        return;
    if (!m_player->Open(&m_crop, m_sound.get()))
        m_player->Close(); // plays silent: the clock steps on its own
}

bool CCtrlSlidePreview::LoadSlide(CSlide* slide, bool multi)
{
    // Everything of the old slide is released before m_slide changes: clocks, pictures, captions,
    // frame count and player.
    Stop(true);
    m_pictures.builder->Reset(true);
    m_captions.builder->Clear();
    PositionClock().SetFrameCount(0);
    // With a frame count of 0 this only redraws; no seek message is posted.
    Seek(0.0, true);
    m_player->Close();

    m_slide = slide;
    m_soundPresent = false;
    // Loading no slide counts as success and leaves a black frame.
    if (!slide) {
        ShowFrame(true);
        return true;
    }

    // The default when the slide has no usable sound of its own, and for the multi-picture case,
    // which plays silent.
    CMusicFile silence;
    const CMusicFile* sound = &silence;
    if (!multi) {
        int separate = 0;
        const CMusicFile& own = slide->GetAudio(&separate);
        if (!own.IsEmpty() && own.IsValid())
            sound = &own;
    }
    // SetMusic copies what it is given, so the local silence need not outlive the call.
    SetMusic(sound);

    const int count = FramesOf(PositionClock().GetFrameRate(), slide->GetTotalDuration());
    PositionClock().SetFrameCount(count);
    // Now that there are frames, this posts position 0 to the owner.
    Seek(0.0, true);

    bool loaded = m_pictures.builder->Load(slide, nullptr, multi, true, true);
    if (!loaded && !multi && m_pictures.builder->GetPanZoomClips().GetClipCount() == 0)
        if (const CAlbumItem* main = slide->GetMainItem())
            AddStandIn(*main);
    loaded = m_pictures.builder->Start(0) && loaded;
    if (!multi && loaded) {
        loaded = m_captions.builder->AddSlideCaptions(slide, 0.0) != 0;
        m_captions.builder->Start(0);
    }
    ShowFrame(true);
    return loaded;
}

void CCtrlSlidePreview::AddStandIn(const CAlbumItem& item)
{
    // The placeholder picture with the item's framing and motion, so the slide stays editable.
    CImageSamp standIn(0, -1);
    standIn.SetKeyframes(item.GetKeyframes());
    standIn.m_rotation = item.m_rotation;
    standIn.m_flipH = item.m_flipH;
    standIn.m_flipV = item.m_flipV;
    standIn.m_fitMode = item.m_fitMode;
    // A negative index means that the clip was refused. Otherwise it is the only clip, and
    // selecting it makes it the target of later edits.
    if (m_pictures.builder->AddItem(standIn, nullptr, true, -1.0, -1.0) >= 0)
        m_pictures.builder->SelectClip(0);
}

void CCtrlSlidePreview::SetMusic(const CMusicFile* music)
{
    // Only the position clock pauses. The redraw clock goes on, IsPlaying stays true and the owner
    // gets no state message.
    const bool playing = IsPlaying();
    if (playing)
        PositionClock().Stop();
    // Order matters: the player reads the crop, and the crop points into m_slideSound, which is
    // overwritten next.
    m_player->Close();
    m_crop.RemoveSources();
    m_slideSound.CopyFrom(music ? *music : CMusicFile());
    m_soundPresent = !m_slideSound.IsEmpty() && m_slideSound.IsValid();
    // The start of the trim moves from the file to the crop. A sound trimmed to start at 12 s gets
    // its own trim cleared and a crop from 12 s, so the offset is applied once.
    double start = 0.0;
    m_slideSound.GetTrim(&start, nullptr);
    m_slideSound.SetTrim(0.0, 0.0);
    m_crop.SetSource(&m_slideSound.GetAudioSrc());
    m_crop.SetRange(start, 0.0);
    OpenSound(true);
    if (playing)
        PositionClock().Start();
}

// ---- Edits ---------------------------------------------------------------------------------

template <class Edit>
auto CCtrlSlidePreview::Paused(Edit&& edit)
{
    // Stops the position clock alone, as SetMusic does, so an edit during playback does not end
    // the run.
    const bool playing = IsPlaying();
    if (playing)
        PositionClock().Stop();
    // The result is held over the restart, so an edit that has none returns 0.
    auto result = edit();
    if (playing)
        PositionClock().Start();
    ShowFrame(true);
    return result;
}

// Both helpers have a deduced return type and must stay above their first use in the file.
template <class Edit>
auto CCtrlSlidePreview::Live(Edit&& edit)
{
    auto result = edit();
    ShowFrame(true);
    return result;
}

bool CCtrlSlidePreview::AddItems(CAlbumItem* const* items, int count)
{
    return Paused([&] {
        bool ok = true;
        // Stops at the first null or refused item; items added before it stay.
        for (int i = 0; ok && i < count; ++i)
            ok = items[i] && m_pictures.builder->AddItem(*items[i], nullptr, true, -1.0, -1.0) >= 0;
        // ApplyKeyframes is on the left of && so that it also runs after a failure, for the items
        // that did go in.
        return m_pictures.builder->ApplyKeyframes() && ok;
    });
}

bool CCtrlSlidePreview::RemoveClips(const int* indices, int count)
{
    return Paused([&] {
        bool ok = true;
        // Indices are used as given, one removal after the other; nothing here shifts the later
        // ones.
        for (int i = 0; ok && i < count; ++i)
            ok = m_pictures.builder->SelectClip(indices[i]) && m_pictures.builder->RemoveSelectedClip(false);
        return m_pictures.builder->ApplyKeyframes() && ok;
    });
}

void CCtrlSlidePreview::SetDuration(double seconds)
{
    Paused([&] {
        // Clock and builder must agree on the length: 4.5 s is 90 frames at 20 a second.
        PositionClock().SetFrameCount(FramesOf(PositionClock().GetFrameRate(), seconds));
        m_pictures.builder->SetDuration(seconds);
        return 0;
    });
}

bool CCtrlSlidePreview::SetBackgroundPicture(const QString& path, int fitMode)
{
    return Paused([&] { return m_pictures.builder->SetBackgroundPicture(path, fitMode, nullptr); });
}

void CCtrlSlidePreview::SetBackgroundColor(std::uint32_t colorref)
{
    Paused([&] {
        m_pictures.builder->SetBackgroundColor(colorref);
        return 0;
    });
}

void CCtrlSlidePreview::SetFitMode(int mode)
{
    Paused([&] {
        m_pictures.builder->SetDisplayMode(mode);
        return 0;
    });
}

bool CCtrlSlidePreview::LoadItem(const CAlbumItem& item)
{
    return Paused([&] { return m_pictures.builder->LoadItem(item, nullptr); });
}

int CCtrlSlidePreview::SetAdjust(bool autoLevels, double brightness, double contrast)
{
    // The selected clip: the slide's picture in the slide settings, the chosen one of several
    // in the multi-picture wizard.
    return Paused([&] { return m_pictures.builder->SetAdjust(autoLevels, brightness, contrast); });
}

int CCtrlSlidePreview::SetVideoRange(double inTime, double outTime, double outputStart, double outputDuration,
                                     bool loop, bool hold)
{
    return Paused([&] {
        const int result = m_pictures.builder->SetVideoRange(
            CVideoRange{inTime, outTime, outputStart, outputDuration, loop, hold});
        // The sound has to start where the video now starts, so the crop is set up again from
        // inTime, with the player closed meanwhile. The result tells about the pictures only, not
        // about the sound.
        m_player->Close();
        m_crop.RemoveSources();
        m_crop.SetSource(&m_slideSound.GetAudioSrc());
        m_crop.SetRange(inTime, 0.0);
        OpenSound(true);
        m_player->Seek(0.0);
        return result;
    });
}

bool CCtrlSlidePreview::ApplyKeyframes()
{
    return Paused([&] { return m_pictures.builder->ApplyKeyframes(); });
}

void CCtrlSlidePreview::FillCaptionInfo(CStyledString& style) const
{
    // Without a slide the style is left as it is.
    if (m_slide)
        m_slide->GetInfoText(style);
}

bool CCtrlSlidePreview::AddCaption(const CStyledString& style, double x, double y, double start, double duration,
                                   double effectLength, const QString& effectName)
{
    return Paused([&] {
        // The information text goes into a copy, so the caller's style stays unchanged.
        CStyledString copy(style);
        FillCaptionInfo(copy);
        return m_captions.builder->AddText(copy, x, y, start, duration, effectLength, effectName);
    });
}

bool CCtrlSlidePreview::SetCaptionOrder(const int* order, int count)
{
    return Paused([&] { return m_captions.builder->ReorderTexts(order, count); });
}

bool CCtrlSlidePreview::SetCaptionStyle(const CStyledString& style)
{
    return Paused([&] {
        CStyledString copy(style);
        FillCaptionInfo(copy);
        return m_captions.builder->SetTextStyle(copy);
    });
}

bool CCtrlSlidePreview::SetCaptionPos(double x, double y)
{
    return Paused([&] { return m_captions.builder->SetTextPos(x, y); });
}

bool CCtrlSlidePreview::SetCaptionTimes(double start, double duration)
{
    return Paused([&] { return m_captions.builder->SetTextTimes(start, duration); });
}

bool CCtrlSlidePreview::SetCaptionEffect(const QString& effectName, double effectLength)
{
    return Paused([&] { return m_captions.builder->SetTextEffect(effectName, effectLength); });
}

bool CCtrlSlidePreview::SetCaptionEditMode(bool on)
{
    return Paused([&] { return m_captions.builder->SetEditMode(on); });
}

bool CCtrlSlidePreview::DeleteCaption()
{
    return Paused([&] { return m_captions.builder->RemoveText(); });
}

int CCtrlSlidePreview::SetCrop(double x, double y, double width, double height)
{
    return Live([&] { return m_pictures.builder->SetCrop(CCropFractions{x, y, width, height}); });
}

int CCtrlSlidePreview::SetOrientation(int rotation, bool mirrorLeftRight, bool mirrorTopBottom)
{
    return Live([&] { return m_pictures.builder->SetOrientation(rotation, mirrorLeftRight, mirrorTopBottom); });
}

int CCtrlSlidePreview::SetOrientationMode(int mode)
{
    // Mode 1 switches stretching on; any other value switches it off.
    return Live([&] { return m_pictures.builder->SetStretch(mode == 1); });
}

bool CCtrlSlidePreview::SetKeyframe(int index, const CPZKeyframe& record)
{
    return Live([&] { return m_pictures.builder->SetKeyframe(index, record); });
}

bool CCtrlSlidePreview::InsertKeyframe(int index, const CPZKeyframe& record)
{
    return Live([&] { return m_pictures.builder->InsertKeyframe(index, record); });
}

bool CCtrlSlidePreview::DeleteKeyframe(int index)
{
    return Live([&] { return m_pictures.builder->DeleteKeyframe(index); });
}

bool CCtrlSlidePreview::SelectCaption(int index)
{
    return Live([&] { return m_captions.builder->SelectText(index); });
}

bool CCtrlSlidePreview::SelectClip(int index)
{
    // Shows nothing by itself, unlike SelectCaption, which redraws after the change.
    return m_pictures.builder->SelectClip(index);
}

int CCtrlSlidePreview::GetSelectedCaption() const
{
    return m_captions.builder->GetSelectedIndex();
}

bool CCtrlSlidePreview::SelectedCaptionFits() const
{
    const CTxtRender* caption = m_captions.builder->GetTracks().GetSelectedText();
    // No selected caption counts as fitting.
    return !caption || caption->FitsFrame();
}

// ---- Composition ---------------------------------------------------------------------------

CBmpView* CCtrlSlidePreview::GetFrame(bool)
{
    // Composes anew on each call into the same block, so the returned view holds this frame only
    // until the next call; the renderer lock keeps the two threads apart.
    Compose();
    return &m_output;
}

void CCtrlSlidePreview::Compose()
{
    const IppiSize size{m_width, m_height};
    Ipp8u* out = m_output.pixels;
    const int step = m_output.stride;
    if (!m_slide) {
        m_output.Fill(kOpaqueBlack);
        return;
    }
    m_pictures.buffer.AcquireFront();
    m_captions.buffer.AcquireFront();
    const CBmpView* picture = m_pictures.buffer.GetFront();
    const CBmpView* caption = m_captions.buffer.GetFront();
    // A layer without a front block makes the whole frame black instead of showing half of the
    // slide.
    if (!picture || !caption || !picture->pixels || !caption->pixels) {
        m_output.Fill(kOpaqueBlack);
        return;
    }
    // Every buffer is a bottom-up block of the frame size with the same row step.
    CVexa::ippiAlphaComp_8u_AC4R(caption->pixels, caption->stride, picture->pixels, picture->stride, out, step,
                                 size, ippAlphaOverPremul);
    // Blended in place, with out as both source and target, and last, so the bands also cover the
    // captions.
    if (m_tvSafe)
        CVexa::ippiAlphaComp_8u_AC4R(m_overlay.pixels, m_overlay.stride, out, step, out, step, size,
                                     ippAlphaOverPremul);
}

QImage CCtrlSlidePreview::GrabFrame()
{
    // Takes and releases the renderer lock itself, so the lock below must come after it. A tick in
    // between may compose a newer frame, but the copy is still of one whole frame.
    ShowFrame(true);
    std::lock_guard<std::mutex> hold(RendererLock());
    QImage image(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    // Copied row by row, as the image and m_output each have their own row step; a row of 720
    // pixels is 2880 bytes. The TV-safe bands are in the picture when they are switched on.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(image.scanLine(y), m_output.GetRow(y), static_cast<std::size_t>(m_width) * 4);
    return image;
}

// ---- Dragging ------------------------------------------------------------------------------

void CCtrlSlidePreview::mousePressEvent(QMouseEvent* event)
{
    // Dragging needs a still picture, the drag mode and an owner that asked for the messages.
    if (event->button() != Qt::LeftButton || !m_dragMode || IsPlaying() || !m_dragMessage)
        return;
    setCursor(Qt::PointingHandCursor);
    m_dragging = true;
    m_lastDrag = event->position().toPoint();
}

void CCtrlSlidePreview::DragStep(const QPoint& point)
{
    const int dx = point.x() - m_lastDrag.x();
    // Subtracted the other way round from dx, so that upward movement is positive.
    const int dy = m_lastDrag.y() - point.y();
    // Moves along with the pointer, so each message carries only the step since the one before.
    m_lastDrag = point;
    // Two signed 16-bit steps, dx in the low half and dy in the high half. From (100, 50) to (97,
    // 60) dx is -3 and dy is -10, packed as 0xFFF6FFFD. The unsigned cast keeps the sign of dx
    // from spilling into dy.
    const qint64 packed = static_cast<qint64>(static_cast<std::uint16_t>(static_cast<std::int16_t>(dx))) |
                          (static_cast<qint64>(static_cast<std::uint16_t>(static_cast<std::int16_t>(dy))) << 16);
    PostToOwner(m_dragMessage, kDragMove, packed);
}

void CCtrlSlidePreview::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragMode || IsPlaying() || !m_dragMessage)
        return;
    // Set while merely hovering too, to show that the picture can be dragged.
    setCursor(Qt::PointingHandCursor);
    if (m_dragging)
        DragStep(event->position().toPoint());
}

void CCtrlSlidePreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragMode || IsPlaying() || !m_dragMessage)
        return;
    // Reports the movement since the last move event before the drag ends.
    if (m_dragging)
        DragStep(event->position().toPoint());
    m_dragging = false;
    m_lastDrag = QPoint();
}
