/*
 * Paints push buttons, check boxes, radio buttons and an expander with an arrow pixel by pixel,
 * and handles their input. Check boxes and radios bypass the press logic of QAbstractButton: their
 * handlers keep m_held and m_check, redraw and report through Notify(). Push and expander buttons
 * use the base logic, whose clicked signal is relayed as BnClicked. Painting goes from
 * paintEvent() to the virtual DrawButton(), which picks face, content, focus and mark from the
 * kind, the style bits and the current state. Radio groups are not stored but worked out from the
 * parent's children each time. Derived colours are cached in m_colours and need a rebuild when the
 * palette or swatch changes.
 */
#include "controls/OwnerDrawButton.h"

#include "controls/SysColors.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

using controls::SysColor;

namespace {

constexpr int kCorner = 3; // radius of the 6-px corner diameter

void Pixel(QPainter& p, int x, int y, const QColor& c)
{
    p.setPen(c);
    p.drawPoint(x, y);
}

void Line(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c)
{
    p.setPen(c);
    p.drawLine(x1, y1, x2, y2);
}

// Rounded rectangle over L..R-1, T..B-1 as the button rectangle gives it.
void RoundRect(QPainter& p, const QRect& r, int radius, const QColor& outline, const QBrush& fill)
{
    p.setPen(outline);
    p.setBrush(fill);
    // The pen's outline adds a pixel to the right and below, so one less in each direction keeps
    // it inside r.
    p.drawRoundedRect(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1), radius, radius);
    p.setBrush(Qt::NoBrush);
}

// The 2 x 2 image has a on one diagonal and b on the other; as a texture brush it repeats into a
// checkerboard.
QBrush Dither(const QColor& a, const QColor& b)
{
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, a.rgb());
    img.setPixel(1, 1, a.rgb());
    img.setPixel(1, 0, b.rgb());
    img.setPixel(0, 1, b.rgb());
    return QBrush(img);
}

// Child order stands for the dialog's item order. Child windows are left out, and a widget without
// a parent yields an empty list.
QList<QWidget*> DialogItems(const QWidget* w)
{
    QList<QWidget*> items;
    if (!w->parentWidget())
        return items;
    for (QObject* o : w->parentWidget()->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow())
            items.append(child);
    return items;
}

bool StartsGroup(const QWidget* w)
{
    // Widgets of other classes cannot start a group, so they join the one before them.
    if (auto* b = qobject_cast<const CCtrlBtnMac*>(w))
        return b->IsGroupStart();
    return false;
}

// The dialog group holding w, in child order.
QList<QWidget*> DialogGroup(const QWidget* w)
{
    const QList<QWidget*> items = DialogItems(w);
    const int at = items.indexOf(const_cast<QWidget*>(w));
    // A widget without a parent forms a group by itself, so callers get at least one member.
    if (at < 0)
        return {const_cast<QWidget*>(w)};
    int first = at;
    // The group runs from the nearest start at or before w up to the next start. In A, B, C, D
    // with A and D as starts, C belongs to A, B, C. Without a start before w it begins at the
    // first child.
    while (first > 0 && !StartsGroup(items[first]))
        --first;
    int last = at + 1;
    while (last < items.size() && !StartsGroup(items[last]))
        ++last;
    return items.mid(first, last - first);
}

CCtrlBtnMacRadio* AsRadio(QWidget* w)
{
    return qobject_cast<CCtrlBtnMacRadio*>(w);
}

} // namespace

// ---- CCtrlBtnMac ----

CCtrlBtnMac::CCtrlBtnMac(QWidget* parent) : CCtrlBtnMac(KindPush, parent) {}

CCtrlBtnMac::CCtrlBtnMac(const QString& text, QWidget* parent) : CCtrlBtnMac(KindPush, parent)
{
    setText(text);
}

CCtrlBtnMac::CCtrlBtnMac(Kind kind, QWidget* parent) : QAbstractButton(parent), m_kind(kind)
{
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that painting covers the whole widget, so DrawButton() must fill the full
    // rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    RebuildColours();
    // Check boxes and radios are left out because Notify() emits both signals for them; relaying
    // here would report BnClicked twice.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_kind == KindPush || m_kind == KindCustomColour)
            emit BnClicked(m_id, this);
    });
}

BtnColours CCtrlBtnMac::DeriveColours(Kind kind, const QColor& face, const BtnColours& previous)
{
    // Starting from the previous colours matters for KindCustomColour, whose branch sets neither
    // highlight nor shadowDarkMid.
    BtnColours c = previous;
    if (kind != KindCustomColour) {
        c.highlight = SysColor(controls::ColorBtnHighlight);
        c.light = SysColor(controls::Color3DLight);
        c.face = SysColor(controls::ColorBtnFace);
        c.shadow = SysColor(controls::ColorBtnShadow);
        c.darkShadow = SysColor(controls::Color3DDkShadow);
        c.faceShadowMid = controls::Mean(c.face, c.shadow);
        c.shadowDarkMid = controls::Mean(c.shadow, c.darkShadow);
    } else {
        // An invalid colour means no swatch, and the system's button face takes its place.
        c.face = face.isValid() ? face : SysColor(controls::ColorBtnFace);
        c.light = controls::Lighten(c.face, 51);
        c.faceShadowMid = controls::Darken(c.face, 51);
        c.shadow = SysColor(controls::ColorBtnShadow);
        c.darkShadow = SysColor(controls::ColorWindowFrame);
    }
    return c;
}

void CCtrlBtnMac::RebuildColours()
{
    m_colours = DeriveColours(m_kind, m_swatch, m_colours);
}

