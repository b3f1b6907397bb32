#pragma once
// The child window in which previews show rendered frames: a bound 32-bit premultiplied
// frame (bottom-up or top-down, any row stride) drawn at its own size in the top left corner
// of the client area, black where there is none, and the left button and mouse moves reported
// to the owner as posted messages. A window with a border keeps a black one-pixel line around
// its client area.
//
// Threads: only the GUI thread paints. DrawNow may be called from any thread (the preview
// clock's workers call it after each frame): it copies the bound frame and asks for a repaint
// through the event queue, never waiting for the GUI thread. The bound buffer must stay valid
// while it is bound; a preview binds another frame (or clears it) before releasing a buffer.

#include "media/FrameBuffers.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <mutex>

class CWndBmpBuffer : public QWidget {
    Q_OBJECT
public:
    // Mouse report codes (first message parameter).
    static constexpr int kButtonDown = 0x101;
    static constexpr int kButtonUp = 0x102;
    static constexpr int kMove = 0x004;
    static constexpr int kControl = 0x800;
    static constexpr int kShift = 0x1000;

    explicit CWndBmpBuffer(QWidget* parent = nullptr);
    ~CWndBmpBuffer() override;

    // Names and places the window; mouse actions are posted as notifyMessage (0: none).
    bool Create(const QString& name, QWidget* parent, const QRect& rect, unsigned notifyMessage, int id);
    // Who the reports go to; the parent window when none is set.
    void SetOwner(QObject* owner) { m_owner = owner; }
    QObject* GetNotifyTarget() const;
    // A one-pixel border around the client area (GUI thread).
    void SetBorder(bool border);
    bool HasBorder() const { return m_border; }
    // The area inside the border, in window coordinates.
    QRect ClientRect() const;

    // Binds a frame (not owned). False for a view without pixels.
    bool SetFrame(const CBmpView& view);
    // The next paint fills black until a frame is bound again.
    void ClearFrame();
    // Shows the bound frame as it is now (any thread).
    void DrawNow();

    unsigned GetNotifyMessage() const { return m_notifyMessage; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The bound frame's pixels copied into the shown picture (under the lock).
    void TakeFrame();
    void Report(int code, const QMouseEvent& event);

    mutable std::mutex m_lock;
    CBmpView m_frame;  // bound, not owned
    QImage m_shown;    // what the next paint draws
    bool m_taken = false;
    unsigned m_notifyMessage = 0;
    QPointer<QObject> m_owner;
    bool m_border = false;
};
