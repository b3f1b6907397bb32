#pragma once
// Real-time previews: a frame window that plays a renderer's frames on two clocks.
//
// The position clock (50 ms, 20 frames a second, following a sound player when one is set)
// defines the play position; the renderer's sinks draw on it. The redraw clock (80 ms,
// looping without end) has one sink, the preview itself: each tick takes the renderer's newest
// composed frame without waiting and hands a copy to the window, which paints it on the GUI
// thread. Each position tick posts the position message (frame, frame count) to the
// notification window; the end of a run without loop reaches the preview as message 1124,
// after which it stops and sends the state message (1, 0).
//
// Every preview is in the process's preview list; one pause task stops the playing previews
// around modal dialogs (each one sends its state message (0, 0)) and afterwards restarts the
// first visible preview that resumes by itself and is not playing.
//
// Threads: everything but the clocks' callbacks runs on the GUI thread. A lock serialises the
// renderer between the GUI thread and the redraw sink; the sink only tries it (it never waits
// for rendering or for the GUI thread), so Stop, which waits for the sink, cannot deadlock.
// Derived previews take the lock (RendererLock) around every change of their renderer and
// call Stop(false, 0) first thing in their destructors.

#include "media/PixelRect.h"
#include "render/FrameClock.h"
#include "render/FrameWindow.h"
#include "platform/PostMessage.h"

#include <QTimer>

#include <atomic>
#include <mutex>

struct CBmpView;

class CCtrlPreview : public CWndBmpBuffer, protected ITimerEventProc, protected ITimerNotify {
    Q_OBJECT
public:
    static constexpr unsigned kMsgPlayEnd = 1124; // WM_USER + 100
    static constexpr int kRedrawPeriodMs = 80;
    static constexpr int kRedrawFrames = 100;
    static constexpr int kPositionPeriodMs = 50;
    static constexpr int kResizeDelayMs = 200;
    // Style flag of Create: a one-pixel border around the frame.
    static constexpr unsigned kStyleBorder = 0x00800000;

    // loop: whether the position clock starts again at the end.
    explicit CCtrlPreview(bool loop, QWidget* parent = nullptr);
    ~CCtrlPreview() override;

    // Places the window; positionMessage and stateMessage go to the notification window (the
    // owner, else the parent; 0: none).
    bool Create(QWidget* parent, const QRect& rect, unsigned style, int id, unsigned positionMessage,
                unsigned stateMessage);

    // Starts the position clock, then the redraw clock; true while playing.
    virtual bool Play();
    // Stops both clocks; with notify and while playing, sends the state message (0, lParam).
    virtual void Stop(bool notify, qint64 lParam);
    bool IsPlaying() const { return m_playing.load(); }
    int GetFrameCount() const { return m_position.GetFrameCount(); }
    int GetCurrentFrame() const { return m_position.GetFrame(); }
    // Clamps to the frames; a new frame is sought waiting for the renderer, then shown.
    void SeekFrame(int frame);
    // The renderer's frame bound and drawn; without wait only when the renderer is free.
    void ShowFrame(bool wait);
    // Rebuilds the renderer at the client size when that differs from its frame size.
    bool UpdateSize();
    // The largest 16:9 (wide) or 4:3 frame with a width of a multiple of 16 centred in rect;
    // the window moves there unless computeOnly.
    void FitToAspect(PixelRect& rect, bool wide, bool computeOnly);

    virtual bool IsAutoResume() const { return false; }

protected:
    // The renderer's composed frame for the position clock's frame (null: none). Called under
    // the renderer lock.
    virtual CBmpView* GetFrame(bool wait) = 0;
    virtual QSize GetFrameSize() const = 0;
    virtual void Resize(const QSize& size) = 0;
    // After the window was placed by Create.
    virtual void OnCreate() {}

    CTimerAudio& PositionClock() { return m_position; }
    CTimerRealtime& RedrawClock() { return m_redraw; }
    std::mutex& RendererLock() { return m_renderLock; }
    // The client size, each side at least minimum.
    QSize TargetSize(int minimum) const;
    // The frame size of a renderer (0 x 0 without one).
    template <class Renderer>
    static QSize FrameSizeOf(const Renderer* renderer)
    {
        int width = 0;
        int height = 0;
        if (renderer)
            renderer->GetFrameSize(&width, &height);
        return {width, height};
    }

    void OnTimerEvent() override;
    void OnTimerEnd() override;
    int OnTimerFrame(int frame, int frameCount) override;

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnResizeTimer();
    void SendState(qint64 code, qint64 lParam);

    CTimerRealtime m_redraw{true};
    CTimerBase::CTimerEvent* m_redrawEvent = nullptr;
    std::atomic<bool> m_playing{false};
    CTimerAudio m_position;
    unsigned m_positionMessage = 0;
    unsigned m_stateMessage = 0;
    // Where the position clock posts (set on the GUI thread at Play).
    std::mutex m_postLock;
    platform::MessageTarget m_notify;
    platform::MessageTarget m_self;
    // Runs counted so that a stale end message never stops a later run.
    std::atomic<qint64> m_run{0};
    std::mutex m_renderLock;
    QTimer m_resizeTimer;
};
