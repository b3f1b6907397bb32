/*
 * Maps a fixed set of colour ids to roles of the application palette and offers channel arithmetic
 * for shades derived from them. The palette is fetched on every lookup, so a caller that keeps a
 * returned colour has to ask again after a palette change. The helpers work on red, green and blue
 * alone, so an input's alpha is dropped.
 */
#include "controls/SysColors.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

namespace controls {

QColor SysColor(SysColorId id)
{
    const QPalette pal = QApplication::palette();
    switch (id) {
    case ColorWindow: return pal.color(QPalette::Base);
    case ColorWindowFrame: return pal.color(QPalette::WindowText);
    case ColorMenu: return pal.color(QPalette::Window);
    case ColorMenuText: return pal.color(QPalette::WindowText);
    case ColorHighlight: return pal.color(QPalette::Highlight);
    case ColorHighlightText: return pal.color(QPalette::HighlightedText);
    // Names the Disabled group, since the one-argument form reads the palette's current group
    // instead.
    case ColorGrayText: return pal.color(QPalette::Disabled, QPalette::Text);
    case ColorBtnFace: return pal.color(QPalette::Button);
    case ColorBtnHighlight: return pal.color(QPalette::Light);
    case Color3DLight: return pal.color(QPalette::Midlight);
    case ColorBtnShadow: return pal.color(QPalette::Dark);
    case Color3DDkShadow: return pal.color(QPalette::Shadow);
    case ColorBtnText: return pal.color(QPalette::ButtonText);
    }
    return Qt::black;
}

QColor Lighten(const QColor& c, int amount)
{
    // Lightening (230, 100, 0) by 40 gives (255, 140, 40).
    return QColor(std::min(255, c.red() + amount), std::min(255, c.green() + amount),
                  std::min(255, c.blue() + amount));
}

QColor Darken(const QColor& c, int amount)
{
    return QColor(std::max(0, c.red() - amount), std::max(0, c.green() - amount),
                  std::max(0, c.blue() - amount));
}

QColor Mean(const QColor& a, const QColor& b)
{
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

QColor Inverse(const QColor& c)
{
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

} // namespace controls
