/*
 * A slider with two thumbs that selects a band of values inside a range. Values are kept as
 * doubles; UpdateGeometry turns them into thumb rectangles, which painting and hit testing use, so
 * it must follow each change of value, size or direction. Dragging maps pixels back to values, and
 * the arrow keys move in steps of one pixel. Changes by mouse, by key or by clamping are reported
 * through Notify, which emits RangeNotify with the message given to Create.
 */
#include "controls/CtrlRange.h"

#include "controls/SysColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionFocusRect>

#include <cmath>

CCtrlRange::CCtrlRange(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole widget with its frame and white fill, so Qt need not erase it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    UpdateGeometry();
}

bool CCtrlRange::Create(QWidget* parent, const QRect& rect, int id, unsigned message)
{
    m_message = message;
    setParent(parent);
    setGeometry(rect);
    m_id = id;
    // setParent hides a widget, so it has to be shown again.
    show();
    return true;
}

void CCtrlRange::SetHorizontal(bool horizontal)
{
    m_horizontal = horizontal;
    UpdateGeometry();
    update();
}

void CCtrlRange::Notify(int change, int endOfDrag)
{
    emit RangeNotify(m_message, change, endOfDrag);
}

// Brings the selection into the range and reports each end it moves. With range 0..10, a selection
// of 12..15 ends as 10..10 with two notifications, end first. At the first of them the other end
// may still be outside, and the thumb rectangles are not yet updated.
void CCtrlRange::Clamp()
{
    if (m_start < m_min) {
        m_start = m_min;
        Notify(ChangeStart, 0);
        if (m_end < m_start) {
            m_end = m_start;
            Notify(ChangeEnd, 0);
        }
    }
    if (m_end > m_max) {
        m_end = m_max;
        Notify(ChangeEnd, 0);
        if (m_start > m_end) {
            m_start = m_end;
            Notify(ChangeStart, 0);
        }
    }
}

void CCtrlRange::SetRange(double a, double b)
{
    const double low = std::min(a, b);
    const double high = std::max(a, b);
    // In reversed mode values are held negated with the bounds swapped, so m_min stays the lower
    // one: 0..10 becomes -10..0.
    m_min = m_reversed ? -high : low;
    m_max = m_reversed ? -low : high;
    Clamp();
    UpdateGeometry();
    update();
}

void CCtrlRange::SetSelection(double a, double b)
{
    // Negated like the range: 2..5 becomes -5..-2. Neither this method nor Clamp sorts the ends,
    // so the lower value must come first.
    m_start = m_reversed ? -b : a;
    m_end = m_reversed ? -a : b;
    Clamp();
    UpdateGeometry();
    update();
}

void CCtrlRange::SetMarkedBand(double start, double end, bool shown)
{
    // The mark is not limited to the range; paintEvent cuts it to the selection.
    m_markStart = m_reversed ? -end : start;
    m_markEnd = m_reversed ? -start : end;
    m_markShown = shown;
    update();
}

void CCtrlRange::GetSelection(double& start, double& end) const
{
    start = m_start;
    end = m_end;
}

// --- geometry ---

int CCtrlRange::Px(double value) const
{
    const double span = m_max - m_min;
    // An empty range or a widget too short for both thumbs puts each value at 0 and avoids
    // dividing by zero.
    if (span == 0.0 || m_track <= 0)
        return 0;
    return static_cast<int>(std::lround(m_track * (value - m_min) / span));
}

void CCtrlRange::UpdateGeometry()
{
    m_thumb = m_horizontal ? height() : width() * 3 / 4;
    const int length = m_horizontal ? width() : height();
    // The track is the length left after both thumbs. A horizontal control of 240 by 20 has thumbs
    // of 20 and a track of 200; in range 0..10 the selection 2.5..7.5 puts the start thumb at 50
    // and the end thumb at 150 + 20 = 170.
    m_track = length - 2 * m_thumb;
    const int s = Px(m_start);
    // The extra thumb width keeps the thumbs apart: with equal values they sit side by side
    // instead of overlapping.
    const int e = Px(m_end) + m_thumb;
    if (m_horizontal) {
        m_startRect = QRect(s, 0, m_thumb, height());
        m_endRect = QRect(e, 0, m_thumb, height());
    } else {
        m_startRect = QRect(0, s, width(), m_thumb);
        m_endRect = QRect(0, e, width(), m_thumb);
    }
}

