/*
 * Lays out and paints the grid cell of a slide: effect icon and transition time on the left, then
 * a separator, name, thumbnail and display time. Draw passes DrawContent a rectangle by reference;
 * the content step trims it to the space left over, where Draw then places the thumbnail.
 * GetPartRect gives painting and hit testing the same text rectangles. The end cell overrides
 * DrawContent but still runs the slide drawing.
 */
#include "app/GridCellImage.h"

#include "core/Slide.h"
#include "editors/CtrlEffectCombo.h"
#include "media/ThumbMgr.h"
#include "util/Settings.h"

#include <QLocale>
#include <QPainter>

namespace {

const QColor kFrameGrey(0xC0, 0xC0, 0xC0);
constexpr int kMarkWidth = 3;
const QColor kMarkColour(0x20, 0x40, 0xC0);

} // namespace

QString CellDurationText(double seconds)
{
    return QLocale().toString(seconds, 'f', 2);
}

CGridCellImage::CGridCellImage()
    : CGridCellImage(GetSettingInt(QStringLiteral("PicDelay"), 2), GetSettingInt(QStringLiteral("EffDelay"), 2))
{
}

CGridCellImage::CGridCellImage(double display, double transition)
{
    SetDisplayDuration(display);
    SetTransitionDuration(transition);
}

void CGridCellImage::SetDisplayDuration(double seconds)
{
    // Number and text change together; Draw paints the stored text, so setting m_display alone
    // would leave the old time on screen.
    m_display = seconds;
    m_text = CellDurationText(seconds);
}

void CGridCellImage::SetTransitionDuration(double seconds)
{
    m_transition = seconds;
    m_transitionText = CellDurationText(seconds);
}

bool CGridCellImage::CanEditDisplay() const
{
    return !(slide && slide->IsVideo());
}

// Part 0 is the display time, 1 the transition time, 2 the effect icon. Returns false, with out
// untouched, for an unknown part and for parts 1 and 2 when there are no icons.
bool CGridCellImage::GetPartRect(const QRect& inner, int part, const CellMetrics& metrics, QRect& out) const
{
    const int left = inner.left();
    const int top = inner.top();
    const int h = inner.height();
    const QSize icon = metrics.icon;
    switch (part) {
    case 0:
        if (image < 0) {
            out = inner;
        } else {
            out = QRect(QPoint(left + metrics.TransitionBoxWidth(), top + metrics.textHeight + metrics.thumb.height() + 1),
                        QPoint(inner.right(), inner.bottom()));
        }
        return true;
    case 1:
        if (!metrics.HasIcons())
            return false;
        // With a height of 80 and an icon of 36, part 2 covers offsets 21 to 57 and this text
        // starts at 59, just under it.
        out = QRect(left, top + (h - icon.height()) / 2 + icon.height() + 1, icon.width() + 1, metrics.textHeight);
        return true;
    case 2:
        if (!metrics.HasIcons())
            return false;
        out = QRect(left, top + (h - icon.height() - 1) / 2, icon.width() + 1, icon.height() + 1);
        return true;
    default: return false;
    }
}

int CGridCellImage::HitPart(const QRect& inner, const QPoint& point, const CellMetrics& metrics) const
{
    // The lowest matching part wins. Without an image part 0 fills the whole inner area, so points
    // inside it never reach parts 1 and 2.
    for (int part = 0; part < kPartCount; ++part) {
        QRect rect;
        if (GetPartRect(inner, part, metrics, rect) && rect.contains(point))
            return part;
    }
    return -1;
}

void CGridCellImage::CopyFrom(const CGridCellImage& cell)
{
    // The image, slide and state members are not copied; this cell keeps its own.
    m_name = cell.m_name;
    m_imageOverride = cell.m_imageOverride;
    m_display = cell.m_display;
    m_text = cell.m_text;
    m_transition = cell.m_transition;
    m_transitionText = cell.m_transitionText;
    m_effect = cell.m_effect;
    m_pictureFrame = cell.m_pictureFrame;
}

