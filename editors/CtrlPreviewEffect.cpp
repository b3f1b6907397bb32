/*
 * Loops a transition between two slides without sound. SetSlides and SetDurations set the length
 * of the loop, SetEffect chooses the transition, and these setters call EnsureDirector first,
 * under the renderer lock. Playing needs an effect; without one, paintEvent draws a note instead
 * of a frame.
 */
#include "editors/CtrlPreviewEffect.h"

#include "render/EffectDirector.h"
#include "util/UiText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

CCtrlPreviewEffect::CCtrlPreviewEffect(QWidget* parent)
    : CCtrlPreview(true, parent)
{
}

CCtrlPreviewEffect::~CCtrlPreviewEffect()
{
    // Stopped while GetFrame still resolves to this class.
    Stop(false, 0);
    std::lock_guard<std::mutex> hold(RendererLock());
    DropDirector();
}

void CCtrlPreviewEffect::DropDirector()
{
    ClearFrame();
    m_director.reset();
}

void CCtrlPreviewEffect::EnsureDirector()
{
    const QSize client = ClientRect().size();
    // An empty client, as before layout, does not cost an existing director its place.
    if (m_director && !client.isEmpty() && GetFrameSize() != client)
        DropDirector();
    if (!m_director) {
        // A 1 x 1 director can take settings early; a later call replaces it once the client has a
        // real size.
        const QSize size = client.isEmpty() ? QSize(1, 1) : client;
        m_director = std::make_unique<CEffectDirector>(size.width(), size.height(), &PositionClock());
    }
}

bool CCtrlPreviewEffect::SetSlides(const CAlbum* album, int first)
{
    {
        std::lock_guard<std::mutex> hold(RendererLock());
        EnsureDirector();
        // Refused slides leave the clock's length and position as they were.
        if (!m_director->SetSlides(album, first))
            return false;
    }
    CTimerAudio& clock = PositionClock();
    // 20 frames a second over 8 seconds give 160 frames.
    clock.SetFrameCount(static_cast<int>(std::trunc(clock.GetFrameRate() * kLoopSeconds)));
    clock.Seek(0, true);
    return true;
}

void CCtrlPreviewEffect::SetDurations(double pictureSeconds, double transitionSeconds)
{
    // Held over both changes, so the redraw sink cannot render with a new loop length and old
    // durations.
    std::lock_guard<std::mutex> hold(RendererLock());
    EnsureDirector();
    CTimerAudio& clock = PositionClock();
    // The loop holds two pictures and two transitions: 3 s and 1 s give 20 * 2 * 4 = 160 frames.
    clock.SetFrameCount(static_cast<int>(std::trunc(clock.GetFrameRate() * 2.0 * (pictureSeconds + transitionSeconds))));
    clock.Seek(0, true);
    m_director->SetDurations(pictureSeconds, transitionSeconds);
}

bool CCtrlPreviewEffect::SetEffect(CEffect* effect, int panZoomMode)
{
    int result = 0;
    {
        std::lock_guard<std::mutex> hold(RendererLock());
        EnsureDirector();
        result = m_director->SetEffect(effect);
        m_director->ApplyPanZoomPreset(panZoomMode);
    }
    if (!effect)
        update(); // the note
    return result != 0;
}

int CCtrlPreviewEffect::GetMissingSlideCount() const
{
    return m_director ? m_director->CountPlaceholders() : 0;
}

bool CCtrlPreviewEffect::Play()
{
    // Also keeps the pause task's automatic restart from playing without an effect.
    if (!m_director || !m_director->GetEffect())
        return false;
    return CCtrlPreview::Play();
}

CBmpView* CCtrlPreviewEffect::GetFrame(bool)
{
    // The wait flag has no use here, as RenderFrame takes none.
    return m_director ? m_director->RenderFrame() : nullptr;
}

QSize CCtrlPreviewEffect::GetFrameSize() const
{
    return FrameSizeOf(m_director.get());
}

void CCtrlPreviewEffect::Resize(const QSize& size)
{
    if (!m_director)
        return;
    std::lock_guard<std::mutex> hold(RendererLock());
    DropDirector();
    m_director = std::make_unique<CEffectDirector>(std::max(size.width(), kMinFrameSide),
                                                   std::max(size.height(), kMinFrameSide), &PositionClock());
}

void CCtrlPreviewEffect::paintEvent(QPaintEvent* event)
{
    // Without a director the base class paints as well; the note is for a director that lacks an
    // effect.
    if (!m_director || m_director->GetEffect()) {
        CCtrlPreview::paintEvent(event);
        return;
    }
    // No effect: a note on white inside a black frame.
    QPainter painter(this);
    const QRect client = ClientRect();
    painter.fillRect(rect(), Qt::black);
    // One pixel less on each side lets the black show as a frame.
    painter.fillRect(client.adjusted(1, 1, -1, -1), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, LoadUiText(kTextNoEffect));
}