QRect CCtrlRange::BandRect() const
{
    if (m_horizontal) {
        // One pixel is left free after the start thumb. With equal values the width would be -1,
        // hence the max with 0.
        const int left = m_startRect.x() + m_startRect.width() + 1;
        return QRect(left, 0, std::max(0, m_endRect.x() - left), height());
    }
    const int top = m_startRect.y() + m_startRect.height() + 1;
    return QRect(0, top, width(), std::max(0, m_endRect.y() - top));
}

int CCtrlRange::Along(const QPoint& point) const
{
    return m_horizontal ? point.x() : point.y();
}

void CCtrlRange::resizeEvent(QResizeEvent*)
{
    UpdateGeometry();
}

// --- painting ---

void CCtrlRange::paintEvent(QPaintEvent*)
{
    UpdateGeometry();
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const QColor face = controls::SysColor(controls::ColorBtnFace);
    auto thumb = [&](const QRect& r, bool dragged, bool pointsForward) {
        p.setPen(Qt::black);
        p.setBrush(face);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // The thumb being dragged gets no bevel, so it looks flat while held.
        if (!dragged) {
            const QRect in = r.adjusted(1, 1, -2, -2);
            p.setPen(controls::SysColor(controls::ColorBtnHighlight));
            p.drawLine(in.topLeft(), in.topRight());
            p.drawLine(in.topLeft(), in.bottomLeft());
            p.setPen(controls::SysColor(controls::ColorBtnShadow));
            p.drawLine(in.bottomLeft(), in.bottomRight());
            p.drawLine(in.topRight(), in.bottomRight());
        }
        // A black triangle pointing at the band, in (along, across) thumb coordinates.
        const int t = m_thumb;
        const int near = pointsForward ? t / 3 : 2 * t / 3;
        const int far = pointsForward ? 2 * t / 3 : t / 3;
        const int across = m_horizontal ? r.height() : r.width();
        auto at = [&](int a, int c) {
            // Positions across the thumb are given in units of its length and scaled to its real
            // breadth: with t = 30 and a breadth of 40, the middle 15 becomes 20.
            c = c * across / std::max(1, t);
            return m_horizontal ? QPoint(r.x() + a, r.y() + c) : QPoint(r.x() + c, r.y() + a);
        };
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({at(near, t / 3), at(near, 2 * t / 3), at(far, t / 2)}));
    };
    thumb(m_startRect, m_dragging && m_part == PartStart, true);
    thumb(m_endRect, m_dragging && m_part == PartEnd, false);

    const QRect band = BandRect();
    // Inset by one pixel across the band so that the black frame stays visible.
    const QRect inside = m_horizontal ? band.adjusted(0, 1, 0, -1) : band.adjusted(1, 0, -1, 0);
    p.fillRect(inside, QColor(0, 0, 255));
    if (m_markShown) {
        const double from = std::max(m_markStart, m_start);
        const double to = std::min(m_markEnd, m_end);
        if (from < to) {
            // Band pixels begin after the start thumb, hence + m_thumb. With a track of 200,
            // thumbs of 20 and range 0..10, a mark of 4..6 fills x from 100 up to but not
            // including 140.
            const int a = std::max(Px(from) + m_thumb, m_horizontal ? inside.left() : inside.top());
            const int b = std::min(Px(to) + m_thumb, m_horizontal ? inside.right() + 1 : inside.bottom() + 1);
            if (b > a)
                p.fillRect(m_horizontal ? QRect(a, inside.y(), b - a, inside.height())
                                        : QRect(inside.x(), a, inside.width(), b - a),
                           QColor(255, 255, 150));
        }
    }
    // The focus frame is inset by 3 on each side, so a band of 6 pixels or less has no room for
    // it.
    if (hasFocus() && band.width() > 6 && band.height() > 6) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = band.adjusted(3, 3, -3, -3);
        option.backgroundColor = QColor(0, 0, 255);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
    // Comes last because the frame and the thumbs also paint the corner pixels.
    p.setPen(Qt::white);
    p.drawPoint(0, 0);
    p.drawPoint(width() - 1, 0);
    p.drawPoint(0, height() - 1);
    p.drawPoint(width() - 1, height() - 1);
}

// --- mouse and keys ---

