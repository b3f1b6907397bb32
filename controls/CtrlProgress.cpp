/*
 * Draws two progress bars that share DoneFraction, which turns position and range into the part
 * done. CCtrlProgMac derives a set of shades from one colour, gets the filled rectangle from
 * BarRect and lets one of three drawing methods put shaded lines over it; in striped mode a timer
 * advances m_phase and the position no longer matters. CCtrlProgTxt splits its area at the done
 * width and draws its text once for each side. The first keeps its position inside the range when
 * it is set, the second limits only the split while painting.
 */
#include "controls/CtrlProgress.h"

#include "controls/SysColors.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

using controls::SysColor;

namespace {

int LighterChannel(int c)
{
    // 204 becomes 255, the highest channel value; 205 and above stay as they are, so no channel
    // overflows.
    return c <= 204 ? c + 51 : c;
}

int DarkerChannel(int c)
{
    // 51 becomes 0, while 50 and below stay as they are, so no channel goes negative.
    return c > 50 ? c - 51 : c;
}

QColor Lighter(const QColor& c)
{
    return QColor(LighterChannel(c.red()), LighterChannel(c.green()), LighterChannel(c.blue()));
}

QColor Darker(const QColor& c)
{
    return QColor(DarkerChannel(c.red()), DarkerChannel(c.green()), DarkerChannel(c.blue()));
}

// Lines as the bar tables give them: the end point is not drawn.
class LinePen {
public:
    explicit LinePen(QPainter& p) : m_p(p) {}
    void Colour(const QColor& c) { m_colour = c; }
    void MoveTo(int x, int y) { m_at = QPoint(x, y); }
    void LineTo(int x, int y)
    {
        // The signs of dx and dy pull the end back by one pixel: from (0, 0) to (5, 0) the last
        // point drawn is (4, 0). A line of no length draws nothing.
        const int dx = x - m_at.x();
        const int dy = y - m_at.y();
        const int steps = std::max(std::abs(dx), std::abs(dy));
        if (steps > 0) {
            // axis-aligned and diagonal lines: every point but the last
            const QPoint last(x - (dx > 0) + (dx < 0), y - (dy > 0) + (dy < 0));
            m_p.setPen(m_colour);
            if (std::abs(dx) == std::abs(dy) || dx == 0 || dy == 0)
                m_p.drawLine(m_at, last);
            else
                m_p.drawLine(QPointF(m_at), QPointF(x - double(dx) / steps, y - double(dy) / steps));
        }
        // The pen moves to the full end point, not the last one drawn, so the next LineTo starts
        // with the corner that this one left out.
        m_at = QPoint(x, y);
    }
    void Line(int x1, int y1, int x2, int y2)
    {
        MoveTo(x1, y1);
        LineTo(x2, y2);
    }
    void Pixel(int x, int y) { m_p.fillRect(x, y, 1, 1, m_colour); }

private:
    QPainter& m_p;
    QColor m_colour;
    QPoint m_at;
};

// (position - lower) / (upper - lower), 0 for an empty range.
double DoneFraction(int position, int lower, int upper)
{
    // Also keeps the division below from dividing by zero. A position outside the range gives a
    // result below 0 or above 1, which callers must limit.
    if (upper <= lower)
        return 0;
    return double(position - lower) / double(upper - lower);
}

} // namespace

// ---- CCtrlProgMac ----

