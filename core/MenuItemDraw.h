#pragma once
// Geometry and picture helpers of DVD menu item drawing.
#include <QRect>
#include <QSize>

#include <cstdint>

class CProjMenuPageItem;

// Fits a picture of pw x ph into a box of w x h: with the "AspRatio" setting 1 (16:9
// output) the picture counts as pw x 3 / 4 wide. Empty when either size is empty.
QSize FitMenuPicture(int pw, int ph, int w, int h);

// Multiplies a coordinate by a scale, rounded half up.
int ScaleMenuDraw(int value, double scale);

struct MenuItemGeometry {
    bool visible = false; // false for a link button without a link
    QRect item;           // the item's rectangle at the scale
    QRect picture;        // the picture box (the item rectangle without a cached picture)
};

// Where Draw puts the item and its picture.
MenuItemGeometry ComputeMenuItemGeometry(const CProjMenuPageItem& item, double scaleX, double scaleY);

// Moves the text box next to the picture box by the label placement and sets the
// alignment bits of the style that go with it.
QRect PlaceMenuLabel(const QRect& box, int placement, std::uint32_t& style);
