/*
 * Draws a slider of either orientation whose channel can carry a selection band with a draggable
 * handle at each end. The colours are system colours plus lighter and darker shades that
 * DeriveColours works out for the bevels. Painting also prepares the mouse handling: PaintChannel
 * stores the handle rectangles and the pixel length of the selectable range, and the mouse
 * handlers use them as the last paint left them. Dragging a handle changes one end of the
 * selection, repaints at once and posts which end moved. Presses elsewhere normally go to QSlider,
 * and a resize widens the slider's range so that the handles have room.
 */
#include "controls/CtrlSliderMac.h"

#include "controls/SysColors.h"
#include "platform/PostMessage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionSlider>

#include <cmath>

namespace {

constexpr int kSelectionChannel = 10; // thickness of a channel that shows a selection

// A shift that would leave 0..255 is dropped, not cut to the limit: 192 + 51 gives 243, but 230 +
// 51 stays 230. Each colour component is decided separately.
int Channel(int value, int amount)
{
    const int shifted = value + amount;
    return shifted < 0 || shifted > 255 ? value : shifted;
}

int HalfWay(int from, int to)
{
    // The division cuts towards zero, so the result leans to the first value: from 160 to 105
    // gives 133.
    return from + (to - from) / 2;
}

} // namespace

CCtrlSliderMac::CCtrlSliderMac(QWidget* parent, Qt::Orientation orientation) : QSlider(orientation, parent)
{
    // Without tracking, Qt sends moves only while a button is down, and the cursor could not
    // change when the mouse merely passes over a handle.
    setMouseTracking(true);
    ReadColours();
}

QColor CCtrlSliderMac::Shift(const QColor& colour, int amount)
{
    return QColor(Channel(colour.red(), amount), Channel(colour.green(), amount), Channel(colour.blue(), amount));
}

CCtrlSliderMac::Colours CCtrlSliderMac::DeriveColours(const QColor& face, const QColor& shadow, const QColor& darkShadow,
                                                      const QColor& highlight, const QColor& selection,
                                                      const QColor& channel, const QColor& frame)
{
    Colours c;
    c.selection = selection;
    c.channel = channel;
    c.face = face;
    // The second shade of each pair is shifted from the first. A face component of 192 gives 243
    // for both light shades, as the second step would pass 255, and 141 and 90 for the dark ones.
    c.light1 = Shift(face, 51);
    c.light2 = Shift(c.light1, 51);
    c.dark1 = Shift(face, -51);
    c.dark2 = Shift(c.dark1, -51);
    c.middleShadow = QColor(HalfWay(shadow.red(), darkShadow.red()), HalfWay(shadow.green(), darkShadow.green()),
                            HalfWay(shadow.blue(), darkShadow.blue()));
    c.faceShadow = QColor(HalfWay(face.red(), shadow.red()), HalfWay(face.green(), shadow.green()),
                          HalfWay(face.blue(), shadow.blue()));
    c.highlight = highlight;
    c.frame = frame;
    return c;
}

void CCtrlSliderMac::ReadColours()
{
    using namespace controls;
    m_colours = DeriveColours(SysColor(ColorBtnFace), SysColor(ColorBtnShadow), SysColor(Color3DDkShadow),
                              SysColor(ColorBtnHighlight), SysColor(ColorHighlight), SysColor(ColorWindow),
                              SysColor(ColorWindowFrame));
}

void CCtrlSliderMac::changeEvent(QEvent* event)
{
    // Painting uses the colours cached in m_colours, so they are read again when the palette
    // changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        ReadColours();
    QSlider::changeEvent(event);
}

void CCtrlSliderMac::SetThumbShape(ThumbShape shape)
{
    m_shape = shape;
    update();
}

void CCtrlSliderMac::SetSelectionRangeEnabled(bool on)
{
    m_selectionRange = on;
    update();
}

