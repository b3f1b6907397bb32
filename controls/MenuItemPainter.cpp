/*
 * Works out colours, image variants, sizes and pixels for menu items in the flat look. The image
 * functions expect a picture already laid over the face colour, as OverFace() makes it, because
 * they recognise the background by comparing pixels with that colour. MenuLook::Flat() gathers the
 * colours once, and DrawItemFlat() then paints an item from the look, the item's state and the
 * ready image variants. Measuring and painting share the same geometry: an image column seven
 * pixels wider than the image, with the text to its right.
 */
#include "controls/MenuItemPainter.h"

#include "controls/SysColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace menupaint {

namespace {

bool FactorApplies(double f)
{
    // A NaN factor fails the first comparison and so counts as not applicable.
    return f > 0.0 && f <= 1.0;
}

// Applies fn to every pixel that is not the face colour; face pixels become transparent.
template <class Fn>
QImage MapNonFace(const QImage& overFace, const QColor& face, Fn fn)
{
    QImage out = overFace.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque on both sides, so the comparison depends on red, green and blue
    // alone. A picture pixel that happens to have the face colour becomes transparent too.
    const QRgb faceRgb = face.rgb() | 0xFF000000u;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x] | 0xFF000000u;
            line[x] = px == faceRgb ? 0u : (fn(QColor(px)).rgb() | 0xFF000000u);
        }
    }
    return out;
}

} // namespace