bool CCtrlBtnMac::event(QEvent* event)
{
    // A mnemonic clicks a check box or radio as the space bar does.
    if (event->type() == QEvent::Shortcut && (m_kind == KindCheck || m_kind == KindRadio)) {
        // A disabled button still consumes the shortcut but changes nothing.
        if (isEnabled()) {
            setFocus(Qt::ShortcutFocusReason);
            Toggle();
            RedrawGlyph();
        }
        return true;
    }
    return QAbstractButton::event(event);
}

void CCtrlBtnMac::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // m_colours holds copies of system colours, which would go stale without this rebuild.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        RebuildColours();
        update();
    }
}

void CCtrlBtnMac::SetButtonStyle(unsigned style)
{
    m_style = style;
    update();
}

// Changes the state silently: no signal is sent, and a radio's neighbours keep their checks. Push
// buttons have no check and ignore the call.
void CCtrlBtnMac::SetCheck(int state)
{
    if (m_kind == KindPush || state == m_check)
        return;
    m_check = state;
    RedrawGlyph();
}

void CCtrlBtnMac::RedrawGlyph()
{
    // A push-like button shows its state across the whole face, the others just in the glyph, so a
    // smaller update is enough for them.
    if (m_style & BS_PUSHLIKE)
        update();
    else
        update(GetGlyphRect());
}

void CCtrlBtnMac::SetHeld(bool held)
{
    // Mouse moves call this repeatedly; without the test each one would cause a redraw.
    if (held == m_held)
        return;
    m_held = held;
    RedrawGlyph();
}

void CCtrlBtnMac::Notify()
{
    // Callers set m_check beforehand, so handlers of either signal read the new state. BnClicked
    // comes first.
    emit BnClicked(m_id, this);
    emit clicked(m_check != 0);
}

void CCtrlBtnMac::SetColor(const QColor& colour)
{
    m_swatch = colour;
    // Other kinds derive nothing from the swatch; DrawButton() just paints it in place of image
    // and caption.
    if (m_kind == KindCustomColour)
        RebuildColours();
    repaint();
}

void CCtrlBtnMac::SetTextColor(const QColor& colour)
{
    m_textColour = colour;
    repaint();
}

void CCtrlBtnMac::SetBold(bool bold)
{
    m_bold = bold;
    update();
}

void CCtrlBtnMac::SetMarkStyle(int style)
{
    // Style 0 draws a tick for the checked state, any other value a cross.
    m_markStyle = style;
    update();
}

void CCtrlBtnMac::SetImageFrame(int frame)
{
    // Frame 1 is light at the top left and dark at the bottom right, frame 2 the reverse. Any
    // value but 0 also shifts an edge-aligned image in ImageRect().
    m_imageFrame = frame;
    update();
}

void CCtrlBtnMac::SetIcon(const QPixmap& icon)
{
    m_icon = icon;
    m_bitmap = QPixmap();
    // Sizes are in widget units: a pixmap of 32 pixels with a device pixel ratio of 2 counts as
    // 16.
    m_imageSize = icon.isNull() ? QSize() : icon.deviceIndependentSize().toSize();
    repaint();
}

void CCtrlBtnMac::SetBitmap(const QPixmap& bitmap)
{
    m_bitmap = bitmap;
    // While an icon is set it is the one drawn, so its size must stay.
    if (m_icon.isNull())
        m_imageSize = bitmap.isNull() ? QSize() : bitmap.deviceIndependentSize().toSize();
    repaint();
}

// Used for measuring as well as painting, so bold captions get the room they need.
QFont CCtrlBtnMac::CaptionFont() const
{
    QFont f = font();
    if (m_bold)
        f.setWeight(QFont::Bold);
    return f;
}

QSize CCtrlBtnMac::CaptionSize() const
{
    const QFontMetrics fm(CaptionFont());
    // The height is that of the font, not of the text, so an empty caption still has a height. The
    // mnemonic's ampersand takes no width.
    return QSize(fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, text()).width(), fm.height());
}

QSize CCtrlBtnMac::CalcCheckSize() const
{
    const QSize s = CaptionSize();
    return QSize(s.width() + 18, s.height());
}

QSize CCtrlBtnMac::CalcRadioSize() const
{
    const QSize s = CaptionSize();
    return QSize(s.width() + 40, s.height());
}

QSize CCtrlBtnMac::sizeHint() const
{
    const QSize s = CaptionSize();
    if (m_kind == KindCheck || m_kind == KindRadio) {
        // Push-like check boxes and radios fall through to the push button size. A 40 x 13 caption
        // gives 62 x 16 for a plain check box and 75 x 23 for a push button.
        if (!(m_style & BS_PUSHLIKE))
            return QSize(s.width() + 22, std::max(16, s.height() + 2));
    }
    const QSize content = m_imageSize.isValid() && !m_imageSize.isEmpty() ? m_imageSize : s;
    return QSize(std::max(75, content.width() + 16), std::max(23, content.height() + 10));
}

// The glyph is 12 high and 12 wide for a radio, 14 for a check box. Partial updates cover just
// this area, so the mark drawing must stay within it. Centred in a height of 20 it starts at row
// 3.
QRect CCtrlBtnMac::GetGlyphRect() const
{
    const QRect c = rect();
    const int L = c.left(), T = c.top(), R = L + c.width(), B = T + c.height();
    int left, right;
    if (m_style & BS_LEFTTEXT) {
        right = R;
        left = m_kind == KindRadio ? R - 12 : R - 14;
    } else if (m_kind == KindRadio) {
        left = L + 1;
        right = L + 13;
    } else {
        left = L;
        right = L + 14;
    }
    int top;
    if (m_style & BS_TOP)
        top = T + 1;
    else if (m_style & BS_BOTTOM)
        top = B - 15;
    else
        top = (B - T - 12) / 2 - 1;
    return QRect(left, top, right - left, 12);
}

