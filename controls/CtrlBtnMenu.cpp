/*
 * Drops a menu under a push button and passes the picked command on. A click runs ShowMenu, which
 * loads the menu, lets the callback adjust the pop-up, waits in exec and then sends the command.
 * Drawing adds the arrow on top of the base button's look.
 */
#include "controls/CtrlBtnMenu.h"

#include "controls/CtrlCommand.h"
#include "controls/CtrlMenu.h"
#include "platform/LangPack.h"

#include <QPainter>

#include <algorithm>

namespace {

// The arrow's room at the right edge.
constexpr int kArrowRoom = 10;

} // namespace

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
    // exec runs a nested event loop in which the button may be deleted; the guard prevents any use
    // of its members afterwards.
    const QPointer<CCtrlBtnMenu> self(this);
    const QAction* chosen = popup->Menu()->exec(mapToGlobal(QPoint(0, height())));
    if (!self || !chosen)
        return true;
    // Command 0 counts as none and is not sent.
    if (const int command = CCtrlMenu::CommandOf(chosen))
        controls::SendCommand(OwnerOrParent(), command);
    return true;
}

QRect CCtrlBtnMenu::ArrowRect() const
{
    const int r = width();
    const int m = height() / 2;
    // Both corners are inclusive: at width 80 and height 24 the box runs from (70, 10) to (75,
    // 15).
    return QRect(QPoint(r - 10, m - 2), QPoint(r - 5, m + 3));
}

QSize CCtrlBtnMenu::sizeHint() const
{
    // The caption stays centred, so the arrow's room is kept on both sides.
    const QSize base = CCtrlBtnMac::sizeHint();
    // A caption 50 pixels wide asks for at least 50 + 2 * 12 = 74.
    return QSize(std::max(base.width(), CaptionRect().width() + 2 * (kArrowRoom + 2)), base.height());
}

void CCtrlBtnMenu::DrawButton(QPainter& p)
{
    CCtrlBtnMac::DrawButton(p);
    const QRect arrow = ArrowRect();
    const QPoint corners[3] = {arrow.topLeft(), arrow.topRight(),
                               QPoint((arrow.left() + arrow.right()) / 2, arrow.bottom())};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(QColor(128, 128, 128));
    p.drawPolygon(corners, 3);
    p.restore();
}