QColor TintColor(const QColor& c, double f)
{
    if (!FactorApplies(f))
        return c;
    // With f = 0.3 a channel of 100 becomes 100 + 46.5, cut to 146; a factor of 1 gives white.
    auto ch = [f](int v) { return static_cast<int>(v + f * (255 - v)); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

QColor ShadeColor(const QColor& c, double f)
{
    if (!FactorApplies(f))
        return c;
    // With f = 0.02 a channel of 255 becomes 249.9, cut to 249.
    auto ch = [f](int v) { return static_cast<int>(v - f * v); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

QImage OverFace(const QImage& image, const QColor& face, const QSize& size)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(face);
    QPainter p(&out);
    // Parts of the image beyond size are cut off, and what it leaves uncovered or translucent
    // shows the face.
    p.drawImage(QPoint(0, 0), image);
    return out;
}

QImage MakeFadedImage(const QImage& overFace, const QColor& face)
{
    return MapNonFace(overFace, face, [](const QColor& c) { return TintColor(c, 0.3); });
}

QImage MakeShadowImage(const QImage& overFace, const QColor& face, const QColor& shadow, bool xpThemed)
{
    const QColor s = xpThemed ? shadow : TintColor(shadow, 0.49);
    // The pixel's own colour is ignored, so the result is a silhouette in one colour.
    return MapNonFace(overFace, face, [s](const QColor&) { return s; });
}

QImage MakeDisabledImage(const QImage& overFace, const QColor& face, const QColor& shadow)
{
    return MapNonFace(overFace, face, [shadow](const QColor& c) {
        // The pixel's mean brightness decides how far the shadow colour moves to white. A mean of
        // 128 turns a shadow channel of 160 into 207; a black pixel gives factor 0, which leaves
        // the shadow colour as it is.
        const int g = (c.red() + c.green() + c.blue()) / 3;
        return TintColor(shadow, g / 255.0);
    });
}

// The look holds copies of the colours, so one kept across a change of the system colours must be
// built again.
MenuLook MenuLook::Flat(bool xpThemed)
{
    using namespace controls;
    MenuLook look;
    look.face = SysColor(ColorBtnFace);
    if (!xpThemed)
        look.face = TintColor(look.face, 0.25);
    look.background = ShadeColor(SysColor(ColorWindow), 0.02);
    look.highlight = SysColor(ColorHighlight);
    look.selection = TintColor(look.highlight, xpThemed ? 0.7 : 0.85);
    look.text = SysColor(ColorMenuText);
    look.grayText = SysColor(ColorGrayText);
    if (!xpThemed)
        look.grayText = TintColor(look.grayText, 0.4);
    return look;
}

QSize MeasureItem(bool separator, int textWidth, const QSize& imageSize, int menuBarHeight)
{
    if (separator)
        return QSize(0, 3);
    // An 80-pixel text with a 16 x 16 image and a bar height of 20 needs 111 x 23.
    return QSize(textWidth + imageSize.width() + 15, std::max(menuBarHeight, imageSize.height() + 7));
}

QPoint ImagePosition(const QRect& item, int columnWidth, const QSize& imageSize)
{
    // Adding 0.5 before the cut rounds halves up: a 16-pixel image in a column of 23 starts at 4.
    // An image larger than its space starts at 0.
    const int dx = std::max(0, static_cast<int>((columnWidth - imageSize.width()) * 0.5 + 0.5));
    const int dy = std::max(0, static_cast<int>((item.height() - imageSize.height()) * 0.5 + 0.5));
    return QPoint(item.left() + dx, item.top() + dy);
}

namespace {

void FillAndFrame(QPainter& p, const QRect& r, const QColor& fill, const QColor& frame)
{
    p.fillRect(r, fill);
    p.setPen(frame);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect() cover one pixel more to the right and below, hence the
    // smaller rectangle.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

} // namespace

void DrawCheckMark(QPainter& p, int x0, int y0, const QColor& colour)
{
    static const int tops[7] = {2, 3, 4, 3, 2, 1, 0};
    p.setPen(colour);
    // drawLine() includes both end points, so each column is three pixels tall.
    for (int i = 0; i < 7; ++i)
        p.drawLine(x0 + i, y0 + tops[i], x0 + i, y0 + tops[i] + 2);
}

void DrawRadioDot(QPainter& p, int x0, int y0, const QColor& colour)
{
    p.setPen(colour);
    p.setBrush(colour);
    // The one-pixel outline extends the 5 x 5 rectangle to six pixels each way.
    p.drawEllipse(QRect(x0, y0, 5, 5));
    p.setBrush(Qt::NoBrush);
}

void DrawCheckBox(QPainter& p, const QRect& cell, bool selected, bool radio, const MenuLook& look)
{
    FillAndFrame(p, cell, TintColor(look.highlight, selected ? 0.55 : 0.85), look.highlight);
    // A cell 20 wide puts the mark at offset 7. Below 6 the formula would go negative, so the mark
    // starts at the edge.
    const int x0 = cell.left() + (cell.width() < 6 ? 0 : cell.width() / 2 - 3);
    const int y0 = cell.top() + (cell.height() < 6 ? 0 : cell.height() / 2 - 3);
    if (radio)
        DrawRadioDot(p, x0, y0, look.text);
    else
        DrawCheckMark(p, x0, y0, look.text);
}

void DrawItemFlat(QPainter& p, const QRect& rect, const MenuItemState& item, const QSize& imageSize,
                  const MenuLook& look)
{
    const int G = imageSize.width() + 7;
    // R and B lie one past the last column and row.
    const int L = rect.left(), T = rect.top(), R = L + rect.width(), B = T + rect.height();
    // A grayed item is painted as unselected even while the selection is on it.
    const bool selected = item.selected && !item.grayed;
    const QRect column(L, T, G, rect.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (item.separator) {
        p.fillRect(rect, look.background);
        FillAndFrame(p, column, look.face, look.face);
        // In a separator of height 3 the dark line falls on the second row and the light one on
        // the third, which looks engraved.
        const int y = T + rect.height() / 2;
        p.setPen(controls::SysColor(controls::ColorBtnShadow));
        p.drawLine(L + G + 7, y, R - 1, y);
        p.setPen(controls::SysColor(controls::ColorBtnHighlight));
        p.drawLine(L + G + 7, y + 1, R - 1, y + 1);
        p.restore();
        return;
    }
    if (!selected) {
        FillAndFrame(p, rect, look.background, look.background);
        // The column goes over the background just filled, so the order matters.
        FillAndFrame(p, column, look.face, look.face);
    } else {
        FillAndFrame(p, rect, look.selection, look.highlight);
    }
    const QRect cell(L + 1, T + 1, G - 3, rect.height() - 2);
    const QPoint at = ImagePosition(rect, G, imageSize);
    const bool hasImage = item.normal && !item.normal->isNull();
    if (hasImage) {
        // With an image, graying takes precedence over the check: no check frame is drawn, just
        // the disabled variant if there is one.
        if (item.grayed) {
            if (item.disabled)
                p.drawImage(at, *item.disabled);
        } else if (selected && item.checked) {
            FillAndFrame(p, cell, TintColor(look.highlight, 0.55), look.highlight);
            p.drawImage(at - QPoint(1, 1), *item.normal);
        } else if (selected) {
            // The image is lifted one pixel up and left, with its shadow one pixel down and right,
            // so it seems to float.
            p.fillRect(cell, look.selection);
            if (item.shadow)
                p.drawImage(at + QPoint(1, 1), *item.shadow);
            p.drawImage(at - QPoint(1, 1), *item.normal);
        } else if (item.checked) {
            FillAndFrame(p, cell, TintColor(look.highlight, 0.85), look.highlight);
            p.drawImage(at - QPoint(1, 1), *item.normal);
        } else {
            FillAndFrame(p, cell, look.face, look.face);
            p.drawImage(at, item.faded ? *item.faded : *item.normal);
        }
    } else if (item.checked) {
        DrawCheckBox(p, cell, selected, item.radio, look);
    }

    // The text rectangle is as tall as the item but sits one pixel higher.
    QRect textRect(L + G + 8, T - 1, R - (L + G + 8), B - 1 - (T - 1));
    const int tab = item.text.indexOf(QLatin1Char('\t'));
    const QString label = tab < 0 ? item.text : item.text.left(tab);
    p.setPen(item.grayed ? look.grayText : look.text);
    p.setFont(QApplication::font("QMenu"));
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (tab >= 0) {
        // The label ends at the first tab and the accelerator starts after the last one; text
        // between two tabs is not shown.
        const QString accel = item.text.mid(item.text.lastIndexOf(QLatin1Char('\t')) + 1);
        textRect.setRight(textRect.right() - imageSize.width());
        p.drawText(textRect, flags | Qt::AlignRight, accel);
    }
    p.drawText(textRect, flags | Qt::AlignLeft, label);
    p.restore();
}

} // namespace menupaint
