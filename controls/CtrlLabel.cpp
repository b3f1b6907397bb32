/*
 * Draws a text label with optional frames, gradient, shadow and flashing, and can act as a
 * clickable link. The setters store state and mostly ask for a repaint; paintEvent then works out
 * everything from that state, going from the frames inwards to background, text and shadow. One
 * timer and one phase flag serve both kinds of flashing, so starting one ends the other. Link
 * clicks either emit a signal or go to the desktop, depending on the link mode's notify flag.
 */
#include "controls/CtrlLabel.h"

#include "controls/Draw3d.h"
#include "controls/SysColors.h"
#include "controls/DesktopOpen.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

using controls::SysColor;

namespace {

QColor WindowTextColour()
{
    return QApplication::palette().color(QPalette::WindowText);
}

// Used for measuring as well as painting, so the carriage returns of Windows line ends affect
// neither.
QString PaintableText(const QString& text)
{
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    return plain;
}

// Only web and mail links are handed to the desktop.
bool IsOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

} // namespace

CCtrlLabel::CCtrlLabel(QWidget* parent) : QWidget(parent), m_textColour(WindowTextColour())
{
    // Promises Qt that paintEvent covers the whole widget, so nothing is erased beforehand;
    // SetTransparent withdraws the promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_flashTimer.setInterval(kFlashPeriodMs);
    connect(&m_flashTimer, &QTimer::timeout, this, &CCtrlLabel::OnFlashTick);
}

// The order matters: setParent hides the widget and moves it to the new parent's origin, so the
// geometry is set after it and show comes last.
bool CCtrlLabel::Create(const QString& text, unsigned style, const QRect& rect, QWidget* parent, int id)
{
    setParent(parent);
    setGeometry(rect);
    m_id = id;
    SetStyle(style);
    SetText(text);
    show();
    return true;
}

void CCtrlLabel::SetStyle(unsigned style)
{
    m_style = style;
    update();
}