void CCtrlSliderMac::SetPos(int position)
{
    // Tested before setValue, which limits the value to the range: in 0..100, position 120 sets
    // the value to 100 and hides the thumb. A later position inside the range shows it again.
    m_thumbHidden = position < minimum() || position > maximum();
    setValue(position);
    // setValue does not repaint when the value stays the same, yet the thumb may just have been
    // hidden or shown.
    update();
}

// A start at or past the end means no selection: PaintChannel then draws no band and leaves both
// handles empty.
void CCtrlSliderMac::SetSelection(int start, int end)
{
    m_selStart = start;
    m_selEnd = end;
    update();
}

// Only stores the limits. A drag obeys them from its next step, m_span follows at the next paint
// with a selection, and the slider's range at the next resize.
void CCtrlSliderMac::SetSelectableRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

void CCtrlSliderMac::Post(int which)
{
    QObject* owner = m_owner ? m_owner.data() : parent();
    // The message says which end moved, 0 for the start and 1 for the end, but not its new
    // position.
    platform::PostMessage(owner, kSelectionMoved, which, 0);
}

// --- geometry ---

QRect CCtrlSliderMac::ChannelRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    if (!m_selectionRange)
        return groove;
    // Keeps the groove's length and centres a fixed thickness on it: a groove centred on row 20
    // gives rows 15 to 24.
    if (orientation() == Qt::Horizontal)
        return QRect(groove.x(), groove.center().y() - kSelectionChannel / 2, groove.width(), kSelectionChannel);
    return QRect(groove.center().x() - kSelectionChannel / 2, groove.y(), kSelectionChannel, groove.height());
}

QRect CCtrlSliderMac::ThumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

// Gives the distance from the channel's beginning, not a widget coordinate, rounded to the nearest
// pixel: with range 0..200 and length 100, value 50 gives 25. Values outside the range give
// distances outside the channel.
int CCtrlSliderMac::Px(int value, int length) const
{
    const double span = double(maximum()) - minimum();
    if (span == 0.0)
        return 0; // a 0..0 range shows nothing along it
    return static_cast<int>(std::lround((value - minimum()) * double(length) / span));
}

// --- painting ---