void CCtrlRange::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    update();
    // A second button pressed during a drag must not replace the part being dragged.
    if (m_dragging || event->button() != Qt::LeftButton)
        return;
    UpdateGeometry();
    const QPoint point = event->position().toPoint();
    const QRect band = m_horizontal ? QRect(BandRect().x(), 0, BandRect().width(), height())
                                    : QRect(0, BandRect().y(), width(), BandRect().height());
    QRect part;
    if (m_startRect.contains(point)) {
        m_part = PartStart;
        part = m_startRect;
    } else if (m_endRect.contains(point)) {
        m_part = PartEnd;
        part = m_endRect;
    } else if (band.contains(point)) {
        m_part = PartBand;
        part = band;
    } else {
        return;
    }
    m_dragging = true;
    // Remembers how far from the part's centre it was gripped, so that it does not jump to the
    // cursor on the first move.
    m_offset = Along(point) - Along(part.center());
}

void CCtrlRange::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    if (m_track <= 0)
        return; // no track to map the cursor onto
    // c is where the centre of the dragged part should lie. Each branch takes off the distance
    // from that centre to its value's pixel: half a thumb for the start, one and a half for the
    // end, one for the band.
    const double c = Along(event->position().toPoint()) - m_offset;
    const double span = m_max - m_min;
    const double t = m_thumb;
    int change = ChangeNone;
    if (m_part == PartStart) {
        double v = m_min + span * (c - t / 2) / m_track;
        // The gap to the other end is applied before the range limit, so the limit wins when there
        // is no room for both.
        if (v >= m_end - m_gap)
            v = m_end - m_gap;
        if (v <= m_min)
            v = m_min;
        if (v != m_start)
            change = ChangeStart;
        m_start = v;
    } else if (m_part == PartEnd) {
        double v = m_min + span * (c - 3 * t / 2) / m_track;
        if (v <= m_start + m_gap)
            v = m_start + m_gap;
        if (v >= m_max)
            v = m_max;
        if (v != m_end)
            change = ChangeEnd;
        m_end = v;
    } else {
        // The band keeps its width and is pushed back at the limits: in range 0..10 a width of 4
        // centred on 1 gives -1..3, then 0..4.
        const double w = m_end - m_start;
        const double m = m_min + span * (c - t) / m_track;
        m_start = m - w / 2;
        m_end = m + w / 2;
        if (m_start <= m_min) {
            m_start = m_min;
            m_end = m_min + w;
        }
        if (m_end >= m_max) {
            m_end = m_max;
            m_start = m_max - w;
        }
        change = ChangeBand;
    }
    // Sent for each move, with ChangeNone when a thumb's value stayed the same. The values are
    // already new, the rectangles not yet.
    Notify(change, 0);
    UpdateGeometry();
    update();
}

void CCtrlRange::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragging)
        return;
    const int change = m_part == PartStart ? ChangeStart : m_part == PartEnd ? ChangeEnd : ChangeBand;
    // The 1 marks the end of the drag; it is sent even if nothing moved.
    Notify(change, 1);
    m_dragging = false;
    update();
}

void CCtrlRange::keyPressEvent(QKeyEvent* event)
{
    const int back = m_horizontal ? Qt::Key_Left : Qt::Key_Up;
    const int forward = m_horizontal ? Qt::Key_Right : Qt::Key_Down;
    if ((event->key() != back && event->key() != forward) || (event->modifiers() & Qt::ControlModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    UpdateGeometry();
    // One key press is worth one track pixel: range 0..10 on a track of 200 gives 0.05.
    const double step = m_track > 0 ? (m_max - m_min) / m_track : 0.0;
    if (step == 0.0)
        return;
    const int direction = event->key() == forward ? 1 : -1;
    // Both ends are rounded to whole steps first, so a move also snaps them to the pixel grid: 2.5
    // is step 50, and one step forward gives 2.55.
    long long i = std::llround((m_start - m_min) / step);
    long long j = std::llround((m_end - m_min) / step);
    if (event->modifiers() & Qt::ShiftModifier) {
        // Shift moves the end alone, never past the start.
        j += direction;
        if (j <= m_track && j >= i)
            m_end = m_min + j * step;
        Notify(ChangeEnd, 0);
    } else {
        i += direction;
        j += direction;
        // Both ends must fit or neither moves, so the band does not shrink at a limit. The
        // notification goes out either way.
        if (i >= 0 && j <= m_track) {
            m_start = m_min + i * step;
            m_end = m_min + j * step;
        }
        Notify(ChangeBand, 0);
    }
    UpdateGeometry();
    update();
}

void CCtrlRange::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus frame is drawn only while the control has focus, so gaining or losing it needs a
    // repaint.
    update();
}

void CCtrlRange::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
