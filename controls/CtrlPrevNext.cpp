/*
 * Keeps a list of named items and one current index, where -1 means no selection. Create builds
 * the two buttons and the derived class's item window. A click goes through Step to SetCurSel,
 * which stores the index, shows the name and enables the buttons; Step then sends the message.
 * AddItem leaves the buttons as they were, so call SetCurSel once the list is filled.
 */
#include "controls/CtrlPrevNext.h"

#include "controls/CtrlCommand.h"
#include "controls/OwnerDrawButton.h"

#include <QPainter>

#include <algorithm>

CCtrlPrevNextBase::CCtrlPrevNextBase(unsigned navigationMessage) : m_message(navigationMessage) {}

bool CCtrlPrevNextBase::Create(const QRect& rect, QWidget* parent, int id)
{
    // The button pointer marks the control as created, so a second call changes nothing.
    if (m_previous)
        return false;
    setParent(parent);
    m_id = id;
    m_previous = new CCtrlBtnMac(QStringLiteral("<"), this);
    m_previous->SetDlgCtrlID(kPreviousId);
    m_next = new CCtrlBtnMac(QStringLiteral(">"), this);
    m_next->SetDlgCtrlID(kNextId);
    m_previous->setEnabled(false);
    m_next->setEnabled(false);
    connect(m_previous, &CCtrlBtnMac::BnClicked, this, [this] { Step(-1); });
    connect(m_next, &CCtrlBtnMac::BnClicked, this, [this] { Step(+1); });
    m_itemWindow = CreateItemWnd(this, kItemWindowId);
    setGeometry(rect);
    Layout();
    show();
    return true;
}

QObject* CCtrlPrevNextBase::OwnerOrParent() const
{
    return m_owner ? m_owner.data() : parent();
}

int CCtrlPrevNextBase::AddItem(const QString& name)
{
    m_items.push_back({name, nullptr});
    return GetItemCount() - 1;
}

void CCtrlPrevNextBase::SetItemData(int index, void* data)
{
    if (index >= 0 && index < GetItemCount())
        m_items[std::size_t(index)].data = data;
}

void* CCtrlPrevNextBase::GetItemData(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[std::size_t(index)].data : nullptr;
}

void CCtrlPrevNextBase::RemoveAllItems()
{
    // Clearing first lets SetCurSel see a count of 0, which disables ">" as well: -1 < -1 is
    // false.
    m_items.clear();
    SetCurSel(-1);
}

int CCtrlPrevNextBase::SetCurSel(int index)
{
    if (index < 0 || index >= GetItemCount()) {
        m_current = -1;
        ShowItem(QString());
    } else {
        m_current = index;
        ShowItem(m_items[std::size_t(index)].name);
    }
    if (m_previous) {
        m_previous->setEnabled(m_current > 0);
        m_next->setEnabled(m_current < GetItemCount() - 1);
    }
    return m_current;
}

void CCtrlPrevNextBase::Step(int delta)
{
    const int target = m_current + delta;
    if (target < 0 || target >= GetItemCount())
        return;
    // The selection changes before the message goes out, so a receiver that calls GetCurSel gets
    // the new index.
    SetCurSel(target);
    if (m_message != 0)
        controls::SendCtrlMessage(OwnerOrParent(), m_message, m_current, 0);
}

void CCtrlPrevNextBase::Layout()
{
    if (!m_previous || width() <= 0 || height() <= 0)
        return;
    const int h = height();
    const int s = std::min(h, 24);
    // A height of 40 gives 24-pixel buttons at y = 8; with a width of 200 the item window then
    // gets x = 29 and width 142.
    const int y = h >= 25 ? (h - 24) / 2 : 0;
    m_previous->setGeometry(0, y, s, s);
    m_next->setGeometry(width() - s, y, s, s);
    if (m_itemWindow)
        m_itemWindow->setGeometry(s + 5, 0, std::max(0, width() - 2 * (s + 5)), h);
}

void CCtrlPrevNextBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CCtrlPrevNextBase::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}