// rect() starts at 0, 0, which is why the centred offsets below add no left or top. A 40-pixel
// caption on a 75-pixel push button starts at 17.
QRect CCtrlBtnMac::CaptionRect() const
{
    const QRect c = rect();
    const int L = c.left(), T = c.top(), R = L + c.width(), B = T + c.height();
    const QSize s = CaptionSize();
    const int cx = s.width(), cy = s.height();
    int left, top, width = cx;
    if (m_kind == KindPush || m_kind == KindCustomColour || (m_style & BS_PUSHLIKE)) {
        if (m_style & BS_LEFT)
            left = L + 5;
        else if (m_style & BS_RIGHT)
            left = R - cx - 5;
        else
            left = (R - L - cx) / 2;
        if (m_style & BS_TOP)
            top = T + (m_kind == KindRadio ? 4 : 5);
        else if (m_style & BS_BOTTOM)
            top = B - cy - 5;
        else
            top = (B - T - cy) / 2;
    } else {
        // The glyph takes up to 14 pixels at the left, so text beside it starts at 17; with
        // BS_LEFTTEXT the sides swap and the text starts at 2.
        const bool leftText = m_style & BS_LEFTTEXT;
        if (m_style & BS_RIGHT)
            left = leftText ? R - cx - 22 : R - cx - 5;
        else
            left = leftText ? 2 : 17;
        if (leftText)
            width += 2;
        if (m_style & BS_TOP)
            top = T;
        else if (m_style & BS_BOTTOM)
            top = B - cy - 3;
        else
            top = (B - T - cy) / 2 - 1;
    }
    return QRect(left, top, width, cy);
}

QRect CCtrlBtnMac::ImageRect() const
{
    const QRect c = rect();
    const int L = c.left(), T = c.top(), R = L + c.width(), B = T + c.height();
    const int w = m_imageSize.width(), h = m_imageSize.height();
    // Decides between two layouts: an image alone on a button face, or an image next to a glyph.
    const bool pushLike = m_kind == KindPush || m_kind == KindCustomColour || (m_style & BS_PUSHLIKE);
    const int inset = pushLike ? 4 : 1;
    int x, y;
    if (pushLike) {
        x = (m_style & BS_LEFT) ? L + 5 : (m_style & BS_RIGHT) ? R - w - 5 : (R - w - L) / 2;
    } else {
        const bool leftText = m_style & BS_LEFTTEXT;
        if (m_style & BS_RIGHT)
            x = leftText ? R - w - 19 : R - w - 2;
        else
            x = leftText ? 2 : 17;
    }
    y = (m_style & BS_TOP) ? T + inset : (m_style & BS_BOTTOM) ? B - h - inset : (B - h - T) / 2;
    // A framed image moves one pixel further from the edge it is aligned to, since the frame
    // starts one pixel outside the image. A centred one stays.
    if (pushLike && m_imageFrame != 0) {
        if (m_style & BS_LEFT)
            ++x;
        else if (m_style & BS_RIGHT)
            --x;
        if (m_style & BS_TOP)
            ++y;
        else if (m_style & BS_BOTTOM)
            --y;
    }
    return QRect(x, y, w, h);
}

QRect CCtrlBtnMac::FocusRect() const
{
    const QRect item = rect();
    if ((m_kind == KindCheck || m_kind == KindRadio) && !(m_style & BS_PUSHLIKE)) {
        QRect r;
        // The focus frame surrounds the image or caption with a small margin and is clipped to the
        // widget, as a long caption can reach beyond it.
        if (!m_icon.isNull() || !m_bitmap.isNull())
            r = ImageRect().adjusted(-1, -1, 1, 1);
        else
            r = CaptionRect().adjusted(-1, -1, 1, 2);
        return r.intersected(item);
    }
    return item.adjusted(4, 4, -4, -4);
}

unsigned CCtrlBtnMac::ItemStateNow() const
{
    unsigned s = 0;
    // isDown() reflects the base class's press logic. Check boxes and radios do not use it for the
    // left button and keep m_held instead, which their drawing reads directly.
    if (isDown())
        s |= OdsSelected;
    if (!isEnabled())
        s |= OdsDisabled;
    if (hasFocus())
        s |= OdsFocus;
    return s;
}

bool CCtrlBtnMac::hitButton(const QPoint& pos) const
{
    // The whole rectangle reacts, including the corners outside the rounded outline.
    return rect().contains(pos);
}

void CCtrlBtnMac::paintEvent(QPaintEvent*)
{
    // Qt double-buffers the widget, which stands for the memory bitmap.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawButton(p);
}

void CCtrlBtnMac::DrawButton(QPainter& p)
{
    const QRect r = rect();
    const unsigned state = ItemStateNow();
    // This colour stays visible outside the rounded corners, so with m_ownBackground off the
    // parent's colour is used and the button blends in.
    QColor background = m_colours.face;
    if (!m_ownBackground && parentWidget())
        background = parentWidget()->palette().color(parentWidget()->backgroundRole());
    p.fillRect(r, background);

    // Plain check boxes and radios get no face, just the background and later their mark.
    if (m_kind == KindPush)
        DrawPushFace(p, r, state);
    else if (m_style & BS_PUSHLIKE)
        DrawPushLikeFace(p, r, state);

    // One content is shown: a valid swatch wins over an image, and an image over the caption. The
    // inset of 5 leaves the bevel free.
    if (m_swatch.isValid())
        p.fillRect(r.adjusted(5, 5, -5, -5), m_swatch);
    else if (!m_icon.isNull() || !m_bitmap.isNull())
        DrawImage(p, state);
    else
        DrawCaption(p, state);

    if (state & OdsFocus) {
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRect f = FocusRect();
        // Skips a focus frame too small to have an inside, as on a very small button.
        if (f.width() > 1 && f.height() > 1)
            p.drawRect(f.adjusted(0, 0, -1, -1));
    }

    if (!(m_style & BS_PUSHLIKE)) {
        if (m_kind == KindCheck)
            DrawCheckMark(p, GetGlyphRect(), m_style, state);
        else if (m_kind == KindRadio)
            DrawRadioMark(p, GetGlyphRect(), state);
    }
}

