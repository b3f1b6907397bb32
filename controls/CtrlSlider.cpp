/*
 * Paints a QSlider by hand and lays a list of markers over its range, while the value, the range
 * and the keyboard stay with QSlider. Painting, hit testing and dragging all convert between
 * positions and pixels through the same inner channel rectangle, which comes from the style's
 * groove and handle. A left press on a marker records where it began; the moves and the release
 * work out a target from that press and pass it to MoveMarker, which holds the marker between its
 * neighbours. Events that concern no marker go on to QSlider, and Post sends the marker messages.
 */
#include "controls/CtrlSlider.h"

#include "platform/PostMessage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstdlib>

namespace {

const QColor kDisabled(212, 208, 200); // 0xC8D0D4 as blue, green, red

} // namespace

CCtrlSlider::CCtrlSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // Qt does not erase an opaque widget before painting, so DrawBackground has to fill the whole
    // rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CCtrlSlider::Create(QWidget* parent, const QRect& rect, int id, unsigned movingMessage, unsigned droppedMessage,
                         unsigned clickedMessage)
{
    setParent(parent);
    setGeometry(rect);
    m_id = id;
    m_movingMessage = movingMessage;
    m_droppedMessage = droppedMessage;
    m_clickedMessage = clickedMessage;
    // setParent hides the widget, so it has to be shown again here.
    show();
    return true;
}

void CCtrlSlider::SetColors(const QColor& start, const QColor& end, const QColor& background)
{
    if (start.isValid())
        m_start = start;
    if (end.isValid())
        m_end = end;
    if (background.isValid())
        m_background = background;
    update();
}

void CCtrlSlider::EnableMarkers(bool enable)
{
    m_markersEnabled = enable;
    update();
}

// --- markers ---

int CCtrlSlider::AddMarker(int position)
{
    // The first marker not below the position answers both questions: whether the position is
    // taken and where to insert. With markers 10 and 30, 20 goes in at index 1, while a second 30
    // finds its equal and returns 0.
    const auto at = std::lower_bound(m_markers.begin(), m_markers.end(), position);
    if (at != m_markers.end() && *at == position)
        return 0;
    m_markers.insert(at, position);
    update();
    return 1;
}

void CCtrlSlider::RemoveAllMarkers()
{
    m_markers.clear();
    // The selection is an index into the list just emptied.
    m_selected = -1;
    update();
}

int CCtrlSlider::GetMarker(int index) const
{
    // A bad index yields the slider's minimum, which looks the same as a marker placed there.
    return index >= 0 && index < GetMarkerCount() ? m_markers[index] : minimum();
}

void CCtrlSlider::SetMarker(int index, int position)
{
    if (index < 0 || index >= GetMarkerCount())
        return;
    m_markers[index] = position;
    update();
}

