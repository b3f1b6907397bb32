/*
 * Moves a bar between two sibling panes and resizes both against it. A left press records the
 * bar's geometry, moves shift a tracker widget in the parent, and release fixes the bar within its
 * limits, lays out the panes and then tells the parent. Positions are handled in the parent's
 * coordinates, because bar, tracker and panes are its children. SetPanes must have attached both
 * panes before a drag can resize anything.
 */
#include "controls/CtrlSplitter.h"

#include "controls/CtrlCommand.h"
#include "controls/Draw3d.h"
#include "controls/SysColors.h"
#include "controls/SysMetrics.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using controls::SysColor;

namespace {

// The drag tracker: the bar's area in a halftone pattern over the parent.
class Tracker : public QWidget {
public:
    // The tracker lets mouse events through and stays hidden until a drag shows it.
    explicit Tracker(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QBrush(QColor(64, 64, 64), Qt::Dense4Pattern));
    }
};

} // namespace

CCtrlSplitter::CCtrlSplitter(bool horizontal, QWidget* parent) : QWidget(parent), m_horizontal(horizontal)
{
    setCursor(horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
    if (parent) {
        // A child of the bar would be clipped to the bar's few pixels, so the tracker belongs to
        // the parent.
        m_tracker = new Tracker(parent);
        m_lower = 0;
        m_upper = horizontal ? parent->height() : parent->width();
    }
    m_start = geometry();
    raise();
}

QRect CCtrlSplitter::TrackerRect() const
{
    return m_tracker && m_tracker->isVisible() ? m_tracker->geometry() : QRect();
}

void CCtrlSplitter::SetPanes(QWidget* first, QWidget* second, bool repaint, bool stretch)
{
    m_first = first;
    m_second = second;
    if (first) {
        const QRect f = first->geometry();
        // The sum is the first coordinate past the pane. With a top of 10 and a height of 100 it
        // is 110, so the bar starts at 109, on the pane's last row.
        const int far = m_horizontal ? f.top() + f.height() : f.left() + f.width();
        if (m_horizontal)
            setGeometry(f.left(), far - 1, f.width(), 1 + controls::kCxFrame);
        else
            setGeometry(far - 1, f.top(), 1 + controls::kCyFrame, f.height());
    }
    // The limits are read after this call because stretching can move the second pane's outer
    // edge.
    ResizePanes(repaint, stretch);
    if (m_first)
        m_lower = m_horizontal ? m_first->y() : m_first->x();
    if (m_second)
        m_upper = m_horizontal ? m_second->y() + m_second->height() : m_second->x() + m_second->width();
}

void CCtrlSplitter::ResizePanes(bool repaint, bool stretch)
{
    // without panes there is nothing to resize
    if (!m_first || !m_second)
        return;
    const QRect bar = geometry();
    QRect first = m_first->geometry();
    QRect second = m_second->geometry();
    const QRect client = parentWidget() ? parentWidget()->rect() : QRect();
    if (m_horizontal) {
        // QRect edges are inclusive, hence the -1. Each pane reaches one border width under the
        // bar, and only the edge facing the bar moves unless stretch is set.
        first.setBottom(bar.top() + controls::kCxBorder - 1);
        second.setTop(bar.top() + bar.height() - controls::kCxBorder);
        if (stretch) {
            second.setLeft(client.left());
            second.setRight(client.right());
            second.setBottom(client.bottom());
        }
    } else {
        first.setRight(bar.left() + controls::kCyBorder - 1);
        second.setLeft(bar.left() + bar.width() - controls::kCyBorder);
        if (stretch) {
            second.setTop(client.top());
            second.setBottom(client.bottom());
            second.setRight(client.right());
        }
    }
    m_first->setGeometry(first);
    m_second->setGeometry(second);
    if (repaint && parentWidget())
        parentWidget()->update();
}

void CCtrlSplitter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, SysColor(controls::ColorBtnFace));
    controls::Draw3dRect(p, r, SysColor(controls::ColorBtnHighlight), SysColor(controls::ColorBtnShadow));
}

void CCtrlSplitter::MoveTracker(QPoint inParent)
{
    // Size and cross position come from the bar as it was at the press. The tracker is not held to
    // the limits; FinishDrag applies those to the bar.
    QRect tracker = m_start;
    if (m_horizontal)
        tracker.moveTop(inParent.y());
    else
        tracker.moveLeft(inParent.x());
    if (m_tracker) {
        m_tracker->setGeometry(tracker);
        m_tracker->raise();
        m_tracker->show();
    }
}

void CCtrlSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_start = geometry();
    MoveTracker(mapToParent(event->position().toPoint()));
}

void CCtrlSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        MoveTracker(mapToParent(event->position().toPoint()));
    else
        QWidget::mouseMoveEvent(event);
}

void CCtrlSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton)
        FinishDrag(mapToParent(event->position().toPoint()));
    QWidget::mouseReleaseEvent(event);
}

void CCtrlSplitter::FinishDrag(QPoint inParent)
{
    MoveTracker(inParent);
    const int frame = m_horizontal ? controls::kCxFrame : controls::kCyFrame;
    int at = m_horizontal ? inParent.y() : inParent.x();
    // The upper limit is applied last and wins if the two conflict. With limits 0 and 300 and a
    // frame of 3, a release at 350 puts the bar at 297.
    at = std::max(at, m_lower);
    at = std::min(at, m_upper - frame);
    QRect bar = m_start;
    if (m_horizontal)
        bar.moveTop(at);
    else
        bar.moveLeft(at);
    setGeometry(bar);
    repaint();
    // The drag state is cleared and the panes are resized before the message goes out, so the
    // parent's handler finds the final layout.
    m_dragging = false;
    if (m_tracker)
        m_tracker->hide();
    ResizePanes(true, false);
    controls::SendCtrlMessage(parentWidget(), kMovedMessage, 0, 0);
}
