/*
 * Keeps panels stacked in one area, switches between them and hands view updates on. The main
 * slide panel and the menu page editor are created here as children, and m_current points at the
 * one in use. ShowPanel hides the old panel, moves the pointer and lays out the new one; a resize
 * touches just the current panel, so a hidden one gets its size when it is shown next.
 */
#include "app/PanelMgr.h"

#include "app/PanelMain.h"
#include "app/PanelMenu.h"
#include "core/Project.h"
#include "util/AppContext.h"

#include <QResizeEvent>

CPanelMgr::CPanelMgr(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelMgr"));
    GetAppContext().SetWindow(CAppContext::kSlotPanelMgr, this, 0);
    m_menu = new CPanelMenu(this);
    m_menu->setProperty("controlId", kMenuId);
    m_menu->hide();
    m_main = new CPanelMain(this);
    m_main->setProperty("controlId", kMainId);
    m_current = m_main;
}

CPanelMgr::~CPanelMgr() = default;

CPanelMenu* CPanelMgr::GetMenuPanel() const
{
    return static_cast<CPanelMenu*>(m_menu);
}

QWidget* CPanelMgr::PanelFor(int which) const
{
    switch (which) {
    case kPanelMain: return m_main;
    case kPanelMenu: return m_menu;
    case kPanelWeb: return m_web;
    default: return nullptr;
    }
}

void CPanelMgr::ShowPanel(int which)
{
    QWidget* panel = PanelFor(which);
    if (panel && panel == m_current)
        return;
    if (panel) {
        if (m_current)
            m_current->hide();
        m_current = panel;
    }
    PlaceCurrent();
}

void CPanelMgr::PlaceCurrent()
{
    if (!m_current)
        return;
    m_current->setGeometry(rect());
    m_current->raise();
    m_current->show();
}

void CPanelMgr::OnUpdate(int hint, void* hintObject)
{
    // The overview chooses the current album when the tree is rebuilt; without one the
    // current group's (the first group's) album is chosen here in the same way.
    if (!m_overview && (hint == 0 || hint == 8448))
        if (CProject* project = GetAppContext().GetProject())
            SelectDefaultAlbum(*project);
    // A null pointer, or a panel without the IViewPanel interface, makes dynamic_cast give null
    // and is passed over.
    for (QWidget* panel : {m_overview, static_cast<QWidget*>(m_main), m_menu, m_web})
        if (auto* receiver = dynamic_cast<IViewPanel*>(panel))
            receiver->OnUpdate(hint, hintObject);
}

void CPanelMgr::resizeEvent(QResizeEvent* event)
{
    if (m_current) {
        m_current->setGeometry(QRect(QPoint(0, 0), event->size()));
        m_current->update();
    }
    QWidget::resizeEvent(event);
}

void SelectDefaultAlbum(CProject& project)
{
    if (project.GetCurrentAlbumIndex() >= 0 || project.GetGroupCount() == 0)
        return;
    // A current group index of -1 becomes 0 and picks the first group; the test above has ruled
    // out an empty project.
    CAlbumGrp* group = project.GetGroup(std::max(0, project.GetCurrentGroupIndex()));
    if (group && group->GetAlbumCount() > 0)
        project.SetCurrentAlbum(group->GetCurrentAlbum());
}
