#pragma once
// System colours of the skinned controls, read from the application palette so that a
// palette change (the desktop's colour scheme) reaches every control.
#include <QColor>
#include <QRgb>

namespace controls {

enum SysColorId {
    ColorWindow,       // window background
    ColorWindowFrame,  // window frames and outlines
    ColorMenu,
    ColorMenuText,
    ColorHighlight,
    ColorHighlightText,
    ColorGrayText,
    ColorBtnFace,
    ColorBtnHighlight,
    Color3DLight,
    ColorBtnShadow,
    Color3DDkShadow,
    ColorBtnText,
};

QColor SysColor(SysColorId id);

// Channel-wise helpers on opaque colours.
QColor Lighten(const QColor& c, int amount);  // adds, stops at 255
QColor Darken(const QColor& c, int amount);   // subtracts, stops at 0
QColor Mean(const QColor& a, const QColor& b); // rounded down
QColor Inverse(const QColor& c);               // 255 minus each channel

} // namespace controls
