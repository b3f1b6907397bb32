/*
 * Implements the picker's field, slider and swatch, and the frames and triangles drawn with them.
 * The field holds the channel values z, x and y and the colour made from them; the slider supplies
 * z and keeps copies of the other two for its gradient. A user's change on either control ends in
 * the field's Changed, which recomputes the colour and notifies the slider, then the swatch, then
 * outside listeners. The slider's handler for that notice sends nothing back, which ends the loop.
 * Field and slider need the same mode, as they exchange raw channel units.
 */
#include "dialogs/ColorPickerCtrls.h"

#include "controls/SysColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace colorpick;

namespace {

// Gradient pixels come with a zero top byte, while QImage's RGB32 format expects 0xFF there.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Row of the picture counted from its bottom row.
std::uint32_t* RowFromBottom(QImage& image, int y)
{
    // The index goes straight to scanLine, which counts from the top; callers that paint upward
    // subtract from the bottom row themselves. The cast needs a picture of 32 bits per pixel.
    return reinterpret_cast<std::uint32_t*>(image.scanLine(y));
}

int CeilDiv(std::int64_t num, std::int64_t den)
{
    if (den <= 0)
        return 0;
    // Rounds up for numerators of 0 and more: 255 over 200 gives 454 / 200 = 2.
    return static_cast<int>((num + den - 1) / den);
}

void CopyRow(QImage& image, int y, int x0, const std::uint32_t* pixels, int count)
{
    // No bounds are checked: x0 + count must not exceed the picture's width.
    std::uint32_t* row = RowFromBottom(image, y) + x0;
    for (int i = 0; i < count; ++i)
        row[i] = pixels[i] | kOpaque;
}

} // namespace

// ---- drawing helper ----

void CDlgColorPicker_DrawHelper::DrawFrame(QPainter& p, const QRect& rect, unsigned flags) const
{
    // Adds width and height instead of using right() and bottom(), because QRect's edges are the
    // last pixels inside while the other overload takes edges just outside.
    DrawFrame(p, rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height(), flags);
}

void CDlgColorPicker_DrawHelper::DrawFrame(QPainter& p, int left, int top, int right, int bottom,
                                            unsigned flags) const
{
    if (right - left < 2 || bottom - top < 2)
        return;
    const QColor shadow = controls::SysColor(controls::ColorBtnShadow);
    const QColor highlight = controls::SysColor(controls::ColorBtnHighlight);
    const bool sunken = (flags & FrameSunken) != 0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(sunken ? shadow : highlight);
    // Right and bottom are exclusive, hence the - 1. The second pair of lines is drawn later and
    // so takes the bottom left and top right corner pixels.
    p.drawLine(left, top, right - 1, top);
    p.drawLine(left, top, left, bottom - 1);
    p.setPen(sunken ? highlight : shadow);
    p.drawLine(left, bottom - 1, right - 1, bottom - 1);
    p.drawLine(right - 1, top, right - 1, bottom - 1);
    if ((flags & FrameBlackLine) && right - left > 3 && bottom - top > 3) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // An outline drawn by drawRect covers one pixel more than its width, so - 3 ends it at
        // right - 2, just inside the outer frame.
        p.drawRect(left + 1, top + 1, right - left - 3, bottom - top - 3);
    }
    p.restore();
}

void CDlgColorPicker_DrawHelper::DrawTriangle(QPainter& p, int x, int y, int pointing, int size, const QColor& pen,
                                               const QColor& fill) const
{
    // The tip sits on (x, y) and the other two points lie leg pixels back and to either side.
    // Pointing left from (10, 20) with size 5, they are (14, 16) and (14, 24).
    const int leg = size - 1;
    QPoint points[3] = {QPoint(x, y), QPoint(x, y), QPoint(x, y)};
    switch (pointing) {
    case PointLeft:
        points[1] = QPoint(x + leg, y - leg);
        points[2] = QPoint(x + leg, y + leg);
        break;
    case PointUp:
        points[1] = QPoint(x - leg, y + leg);
        points[2] = QPoint(x + leg, y + leg);
        break;
    case PointRight:
        points[1] = QPoint(x - leg, y - leg);
        points[2] = QPoint(x - leg, y + leg);
        break;
    default:
        points[1] = QPoint(x - leg, y - leg);
        points[2] = QPoint(x + leg, y - leg);
        break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen);
    p.setBrush(fill);
    p.drawPolygon(points, 3);
    p.restore();
}

// ---- field ----

