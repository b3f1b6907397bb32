/*
 * Paints a bound frame in a Qt widget and posts left-button and move reports to an owner. SetFrame
 * just remembers the view; DrawNow copies its pixels into m_shown and queues a repaint, and
 * paintEvent draws that copy. m_lock guards m_frame, m_shown and m_taken, which several threads
 * may touch; the border and notify settings are used without it. Neither SetFrame nor ClearFrame
 * requests a repaint.
 */
#include "render/FrameWindow.h"

#include "platform/PostMessage.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <cstring>

CWndBmpBuffer::CWndBmpBuffer(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer erases the background, so paintEvent has to cover the entire widget itself.
    // Mouse tracking delivers moves even with no button held.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

CWndBmpBuffer::~CWndBmpBuffer() = default;

bool CWndBmpBuffer::Create(const QString& name, QWidget* parent, const QRect& rect, unsigned notifyMessage, int id)
{
    m_notifyMessage = notifyMessage;
    setObjectName(name);
    // Reparenting hides a widget and moves it to the parent's origin, so the geometry and show()
    // have to come after it.
    setParent(parent);
    setGeometry(rect);
    setProperty("controlId", id);
    show();
    return true;
}

QObject* CWndBmpBuffer::GetNotifyTarget() const
{
    // m_owner turns null by itself when the owner is destroyed, and reports then go to the parent.
    return m_owner ? m_owner.data() : parentWidget();
}

void CWndBmpBuffer::SetBorder(bool border)
{
    m_border = border;
    update();
}

QRect CWndBmpBuffer::ClientRect() const
{
    const int inset = m_border ? 1 : 0;
    return rect().adjusted(inset, inset, -inset, -inset);
}

bool CWndBmpBuffer::SetFrame(const CBmpView& view)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_frame = CBmpView();
    m_taken = false;
    if (!view.pixels || view.width <= 0 || view.height <= 0)
        return false;
    m_frame.Attach(view.pixels, view.width, view.height, view.SignedStride());
    return true;
}

void CWndBmpBuffer::ClearFrame()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_frame = CBmpView();
    m_shown = QImage();
    m_taken = false;
}

void CWndBmpBuffer::TakeFrame()
{
    if (!m_frame.pixels) {
        m_shown = QImage();
        return;
    }
    if (m_shown.width() != m_frame.width || m_shown.height() != m_frame.height)
        m_shown = QImage(m_frame.width, m_frame.height, QImage::Format_ARGB32_Premultiplied);
    // A failed allocation leaves a null image, which paintEvent shows as black.
    if (m_shown.isNull())
        return;
    // Rows top first, whatever order and stride the frame keeps them in.
    const size_t bytes = static_cast<size_t>(m_frame.width) * 4;
    for (int y = 0; y < m_frame.height; ++y)
        std::memcpy(m_shown.scanLine(y), m_frame.GetRow(y), bytes);
    m_taken = true;
}

void CWndBmpBuffer::DrawNow()
{
    {
        // Once the copy is made, m_taken keeps paintEvent from reading the bound buffer, so the
        // caller can render into it again.
        std::lock_guard<std::mutex> hold(m_lock);
        TakeFrame();
    }
    // The repaint happens on the GUI thread.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CWndBmpBuffer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_taken && m_frame.pixels)
        TakeFrame();
    const QRect client = ClientRect();
    if (m_shown.isNull() || client.isEmpty()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Source mode overwrites instead of blending, as the backing pixels were not erased and
    // translucent ones would let them show through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setClipRect(client);
    painter.drawImage(client.topLeft(), m_shown);
    painter.setClipping(false);
    // The border and the area around a frame smaller than the client area: black.
    const QRect shown(client.topLeft(), m_shown.size());
    // A 300 x 200 frame in a 320 x 240 client area leaves 20 columns on the right and 40 rows
    // below to fill.
    const QRegion around = QRegion(rect()) - QRegion(shown.intersected(client));
    for (const QRect& r : around)
        painter.fillRect(r, Qt::black);
}

void CWndBmpBuffer::Report(int code, const QMouseEvent& event)
{
    if (m_notifyMessage == 0)
        return;
    // The modifier values share no bits with the base codes, so adding works like a bitwise or: a
    // move with Ctrl and Shift gives 0x1804.
    if (event.modifiers() & Qt::ControlModifier)
        code += kControl;
    if (event.modifiers() & Qt::ShiftModifier)
        code += kShift;
    QObject* target = GetNotifyTarget();
    if (!target)
        return;
    const QPoint p = event.position().toPoint() - ClientRect().topLeft();
    // x takes the low 16 bits and y the next 16. Positions left of or above the client area are
    // negative, so each half must be read as signed: (-1, 2) packs to 0x2FFFF.
    const qint64 packed = (static_cast<qint64>(p.x()) & 0xFFFF) | ((static_cast<qint64>(p.y()) & 0xFFFF) << 16);
    platform::PostMessage(target, m_notifyMessage, code, packed);
}

void CWndBmpBuffer::mousePressEvent(QMouseEvent* event)
{
    // The base class ignores the event, which lets Qt offer other buttons to the parent widget.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    Report(kButtonDown, *event);
}

void CWndBmpBuffer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    Report(kButtonUp, *event);
}

void CWndBmpBuffer::mouseMoveEvent(QMouseEvent* event)
{
    Report(kMove, *event);
}