void CGridCellImage::Draw(QPainter& p, const QRect& rect, const CellPaint& paint) const
{
    const CellMetrics& metrics = *paint.metrics;
    p.fillRect(rect, (state & kCellSelected) ? paint.selectionColour : QColor(Qt::white));
    const QRect inner = rect.adjusted(metrics.margin, 0, -metrics.margin, 0);
    // DrawContent moves the edges of r; inner stays whole for the time text further down.
    QRect r = inner;
    p.setPen(Qt::black);
    DrawContent(p, r, paint);
    // The thumbnail under the name, right of the separator, when it fits.
    if (image >= 0 && paint.thumbs && r.width() >= metrics.thumb.width() && r.height() >= metrics.thumb.height()) {
        const QImage thumb = paint.thumbs->Image(image);
        if (!thumb.isNull()) {
            const QRect imageRect(r.topLeft(), metrics.thumb);
            // Thumbnails come made to size; only a larger picture is scaled down.
            const bool fits = thumb.width() <= metrics.thumb.width() && thumb.height() <= metrics.thumb.height();
            const QImage fitted = fits ? thumb : thumb.scaled(metrics.thumb, Qt::KeepAspectRatio);
            // Centred in the thumbnail box: a 160 by 90 picture in a 160 by 120 box moves down 15.
            p.drawImage(imageRect.topLeft() + QPoint((metrics.thumb.width() - fitted.width()) / 2,
                                                     (metrics.thumb.height() - fitted.height()) / 2),
                        fitted);
            DrawOverlay(p, imageRect);
        }
    }
    QRect textRect;
    if (GetPartRect(inner, 0, metrics, textRect) && !m_text.isEmpty() && !IsEndCell()) {
        p.setPen(Qt::black);
        p.drawText(textRect.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }
    if (state & kCellFocused) {
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DotLine));
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    if (state & (kCellMarkLeft | kCellMarkRight)) {
        // QRect::right() is the last pixel inside, so for pixels 0 to 99 the right bar starts at
        // 97. If both marks are set, only the left one is drawn.
        const int x = (state & kCellMarkLeft) ? rect.left() : rect.right() - kMarkWidth + 1;
        p.fillRect(QRect(x, rect.top(), kMarkWidth, rect.height()), kMarkColour);
    }
}

void CGridCellImage::DrawContent(QPainter& p, QRect& r, const CellPaint& paint) const
{
    DrawSlideContent(p, r, paint);
}

void CGridCellImage::DrawSlideContent(QPainter& p, QRect& r, const CellPaint& paint) const
{
    const CellMetrics& metrics = *paint.metrics;
    const QRect inner = r;
    const int icon = m_imageOverride >= 0 ? m_imageOverride : CCtrlEffectImgLst::GetInstance().GetEffectImage(m_effect);
    QRect part;
    if (GetPartRect(inner, 1, metrics, part)) {
        p.setPen(kFrameGrey);
        p.drawRect(part.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(part, Qt::AlignCenter | Qt::TextSingleLine, m_transitionText);
    }
    if (m_pictureFrame && image >= 0 && GetPartRect(inner, 0, metrics, part)) {
        p.setPen(kFrameGrey);
        p.drawRect(part.translated(2, 0).adjusted(0, 0, -3, -1));
    }
    if (icon >= 0 && metrics.HasIcons()) {
        if (paint.effectIcons)
            paint.effectIcons->Draw(p, icon, QPoint(r.left(), r.top() + (r.height() - metrics.icon.height() - 1) / 2));
        // With a margin of 4 and an icon 36 wide, the separator lies 41 pixels in and the name
        // starts at 45. Without an icon r keeps its left edge.
        r.setLeft(r.left() + metrics.margin + metrics.icon.width() + 1);
        p.setPen(paint.lineColour);
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        r.setLeft(r.left() + metrics.margin);
    }
    if (!m_name.isEmpty()) {
        p.setPen(Qt::black);
        const QRect nameRect(r.left(), r.top(), r.width(), metrics.textHeight);
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(m_name, Qt::ElideRight, nameRect.width()));
    }
    // Done even for an empty name, so thumbnails start at the same height with or without one.
    r.setTop(r.top() + metrics.textHeight);
}

void CGridCellImage::DrawOverlay(QPainter& p, const QRect& imageRect) const
{
    const int items = slide ? slide->CountItems() : 0;
    if (items < 2)
        return;
    p.save();
    // Three cards, the first in the bottom right corner, each next one 2 pixels further up and
    // left and on top; the count goes on the last.
    QRect card(QPoint(imageRect.right() - 19, imageRect.bottom() - 19), QSize(20, 20));
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            card.translate(-2, -2);
        p.fillRect(card, Qt::white);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(card.adjusted(0, 0, -1, -1));
    }
    p.setPen(Qt::black);
    p.drawText(card, Qt::AlignCenter | Qt::TextSingleLine, QString::number(items));
    p.restore();
}

CGridCellEnd::CGridCellEnd()
{
    m_pictureFrame = false;
    SetDisplayDuration(0.0);
    state |= kCellReadOnly;
}

void CGridCellEnd::DrawContent(QPainter& p, QRect& r, const CellPaint& paint) const
{
    const CellMetrics& metrics = *paint.metrics;
    if (metrics.HasIcons()) {
        const int left = r.left() + metrics.margin + metrics.icon.width() + 1;
        // Clears the selection colour from the separator rightwards; the added margin undoes the
        // one Draw took off, so the white reaches the cell's right edge. It must precede
        // DrawSlideContent, which paints over this area.
        p.fillRect(QRect(QPoint(left, r.top()), QPoint(r.right() + metrics.margin, r.bottom())), Qt::white);
    }
    // r is the caller's rectangle, so the shift also moves what Draw places in it afterwards.
    if (state & kCellSelected)
        r.translate(0, -1);
    DrawSlideContent(p, r, paint);
}