CDlgColorPicker_ColorSelector::CDlgColorPicker_ColorSelector(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CDlgColorPicker_ColorSelector"));
    setWindowTitle(QStringLiteral("CDlgColorPicker_ColorSelector"));
    setFocusPolicy(Qt::StrongFocus);
    // Render covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button pressed must arrive too, since UpdateCursor switches the cursor on
    // hover.
    setMouseTracking(true);
    SetMode(ModeRed);
}

void CDlgColorPicker_ColorSelector::SetTargets(CDlgColorPicker_ColorSlider* slider, CDlgColorPicker_ColorWell* well)
{
    // Either may be null; Notify tests both before calling them.
    m_slider = slider;
    m_well = well;
}

void CDlgColorPicker_ColorSelector::SetMode(int mode)
{
    // Keeps the low seven bits, so a number with a flag above them still selects its mode. Numbers
    // beyond the last mode fall back to ModeRed.
    mode &= 0x7F;
    if (mode < 0 || mode >= ModeCount)
        mode = ModeRed;
    m_mode = mode;
    // The old values are in the old mode's units and mean nothing in the new one. The slider and
    // swatch are not told of the reset, so a caller that wants to keep the colour sets it again
    // with SetColor.
    m_z = m_x = m_y = 0;
    m_xMax = XMax(mode);
    m_yMax = YMax(mode);
    m_colour = ComposeColor(m_mode, m_z, m_x, m_y);
    update();
}

void CDlgColorPicker_ColorSelector::SetColor(ColorRef colour)
{
    int z = 0;
    int x = 0;
    int y = 0;
    SplitColor(m_mode, colour, &z, &x, &y);
    // Compares channel values rather than colours, and a match sends no notice. After SetMode this
    // holds for black, which splits into three zeros.
    if (z == m_z && x == m_x && y == m_y)
        return;
    m_z = z;
    m_x = x;
    m_y = y;
    Changed();
}

void CDlgColorPicker_ColorSelector::Changed()
{
    // The colour must be recomputed before Notify, because the swatch fetches it from the field
    // during that call.
    m_colour = ComposeColor(m_mode, m_z, m_x, m_y);
    Notify(static_cast<int>(m_colour));
    update();
}

void CDlgColorPicker_ColorSelector::OnSliderChanged(const CDlgColorPicker_ColorSlider& slider)
{
    // The slider's position counts down from the top, so position 55 of 255 means z = 200.
    const int z = slider.GetMax() - slider.GetPos();
    // A slider still in another mode can deliver a value beyond this mode's range, such as a hue
    // of 3599 while the field is in bytes; it is dropped.
    if (z < 0 || z > ZMax(m_mode))
        return;
    m_z = z;
    Changed();
}

void CDlgColorPicker_ColorSelector::Notify(int value)
{
    // The slider takes over the new channels before the swatch and its owner react, and listeners
    // of the signal come last, when both controls are up to date.
    if (m_slider)
        m_slider->OnFieldChanged(*this);
    if (m_well)
        m_well->OnFieldChanged(*this);
    emit FieldChanged(m_id, static_cast<ColorRef>(value));
}

QRect CDlgColorPicker_ColorSelector::HitRect() const
{
    // One pixel wider on each side than FieldRect, so a press on the black inner line counts;
    // TrackTo then clamps it into the field.
    return rect().adjusted(2, 2, -2, -2);
}

QRect CDlgColorPicker_ColorSelector::FieldRect() const
{
    // QRect's right and bottom are inside it, as the field's are.
    return QRect(QPoint(3, 3), QPoint(width() - 4, height() - 4));
}

void CDlgColorPicker_ColorSelector::TrackTo(const QPoint& point)
{
    const QRect f = FieldRect();
    // Below two pixels either way the divisors below would be 0 or less.
    if (f.width() < 2 || f.height() < 2)
        return;
    // A drag may leave the widget; the clamp lets it follow along the nearest edge.
    const int px = std::clamp(point.x(), f.left(), f.right());
    const int py = std::clamp(point.y(), f.top(), f.bottom());
    // The divisor is the distance between the first and last pixel, so the edges give exactly 0
    // and the maximum. In a 200 pixel wide widget the field spans columns 3 to 196; column 100 in
    // a byte mode gives 97 * 255 / 193 = 128.2, rounded up to 129. The product is formed in 64
    // bits.
    const int x = CeilDiv(std::int64_t{px - f.left()} * m_xMax, f.right() - f.left());
    // Measured from the bottom, so that y grows upward.
    const int y = CeilDiv(std::int64_t{f.bottom() - py} * m_yMax, f.bottom() - f.top());
    if (x == m_x && y == m_y)
        return;
    m_x = x;
    m_y = y;
    Changed();
}

