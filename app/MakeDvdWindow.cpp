/*
 * Runs the DVD dialog modally on the current project and reports success by whether the dialog
 * holds a made path afterwards.
 */
#include "app/MakeDvdWindow.h"

#include "bars/BarSize.h"
#include "controls/CtrlComboBox.h"
#include "dialogs/DlgMakeDvd.h"
#include "util/AppContext.h"

#include <QWidget>

bool MakeDvdInWindow(QWidget* parent)
{
    CProject* project = GetAppContext().GetProject();
    if (!project)
        return false;
    // The plain range stands unless the disc-size bar has its second entry picked.
    int units = CBarSize::kRangeDvd;
    if (QWidget* top = parent ? parent->window() : nullptr)
        if (const auto* size = top->findChild<CBarSize*>())
            units = size->DiscSizeList().currentIndex() == 1 ? CBarSize::kRangeDvdDual : CBarSize::kRangeDvd;
    CDlgMakeDvd dialog(*project, units, parent);
    GetAppContext().RunModalPaused(dialog);
    return !dialog.GetMadePath().isEmpty();
}
