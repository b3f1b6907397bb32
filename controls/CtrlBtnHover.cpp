/*
 * Paints a button from one bitmap and picks the frame from the latch, press and highlight states.
 * Loading leads from a pack number to an image to SetBitmap, which recolours the greys and sets
 * the frame size that painting and layout use. The mouse handlers and the blink timer share the
 * highlight flag: a move stops the timer, and leaving starts it again while attention is on.
 */
#include "controls/CtrlBtnHover.h"

#include "controls/SysColors.h"
#include "platform/LangPack.h"

#include <QMouseEvent>
#include <QPainter>

using controls::SysColor;

CCtrlBtnHover::CCtrlBtnHover(QWidget* parent) : QAbstractButton(parent)
{
    // Without tracking, Qt sends move events only while a mouse button is held, and hovering would
    // not highlight.
    setMouseTracking(true);
    m_blink.setInterval(kBlinkPeriodMs);
    connect(&m_blink, &QTimer::timeout, this, &CCtrlBtnHover::OnBlinkTick);
}

QImage CCtrlBtnHover::Map3DColours(const QImage& picture)
{
    // ARGB32 stores one 32-bit QRgb per pixel, which the scan line cast below relies on.
    QImage mapped = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb shadow = SysColor(controls::ColorBtnShadow).rgb();
    const QRgb face = SysColor(controls::ColorBtnFace).rgb();
    const QRgb light = SysColor(controls::Color3DLight).rgb();
    for (int y = 0; y < mapped.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(mapped.scanLine(y));
        for (int x = 0; x < mapped.width(); ++x) {
            // The switch masks the alpha off, so a half-transparent grey would otherwise match and
            // become a desktop colour.
            if (qAlpha(line[x]) != 255)
                continue;
            switch (line[x] & 0xFFFFFF) {
            case 0x808080: line[x] = shadow; break;
            case 0xC0C0C0: line[x] = face; break;
            case 0xDFDFDF: line[x] = light; break;
            default: break;
            }
        }
    }
    return mapped;
}

bool CCtrlBtnHover::LoadBitmap(int pictureId)
{
    return LoadBitmap(pictureId, platform::LangPack::Instance());
}

bool CCtrlBtnHover::LoadBitmap(int pictureId, const platform::LangPack& pack)
{
    return SetBitmap(pack.Picture(pictureId));
}

bool CCtrlBtnHover::SetBitmap(const QImage& picture)
{
    if (picture.isNull())
        return false;
    m_bitmap = Map3DColours(picture);
    // Integer division: a bitmap 64 pixels wide gives frames of 21, and its last column is not
    // drawn.
    m_frameSize = QSize(m_bitmap.width() / 3, m_bitmap.height());
    resize(m_frameSize);
    updateGeometry();
    update();
    return true;
}

QSize CCtrlBtnHover::sizeHint() const
{
    return m_frameSize;
}

void CCtrlBtnHover::SetSelected(bool latched)
{
    m_latched = latched;
    m_highlighted = false;
    // With tracking cleared too, the first mouse move after unlatching highlights the button
    // again.
    m_tracking = false;
    update();
}

void CCtrlBtnHover::SetAttention(bool on)
{
    m_blink.stop();
    m_attention = on;
    if (on)
        m_blink.start();
    update();
}

void CCtrlBtnHover::OnBlinkTick()
{
    m_highlighted = !m_highlighted;
    update();
}

void CCtrlBtnHover::SetTooltip(const QString& text, bool activate)
{
    m_toolTipText = text;
    m_toolTipActive = activate;
    // Qt shows no tooltip for an empty string, so an inactive text lives on only in the member.
    setToolTip(activate ? text : QString());
}

void CCtrlBtnHover::SetTooltipRes(unsigned textId, bool activate)
{
    SetTooltipRes(textId, activate, platform::LangPack::Instance());
}

void CCtrlBtnHover::SetTooltipRes(unsigned textId, bool activate, const platform::LangPack& pack)
{
    const auto text = pack.Text(textId);
    if (text && !text->isEmpty())
        SetTooltip(*text, activate);
}

int CCtrlBtnHover::CurrentFrame() const
{
    // The latch is tested before the press, so a latched button held down still shows frame 2.
    if (m_latched)
        return 2;
    if (isDown())
        return 1;
    return m_highlighted ? 2 : 0;
}

void CCtrlBtnHover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_frameSize.isEmpty())
        p.drawImage(QPoint(0, 0), m_bitmap,
                    QRect(CurrentFrame() * m_frameSize.width(), 0, m_frameSize.width(), m_frameSize.height()));
    if (!text().isEmpty()) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    }
}

void CCtrlBtnHover::mouseMoveEvent(QMouseEvent* event)
{
    // blinking pauses while the mouse moves over the button; resting on it highlights it
    m_blink.stop();
    if (!m_latched && !m_tracking) {
        m_tracking = true;
        m_highlighted = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CCtrlBtnHover::leaveEvent(QEvent* event)
{
    m_blink.stop();
    if (!m_latched) {
        m_tracking = false;
        m_highlighted = false;
        update();
    }
    // Moves stop the timer without touching m_attention, so this flag tells whether blinking has
    // to resume.
    if (m_attention)
        m_blink.start();
    QAbstractButton::leaveEvent(event);
}