void CCtrlBtnMac::DrawPushFace(QPainter& p, const QRect& r, unsigned state)
{
    const bool disabled = state & OdsDisabled;
    const bool pushed = state & OdsSelected;
    // The flat style has no bevel; pressing is shown by filling with the inverse of the window
    // colour.
    if (m_style & BS_FLAT) {
        const QColor window = SysColor(controls::ColorWindow);
        RoundRect(p, r, kCorner, disabled ? m_colours.shadow : controls::Inverse(window),
                  pushed ? controls::Inverse(window) : window);
        return;
    }
    const QColor frame = SysColor(controls::ColorWindowFrame);
    RoundRect(p, r, kCorner, disabled ? m_colours.shadow : frame,
              pushed ? m_colours.faceShadowMid : m_colours.face);
    // A disabled button keeps a plain face with a shadow-coloured outline, without relief.
    if (disabled)
        return;
    if (pushed)
        DrawSunkenBevel(p, r, false);
    else
        DrawRaisedBevel(p, r);
}

void CCtrlBtnMac::DrawPushLikeFace(QPainter& p, const QRect& r, unsigned state)
{
    const bool disabled = state & OdsDisabled;
    const bool checked = m_check != 0;
    if (m_style & BS_FLAT) {
        const QColor window = SysColor(controls::ColorWindow);
        const QColor inverse = controls::Inverse(window);
        // Being held takes precedence over being checked, so pressing a checked button gives
        // visible feedback.
        const QBrush fill = m_held ? Dither(window, inverse) : QBrush(checked ? inverse : window);
        const QColor outline = disabled ? m_colours.shadowDarkMid : (checked || m_held) ? window : inverse;
        RoundRect(p, r, kCorner, outline, fill);
        return;
    }
    // Held gives a solid darker fill, checked a dither of highlight and face, and otherwise the
    // plain face is used.
    const QBrush fill = m_held ? QBrush(m_colours.faceShadowMid)
                        : checked ? Dither(m_colours.highlight, m_colours.face)
                                  : QBrush(m_colours.face);
    RoundRect(p, r, kCorner, disabled ? m_colours.shadow : SysColor(controls::ColorWindowFrame), fill);
    if (disabled)
        return;
    // A held button sinks with the dark colours, one that is just checked with the lighter set.
    if (m_held || checked)
        DrawSunkenBevel(p, r, checked && !m_held);
    else
        DrawRaisedBevel(p, r);
}

void CCtrlBtnMac::DrawRaisedBevel(QPainter& p, const QRect& r)
{
    // R and B lie one past the last pixel. On a button 75 wide the outline is column 74, the
    // shadow 73 and the softer shade 72.
    const int L = r.left(), T = r.top(), R = L + r.width(), B = T + r.height();
    const BtnColours& c = m_colours;
    // lit edges
    Line(p, L + 1, B - 4, L + 1, T + 2, c.highlight);
    Line(p, L + 2, T + 1, R - 4, T + 1, c.highlight);
    Pixel(p, L + 2, T + 2, c.highlight);
    // shaded edges: face-shadow mid next to the face, shadow outside it
    Line(p, L + 3, B - 3, R - 3, B - 3, c.faceShadowMid);
    Line(p, R - 3, T + 3, R - 3, B - 3, c.faceShadowMid);
    Line(p, L + 2, B - 2, R - 3, B - 2, c.shadow);
    Line(p, R - 2, T + 2, R - 2, B - 3, c.shadow);
    // soft inner corners
    Pixel(p, R - 3, T + 2, c.faceShadowMid);
    Pixel(p, L + 2, B - 3, c.faceShadowMid);
    // Overwrites the point where the two inner shaded lines meet, so it must come after them.
    Pixel(p, R - 3, B - 3, c.shadowDarkMid);
    DrawCornerPixels(p, r);
}

void CCtrlBtnMac::DrawSunkenBevel(QPainter& p, const QRect& r, bool lighter)
{
    const int L = r.left(), T = r.top(), R = L + r.width(), B = T + r.height();
    const BtnColours& c = m_colours;
    // The relief of DrawRaisedBevel() turned round: dark lines at the top left, light ones at the
    // bottom right, each two pixels deep.
    const QColor tlOuter = lighter ? c.shadow : c.shadowDarkMid;
    const QColor tlInner = lighter ? c.faceShadowMid : c.shadow;
    const QColor brOuter = lighter ? c.highlight : c.light;
    const QColor brInner = lighter ? c.light : c.face;
    Line(p, L + 1, B - 3, L + 1, T + 2, tlOuter);
    Line(p, L + 2, T + 1, R - 3, T + 1, tlOuter);
    Line(p, L + 2, B - 3, L + 2, T + 2, tlInner);
    Line(p, L + 2, T + 2, R - 3, T + 2, tlInner);
    Line(p, L + 2, B - 2, R - 3, B - 2, brOuter);
    Line(p, R - 2, T + 2, R - 2, B - 3, brOuter);
    Line(p, L + 3, B - 3, R - 3, B - 3, brInner);
    Line(p, R - 3, T + 3, R - 3, B - 3, brInner);
    const QColor cornerLight = lighter ? c.light : c.face;
    Pixel(p, R - 3, T + 2, cornerLight);
    Pixel(p, L + 2, B - 3, cornerLight);
    Pixel(p, R - 2, T + 1, c.shadow);
    Pixel(p, L + 1, B - 2, c.shadow);
    DrawCornerPixels(p, r);
}