CCtrlLabel& CCtrlLabel::SetBkColor(const QColor& colour, const QColor& second, bool gradient)
{
    m_bkColour = colour;
    m_secondColour = second;
    m_gradient = gradient;
    // An empty m_background stands for the system's button face. With a gradient it stays empty,
    // as PaintBackground then uses the two colours instead.
    m_background.reset();
    if (!gradient)
        m_background = colour;
    update();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetTextColor(const QColor& colour)
{
    m_textColour = colour;
    update();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetShadowColor(const QColor& colour)
{
    m_shadowColour = colour;
    update();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetText(const QString& text)
{
    m_text = text;
    update();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetSunken(bool on)
{
    m_sunken = on;
    UpdateFrame();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetBorder(bool on)
{
    m_border = on;
    UpdateFrame();
    return *this;
}

// Each frame takes one pixel on every side, so the margins are 0, 1 or 2, matching what paintEvent
// draws and what heightForWidth adds.
void CCtrlLabel::UpdateFrame()
{
    const int m = (m_sunken ? 1 : 0) + (m_border ? 1 : 0);
    setContentsMargins(m, m, m, m);
    update();
}

CCtrlLabel& CCtrlLabel::SetTransparent(bool on)
{
    m_transparent = on;
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
    update();
    return *this;
}

CCtrlLabel& CCtrlLabel::FlashText(bool on)
{
    m_flashTimer.stop();
    if (on) {
        // Flashing starts in the hidden phase, so the text disappears at once and returns at the
        // first tick.
        m_flashPhase = false;
        m_flashTimer.start();
        m_flashKind = 1;
    } else {
        // Kind 0 makes the text visible again whichever phase the timer stopped in.
        m_flashKind = 0;
    }
    update();
    return *this;
}

// Switching off leaves the kind at 2; PaintBackground also tests whether the timer runs, and that
// brings the normal colours back.
CCtrlLabel& CCtrlLabel::FlashBackground(bool on)
{
    m_flashTimer.stop();
    if (on) {
        m_flashPhase = false;
        m_flashTimer.start();
        m_flashKind = 2;
    }
    update();
    return *this;
}

// A full cycle takes two ticks, one hidden and one shown.
void CCtrlLabel::OnFlashTick()
{
    m_flashPhase = !m_flashPhase;
    update();
}

// An empty link turns link mode off. Otherwise clicks open the link instead of emitting
// LinkNotify.
CCtrlLabel& CCtrlLabel::SetLink(const QString& link)
{
    m_link = link;
    return SetLinkMode(!link.isEmpty(), false);
}

CCtrlLabel& CCtrlLabel::SetLinkMode(bool on, bool notify)
{
    m_linkMode = on;
    m_notify = notify;
    if (on) {
        m_style |= SS_NOTIFY;
        // A cursor chosen earlier through SetLinkCursor is kept; the hand is only the fallback.
        if (!m_linkCursor)
            m_linkCursor = QCursor(Qt::PointingHandCursor);
    } else {
        m_style &= ~unsigned(SS_NOTIFY);
    }
    UpdateCursor();
    return *this;
}

// The cursor is stored even while link mode is off and takes effect once the mode is turned on.
CCtrlLabel& CCtrlLabel::SetLinkCursor(const QCursor& cursor)
{
    m_linkCursor = cursor;
    UpdateCursor();
    return *this;
}

void CCtrlLabel::UpdateCursor()
{
    if (m_linkMode && m_linkCursor)
        setCursor(*m_linkCursor);
    else
        unsetCursor();
}

CCtrlLabel& CCtrlLabel::SetShadow(bool on, bool raised)
{
    m_shadow = on;
    m_shadowRaised = raised;
    update();
    return *this;
}

// Measured without word wrap, so lines break only at newlines in the text.
QSize CCtrlLabel::GetTextExtent() const
{
    const QFontMetrics fm(GetTextFont());
    return fm.size(0, PaintableText(m_text));
}

void CCtrlLabel::SizeToText()
{
    resize(GetTextExtent());
}

// Uses the same flags as paintEvent, so both wrap alike. With both frames on, a width of 100
// leaves 96 for the text, and 4 is added to the height found.
int CCtrlLabel::heightForWidth(int width) const
{
    const QMargins frame = contentsMargins();
    const QRect room(0, 0, std::max(0, width - frame.left() - frame.right()), QWIDGETSIZE_MAX);
    const QRect text =
        QFontMetrics(GetTextFont()).boundingRect(room, TextFlags(m_style, m_text), PaintableText(m_text));
    return text.height() + frame.top() + frame.bottom();
}

QColor CCtrlLabel::PaintTextColour() const
{
    if (isEnabled())
        return m_textColour;
    // A disabled label's colour goes halfway to white: black becomes 127, 127, 127.
    return QColor((m_textColour.red() + 255) / 2, (m_textColour.green() + 255) / 2, (m_textColour.blue() + 255) / 2);
}

// Splits the width into at most 100 bands, with right edges exclusive. Channels are held times 256
// so that small steps survive integer division: 0 to 255 over 100 bands steps by 652, and the last
// band shows 99 * 652 / 256 = 252, just short of the second colour.
std::vector<LabelGradientBand> CCtrlLabel::GradientBands(const QRect& rect, const QColor& first, const QColor& second)
{
    std::vector<LabelGradientBand> bands;
    const int width = rect.width();
    if (width <= 0)
        return bands;
    const int n = std::max(1, std::min(100, width));
    const int from[3] = {first.red(), first.green(), first.blue()};
    const int to[3] = {second.red(), second.green(), second.blue()};
    int acc[3];
    int step[3];
    for (int c = 0; c < 3; ++c) {
        acc[c] = from[c] * 256;
        step[c] = ((to[c] - from[c]) * 256) / n;
    }
    const int bandWidth = width / n;
    for (int i = 0; i < n; ++i) {
        const int left = rect.left() + i * bandWidth;
        // The last band takes up the division's remainder, so no strip at the right edge stays
        // unpainted: at width 250 the bands are 2 wide and the last runs from 198 to 250.
        const int right = i == n - 1 ? rect.left() + width : left + bandWidth;
        bands.push_back({left, right, QColor(acc[0] / 256, acc[1] / 256, acc[2] / 256)});
        for (int c = 0; c < 3; ++c)
            acc[c] += step[c];
    }
    return bands;
}

int CCtrlLabel::TextFlags(unsigned style, const QString& text)
{
    int flags = Qt::TextShowMnemonic;
    // This style is tested before the alignment type and overrides it. Only text without a newline
    // is centred vertically; several lines start at the top.
    if (style & SS_CENTERIMAGE) {
        if (text.contains(QLatin1Char('\n')))
            return flags | Qt::AlignHCenter | Qt::AlignTop;
        return flags | Qt::AlignCenter | Qt::TextSingleLine;
    }
    switch (style & SS_TYPEMASK) {
    case SS_CENTER: return flags | Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    case SS_RIGHT: return flags | Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap;
    // Without the wrap flag, lines break only at newlines and a long one is cut off at the edge.
    case SS_LEFTNOWORDWRAP: return flags | Qt::AlignLeft | Qt::AlignTop;
    default: return flags | Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    }
}

void CCtrlLabel::PaintBackground(QPainter& p, const QRect& r) const
{
    // The hidden phase of background flashing shows the background inverted.
    const bool inverted = m_flashKind == 2 && m_flashTimer.isActive() && !m_flashPhase;
    auto shown = [inverted](const QColor& c) { return inverted ? controls::Inverse(c) : c; };
    if (m_gradient) {
        for (const LabelGradientBand& band : GradientBands(r, m_bkColour, m_secondColour))
            p.fillRect(QRect(band.left, r.top(), band.right - band.left, r.height()), shown(band.colour));
        return;
    }
    // The button face colour is looked up at each paint, so a label with no colour of its own
    // follows the system colours.
    p.fillRect(r, shown(m_background.value_or(SysColor(controls::ColorBtnFace))));
}

void CCtrlLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect outer = rect();
    if (m_border) {
        p.setPen(WindowTextColour());
        // A one-pixel pen draws a rectangle's right and bottom lines one pixel beyond its size,
        // hence the reduction by one to stay inside the widget.
        p.drawRect(outer.adjusted(0, 0, -1, -1));
        outer.adjust(1, 1, -1, -1);
    }
    if (m_sunken)
        controls::Draw3dRect(p, outer, SysColor(controls::ColorBtnShadow), SysColor(controls::ColorBtnHighlight));
    const QRect client = ClientRect();
    if (!m_transparent)
        PaintBackground(p, client);

    const QString text = PaintableText(m_text);
    const int flags = TextFlags(m_style, m_text);
    p.setFont(GetTextFont());
    // The hidden phase of text flashing leaves the background alone.
    const bool hidden = m_flashKind == 1 && !m_flashPhase;
    if (!hidden) {
        p.setPen(PaintTextColour());
        p.drawText(client, flags, text);
    }
    if (m_shadow) {
        // The copy is offset one pixel down and right when raised, otherwise one pixel up and
        // left.
        const int d = m_shadowRaised ? 1 : -1;
        p.setPen(m_shadowColour);
        p.drawText(client.translated(d, d), flags, text);
    }
}

void CCtrlLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_linkMode) {
        if (m_notify) {
            // A directly connected slot runs before this handler ends, so it must not delete the
            // label; deleteLater is the way to do that.
            emit LinkNotify(m_id, this);
        } else {
            // Without a stored link the label's text serves as the address. Strict parsing makes
            // malformed text invalid, and a host name without a scheme opens nothing.
            const QUrl target(m_link.isEmpty() ? m_text : m_link, QUrl::StrictMode);
            if (IsOpenableLink(target))
                OpenOnDesktop(this, target);
        }
    }
    QWidget::mousePressEvent(event);
}

// The text colour depends on the enabled state, and the border and default background on system
// colours, all read while painting, so a repaint is enough.
void CCtrlLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange)
        update();
}
