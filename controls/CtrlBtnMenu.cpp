#include "controls/CtrlBtnMenu.h"

#include "controls/CtrlCommand.h"
#include "controls/CtrlMenu.h"
#include "platform/LangPack.h"

#include <QPainter>

CCtrlBtnMenu::CCtrlBtnMenu(int menuId, const QString& caption, QWidget* parent)
    : CCtrlBtnMac(caption, parent), m_menuId(menuId)
{
    connect(this, &QAbstractButton::clicked, this, [this] { ShowMenu(); });
}

QObject* CCtrlBtnMenu::OwnerOrParent() const
{
    return m_owner ? m_owner.data() : parent();
}

bool CCtrlBtnMenu::ShowMenu()
{
    CCtrlMenu menu;
    if (!menu.LoadMenuId(m_menuId, m_pack ? *m_pack : platform::LangPack::Instance()))
        return false;
    CCtrlMenu* popup = menu.PopupAt(0);
    if (!popup)
        return false;
    if (m_callback)
        m_callback->OnModifyMenu(m_menuId, popup);
    const QPointer<CCtrlBtnMenu> self(this);
    const QAction* chosen = popup->Menu()->exec(mapToGlobal(QPoint(0, height())));
    if (!self || !chosen)
        return true;
    if (const int command = CCtrlMenu::CommandOf(chosen))
        controls::SendCommand(OwnerOrParent(), command);
    return true;
}

void CCtrlBtnMenu::DrawButton(QPainter& p)
{
    CCtrlBtnMac::DrawButton(p);
    const int r = width();
    const int m = height() / 2;
    const QPoint corners[3] = {QPoint(r - 10, m - 2), QPoint(r - 5, m - 2), QPoint((2 * r - 15) / 2, m + 3)};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(QColor(128, 128, 128));
    p.drawPolygon(corners, 3);
    p.restore();
}