CCtrlProgMac::CCtrlProgMac(QWidget* parent)
    : QWidget(parent), m_baseColour(SysColor(controls::ColorHighlight)), m_shades(DeriveShades(m_baseColour))
{
    // paintEvent fills the whole client area first, so Qt need not erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Each step starts from the step before it, so a channel stops changing once it nears its limit.
// Base (0, 120, 215) gives light1 (51, 171, 215), light2 (102, 222, 215) and dark1 (0, 69, 164).
ProgShades CCtrlProgMac::DeriveShades(const QColor& base)
{
    ProgShades s;
    s.base = QColor(base.red(), base.green(), base.blue());
    s.light1 = Lighter(s.base);
    s.light2 = Lighter(s.light1);
    s.light3 = Lighter(s.light2);
    s.dark1 = Darker(s.base);
    s.dark2 = Darker(s.dark1);
    s.darkShadow = SysColor(controls::Color3DDkShadow);
    s.buttonShadow = SysColor(controls::ColorBtnShadow);
    // Halfway from the shadow to the dark shadow: 160 and 100 give 160 + (-60 >> 1) = 130.
    auto mid = [](int shadow, int dark) { return (shadow + ((dark - shadow) >> 1)) & 0xFF; };
    s.middleShadow = QColor(mid(s.buttonShadow.red(), s.darkShadow.red()), mid(s.buttonShadow.green(), s.darkShadow.green()),
                            mid(s.buttonShadow.blue(), s.darkShadow.blue()));
    return s;
}

void CCtrlProgMac::SetBarColor(const QColor& colour)
{
    m_baseColour = colour;
    m_shades = DeriveShades(colour);
    repaint();
}

void CCtrlProgMac::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // The shadows come from the system colours and must be read again; the bar keeps its own
        // base colour.
        m_shades = DeriveShades(m_baseColour);
        update();
    }
}

void CCtrlProgMac::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    // std::clamp needs its low bound first, hence min and max for bounds given in reverse. A
    // position of 80 becomes 50 when the range changes to 0..50.
    m_pos = std::clamp(m_pos, std::min(lower, upper), std::max(lower, upper));
    update();
}

int CCtrlProgMac::SetPos(int position)
{
    const int previous = m_pos;
    m_pos = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    if (m_pos != previous)
        update();
    return previous;
}

void CCtrlProgMac::SetVertical(bool vertical)
{
    m_vertical = vertical;
    update();
}

void CCtrlProgMac::SetStriped(bool on)
{
    m_striped = on;
    // The phase is not reset, so stripes that are switched on again go on from where they stopped.
    if (on)
        m_timer.start(kStripeTickMs, this);
    else
        m_timer.stop();
    update();
}

void CCtrlProgMac::StripeStep()
{
    // The stripes repeat every 20 pixels, so going from phase 19 back to 0 looks like one more
    // step. A full cycle takes 20 ticks of 25 ms, half a second.
    m_phase = (m_phase + 1) % kStripePeriod;
    repaint();
}

void CCtrlProgMac::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        StripeStep();
    else
        QWidget::timerEvent(event);
}

QRect CCtrlProgMac::BarRect() const
{
    QRect bar = rect();
    if (m_striped)
        return bar;
    const double done = DoneFraction(m_pos, m_lower, m_upper);
    if (m_vertical) {
        // A vertical bar grows from the bottom. QRect::bottom() is the last row inside, hence the
        // + 1: a height of 200 at 25% gives top 150 and 50 filled rows, and 0% gives top 200 and
        // no rows.
        const int top = bar.bottom() + 1 - int(done * bar.height());
        bar.setTop(std::clamp(top, 0, bar.bottom() + 1));
    } else {
        bar.setWidth(std::clamp(int(done * bar.width()), 0, bar.width()));
    }
    return bar;
}

void CCtrlProgMac::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), SysColor(controls::ColorBtnFace));
    const QRect bar = BarRect();
    if (bar.width() <= 0 || bar.height() <= 0)
        return;
    // The lightest shade goes down first; whatever the drawing methods leave uncovered stays as
    // the highlight.
    p.fillRect(bar, m_shades.light3);
    if (m_striped)
        DrawStripes(p, bar);
    else if (m_vertical)
        DrawVertical(p, bar);
    else
        DrawHorizontal(p, bar);
}