void CDlgColorPicker_ColorSelector::UpdateCursor(const QPoint& point)
{
    // During a drag the cross stays even when the pointer is outside the field.
    setCursor(m_dragging || HitRect().contains(point) ? Qt::CrossCursor : Qt::ArrowCursor);
}

void CDlgColorPicker_ColorSelector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !HitRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Set before UpdateCursor and the first TrackTo, so a plain click already picks the colour
    // under it.
    m_dragging = true;
    UpdateCursor(event->position().toPoint());
    TrackTo(event->position().toPoint());
}

void CDlgColorPicker_ColorSelector::mouseMoveEvent(QMouseEvent* event)
{
    UpdateCursor(event->position().toPoint());
    if (m_dragging)
        TrackTo(event->position().toPoint());
}

void CDlgColorPicker_ColorSelector::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    TrackTo(event->position().toPoint());
    // Cleared before UpdateCursor, or the cross would remain after a release outside the field.
    m_dragging = false;
    UpdateCursor(event->position().toPoint());
    // Sent even if the last TrackTo changed nothing, so the end of a drag gives listeners a notice
    // of its own.
    Notify(static_cast<int>(m_colour));
}

void CDlgColorPicker_ColorSelector::keyPressEvent(QKeyEvent* event)
{
    // Keys are swallowed during a drag, so that they cannot move the marker away from the pointer.
    if (m_dragging) {
        event->accept();
        return;
    }
    int x = m_x;
    int y = m_y;
    switch (event->key()) {
    // Home, End, Page Up and Page Down jump to the corners top left, bottom left, top right and
    // bottom right.
    case Qt::Key_Home: x = 0; y = m_yMax; break;
    case Qt::Key_End: x = 0; y = 0; break;
    case Qt::Key_PageUp: x = m_xMax; y = m_yMax; break;
    case Qt::Key_PageDown: x = m_xMax; y = 0; break;
    case Qt::Key_Left: --x; break;
    case Qt::Key_Right: ++x; break;
    case Qt::Key_Up: ++y; break;
    case Qt::Key_Down: --y; break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
    // Steps past an edge are pulled back, and the comparison below then suppresses the notice.
    x = std::clamp(x, 0, m_xMax);
    y = std::clamp(y, 0, m_yMax);
    if (x == m_x && y == m_y)
        return;
    m_x = x;
    m_y = y;
    Changed();
}

void CDlgColorPicker_ColorSelector::PaintField(QImage& image, const QRect& f) const
{
    // Both sizes must be at least 1; Render checks this before the call.
    const int rows = f.height();
    const int pixels = f.width();
    std::vector<std::uint32_t> line(static_cast<std::size_t>(pixels));
    if (m_mode <= ModeBlue) {
        // Bilinear between the four corners of the mode's x and y at the current z.
        const auto corner = [this](int x, int y) { return ToPixel(ComposeColor(m_mode, m_z, x, y)); };
        // In ModeRed x is blue and y is green, so at z = 200 the bottom right corner is (200, 0,
        // 255) and the top left (200, 255, 0).
        const std::uint32_t bl = corner(0, 0);
        const std::uint32_t br = corner(255, 0);
        const std::uint32_t tl = corner(0, 255);
        const std::uint32_t tr = corner(255, 255);
        std::vector<std::uint32_t> leftEdge(static_cast<std::size_t>(rows));
        std::vector<std::uint32_t> rightEdge(static_cast<std::size_t>(rows));
        // The two side edges are interpolated first, from bottom to top; each row then runs
        // between its two edge pixels.
        LinearRow(leftEdge.data(), rows, bl, tl);
        LinearRow(rightEdge.data(), rows, br, tr);
        for (int r = 0; r < rows; ++r) {
            LinearRow(line.data(), pixels, leftEdge[static_cast<std::size_t>(r)],
                      rightEdge[static_cast<std::size_t>(r)]);
            // Row 0 of the gradient belongs at the bottom, where y is 0.
            CopyRow(image, f.bottom() - r, f.left(), line.data(), pixels);
        }
        return;
    }
    for (int r = 0; r < rows; ++r) {
        // The y channel as a fraction, 0 in the bottom row and 1 in the top row. It is brightness
        // in the hue and saturation modes and saturation in the brightness mode.
        const double level = rows > 1 ? static_cast<double>(r) / (rows - 1) : 0.0;
        switch (m_mode) {
        case ModeHue: SaturationRow(line.data(), pixels, m_z / 10.0, level); break;
        case ModeSaturation: HueSweep(line.data(), pixels, m_z / 1000.0, level); break;
        default: HueSweep(line.data(), pixels, level, m_z / 1000.0); break;
        }
        CopyRow(image, f.bottom() - r, f.left(), line.data(), pixels);
    }
}

void CDlgColorPicker_ColorSelector::Render()
{
    if (width() <= 0 || height() <= 0) {
        m_picture = QImage();
        return;
    }
    m_picture = QImage(size(), QImage::Format_RGB32);
    m_picture.fill(controls::SysColor(controls::ColorBtnFace));
    const QRect f = FieldRect();
    {
        // The block ends this painter before PaintField writes into the scan lines directly.
        QPainter p(&m_picture);
        CDlgColorPicker_DrawHelper().DrawFrame(p, rect().adjusted(1, 1, -1, -1),
                                               CDlgColorPicker_DrawHelper::FrameSunken |
                                                   CDlgColorPicker_DrawHelper::FrameBlackLine);
    }
    if (f.width() < 1 || f.height() < 1)
        return;
    PaintField(m_picture, f);
    QPainter p(&m_picture);
    // Near an edge the ring would otherwise be drawn over the frame.
    p.setClipRect(f);
    // Truncation here undoes the rounding up in TrackTo: 129 of 255 over 193 pixels gives 97, the
    // column that was clicked. This holds as long as the span is no longer than the channel's
    // range.
    const int px = f.left() + (f.right() - f.left()) * m_x / std::max(1, m_xMax);
    const int py = f.bottom() - (f.bottom() - f.top()) * m_y / std::max(1, m_yMax);
    const int largest = std::max({Red(m_colour), Green(m_colour), Blue(m_colour)});
    // Judged by the largest channel alone: pure blue gets a black ring, and a colour with all
    // channels below 128 a white one.
    p.setPen(QPen(largest >= 128 ? Qt::black : Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(px - 5, py - 5, 10, 10));
}

void CDlgColorPicker_ColorSelector::paintEvent(QPaintEvent*)
{
    Render();
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}

// ---- slider ----

CDlgColorPicker_ColorSlider::CDlgColorPicker_ColorSlider(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CDlgColorPicker_ColorSlider"));
    setWindowTitle(QStringLiteral("CDlgColorPicker_ColorSlider"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetMode(1 | kInverted);
}

void CDlgColorPicker_ColorSlider::SetMode(int modeWithFlag)
{
    int mode = modeWithFlag & 0x7F;
    if (mode >= ModeCount)
        mode = ModeRed;
    // The inverted flag is stored together with the mode number, so m_mode itself must not be
    // compared with a mode.
    m_mode = mode | (modeWithFlag & kInverted);
    m_min = 0;
    m_max = ZMax(mode);
    // Ten units are one degree of hue or one percent of saturation or brightness; the large step
    // is ten times that. Byte channels move by 1 and 10.
    m_smallStep = mode >= ModeHue ? 10 : 1;
    m_largeStep = mode >= ModeHue ? 100 : 10;
    m_pos = m_min;
    m_other1 = m_other2 = 0;
    update();
}

void CDlgColorPicker_ColorSlider::OnFieldChanged(const CDlgColorPicker_ColorSelector& field)
{
    const int mode = GetMode();
    // The byte modes store the field's y first and x second, the others x first and y second.
    // CurrentColor and BuildGradient rely on this order.
    const int first = mode <= ModeBlue ? field.GetY() : field.GetX();
    const int second = mode <= ModeBlue ? field.GetX() : field.GetY();
    const int firstMax = mode <= ModeBlue ? YMax(mode) : XMax(mode);
    const int secondMax = mode <= ModeBlue ? XMax(mode) : YMax(mode);
    // A value beyond this mode's range comes from a field in another mode; the previous one is
    // kept.
    if (first <= firstMax)
        m_other1 = first;
    if (second <= secondMax)
        m_other2 = second;
    const int z = field.GetZ();
    // Writes the position without calling Notify, since a notice would go back to the field that
    // sent this one.
    m_pos = std::clamp(IsInverted() ? m_max - z : z, m_min, m_max);
    update();
}

void CDlgColorPicker_ColorSlider::Notify(int value)
{
    // With a field attached the signal is not emitted; listeners then learn of the change from the
    // field's own signal.
    if (m_field)
        m_field->OnSliderChanged(*this);
    else
        emit SliderChanged(m_id, value);
}

QRect CDlgColorPicker_ColorSlider::HitRect() const
{
    // Left and top 2 pixels in, right and bottom 3 (the right and bottom lie outside).
    return QRect(2, 2, width() - 5, height() - 5);
}

QRect CDlgColorPicker_ColorSlider::FrameRect() const
{
    QRect r = HitRect();
    // Makes room for a triangle and one pixel of gap on the sides that the style gives a marker.
    const int before = (m_style & StyleMarkerBefore) ? kMarkerSize + 1 : 0;
    const int after = (m_style & StyleMarkerAfter) ? kMarkerSize + 1 : 0;
    return QRect(r.left() + before, r.top() + 3, r.width() - before - after, r.height() - 6);
}

QRect CDlgColorPicker_ColorSlider::GradientRect() const
{
    // Two pixels on each side hold the sunken edge and the black line of the frame.
    return FrameRect().adjusted(2, 2, -2, -2);
}

ColorRef CDlgColorPicker_ColorSlider::CurrentColor(int z) const
{
    const int mode = GetMode();
    // Swaps the stored pair back into x and y for the byte modes, the reverse of OnFieldChanged.
    if (mode <= ModeBlue)
        return ComposeColor(mode, z, m_other2, m_other1);
    return ComposeColor(mode, z, m_other1, m_other2);
}

bool CDlgColorPicker_ColorSlider::IsReversed() const
{
    const bool horizontal = (m_style & StyleHorizontal) != 0;
    // Without reversal the low end of the gradient lies at the bottom. The reverse style counts
    // only without the inverted flag, while a horizontal slider with that flag is reversed
    // regardless of it.
    return ((m_style & StyleReverse) && !IsInverted()) || (horizontal && IsInverted());
}

void CDlgColorPicker_ColorSlider::BuildGradient(int entries)
{
    // A tiny widget can yield a negative count, which would turn into a huge size without the max.
    m_gradient.assign(static_cast<std::size_t>(std::max(entries, 0)), 0u);
    if (entries < 1)
        return;
    switch (GetMode()) {
    // The stored pair is saturation and brightness in the hue mode, hue and brightness in the
    // saturation mode, and hue and saturation in the brightness mode.
    case ModeHue: HueSweep(m_gradient.data(), entries, m_other1 / 1000.0, m_other2 / 1000.0); break;
    case ModeSaturation: SaturationRow(m_gradient.data(), entries, m_other1 / 10.0, m_other2 / 1000.0); break;
    case ModeBrightness: BrightnessRow(m_gradient.data(), entries, m_other1 / 10.0, m_other2 / 1000.0); break;
    default: LinearRow(m_gradient.data(), entries, ToPixel(CurrentColor(0)), ToPixel(CurrentColor(255))); break;
    }
}

void CDlgColorPicker_ColorSlider::Render()
{
    if (width() <= 0 || height() <= 0) {
        m_picture = QImage();
        return;
    }
    m_picture = QImage(size(), QImage::Format_RGB32);
    m_picture.fill(Qt::white);
    const QRect frame = FrameRect();
    const QRect g = GradientRect();
    QPainter p(&m_picture);
    const CDlgColorPicker_DrawHelper helper;
    helper.DrawFrame(p, frame, CDlgColorPicker_DrawHelper::FrameSunken | CDlgColorPicker_DrawHelper::FrameBlackLine);
    const int height = g.height();
    // Must run after the latest channels are stored. One entry more than there are rows is built,
    // and the loop below uses the first height of them.
    BuildGradient(height + 1);
    if (height > 0 && g.width() > 0) {
        std::vector<std::uint32_t> line(static_cast<std::size_t>(g.width()));
        for (int i = 0; i < height; ++i) {
            const int y = IsReversed() ? g.top() + i : g.top() + height - 1 - i;
            std::fill(line.begin(), line.end(), m_gradient[static_cast<std::size_t>(i)]);
            CopyRow(m_picture, y, g.left(), line.data(), g.width());
        }
    }
    const int range = std::max(1, m_max - m_min);
    // The marker travels over height rows, the same span TrackTo uses, so the largest position
    // lies just below the last gradient row. Position 100 of 255 over 185 rows is 72 rows down.
    const int y = g.top() + static_cast<int>(static_cast<std::int64_t>(m_pos - m_min) * height / range);
    const QColor pen = controls::SysColor(controls::ColorBtnText);
    const QColor fill = controls::SysColor(controls::ColorWindow);
    if (m_style & StyleMarkerBefore)
        helper.DrawTriangle(p, frame.left() - 2, y, CDlgColorPicker_DrawHelper::PointRight, kMarkerSize, pen, fill);
    if (m_style & StyleMarkerAfter)
        helper.DrawTriangle(p, frame.left() + frame.width() + 1, y, CDlgColorPicker_DrawHelper::PointLeft,
                            kMarkerSize, pen, fill);
    if (hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // One pixel less each way, because the outline would otherwise fall outside the widget at
        // the right and bottom.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CDlgColorPicker_ColorSlider::paintEvent(QPaintEvent*)
{
    Render();
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}

void CDlgColorPicker_ColorSlider::SetPosAndNotify(int pos)
{
    pos = std::clamp(pos, m_min, m_max);
    if (pos == m_pos)
        return;
    // Stored before Notify, because the field reads the position back from the slider during that
    // call.
    m_pos = pos;
    update();
    Notify(GetValue());
}

void CDlgColorPicker_ColorSlider::TrackTo(int y)
{
    const QRect g = GradientRect();
    const int top = g.top();
    const int bottom = g.top() + g.height();
    if (bottom <= top)
        return;
    const int limited = std::clamp(y, top, bottom);
    const double fraction = static_cast<double>(limited - top) / (bottom - top);
    // Rounds to the nearest unit: 72 rows down out of 185 in a byte mode is 99.2, so 99.
    SetPosAndNotify(m_min + static_cast<int>(std::floor(fraction * (m_max - m_min) + 0.5)));
}

void CDlgColorPicker_ColorSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !HitRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    TrackTo(event->position().toPoint().y());
}

void CDlgColorPicker_ColorSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        TrackTo(event->position().toPoint().y());
}

void CDlgColorPicker_ColorSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    TrackTo(event->position().toPoint().y());
    m_dragging = false;
    // Repeats the notice at the end of a drag, even when the position did not change.
    Notify(GetValue());
}

void CDlgColorPicker_ColorSlider::keyPressEvent(QKeyEvent* event)
{
    if (m_dragging) {
        event->accept();
        return;
    }
    int pos = m_pos;
    switch (event->key()) {
    // Up and Left lower the position, which moves the marker up and, as the field reads it, raises
    // the channel. SetPosAndNotify clamps the result.
    case Qt::Key_PageUp: pos -= m_largeStep; break;
    case Qt::Key_PageDown: pos += m_largeStep; break;
    case Qt::Key_Home: pos = m_min; break;
    case Qt::Key_End: pos = m_max; break;
    case Qt::Key_Right:
    case Qt::Key_Down: pos += m_smallStep; break;
    case Qt::Key_Left:
    case Qt::Key_Up: pos -= m_smallStep; break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
    SetPosAndNotify(pos);
}

void CDlgColorPicker_ColorSlider::focusInEvent(QFocusEvent* event)
{
    // The dotted outline depends on the focus, so gaining or losing it needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void CDlgColorPicker_ColorSlider::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

// ---- swatch ----

CDlgColorPicker_ColorWell::CDlgColorPicker_ColorWell(ColorRef colour, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setObjectName(QStringLiteral("CDlgColorPicker_ColorWell"));
    setWindowTitle(QStringLiteral("CDlgColorPicker_ColorWell"));
}

void CDlgColorPicker_ColorWell::OnFieldChanged(const CDlgColorPicker_ColorSelector& field)
{
    // Stored before the owner is called, so that the swatch already holds the new colour while
    // UpdateFields runs.
    m_colour = field.GetColor();
    if (m_owner)
        m_owner->UpdateFields();
    update();
}

void CDlgColorPicker_ColorWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), controls::SysColor(controls::ColorBtnFace));
    // The fill reaches under the right and bottom frame lines, so the frame has to be drawn after
    // it.
    p.fillRect(QRect(QPoint(2, 2), QPoint(width() - 1, height() - 1)),
               QColor(Red(m_colour), Green(m_colour), Blue(m_colour)));
    CDlgColorPicker_DrawHelper().DrawFrame(p, rect(), CDlgColorPicker_DrawHelper::FrameSunken |
                                                          CDlgColorPicker_DrawHelper::FrameBlackLine);
}