void CCtrlBtnMac::DrawCornerPixels(QPainter& p, const QRect& r)
{
    const int L = r.left(), T = r.top(), R = L + r.width(), B = T + r.height();
    const QColor c = m_colours.shadowDarkMid;
    // Two pixels at each corner, next to where the curve meets the straight edges; they soften the
    // steps of the outline, which is drawn without antialiasing.
    const QPoint pts[] = {{L, T + 2}, {L + 2, T}, {R - 3, T}, {R - 1, T + 2},
                          {R - 1, B - 3}, {R - 3, B - 1}, {L + 2, B - 1}, {L, B - 3}};
    p.setPen(c);
    for (const QPoint& pt : pts)
        p.drawPoint(pt);
}

void CCtrlBtnMac::DrawCaption(QPainter& p, unsigned state)
{
    if (text().isEmpty())
        return;
    const bool pushLike = m_style & BS_PUSHLIKE;
    QColor colour = palette().color(QPalette::ButtonText);
    if ((m_kind == KindPush && (state & OdsSelected)) ||
        (pushLike && (m_held || (m_check != 0 && (m_style & BS_FLAT)))))
        colour = m_colours.highlight;
    // State 2 of a push-like check box is shown through a shadow-coloured caption.
    if (pushLike && m_kind == KindCheck && m_check == 2)
        colour = m_colours.shadow;
    // Has the last word: disabled overrides the caller's text colour, which in turn overrides the
    // colours chosen above for pressed or checked.
    if (state & OdsDisabled)
        colour = m_colours.shadow;
    else if (m_textColour.isValid())
        colour = m_textColour;
    p.setFont(CaptionFont());
    p.setPen(colour);
    p.drawText(CaptionRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
}

void CCtrlBtnMac::DrawImage(QPainter& p, unsigned state)
{
    const QPixmap& image = !m_icon.isNull() ? m_icon : m_bitmap;
    const QRect r = ImageRect();
    if (state & OdsDisabled) {
        // embossed: the image's shape in highlight one pixel down-right, shadow in place
        QImage mask = image.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // SourceIn keeps the image's alpha and replaces its colour. Painting works on a copy, so
        // mask can serve for both tints.
        auto tinted = [&mask](const QColor& c) {
            QImage out = mask;
            QPainter tp(&out);
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(out.rect(), c);
            return out;
        };
        // The highlight has to go first so that the shadow, one pixel up and left, covers most of
        // it and leaves a light rim.
        p.drawImage(r.topLeft() + QPoint(1, 1), tinted(m_colours.highlight));
        p.drawImage(r.topLeft(), tinted(m_colours.shadow));
    } else {
        p.drawPixmap(r.topLeft(), image);
    }
    if (m_imageFrame == 1 || m_imageFrame == 2) {
        // The top and left lines lie one pixel outside the image, the bottom and right ones on its
        // last row and column, so the frame must follow the image.
        const QRect f = r.adjusted(-1, -1, 0, 0);
        const QColor tl = m_imageFrame == 1 ? m_colours.highlight : m_colours.shadow;
        const QColor br = m_imageFrame == 1 ? m_colours.shadow : m_colours.highlight;
        Line(p, f.left(), f.top(), f.right(), f.top(), tl);
        Line(p, f.left(), f.top(), f.left(), f.bottom(), tl);
        Line(p, f.left(), f.bottom(), f.right(), f.bottom(), br);
        Line(p, f.right(), f.top(), f.right(), f.bottom(), br);
    }
}

void CCtrlBtnMac::DrawCheckMark(QPainter& p, QRect glyph, unsigned style, unsigned itemState)
{
    const bool disabled = itemState & OdsDisabled;
    const QRect box(glyph.left(), glyph.top(), 12, 12);
    const int L = box.left(), T = box.top(), R = L + 12, B = T + 12;
    const QColor frame = SysColor(controls::ColorWindowFrame);
    const BtnColours& c = m_colours;
    QColor core = c.darkShadow, side = c.shadow;
    if (style & BS_FLAT) {
        const QColor window = SysColor(controls::ColorWindow);
        p.fillRect(box, window);
        // Side lengths of 11 with a one-pixel pen fill the 12 x 12 box exactly.
        p.setPen(frame);
        p.drawRect(L, T, 11, 11);
        // Repainting every second frame pixel in the window colour turns the solid frame into a
        // dotted one.
        if (disabled)
            for (int i = 0; i < 12; i += 2) {
                Pixel(p, L + i, T, window);
                Pixel(p, L + i, B - 1, window);
                Pixel(p, L, T + i, window);
                Pixel(p, R - 1, T + i, window);
            }
        // A second frame inside the first makes the border two pixels thick while held.
        if (m_held) {
            p.setPen(frame);
            p.drawRect(L + 1, T + 1, 9, 9);
        }
        // An invalid colour switches off the soft second stroke of the marks below.
        side = QColor();
    } else {
        p.setPen(disabled ? c.shadow : frame);
        p.drawRect(L, T, 11, 11);
        const QRect inner(L + 1, T + 1, 10, 10);
        if (m_held) {
            p.fillRect(inner, c.faceShadowMid);
            Line(p, L + 1, T + 1, R - 2, T + 1, c.shadow);
            Line(p, L + 1, T + 1, L + 1, B - 2, c.shadow);
            Line(p, L + 1, B - 2, R - 2, B - 2, c.light);
            Line(p, R - 2, T + 1, R - 2, B - 2, c.light);
        } else {
            p.fillRect(inner, c.face);
            if (!disabled) {
                Line(p, L + 1, T + 1, R - 2, T + 1, c.highlight);
                Line(p, L + 1, T + 1, L + 1, B - 2, c.highlight);
                Line(p, L + 1, B - 2, R - 2, B - 2, c.shadow);
                Line(p, R - 2, T + 1, R - 2, B - 2, c.shadow);
            }
        }
        // Light and dark lines meet in these two corners; the face colour, set after them,
        // separates the two.
        Pixel(p, R - 2, T + 1, c.face);
        Pixel(p, L + 1, B - 2, c.face);
        if (disabled) {
            core = c.shadow;
            side = c.faceShadowMid;
        }
    }
    if (m_check == 1 && m_markStyle == 0) {
        // tick: short stroke down to the right, long stroke up to the top right
        const QPoint a(L + 3, T + 5), b(L + 5, T + 7), e(L + 9, T + 3);
        // Drawn one row lower and before the core, so the darker strokes lie on top.
        if (side.isValid()) {
            Line(p, a.x(), a.y() + 1, b.x(), b.y() + 1, side);
            Line(p, b.x(), b.y() + 1, e.x(), e.y() + 1, side);
        }
        Line(p, a.x(), a.y(), b.x(), b.y(), core);
        Line(p, b.x(), b.y(), e.x(), e.y(), core);
        // An enabled tick gets a second core stroke one row higher and so looks bolder than a
        // disabled one.
        if (!disabled) {
            Line(p, a.x(), a.y() - 1, b.x(), b.y() - 1, core);
            Line(p, b.x(), b.y() - 1, e.x(), e.y() - 1, core);
        }
    } else if (m_check == 1) {
        if (side.isValid()) {
            Line(p, L + 3, T + 4, L + 7, T + 8, side);
            Line(p, L + 3, T + 8, L + 7, T + 4, side);
        }
        Line(p, L + 3, T + 3, L + 8, T + 8, core);
        Line(p, L + 3, T + 8, L + 8, T + 3, core);
    } else if (m_check == 2) {
        // State 2 is a bar of two rows, whatever the mark style.
        Line(p, L + 3, T + 5, L + 8, T + 5, core);
        Line(p, L + 3, T + 6, L + 8, T + 6, core);
    }
}

void CCtrlBtnMac::DrawRadioMark(QPainter& p, QRect glyph, unsigned itemState)
{
    const bool disabled = itemState & OdsDisabled;
    const bool flat = m_style & BS_FLAT;
    // The darkened colours are put into m_colours for the length of this call. The restore at the
    // end has to be reached on each path, or the button would get darker with every repaint while
    // held.
    const BtnColours saved = m_colours;
    if (m_held && !flat) {
        m_colours.highlight = controls::Darken(m_colours.highlight, 40);
        m_colours.light = controls::Darken(m_colours.light, 40);
        m_colours.face = controls::Darken(m_colours.face, 40);
        m_colours.faceShadowMid = controls::Darken(m_colours.faceShadowMid, 40);
        m_colours.shadow = controls::Darken(m_colours.shadow, 40);
    }
    const BtnColours& c = m_colours;
    const QRect g(glyph.left(), glyph.top(), 12, 12);
    const QColor frame = SysColor(controls::ColorWindowFrame);
    if (flat) {
        RoundRect(p, g, 5, frame, SysColor(controls::ColorWindow));
        if (m_held)
            RoundRect(p, g.adjusted(1, 1, -1, -1), 4, frame, Qt::NoBrush);
    } else {
        RoundRect(p, g, 5, disabled ? c.shadow : frame, c.face);
        const int L = g.left(), T = g.top();
        if (!disabled) {
            // Checked and held radios swap the lit and dark sides, so the circle looks pressed in.
            const bool sunken = m_check != 0 || m_held;
            const QColor lit = sunken ? c.shadow : c.highlight;
            const QColor dark = sunken ? c.highlight : c.shadow;
            Line(p, L + 2, T + 7, L + 2, T + 4, lit);
            Line(p, L + 4, T + 2, L + 7, T + 2, lit);
            Line(p, L + 9, T + 4, L + 9, T + 7, dark);
            Line(p, L + 4, T + 9, L + 7, T + 9, dark);
            Pixel(p, L + 3, T + 3, sunken ? c.faceShadowMid : c.light);
            Pixel(p, L + 8, T + 8, sunken ? c.light : c.faceShadowMid);
        }
        const QColor soft = disabled ? c.faceShadowMid : c.shadow;
        // Offsets within the 12 x 12 glyph, two near each corner, which smooth the circle's
        // outline.
        const QPoint pts[] = {{0, 3}, {3, 0}, {8, 0}, {11, 3}, {11, 8}, {8, 11}, {3, 11}, {0, 8}};
        for (const QPoint& pt : pts)
            Pixel(p, L + pt.x(), T + pt.y(), soft);
    }
    if (m_check != 0) {
        const QColor dot = (disabled && !flat) ? c.shadow : c.darkShadow;
        // Three pixels off each side leave a dot of 6 x 6.
        RoundRect(p, g.adjusted(3, 3, -3, -3), 1, dot, dot);
    }
    m_colours = saved;
}

// ---- CCtrlCheckBoxMac ----

CCtrlCheckBoxMac::CCtrlCheckBoxMac(QWidget* parent) : CCtrlBtnMac(KindCheck, parent) {}

CCtrlCheckBoxMac::CCtrlCheckBoxMac(const QString& text, QWidget* parent) : CCtrlBtnMac(KindCheck, parent)
{
    setText(text);
}

void CCtrlCheckBoxMac::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return CCtrlBtnMac::mousePressEvent(event);
    // The base class is not called for the left button; otherwise its own click logic would emit
    // clicked a second time on release.
    setFocus(Qt::MouseFocusReason);
    SetHeld(true);
}