// r and b lie one past the bar's last column and row. With t = 0 and b = 20, rows 0 to 3 run from
// dark1 through base and light1 to light2, rows 15 to 19 from light2 to dark2, and light3 remains
// between them.
void CCtrlProgMac::DrawHorizontal(QPainter& p, const QRect& bar) const
{
    const int l = bar.left(), t = bar.top(), r = bar.left() + bar.width(), b = bar.top() + bar.height();
    const ProgShades& s = m_shades;
    LinePen pen(p);
    pen.Colour(s.light1);
    pen.Line(l + 2, t + 2, r - 2, t + 2);
    pen.Line(l + 2, b - 4, r - 2, b - 4);
    pen.Pixel(l + 1, b - 3);
    pen.Pixel(l + 1, t + 1);
    pen.Colour(s.light2);
    pen.MoveTo(l + 2, b - 5);
    pen.LineTo(r - 3, b - 5);
    pen.LineTo(r - 3, t + 3);
    pen.LineTo(l + 1, t + 3);
    pen.Pixel(l + 1, b - 4);
    pen.Pixel(l + 1, t + 2);
    pen.Colour(s.base);
    pen.MoveTo(l, b - 1);
    pen.LineTo(l, t);
    pen.LineTo(l + 2, t);
    pen.Pixel(l + 1, b - 2);
    pen.Line(l + 2, b - 3, r - 2, b - 3);
    pen.Line(l + 2, t + 1, r - 1, t + 1);
    pen.Colour(s.dark1);
    pen.MoveTo(l + 2, b - 2);
    pen.LineTo(r - 2, b - 2);
    pen.LineTo(r - 2, t + 1);
    pen.Line(l + 2, t, r, t);
    pen.Pixel(l + 1, b - 1);
    pen.Colour(s.dark2);
    pen.MoveTo(l + 2, b - 1);
    pen.LineTo(r - 1, b - 1);
    pen.LineTo(r - 1, t);
    pen.Colour(s.middleShadow);
    // The two shadow columns lie just right of the bar, over the background; at full width they
    // fall outside the widget and are not seen.
    pen.Line(r, t, r, b);
    pen.Colour(s.buttonShadow);
    pen.Line(r + 1, t, r + 1, b);
}

void CCtrlProgMac::DrawVertical(QPainter& p, const QRect& bar) const
{
    const int l = bar.left(), t = bar.top(), r = bar.left() + bar.width(), b = bar.top() + bar.height();
    const ProgShades& s = m_shades;
    // The lines below need at least four rows. With three, b - 3 equals t, and the side lines
    // would run back over the top row, so a short bar gets a plain fill and outline.
    if (b - t < 4) {
        p.fillRect(bar, s.base);
        p.setPen(s.dark1);
        // drawRect with a one-pixel pen covers one column and row more than the rectangle's size,
        // hence the -1.
        p.drawRect(bar.adjusted(0, 0, -1, -1));
        return;
    }
    LinePen pen(p);
    pen.Colour(s.base);
    pen.MoveTo(l, t + 1);
    pen.LineTo(l, t);
    pen.LineTo(r, t);
    pen.Line(l + 1, b - 2, l + 1, t + 1);
    pen.Line(r - 3, b - 3, r - 3, t + 1);
    pen.Pixel(r - 2, t + 1);
    pen.Colour(s.light1);
    pen.Line(l + 2, b - 3, l + 2, t + 1);
    pen.Line(r - 4, b - 3, r - 4, t + 1);
    pen.Pixel(l + 1, t + 1);
    pen.Pixel(r - 3, t + 1);
    pen.Colour(s.light2);
    pen.Line(l + 3, b - 3, l + 3, t + 1);
    pen.Line(r - 5, b - 3, r - 5, t + 1);
    pen.Pixel(l + 2, t + 1);
    pen.Pixel(r - 4, t + 1);
    pen.Colour(s.dark1);
    pen.Line(l, b - 1, l, t + 1);
    pen.MoveTo(l + 2, b - 2);
    pen.LineTo(r - 2, b - 2);
    pen.LineTo(r - 2, t + 1);
    pen.Pixel(r - 1, t + 1);
    pen.Colour(s.dark2);
    pen.MoveTo(l + 1, b - 1);
    pen.LineTo(r - 1, b - 1);
    pen.LineTo(r - 1, t + 1);
}

