#include "app/PanelMgr.h"

#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMenu.h"
#include "app/PanelOvervw.h"
#include "app/PanelWeb.h"
#include "core/Project.h"
#include "util/AppContext.h"

#include <QResizeEvent>

#include <algorithm>

CPanelMgr::CPanelMgr(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelMgr"));
    GetAppContext().SetWindow(CAppContext::kSlotPanelMgr, this, 0);
    m_menu = new CPanelMenu(this);
    m_menu->setProperty("controlId", kMenuId);
    m_menu->hide();
    m_overview = new CPanelOvervw(this);
    m_overview->setProperty("controlId", kOverviewId);
    m_main = new CPanelMain(this);
    // Slides dragged from the thumbnail view may land on the overview.
    m_main->GetThumbView()->SetDragHost(this);
    m_main->setProperty("controlId", kMainId);
    m_current = m_main;
    m_web = new CPanelWeb(this);
    m_web->setProperty("controlId", kWebId);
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
    m_current->setGeometry(PanelRect(size()));
    m_current->raise();
    m_current->show();
}

void CPanelMgr::OnUpdate(int hint, void* hintObject)
{
    for (QWidget* panel : {static_cast<QWidget*>(m_overview), static_cast<QWidget*>(m_main), m_menu, m_web})
        if (auto* receiver = dynamic_cast<IViewPanel*>(panel))
            receiver->OnUpdate(hint, hintObject);
}

int CPanelMgr::OverviewWidth(int width)
{
    return std::clamp(width / 4, 0, kOverviewWidth);
}

QRect CPanelMgr::PanelRect(const QSize& size) const
{
    const int overview = m_overview ? OverviewWidth(size.width()) : 0;
    return QRect(overview, 0, size.width() - overview, size.height());
}

void CPanelMgr::resizeEvent(QResizeEvent* event)
{
    if (m_overview)
        m_overview->setGeometry(0, 0, OverviewWidth(event->size().width()), event->size().height());
    if (m_current) {
        m_current->setGeometry(PanelRect(event->size()));
        m_current->update();
    }
    QWidget::resizeEvent(event);
}

