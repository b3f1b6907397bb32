/*
 * Drives a preview window from two clocks and keeps its renderer, its size and the owner's
 * messages in step. Frames go through ShowFrame, which holds the renderer lock while the derived
 * class supplies a frame and the window takes it. Play and Stop maintain m_playing, which the
 * resize and end-of-run paths consult. A clock that reaches its end only posts a message, and
 * event() then ends the run on the GUI thread. A process-wide list lets one pause task reach the
 * previews around modal work.
 */
#include "editors/CtrlPreview.h"

#include "controls/CtrlCommand.h"
#include "util/TaskPause.h"

#include <QResizeEvent>

#include <algorithm>
#include <vector>

namespace {

// Every preview in construction order (GUI thread only).
std::vector<CCtrlPreview*>& PreviewList()
{
    static std::vector<CCtrlPreview*> list;
    return list;
}

// Compares addresses only, so it may be asked about a preview that was destroyed meanwhile.
bool Listed(const CCtrlPreview* preview)
{
    const auto& list = PreviewList();
    return std::find(list.begin(), list.end(), preview) != list.end();
}

// Stops the playing previews around modal work; afterwards only the first visible preview
// that resumes by itself starts again.
class CCtrlPreviewTask : public CTaskPause {
public:
    void Pause() override
    {
        // A state message may make its owner destroy previews: walk a copy.
        const std::vector<CCtrlPreview*> previews = PreviewList();
        for (CCtrlPreview* preview : previews) {
            // Listed comes first: a preview destroyed during an earlier Stop must not be
            // dereferenced.
            if (Listed(preview) && preview->IsPlaying())
                preview->Stop(true, 0);
        }
    }

    void Resume() override
    {
        // The live list will do here, because the loop returns right after Play and never uses its
        // iterator again.
        for (CCtrlPreview* preview : PreviewList()) {
            if (preview->IsAutoResume() && preview->isVisible() && !preview->IsPlaying()) {
                preview->Play();
                return;
            }
        }
    }
};

void EnsurePauseTask()
{
    // Constructed by the first preview; later calls find it there and do nothing.
    static CCtrlPreviewTask task;
}

} // namespace

CCtrlPreview::CCtrlPreview(bool loop, QWidget* parent)
    : CWndBmpBuffer(parent)
    , m_position(loop)
    , m_self(this)
{
    // 100 frames of 80 ms make a round of 8 seconds, independent of the length of the position
    // clock.
    m_redraw.SetPeriod(kRedrawPeriodMs);
    m_redraw.SetFrameCount(kRedrawFrames);
    m_redrawEvent = m_redraw.CreateEvent();
    m_redrawEvent->SetProc(this);
    m_redrawEvent->Start();
    m_position.SetPeriod(kPositionPeriodMs);
    m_position.SetNotify(this);
    // Each resize restarts the 200 ms, so a series of sizes rebuilds the renderer once, at the
    // last one.
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kResizeDelayMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, [this] { OnResizeTimer(); });
    EnsurePauseTask();
    PreviewList().push_back(this);
}

