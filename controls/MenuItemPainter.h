#pragma once
// Measuring and painting of owner-drawn menu items: a tinted image column, a light
// selection box, right-aligned accelerators, and the faded, shadow and disabled variants
// of every command image.
//
// Only the flat look exists here: the classic look served palette displays, which this
// platform does not have. The desktop is never the themed look of the old system, so the
// tinted colours always apply (MenuLook::Flat(false)).
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace menupaint {

// c + f * (255 - c) and c - f * c per channel, truncated; a factor outside (0, 1] leaves
// the colour unchanged.
QColor TintColor(const QColor& c, double factor);
QColor ShadeColor(const QColor& c, double factor);

// The variants of an image drawn over the button face (face pixels stay face, and are
// transparent in the result).
QImage MakeFadedImage(const QImage& overFace, const QColor& face);
QImage MakeShadowImage(const QImage& overFace, const QColor& face, const QColor& shadow, bool xpThemed = false);
QImage MakeDisabledImage(const QImage& overFace, const QColor& face, const QColor& shadow);
// The image drawn over the face colour, opaque, of the given size.
QImage OverFace(const QImage& image, const QColor& face, const QSize& size);

struct MenuLook {
    QColor face;       // F: the image column
    QColor background; // B
    QColor highlight;  // H
    QColor selection;  // S
    QColor text;
    QColor grayText;
    // Colours from the system colours.
    static MenuLook Flat(bool xpThemed = false);
};

// Item size: a separator is 0 x 3; otherwise text width + image width + 15 by the larger of
// the menu bar height and image height + 7.
QSize MeasureItem(bool separator, int textWidth, const QSize& imageSize, int menuBarHeight);

// Where an image of the given size goes in an item: centred in the column of width G and
// the item's height, never above or left of the item.
QPoint ImagePosition(const QRect& item, int columnWidth, const QSize& imageSize);

struct MenuItemState {
    bool separator = false;
    bool selected = false;
    bool grayed = false;
    bool checked = false;
    bool radio = false; // the item marks its check with a dot
    QString text;       // label, a tab, the accelerator
    // The item's image group (null images when it has none).
    const QImage* normal = nullptr;
    const QImage* faded = nullptr;
    const QImage* shadow = nullptr;
    const QImage* disabled = nullptr;
};

// Paints one item into rect with the given image size.
void DrawItemFlat(QPainter& p, const QRect& rect, const MenuItemState& item, const QSize& imageSize,
                  const MenuLook& look);

// The check box of a checked item without an image, in the image cell.
void DrawCheckBox(QPainter& p, const QRect& cell, bool selected, bool radio, const MenuLook& look);
// Seven one-pixel columns, three pixels tall, tops at rows 2, 3, 4, 3, 2, 1, 0 below y0.
void DrawCheckMark(QPainter& p, int x0, int y0, const QColor& colour);
// Filled ellipse in the 6 x 6 square at (x0, y0).
void DrawRadioDot(QPainter& p, int x0, int y0, const QColor& colour);

} // namespace menupaint
