/*
 * Hands each path to one picture view, a child of the dialog that fills its whole client area.
 */
#include "editors/DlgPicView.h"

#include "editors/CtrlPicView.h"

#include <QResizeEvent>

CDlgPicView::CDlgPicView(QWidget* parent)
    : QDialog(parent)
    , m_view(new CCtrlPicView(this, QString(), true))
{
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    resize(640, 480);
    // A hidden dialog gets its resize event only when shown, so the view is placed here first.
    m_view->setGeometry(rect());
}

CDlgPicView::~CDlgPicView() = default;

int CDlgPicView::SetPicture(const QString& path)
{
    setWindowTitle(path);
    return m_view->LoadPicture(path);
}

void CDlgPicView::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (event->size().width() > 0 && event->size().height() > 0)
        m_view->setGeometry(rect());
}