void CCtrlProgMac::DrawStripes(QPainter& p, const QRect& bar) const
{
    const int l = bar.left(), t = bar.top(), r = bar.left() + bar.width(), b = bar.top() + bar.height();
    const ProgShades& s = m_shades;
    LinePen pen(p);
    p.save();
    // Stripes start and end beyond the bar so that they enter and leave smoothly; the clip cuts
    // them to its edges.
    p.setClipRect(bar);
    struct Offset {
        int k;
        QColor colour;
    };
    if (!m_vertical) {
        // k shifts a diagonal line within its 20-pixel period: 0 to 9 shade one stripe from dark
        // to light and back, with 5 left as the light3 centre, and 10 to 19 stay light3 as the
        // gap.
        const Offset offsets[] = {{0, s.dark2}, {1, s.dark1}, {9, s.dark1}, {2, s.base}, {8, s.base},
                                  {3, s.light1}, {7, s.light1}, {4, s.light2}, {6, s.light2}};
        const int h = b - t;
        const int stripes = bar.width() / 20 + 2;
        for (int i = 0; i < stripes; ++i) {
            // The top ends start at l - 19 + m_phase, so a growing phase moves the stripes right.
            // At phase 20 stripe i would lie where stripe i + 1 lies at phase 0, which hides the
            // wrap.
            const int x = m_phase + l + h - 19 + 20 * i;
            for (const Offset& o : offsets) {
                pen.Colour(o.colour);
                pen.Line(x + o.k - h, t, x + o.k, b);
            }
        }
    } else {
        const Offset offsets[] = {{-1, s.dark2}, {0, s.dark1}, {8, s.dark1}, {1, s.base}, {7, s.base},
                                  {2, s.light1}, {6, s.light1}, {3, s.light2}, {5, s.light2}};
        const int stripes = bar.height() / 20 + 2;
        for (int j = 0; j < stripes; ++j) {
            // Counted up from the bottom edge and lowered by the phase, so the stripes climb.
            const int y = b - m_phase + 1 - 20 * j;
            for (const Offset& o : offsets) {
                pen.Colour(o.colour);
                pen.Line(l, y + o.k, r + 1, y + o.k + (r - l) + 1);
            }
        }
    }
    p.restore();
}

// ---- CCtrlProgTxt ----

CCtrlProgTxt::CCtrlProgTxt(QWidget* parent)
    : QWidget(parent),
      m_filled(SysColor(controls::ColorHighlight)),
      m_empty(SysColor(controls::ColorWindow)),
      m_textOverRest(SysColor(controls::ColorHighlight)),
      m_textOverDone(SysColor(controls::ColorWindow))
{
}

void CCtrlProgTxt::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

double CCtrlProgTxt::Fraction() const
{
    return DoneFraction(m_pos, m_lower, m_upper);
}

int CCtrlProgTxt::SetPos(int position)
{
    const int previous = m_pos;
    m_pos = position;
    // Compares whole pixels to avoid needless repaints: at width 200 and range 0..1000, positions
    // 6 to 9 all give a done width of 1.
    const int done = int(Fraction() * width());
    if (done != m_lastWidth) {
        m_lastWidth = done;
        repaint();
    }
    return previous;
}

void CCtrlProgTxt::ShowText(bool show)
{
    // update() only schedules a paint, so the flag set after it is already in force when
    // paintEvent runs.
    if (show != m_showText)
        update();
    m_showText = show;
}

void CCtrlProgTxt::SetText(const QString& text)
{
    if (text == m_ownText)
        return;
    m_ownText = text;
    update();
}

QString CCtrlProgTxt::ShownText() const
{
    if (!m_ownText.isEmpty())
        return m_ownText;
    // The percentage is cut, not rounded: 2 of 3 shows "66%".
    return QStringLiteral("%1%").arg(int(Fraction() * 100));
}

void CCtrlProgTxt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No position inside the range gives a width of -1, so the next SetPos with one repaints even
    // if the pixel count is the same as before.
    m_lastWidth = -1;
}

void CCtrlProgTxt::paintEvent(QPaintEvent*)
{
    if (m_lower >= m_upper)
        return;
    QPainter p(this);
    const QRect r = rect();
    // SetPos stores positions unchecked, so the split is limited to the widget here.
    const int split = std::clamp(r.left() + int(r.width() * Fraction()), r.left(), r.left() + r.width());
    const QRect done(r.left(), r.top(), split - r.left(), r.height());
    const QRect rest(split, r.top(), r.left() + r.width() - split, r.height());
    p.fillRect(done, m_filled);
    p.fillRect(rest, m_empty);
    if (!m_showText)
        return;
    const QString text = ShownText();
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // Both passes lay the text out in the full rectangle, so the glyphs coincide and only the clip
    // and colour differ. With the split at x = 50, a letter crossing it changes colour exactly
    // there.
    p.setClipRect(done);
    p.setPen(m_textOverDone);
    p.drawText(r, flags, text);
    p.setClipRect(rest);
    p.setPen(m_textOverRest);
    p.drawText(r, flags, text);
}