void CCtrlSliderMac::PaintThumb(QPainter& p, const QRect& rect, ThumbShape shape, const Colours& colours,
                                bool enabled)
{
    p.save();
    QRect r = rect;
    if (rect.width() > rect.height()) {
        // Turned: drawn as a tall thumb with x and y exchanged.
        p.setTransform(QTransform(0, 1, 1, 0, 0, 0), true);
        r = QRect(rect.y(), rect.x(), rect.height(), rect.width());
    }
    const int L = r.left();
    const int T = r.top();
    // R and B lie one past the last column and row, so the last pixels are at R - 1 and B - 1.
    const int R = r.left() + r.width();
    const int B = r.top() + r.height();
    const int w = r.width();
    int bodyTop = T;
    int bodyBottom = B;
    p.setRenderHint(QPainter::Antialiasing, false);
    if (shape == ThumbBoth) {
        p.setPen(colours.frame);
        p.setBrush(colours.face);
        p.drawRoundedRect(QRect(L, T, w - 1, r.height() - 1), 1, 1);
        p.setPen(colours.light1);
        p.drawLine(L + 1, T + 1, R - 2, T + 1);
        p.drawLine(L + 1, T + 1, L + 1, B - 2);
        p.setPen(colours.dark1);
        p.drawLine(L + 1, B - 2, R - 2, B - 2);
        p.drawLine(R - 2, T + 1, R - 2, B - 2);
        // The corner pixels come after the edge lines because they overwrite them: brightest where
        // the light edges meet, darkest where the dark ones do, and plain face where light meets
        // dark.
        p.setPen(colours.light2);
        p.drawPoint(L + 1, T + 1);
        p.setPen(colours.face);
        p.drawPoint(R - 2, T + 1);
        p.drawPoint(L + 1, B - 2);
        p.setPen(colours.dark2);
        p.drawPoint(R - 2, B - 2);
    } else {
        // A pointer, tip up (drawn flipped for the tip down).
        const bool down = shape == ThumbBottom;
        // Mirrors a row within the thumb, exchanging T and B - 1, so one set of coordinates serves
        // both directions.
        auto y = [&](int v) { return down ? T + B - 1 - v : v; };
        // Half the width makes the sides slope at 45 degrees: with a width of 10, the flat tip
        // covers columns L + 4 and L + 5.
        const int a = w / 2;
        const QPolygon outline({QPoint(L, y(T + a - 1)), QPoint(L, y(B - 2)), QPoint(L + 1, y(B - 1)),
                                QPoint(R - 2, y(B - 1)), QPoint(R - 1, y(B - 2)), QPoint(R - 1, y(T + a - 1)),
                                QPoint(R - a, y(T)), QPoint(L + a - 1, y(T))});
        p.setPen(colours.frame);
        p.setBrush(colours.face);
        p.drawPolygon(outline);
        if (w > 5) {
            p.setPen(colours.light1);
            p.drawLine(L + 1, y(T + a), L + 1, y(B - 3));
            p.drawLine(L + 1, y(T + a - 1), L + a - 1, y(T + 1));
            p.setPen(colours.light2);
            p.drawLine(L + 2, y(T + a), L + 2, y(B - 4));
            p.setPen(colours.dark1);
            p.drawLine(L + 2, y(B - 2), R - 3, y(B - 2));
            p.drawLine(R - 2, y(B - 3), R - 2, y(T + a));
            p.drawLine(R - 2, y(T + a - 1), R - a, y(T + 1));
        }
        // The grip lines must stay in the straight part, so the pointed part is taken off the body
        // at the end where the tip is.
        if (down)
            bodyBottom = B - a;
        else
            bodyTop = T + a;
    }
    // The grip alternates light and shadow columns from L + 1 to L + 4, and on to L + 7 when the
    // thumb is wider than 9 pixels. Disabled thumbs have none.
    if (enabled && w > 5) {
        struct Line {
            int dx;
            bool light;
        };
        const Line narrow[] = {{1, true}, {3, true}, {2, false}, {4, false}};
        const Line wide[] = {{5, true}, {7, true}, {6, false}};
        auto grip = [&](const Line& line) {
            const int top = bodyTop + 5;
            const int bottom = bodyBottom - 6;
            // The margins leave nothing to draw in a body of fewer than 11 rows.
            if (bottom < top)
                return;
            p.setPen(line.light ? colours.light1 : colours.middleShadow);
            p.drawLine(L + line.dx, top, L + line.dx, bottom);
            if (line.light) {
                p.setPen(colours.light2);
                p.drawPoint(L + line.dx, top - 1);
            }
        };
        for (const Line& line : narrow)
            grip(line);
        if (w > 9)
            for (const Line& line : wide)
                grip(line);
    }
    p.restore();
}