void CCtrlCheckBoxMac::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click counts as a normal one, so two quick clicks toggle twice.
    mousePressEvent(event);
}

void CCtrlCheckBoxMac::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging off the button with the left button down removes the pressed look, and dragging
    // back restores it.
    if (event->buttons() & Qt::LeftButton)
        SetHeld(rect().contains(event->position().toPoint()));
}

void CCtrlCheckBoxMac::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return CCtrlBtnMac::mouseReleaseEvent(event);
    // Set directly rather than through SetHeld(), since the redraw below covers both changes.
    // Signal handlers run inside Toggle(), so the button has to outlive them.
    m_held = false;
    if (rect().contains(event->position().toPoint()))
        Toggle();
    RedrawGlyph();
}

void CCtrlCheckBoxMac::Toggle()
{
    // Switches between 0 and 1; from the third state, 2, it goes to 0.
    m_check = m_check == 0 ? 1 : 0;
    Notify();
}

void CCtrlCheckBoxMac::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        if (!m_held)
            SetHeld(true);
        return;
    }
    // An ignored key travels on to the parent widget, which lets a dialog react to Enter or
    // Escape.
    event->ignore();
}

void CCtrlCheckBoxMac::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_held = false;
        // The space bar takes effect on release, as the mouse does.
        Toggle();
        RedrawGlyph();
        return;
    }
    event->ignore();
}