int CCtrlSlider::FindNearestMarker(int position) const
{
    int best = -1;
    long long bestDistance = 0;
    for (int i = 0; i < GetMarkerCount(); ++i) {
        // Widened before subtracting, since two distant int positions can differ by more than an
        // int holds.
        const long long distance = std::llabs(static_cast<long long>(m_markers[i]) - position);
        // The equal sign lets the later marker win a tie: between 10 and 20, position 15 returns
        // index 1.
        if (best < 0 || distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void CCtrlSlider::SetSelectedMarker(int index, bool notify)
{
    m_selected = index;
    update();
    if (notify)
        Post(m_clickedMessage, index, 0);
}

// Limits the request to one unit short of each neighbour, or to the slider's range at the outer
// ends. With markers 10, 20 and 30, moving index 1 to 35 puts it at 29. The result is true only
// when the position changed, so callers repaint and report real moves only.
bool CCtrlSlider::MoveMarker(int index, int requested)
{
    if (index < 0 || index >= GetMarkerCount())
        return false;
    const int lower = index == 0 ? minimum() : m_markers[index - 1] + 1;
    const int upper = index == GetMarkerCount() - 1 ? maximum() : m_markers[index + 1] - 1;
    const int position = std::max(std::min(requested, upper), lower);
    if (position == m_markers[index])
        return false;
    m_markers[index] = position;
    return true;
}

void CCtrlSlider::Post(unsigned message, qint64 wParam, qint64 lParam)
{
    // The QPointer turns null when the owner is destroyed, and messages then go to the parent.
    QObject* owner = m_owner ? m_owner.data() : parent();
    platform::PostMessage(owner, message, wParam, lParam);
}

// --- geometry ---

double CCtrlSlider::PosToFraction(int position) const
{
    const int span = maximum() - minimum();
    return span == 0 ? 0.0 : double(position - minimum()) / span;
}

int CCtrlSlider::FractionToPos(double fraction) const
{
    // Adding 0.5 before the cut rounds to the nearest position for fractions from 0 up: in 0..10,
    // 0.26 gives 3.
    return minimum() + static_cast<int>(double(maximum() - minimum()) * fraction + 0.5);
}

QRect CCtrlSlider::ChannelRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

QRect CCtrlSlider::ThumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void CCtrlSlider::GetInnerChannelRect(QRect& rect) const
{
    const QRect channel = ChannelRect();
    // The inset makes markers line up with the thumb's centre instead of its edges.
    const int half = ThumbRect().width() / 2;
    rect = QRect(QPoint(channel.left() + half, channel.top()), QPoint(channel.right() - half, channel.bottom()));
}

int CCtrlSlider::PositionToX(int position) const
{
    QRect inner;
    GetInnerChannelRect(inner);
    const long long span = static_cast<long long>(maximum()) - minimum();
    if (span == 0 || inner.width() <= 0)
        return inner.left(); // no extent: everything sits at the minimum
    // The product is formed in 64 bits because a wide range times the width can exceed an int.
    // With range 0..100, inner left 5 and width 190, position 50 lands at x 100.
    return inner.left() + static_cast<int>((static_cast<long long>(position) - minimum()) * inner.width() / span);
}

// Inverse of PositionToX, except that both cut fractions off, so a round trip can lose a unit:
// with range 0..100 and an inner width of 190, position 1 lies one pixel in and comes back as 0.
// The result is not limited to the range; MoveMarker does that.
int CCtrlSlider::XToPosition(int x) const
{
    QRect inner;
    GetInnerChannelRect(inner);
    if (inner.width() <= 0)
        return minimum();
    const long long span = static_cast<long long>(maximum()) - minimum();
    return minimum() + static_cast<int>(span * (x - inner.left()) / inner.width());
}

QRect CCtrlSlider::MarkerRect(int position) const
{
    QRect inner;
    GetInnerChannelRect(inner);
    if (maximum() == minimum() || inner.width() <= 0)
        return QRect();
    const int x = PositionToX(position);
    const QRect channel = ChannelRect();
    const int channelBottom = channel.top() + channel.height();
    // Ten pixels wide with x at left + 5; channelBottom is already one past the last channel row,
    // so one row stays blank between them.
    return QRect(x - 5, channelBottom + 1, 10, 5);
}

int CCtrlSlider::HitTestMarker(const QPoint& point) const
{
    if (!m_markersEnabled)
        return -1;
    // Runs against the paint order, so the marker drawn on top is the one hit.
    for (int i = GetMarkerCount() - 1; i >= 0; --i)
        if (MarkerRect(m_markers[i]).contains(point))
            return i;
    return -1;
}

// --- painting ---

QColor CCtrlSlider::GradientColour(const QColor& start, const QColor& end, int i, int n)
{
    if (n <= 0)
        return start;
    // Integer steps from a to b: 255 to 107 at i 50 of 100 gives 181. The exact end colour needs i
    // equal to n, and the painting loops stop one short of that.
    auto channel = [&](int a, int b) { return a + (b - a) * i / n; };
    return QColor(channel(start.red(), end.red()), channel(start.green(), end.green()),
                  channel(start.blue(), end.blue()));
}

void CCtrlSlider::DrawBackground(QPainter& p)
{
    p.fillRect(rect(), m_background);
}

void CCtrlSlider::DrawChannel(QPainter& p)
{
    // Spans the whole control rather than ChannelRect: two gradient rows above the middle, framed
    // by rows m - 3 and m. The frame lines leave out the four corner pixels.
    const int m = height() / 2;
    const int w = width();
    const QColor start = isEnabled() ? m_start : kDisabled;
    const QColor end = isEnabled() ? m_end : kDisabled;
    for (int x = 0; x < w; ++x) {
        p.setPen(GradientColour(start, end, x, w));
        p.drawLine(x, m - 2, x, m - 1);
    }
    p.setPen(m_outline);
    p.drawLine(1, m - 3, w - 2, m - 3);
    p.drawLine(1, m, w - 2, m);
    p.drawLine(0, m - 2, 0, m - 1);
    p.drawLine(w - 1, m - 2, w - 1, m - 1);
}

void CCtrlSlider::DrawMarkers(QPainter& p)
{
    if (!m_markersEnabled)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < GetMarkerCount(); ++i) {
        const QRect r = MarkerRect(m_markers[i]);
        // Emptiness depends on the range and the channel, not on the marker, so the remaining
        // markers would be empty too.
        if (r.isEmpty())
            return;
        const int x = r.left() + 5;
        // QRect::right() is the last pixel inside, so one is added to make the base symmetric
        // about x.
        const QPolygon triangle({QPoint(x, r.top()), QPoint(r.left(), r.bottom()), QPoint(r.right() + 1, r.bottom())});
        p.setBrush(isEnabled() ? m_end : kDisabled);
        p.setPen(i == m_selected ? QPen(m_selectedColour, 2) : QPen(m_outline, 1));
        p.drawPolygon(triangle);
    }
    p.setBrush(Qt::NoBrush);
}

void CCtrlSlider::DrawThumb(QPainter& p)
{
    const QRect thumb = ThumbRect();
    const int L = thumb.left();
    const int T = thumb.top();
    const int R = thumb.left() + thumb.width();
    const int B = thumb.top() + thumb.height();
    // The lower third forms the point: a thumb 18 pixels high has a 12-pixel body and a 6-pixel
    // taper.
    const int a = (B - T) / 3;
    const QColor start = isEnabled() ? m_start : kDisabled;
    const QColor end = isEnabled() ? m_end : kDisabled;
    // The rectangular part, one pixel in: a vertical gradient.
    const int rows = std::max(0, (B - a) - (T + 1));
    for (int y = T + 1; y < B - a; ++y) {
        p.setPen(GradientColour(start, end, y - T - 1, rows));
        p.drawLine(L + 1, y, R - 2, y);
    }
    // The tapering part, one pixel narrower on each side per row.
    p.setPen(end);
    for (int y = B - a, left = L + 2, right = R - 3; left <= right && y <= B - 2; ++y, ++left, --right)
        p.drawLine(left, y, right, y);
    // The thumb wears the selected colour while no marker is selected.
    p.setPen(m_selected >= 0 ? m_outline : m_selectedColour);
    p.setBrush(Qt::NoBrush);
    const QPolygon outline({QPoint(L, T), QPoint(R - 1, T), QPoint(R - 1, B - a - 1), QPoint(R - 1 - a, B - 1),
                            QPoint(L + a, B - 1), QPoint(L, B - a - 1)});
    p.drawPolygon(outline);
}

void CCtrlSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawBackground(p);
    DrawChannel(p);
    DrawMarkers(p);
    DrawThumb(p);
}

// --- mouse ---

void CCtrlSlider::mousePressEvent(QMouseEvent* event)
{
    const int hit = event->button() == Qt::LeftButton ? HitTestMarker(event->position().toPoint()) : -1;
    if (hit < 0) {
        QSlider::mousePressEvent(event);
        update();
        return;
    }
    if (m_clickMovesThumb) {
        setValue(m_markers[hit]);
        m_selected = -1;
    } else {
        m_pressX = event->position().toPoint().x();
        // Moves are measured from this starting position, not from the last one, so a marker
        // stopped by a neighbour rejoins the mouse when it comes back.
        m_pressPosition = m_markers[hit];
        m_dragging = true;
        m_moved = false;
        m_selected = hit;
    }
    Post(m_clickedMessage, hit, 0);
    event->accept();
    update();
}

void CCtrlSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    m_moved = true;
    const int x = event->position().toPoint().x();
    // An unchanged x is skipped because the rounding in the conversion could shift the marker
    // without any mouse movement.
    if (x != m_pressX && MoveMarker(m_selected, XToPosition(x + PositionToX(m_pressPosition) - m_pressX))) {
        update();
        Post(m_movingMessage, m_selected, m_markers[m_selected]);
    }
}

void CCtrlSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    if (m_moved && x != m_pressX) {
        if (MoveMarker(m_selected, XToPosition(x + PositionToX(m_pressPosition) - m_pressX)))
            update();
        // Sent even if the last move already put the marker here, so the owner gets the final
        // position.
        Post(m_droppedMessage, m_selected, m_markers[m_selected]);
    }
    m_dragging = false;
    m_moved = false;
}