void CCtrlSliderMac::PaintChannel(QPainter& p)
{
    const QRect item = ChannelRect();
    const bool horizontal = orientation() == Qt::Horizontal;
    const QColor channel = isEnabled() ? m_colours.channel : m_colours.face;
    if (!(minimum() == 0 && maximum() == 0)) {
        QRect r = item.adjusted(0, 1, 0, -1);
        r = horizontal ? r.adjusted(1, 0, -1, 1) : r.adjusted(0, 1, 0, -1);
        const int thickness = horizontal ? r.height() : r.width();
        // In a channel of three pixels or less the outline would cover most of the fill, so it
        // gets none.
        p.setPen(thickness > 3 ? QPen(m_colours.middleShadow) : QPen(Qt::NoPen));
        p.setBrush(channel);
        p.drawRoundedRect(r.adjusted(0, 0, -1, -1), 1, 1);
        p.setBrush(Qt::NoBrush);
        p.setPen(m_colours.faceShadow);
        p.drawLine(r.left() - 1, r.top() - 1, r.right() + 1, r.top() - 1);
        p.drawLine(r.left() - 1, r.top() - 1, r.left() - 1, r.bottom() + 1);
        p.setPen(m_colours.highlight);
        p.drawLine(r.left() - 1, r.bottom() + 1, r.right() + 1, r.bottom() + 1);
        p.drawLine(r.right() + 1, r.top() - 1, r.right() + 1, r.bottom() + 1);
    }
    // Cleared before the early return, so that handles of an earlier selection no longer react to
    // the mouse.
    m_startHandle = QRect();
    m_endHandle = QRect();
    if (m_selStart >= m_selEnd)
        return;
    const int length = horizontal ? item.width() : item.height();
    // Pixels between the selectable limits; mouseMoveEvent divides by this to turn mouse travel
    // into units.
    m_span = Px(m_upper, length) - Px(m_lower, length);
    const int a = Px(m_selStart, length);
    const int b = Px(m_selEnd, length);
    QRect band;
    if (horizontal) {
        band = QRect(item.left() + a, item.top() + 2, b - a, item.height() - 3);
        // The handles lie outside the band and are cut off one pixel inside the channel's ends. A
        // selection touching the end of the channel would therefore have no handle there, which is
        // why resizeEvent widens the range.
        const int before = std::max(item.left() + 1, band.left() - kHandleLength);
        const int after = std::min(item.left() + item.width() - 1, band.left() + band.width() + kHandleLength);
        m_startHandle = QRect(before, band.top(), band.left() - before, band.height());
        m_endHandle = QRect(band.left() + band.width(), band.top(), after - band.left() - band.width(), band.height());
    } else {
        // Along the bar the vertical band is two pixels shorter at each end, and a short selection
        // stops at length 0 instead of turning negative.
        band = QRect(item.left() + 1, item.top() + a + 2, item.width() - 2, std::max(0, b - a - 4));
        const int before = std::max(item.top() + 1, band.top() - kHandleLength);
        const int after = std::min(item.top() + item.height() - 1, band.top() + band.height() + kHandleLength);
        m_startHandle = QRect(band.left(), before, band.width(), band.top() - before);
        m_endHandle = QRect(band.left(), band.top() + band.height(), band.width(), after - band.top() - band.height());
    }
    p.fillRect(band, m_colours.selection);
    auto handle = [&](const QRect& box, bool towardsEnd) {
        if (box.isEmpty())
            return;
        p.fillRect(box, QColor(0xC0, 0xC0, 0xC0));
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        // A triangle pointing at the band: 5 pixels in from the box ends, 2 from its sides.
        const int l = (horizontal ? box.left() : box.top()) + 5;
        const int r = (horizontal ? box.right() : box.bottom()) - 5;
        const int s0 = (horizontal ? box.top() : box.left()) + 2;
        const int s1 = (horizontal ? box.bottom() : box.right()) - 2;
        const int mid = (s0 + s1) / 2;
        const int base = towardsEnd ? l : r;
        const int tip = towardsEnd ? r : l;
        auto at = [&](int along, int across) { return horizontal ? QPoint(along, across) : QPoint(across, along); };
        p.setPen(m_colours.dark1);
        p.setBrush(channel);
        p.drawPolygon(QPolygon({at(base, s0), at(base, s1), at(tip, mid)}));
        p.setBrush(Qt::NoBrush);
    };
    handle(m_startHandle, true);
    handle(m_endHandle, false);
}

void CCtrlSliderMac::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (tickPosition() != NoTicks) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // Limits the style to the tick marks; it would otherwise draw its own groove and handle as
        // well.
        option.subControls = QStyle::SC_SliderTickmarks;
        style()->drawComplexControl(QStyle::CC_Slider, &option, &p, this);
    }
    // Comes before the test for a hidden thumb, since the selection and its handles stay usable
    // without one.
    PaintChannel(p);
    if (m_thumbHidden)
        return;
    Colours colours = m_colours;
    if (isSliderDown()) {
        using namespace controls;
        // While pressed, the shades are derived again from a darker face, so the bevel darkens
        // with it: 192 becomes 141, with 192 and 90 as its first light and dark shades.
        colours = DeriveColours(Shift(m_colours.face, -51), SysColor(ColorBtnShadow), SysColor(Color3DDkShadow),
                                m_colours.highlight, m_colours.selection, m_colours.channel, m_colours.frame);
    }
    PaintThumb(p, ThumbRect(), m_shape, colours, isEnabled());
}