// ---- CCtrlBtnMacRadio ----

CCtrlBtnMacRadio::CCtrlBtnMacRadio(QWidget* parent) : CCtrlBtnMac(KindRadio, parent) {}

CCtrlBtnMacRadio::CCtrlBtnMacRadio(const QString& text, QWidget* parent) : CCtrlBtnMac(KindRadio, parent)
{
    setText(text);
}

// The other radios lose their check through SetCheck(), so they send no signal of their own.
void CCtrlBtnMacRadio::UncheckGroup()
{
    for (QWidget* w : DialogGroup(this))
        if (auto* radio = AsRadio(w); radio && radio != this && radio->GetCheck() != 0)
            radio->SetCheck(0);
}

void CCtrlBtnMacRadio::Toggle()
{
    // Clicking a checked radio leaves it checked. The group is cleared before Notify(), so
    // handlers find this radio as the one checked.
    m_check = 1;
    UncheckGroup();
    Notify();
}

void CCtrlBtnMacRadio::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return CCtrlBtnMac::mousePressEvent(event);
    // Must be set before setFocus(): focusInEvent() would otherwise be free to hand the focus to
    // the checked radio of the group, were the reason ever changed.
    m_held = true;
    setFocus(Qt::MouseFocusReason);
    RedrawGlyph();
}

void CCtrlBtnMacRadio::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void CCtrlBtnMacRadio::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        SetHeld(rect().contains(event->position().toPoint()));
}

void CCtrlBtnMacRadio::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return CCtrlBtnMac::mouseReleaseEvent(event);
    // Releasing outside the button cancels the click and just removes the pressed look.
    if (rect().contains(event->position().toPoint()))
        Toggle();
    m_held = false;
    RedrawGlyph();
}

void CCtrlBtnMacRadio::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        if (!event->isAutoRepeat() && !m_held)
            SetHeld(true);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        UncheckGroup();
        const QList<QWidget*> group = DialogGroup(this);
        const int at = group.indexOf(this);
        const bool back = event->key() == Qt::Key_Left || event->key() == Qt::Key_Up;
        // Moves one step and wraps at both ends. Adding the size keeps the index from going
        // negative: from 0 backwards in a group of 3 it is (0 - 1 + 3) % 3 = 2.
        QWidget* next = group.value((at + (back ? -1 : 1) + group.size()) % group.size());
        // In a group of one there is nowhere to go, and the check stays as it is.
        if (next == this)
            return;
        // The neighbour may be some other widget; it then receives the focus but no check. A radio
        // is checked before it gets the focus, so its focusInEvent() keeps it.
        if (auto* radio = AsRadio(next)) {
            radio->SetCheck(1);
            radio->Notify();
        }
        SetCheck(0);
        // the dialog's focus move
        next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return;
    }
    default:
        event->ignore();
    }
}

void CCtrlBtnMacRadio::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_check = 1;
        Notify();
        UncheckGroup();
        // Cleared before the redraw, which would otherwise still show the pressed look.
        m_held = false;
        RedrawGlyph();
        return;
    }
    event->ignore();
}

void CCtrlBtnMacRadio::focusInEvent(QFocusEvent* event)
{
    CCtrlBtnMac::focusInEvent(event);
    // A mouse press sets the held state right after the focus arrives.
    if (event->reason() == Qt::MouseFocusReason || m_check != 0 || m_held)
        return;
    // Focus that reaches an unchecked radio by keyboard or code passes on to the checked one of
    // its group, so tabbing lands on the current choice.
    const QList<QWidget*> group = DialogGroup(this);
    const int at = group.indexOf(this);
    for (int i = 1; i < group.size(); ++i) {
        // Starts behind this radio and wraps round. A widget that is no radio ends the search, and
        // the focus stays here.
        auto* radio = AsRadio(group[(at + i) % group.size()]);
        if (!radio)
            return;
        if (radio->GetCheck() != 0) {
            // No endless passing on: the target is checked, so its own focusInEvent() returns
            // early.
            radio->setFocus(event->reason());
            return;
        }
    }
}

// ---- CCtrlBtnMacMore ----

CCtrlBtnMacMore::CCtrlBtnMacMore(QWidget* parent) : CCtrlBtnMac(KindCustomColour, parent)
{
    // The base constructor derived the colours before there was a swatch, so they are derived
    // again here.
    m_swatch = SysColor(controls::ColorBtnFace);
    RebuildColours();
}

CCtrlBtnMacMore::CCtrlBtnMacMore(const QString& text, QWidget* parent) : CCtrlBtnMacMore(parent)
{
    setText(text);
}

QSize CCtrlBtnMacMore::sizeHint() const
{
    const QFontMetrics fm(font());
    // A 50-pixel text asks for a width of 82, leaving 32 for the arrow and spacing; the height is
    // at least 16.
    return QSize(fm.horizontalAdvance(text()) + 12 + 20, std::max(16, fm.height() + 4));
}

void CCtrlBtnMacMore::SetExpanded(bool expanded)
{
    // Redraws the final arrow at once, without the intermediate one and without a signal.
    m_expanded = expanded;
    repaint();
}