CCtrlPreview::~CCtrlPreview()
{
    // Resolves to this class's Stop, as the derived part is already gone. Derived destructors
    // therefore stop the clocks themselves, while their GetFrame still exists.
    Stop(false, 0);
    m_redraw.DeleteEvent(m_redrawEvent);
    m_redrawEvent = nullptr;
    m_position.SetNotify(nullptr);
    auto& list = PreviewList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool CCtrlPreview::Create(QWidget* parent, const QRect& rect, unsigned style, int id, unsigned positionMessage,
                          unsigned stateMessage)
{
    {
        // OnTimerFrame reads the message number under the same lock.
        std::lock_guard<std::mutex> hold(m_postLock);
        m_positionMessage = positionMessage;
    }
    m_stateMessage = stateMessage;
    SetBorder((style & kStyleBorder) != 0);
    const bool created = CWndBmpBuffer::Create(QString(), parent, rect, 0, id);
    if (created)
        OnCreate();
    return created;
}

bool CCtrlPreview::Play()
{
    // Only a new run takes a new number; a Play during a run must not make its pending end message
    // stale.
    if (!IsPlaying()) {
        std::lock_guard<std::mutex> hold(m_postLock);
        QObject* target = GetNotifyTarget();
        // Resolved here on the GUI thread, so that the clock callback need not ask the window for
        // its owner.
        m_notify = target ? platform::MessageTarget(target) : platform::MessageTarget();
        ++m_run;
    }
    m_position.Start();
    const bool playing = m_redraw.Start();
    // The redraw clock alone decides whether the preview counts as playing.
    m_playing.store(playing);
    return playing;
}

void CCtrlPreview::Stop(bool notify, qint64 lParam)
{
    if (IsPlaying()) {
        // Waits until the redraw sink finished the frame in hand.
        if (m_redraw.Stop())
            m_playing.store(false);
    } else {
        // A preview at rest sends nothing, so a repeated Stop stays silent.
        notify = false;
    }
    // Also when not playing: Play may have started this clock although the redraw clock failed to
    // start.
    m_position.Stop();
    if (notify)
        SendState(0, lParam);
}

void CCtrlPreview::SendState(qint64 code, qint64 lParam)
{
    // The owner may destroy the preview in answer, so callers touch no member after this.
    if (m_stateMessage)
        controls::SendCtrlMessage(GetNotifyTarget(), m_stateMessage, code, lParam);
}

void CCtrlPreview::SeekFrame(int frame)
{
    const int count = m_position.GetFrameCount();
    if (count <= 0)
        return;
    // With 160 frames, 200 becomes 159 and -5 becomes 0.
    frame = std::clamp(frame, 0, count - 1);
    if (frame == m_position.GetFrame())
        return;
    m_position.Seek(frame, true);
    ShowFrame(true);
}

// With wait the caller must not hold the renderer lock, which is not recursive.
void CCtrlPreview::ShowFrame(bool wait)
{
    std::unique_lock<std::mutex> hold(m_renderLock, std::defer_lock);
    if (wait)
        hold.lock();
    else if (!hold.try_lock())
        return; // the GUI thread renders; the next tick shows the newest frame
    // Without a frame the window keeps what it has and is still drawn.
    if (CBmpView* frame = GetFrame(wait))
        SetFrame(*frame);
    DrawNow();
}

QSize CCtrlPreview::TargetSize(int minimum) const
{
    const QSize client = ClientRect().size();
    return {std::max(client.width(), minimum), std::max(client.height(), minimum)};
}

bool CCtrlPreview::UpdateSize()
{
    const QSize client = ClientRect().size();
    if (client.isEmpty())
        return false;
    const QSize frame = GetFrameSize();
    if (frame.width() <= 0 || frame.height() <= 0 || frame == client)
        return false;
    Resize(client);
    return true;
}

void CCtrlPreview::FitToAspect(PixelRect& rect, bool wide, bool computeOnly)
{
    const float a = wide ? 16.0f : 4.0f;
    const float b = wide ? 9.0f : 3.0f;
    const int border = HasBorder() ? 2 : 0;
    const int w = rect.Width() - border;
    const int h = rect.Height() - border;
    const float s = std::min(static_cast<float>(w) / a, static_cast<float>(h) / b);
    // Rounds the width down to a multiple of 16, then derives the height from it. Without a
    // border, 410 x 300 at 16:9 gives s = 25.625, width 400, s2 = 25 and height 225; dx = 5 and dy
    // = 37 then place it.
    const int width = static_cast<int>(s * a) / 16 * 16;
    const float s2 = static_cast<float>(width) / a;
    rect.right = rect.left + static_cast<int>(a * s2);
    rect.bottom = rect.top + static_cast<int>(b * s2);
    const int dx = (w - rect.Width()) / 2;
    const int dy = (h - rect.Height()) / 2;
    rect = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    if (border)
        rect = {rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
    if (!computeOnly) {
        setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
        update();
    }
}

void CCtrlPreview::OnTimerEvent()
{
    ShowFrame(false);
}

void CCtrlPreview::OnTimerEnd()
{
    // The run number travels along, so that event() can tell a late message from the current
    // run's.
    m_self.Post(kMsgPlayEnd, m_run.load(), 0);
}

int CCtrlPreview::OnTimerFrame(int frame, int frameCount)
{
    std::lock_guard<std::mutex> hold(m_postLock);
    if (m_positionMessage)
        m_notify.Post(m_positionMessage, frame, frameCount);
    return 1;
}

bool CCtrlPreview::event(QEvent* e)
{
    if (const platform::MessageEvent* m = platform::AsMessage(e); m && m->Message() == kMsgPlayEnd) {
        // The end of the run that plays now; one that was stopped meanwhile ended already.
        if (m->WParam() == m_run.load() && IsPlaying()) {
            // Silent, so that a natural end reaches the owner as code 1 and not as code 0 too.
            Stop(false, 0);
            SendState(1, 0);
        }
        return true;
    }
    return CWndBmpBuffer::event(e);
}

void CCtrlPreview::resizeEvent(QResizeEvent* e)
{
    CWndBmpBuffer::resizeEvent(e);
    if (!IsPlaying() && e->size().width() > 0 && e->size().height() > 0)
        m_resizeTimer.start(); // restarts a running one
}

void CCtrlPreview::OnResizeTimer()
{
    // Not while playing: the size is taken once the preview stops.
    if (IsPlaying()) {
        m_resizeTimer.start();
        return;
    }
    if (UpdateSize())
        ShowFrame(true);
}