// --- handles ---

void CCtrlSliderMac::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int along = orientation() == Qt::Horizontal ? point.x() : point.y();
    if (event->button() == Qt::LeftButton && m_selStart < m_selEnd) {
        if (m_startHandle.contains(point) || m_endHandle.contains(point)) {
            // -1 drags the start and 1 the end; where the two handles overlap, the start wins.
            // QSlider does not get this press, so the thumb stays put.
            m_drag = m_startHandle.contains(point) ? -1 : 1;
            m_referenceX = along;
            event->accept();
            return;
        }
    }
    if (m_drag != 0) {
        m_drag = 0; // a drag still marked ends here
        return;
    }
    QSlider::mousePressEvent(event);
}

void CCtrlSliderMac::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_drag == 0) {
        m_hover = m_startHandle.contains(point) ? -1 : m_endHandle.contains(point) ? 1 : 0;
        if (m_hover != 0)
            setCursor(orientation() == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        else
            unsetCursor();
        QSlider::mouseMoveEvent(event);
        return;
    }
    // With the limits less than a pixel apart there is no scale to divide by.
    if (m_span <= 0)
        return;
    const int along = orientation() == Qt::Horizontal ? point.x() : point.y();
    const double range = double(m_upper) - m_lower;
    // With 100 units over 50 pixels, a move of 3 pixels asks for 6 units.
    const int step = static_cast<int>(std::round((along - m_referenceX) * range / m_span));
    // At least one unit, so that the selection never closes (its handles would go with it).
    const int unit = std::max(1, static_cast<int>(std::lround(range / m_span)));
    int start = m_selStart;
    int end = m_selEnd;
    if (m_drag > 0)
        end = std::min(std::max(end + step, start + unit), m_upper);
    else
        start = std::max(std::min(start + step, end - unit), m_lower);
    // The dragged end is already within its limit, so this refuses the step when the other end
    // lies outside the selectable range.
    if (start < m_lower || end > m_upper)
        return;
    const int applied = m_drag > 0 ? end - m_selEnd : start - m_selStart;
    // Travel too short for a unit leaves the reference alone, so slow movement adds up until it
    // counts.
    if (applied == 0)
        return;
    m_selStart = start;
    m_selEnd = end;
    // Advances only by the pixels the applied units are worth. With 100 units over 50 pixels, a
    // pull of 10 pixels asks for 20 units; if the limit allows 8, the reference moves 4 and the
    // other 6 must be undone before the handle turns back.
    m_referenceX += static_cast<int>(std::round(applied * m_span / range));
    // Painted at once instead of queued, so the handle rectangles match the new selection before
    // the owner is told and the next mouse event arrives.
    repaint();
    Post(m_drag > 0 ? 1 : 0);
}

void CCtrlSliderMac::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag != 0) {
        // Nothing is posted here, as each applied step was reported during the drag.
        m_drag = 0;
        event->accept();
        return;
    }
    QSlider::mouseReleaseEvent(event);
}

void CCtrlSliderMac::resizeEvent(QResizeEvent* event)
{
    QSlider::resizeEvent(event);
    const int length = orientation() == Qt::Horizontal ? width() : height();
    // Limits of -1 or below leave the slider's range as it is.
    if (m_lower > -1 && m_upper > -1 && length > 0) {
        // Room for the handles: 20 pixels on each side.
        const int m = static_cast<int>(std::lround((m_upper - m_lower) * double(kHandleLength) / length));
        // Computed from the limits, not from the present range, so repeated resizes do not keep
        // widening it. With limits 0 and 200, 20-pixel handles and a length of 400, m is 10 and
        // the range becomes -10..210.
        setRange(m_lower - m, m_upper + m);
    }
    update();
}
