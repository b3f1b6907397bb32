#pragma once
// Checks of laid-out windows: captions that their rectangles cut, and controls that lie over
// one another.
#include "controls/CtrlLabel.h"

#include <QRect>
#include <QStringList>
#include <QWidget>

namespace layoutcheck {

// The texts of the shown labels under the root whose text (in the label's font, one line per
// line feed) is wider or taller than the room the label paints it in.
inline QStringList ClippedLabels(const QWidget& root)
{
    QStringList clipped;
    for (const CCtrlLabel* label : root.findChildren<CCtrlLabel*>()) {
        if (!label->isVisibleTo(&root) || label->GetText().isEmpty())
            continue;
        const QSize text = label->GetTextExtent();
        const QRect room = label->ClientRect();
        if (text.width() > room.width() || text.height() > room.height())
            clipped << label->GetText();
    }
    return clipped;
}

// The rectangle of a child in the root's coordinates.
inline QRect RectIn(const QWidget& root, const QWidget& child)
{
    return QRect(child.mapTo(&root, QPoint(0, 0)), child.size());
}

} // namespace layoutcheck