void CCtrlBtnMacMore::SetArrowLeft(bool left)
{
    m_arrowLeft = left;
    repaint();
}

QPoint CCtrlBtnMacMore::ArrowAnchor() const
{
    const QRect r = rect();
    const int R = r.left() + r.width(), B = r.top() + r.height();
    // x is the right end of the arrow pointing down: near the right edge behind a caption,
    // otherwise 10 pixels from the left.
    const int x = (!text().isEmpty() && !m_arrowLeft) ? R - 2 : r.left() + 10;
    // Centres 11 rows, so a height of 16 gives an offset of 2.
    return QPoint(x, (B - r.top() - 11) / 2);
}

void CCtrlBtnMacMore::mousePressEvent(QMouseEvent* event)
{
    // Noted before the base handles the press, and checked on release so that only a click begun
    // here toggles the arrow.
    if (event->button() == Qt::LeftButton)
        m_mouseDownInside = true;
    CCtrlBtnMac::mousePressEvent(event);
}

void CCtrlBtnMacMore::mouseReleaseEvent(QMouseEvent* event)
{
    // the base emits clicked (and BnClicked) before the toggle
    CCtrlBtnMac::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (m_mouseDownInside && rect().contains(event->position().toPoint())) {
        m_animate = true;
        m_expanded = !m_expanded;
        // repaint() draws immediately, so the intermediate arrow is on screen before the timer
        // starts.
        repaint();
        // the intermediate arrow stays 50 ms, then the final one is drawn
        QTimer::singleShot(50, this, [this] {
            // The timer has the button as its context, so this call is dropped if the button is
            // destroyed within the 50 ms.
            m_animate = false;
            repaint();
        });
    }
    m_mouseDownInside = false;
}

void CCtrlBtnMacMore::DrawButton(QPainter& p)
{
    const QRect r = rect();
    const unsigned state = ItemStateNow();
    const bool disabled = state & OdsDisabled;
    // Replaces the base drawing completely, so the fill of the whole rectangle is needed here too.
    p.fillRect(r, m_swatch.isValid() ? m_swatch : m_colours.face);
    if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(disabled ? m_colours.shadow : m_colours.darkShadow);
        const QFontMetrics fm(font());
        // With the arrow on the left the text starts at 16, clear of the arrow, which ends at 10.
        const int x = m_arrowLeft ? r.left() + 16 : r.left();
        const int y = (r.bottom() + 1 - fm.height() - r.top()) / 2;
        p.drawText(QRect(x, y, fm.horizontalAdvance(text()) + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop, text());
    }
    const QPoint a = ArrowAnchor();
    const int x = a.x(), y0 = a.y();
    // the triangle's rows (pointing down) or columns (pointing right), 11 px across
    auto triangle = [&](bool down, const QColor& fill) {
        for (int i = 0; i < 6; ++i) {
            // The lengths run 11, 9, 7, 5, 3, 1. Pointing down, the base spans x - 10 to x and the
            // tip is at x - 5; pointing right, the columns run from x - 7 to x - 2.
            const int len = 11 - 2 * i;
            if (down)
                Line(p, x - 10 + i, y0 + 3 + i, x - 10 + i + len - 1, y0 + 3 + i, fill);
            else
                Line(p, x - 7 + i, y0 + i, x - 7 + i, y0 + i + len - 1, fill);
        }
    };
    if (disabled) {
        // A disabled arrow is a plain shadow-coloured shape without edges.
        triangle(m_expanded, m_colours.shadow);
        return;
    }
    BtnColours c = m_colours;
    if (state & OdsSelected) {
        const BtnColours saved = m_colours;
        // While pressed, the arrow's colours are derived from a face darkened by 51. They are kept
        // in c alone, and m_colours gets its saved values back.
        m_colours = DeriveColours(m_kind, controls::Darken(m_swatch.isValid() ? m_swatch : saved.face, 51), saved);
        c = m_colours;
        m_colours = saved;
    }
    if (m_animate) {
        // intermediate arrow pointing down to the right
        for (int i = 0; i < 8; ++i)
            Line(p, x - 9 + i, y0 + 9, x - 2, y0 + 2 + i, c.light);
        // The light lines above fill a triangle towards its lower right corner; the dark outline
        // follows so that it covers their ends.
        Line(p, x - 9, y0 + 9, x - 2, y0 + 9, c.darkShadow);
        Line(p, x - 2, y0 + 2, x - 2, y0 + 9, c.darkShadow);
        Line(p, x - 9, y0 + 9, x - 2, y0 + 2, c.darkShadow);
        return;
    }
    triangle(m_expanded, c.face);
    if (m_expanded) {
        // The edges trace the triangle filled just before, with the base on row y0 + 3 and both
        // slopes meeting five rows lower.
        const int top = y0 + 3, left = x - 10, right = x;
        Line(p, left, top, right, top, c.darkShadow);
        Line(p, left, top, left + 5, top + 5, c.darkShadow);
        Line(p, right, top, right - 5, top + 5, c.darkShadow);
        Line(p, left + 1, top + 1, right - 1, top + 1, c.light);
        Line(p, right - 1, top + 1, right - 5, top + 5 - 1, c.faceShadowMid);
    } else {
        // The same shape turned on its side: the base is a column of 11 pixels and the tip lies
        // five columns to the right.
        const int left = x - 7, top = y0, bottom = y0 + 10;
        Line(p, left, top, left, bottom, c.darkShadow);
        Line(p, left, top, left + 5, top + 5, c.darkShadow);
        Line(p, left, bottom, left + 5, bottom - 5, c.darkShadow);
        Line(p, left + 1, top + 1, left + 1, bottom - 1, c.light);
        Line(p, left + 1, bottom - 1, left + 4, bottom - 4, c.shadow);
    }
}
