#pragma once
// The menu page editor's canvas as a person finds its buttons.
#include "app/PanelMenuObj.h"
#include "controls/CtrlCanvasWithGuide.h"
#include "core/ProjMenu.h"

#include <QPoint>

namespace apptest {

// Where a person clicks the page's first link button on the canvas; (-1, -1) when it has none.
inline QPoint FirstLinkButtonCentre(CCtrlCanvasWithGuide& canvas)
{
    for (CCtrlCanvasObj* o : canvas.Objects())
        if (auto* e = static_cast<CPanelMenuObj*>(o); e->GetItem()->GetKind() == MenuItemLink)
            return e->GetScaledRect(canvas.GetScale(true), canvas.GetScale(false)).ToQRect().center();
    return QPoint(-1, -1);
}

} // namespace apptest
