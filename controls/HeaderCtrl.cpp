/*
 * Draws a row of column headings and lets the mouse click and resize them. A column is addressed
 * by its index in m_items, while its order field gives its place on screen; the methods here keep
 * the orders a permutation of 0 to count - 1, on which painting and hit testing rely. Mouse events
 * go from their handlers to the Default methods, which ask HitTest: a press on a divider starts
 * tracking a width, a press on a heading may become a click. Tracked widths go through
 * SetItemWidth, which repaints and signals.
 */
#include "controls/HeaderCtrl.h"

#include "controls/ImageList.h"
#include "controls/SysColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CHeaderCtrl::CHeaderCtrl(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, and the divider cursor would not
    // show on hovering.
    setMouseTracking(true);
    // Holds because paintEvent fills the whole widget before it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CHeaderCtrl::~CHeaderCtrl() = default;

int CHeaderCtrl::InsertItem(int index, const HeaderItem& item)
{
    if (index < 0)
        return -1;
    index = std::min(index, GetItemCount());
    HeaderItem added = item;
    added.width = std::max(0, added.width);
    // A negative order means the same place as the index. Inserting at order 1 into orders 0 1 2
    // moves the old 1 and 2 to 2 and 3, which leaves 1 free.
    int order = added.order < 0 ? index : std::min(added.order, GetItemCount());
    for (HeaderItem& other : m_items)
        if (other.order >= order)
            ++other.order;
    added.order = order;
    m_items.insert(m_items.begin() + index, added);
    update();
    return index;
}

bool CHeaderCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    // Read before the erase and used to close the gap: removing order 1 from 0 1 2 3 turns 2 and 3
    // into 1 and 2.
    const int order = m_items[index].order;
    m_items.erase(m_items.begin() + index);
    for (HeaderItem& other : m_items)
        if (other.order > order)
            --other.order;
    // Forgets a press or track on the deleted column, so that the release to come sends no
    // ItemClick or EndTrack for it.
    if (m_pressedColumn == index)
        m_pressedColumn = -1;
    if (m_trackColumn == index)
        m_trackColumn = -1;
    update();
    return true;
}

bool CHeaderCtrl::GetItem(int index, HeaderItem& item) const
{
    if (index < 0 || index >= GetItemCount())
        return false;
    item = m_items[index];
    return true;
}

bool CHeaderCtrl::SetItem(int index, const HeaderItem& item)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    // The column keeps its place on screen whatever order the new item holds; SetOrderArray is the
    // way to move it.
    const int order = m_items[index].order;
    const bool widthChanged = m_items[index].width != item.width;
    m_items[index] = item;
    m_items[index].order = order;
    m_items[index].width = std::max(0, item.width);
    update();
    if (widthChanged)
        emit ItemChanged(index);
    return true;
}

bool CHeaderCtrl::SetItemWidth(int index, int width)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    width = std::max(0, width);
    // An unchanged width succeeds without a signal, so a slot that sets the same width again does
    // not loop.
    if (m_items[index].width == width)
        return true;
    m_items[index].width = width;
    update();
    emit ItemChanged(index);
    return true;
}

int CHeaderCtrl::ItemWidth(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[index].width : 0;
}

bool CHeaderCtrl::GetItemRect(int index, QRect& rect) const
{
    if (index < 0 || index >= GetItemCount())
        return false;
    // Adds up the columns placed before this one, starting from the scroll offset: with offset 20
    // and widths 50 and 80 in that order, the second starts at -20 + 50 = 30.
    int x = -m_offset;
    for (const HeaderItem& other : m_items)
        if (other.order < m_items[index].order)
            x += other.width;
    rect = QRect(x, 0, m_items[index].width, height());
    return true;
}

std::vector<int> CHeaderCtrl::GetOrderArray() const
{
    std::vector<int> order(m_items.size());
    // Inverts the order fields: indexes 0, 1, 2 with orders 2, 0, 1 give the array 1, 2, 0, read
    // from left to right.
    for (int i = 0; i < GetItemCount(); ++i)
        order[m_items[i].order] = i;
    return order;
}

bool CHeaderCtrl::SetOrderArray(const std::vector<int>& order)
{
    if (order.size() != m_items.size())
        return false;
    // The array is checked in full before anything is written, so a rejected one changes nothing.
    // Equal size, valid range and no repeats together make it a permutation.
    std::vector<bool> seen(order.size());
    for (int index : order) {
        if (index < 0 || index >= GetItemCount() || seen[index])
            return false;
        seen[index] = true;
    }
    for (int position = 0; position < GetItemCount(); ++position)
        m_items[order[position]].order = position;
    update();
    // -1 stands for no single column, as several may have moved.
    emit ItemChanged(-1);
    return true;
}

int CHeaderCtrl::OrderToIndex(int order) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_items[i].order == order)
            return i;
    return -1;
}

int CHeaderCtrl::IndexToOrder(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[index].order : -1;
}

int CHeaderCtrl::TotalWidth() const
{
    int total = 0;
    for (const HeaderItem& item : m_items)
        total += item.width;
    return total;
}

int CHeaderCtrl::HitTest(const QPoint& point, unsigned* flags) const
{
    unsigned what = HitNowhere;
    int hit = -1;
    // Dividers first, the later column winning where zones overlap (so that a column of
    // width 0 can still be widened).
    for (int position = GetItemCount() - 1; position >= 0 && hit < 0; --position) {
        const int index = OrderToIndex(position);
        QRect r;
        GetItemRect(index, r);
        // One past the column's last pixel, so the zone reaches equally far to either side of the
        // border.
        const int right = r.x() + r.width();
        if (point.x() >= right - kDividerZone && point.x() < right + kDividerZone && point.y() >= 0 &&
            point.y() < height()) {
            hit = index;
            what = HitOnDivider;
        }
    }
    // Headings come second because the divider zones lie over their edges. A column of width 0
    // contains no point and can be hit only by its divider.
    for (int index = 0; index < GetItemCount() && hit < 0; ++index) {
        QRect r;
        GetItemRect(index, r);
        if (r.contains(point)) {
            hit = index;
            what = HitOnHeader;
        }
    }
    if (flags)
        *flags = what;
    return hit;
}

void CHeaderCtrl::SetImageList(const CImageList* images)
{
    // Only the pointer is kept: the image list has to stay alive until it is replaced here.
    m_images = images;
    update();
}

void CHeaderCtrl::SetOffset(int offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

int CHeaderCtrl::LayoutHeight(int)
{
    return fontMetrics().height() + 8;
}

int CHeaderCtrl::SetHotDivider(int divider)
{
    m_hotDivider = divider;
    update();
    return divider;
}

int CHeaderCtrl::ConstrainWidth(int, int width) const
{
    // Dragging a divider beyond its column's left edge would give a negative width; it stops at 0.
    return std::max(0, width);
}

void CHeaderCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), controls::SysColor(controls::ColorBtnFace));
    for (int position = 0; position < GetItemCount(); ++position) {
        const int index = OrderToIndex(position);
        const HeaderItem& item = m_items[index];
        QRect r;
        GetItemRect(index, r);
        // At width 0 right() is one less than left(), so the frame lines would fall on the
        // neighbour.
        if (r.width() <= 0)
            continue;
        const bool pressed = index == m_pressedColumn;
        // Swapping the light and dark edges makes a pressed heading look sunken; its content also
        // moves by one pixel.
        const QColor light = controls::SysColor(pressed ? controls::ColorBtnShadow : controls::ColorBtnHighlight);
        const QColor dark = controls::SysColor(pressed ? controls::ColorBtnHighlight : controls::ColorBtnShadow);
        p.setPen(light);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(dark);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        QRect content = r.adjusted(6, 1, -6, -1);
        if (pressed)
            content.translate(1, 1);
        if ((item.format & HeaderItem::Image) && m_images && item.image >= 0) {
            const QSize size = m_images->ImageSize();
            m_images->Draw(p, item.image, QPoint(content.left(), content.center().y() - size.height() / 2));
            // The text starts 6 pixels after the image: from 10, with an image 16 wide, it moves
            // to 32.
            content.setLeft(content.left() + size.width() + 6);
        }
        if ((item.format & HeaderItem::String) && !item.text.isEmpty()) {
            int align = Qt::AlignVCenter | Qt::AlignLeft;
            if ((item.format & HeaderItem::JustifyMask) == HeaderItem::Right)
                align = Qt::AlignVCenter | Qt::AlignRight;
            else if ((item.format & HeaderItem::JustifyMask) == HeaderItem::Center)
                align = Qt::AlignCenter;
            p.setPen(controls::SysColor(controls::ColorBtnText));
            p.drawText(content, align, fontMetrics().elidedText(item.text, Qt::ElideRight, content.width()));
        }
    }
}

void CHeaderCtrl::UpdateCursor(const QPoint& point)
{
    unsigned flags = 0;
    const int hit = HitTest(point, &flags);
    if (hit >= 0 && flags == HitOnDivider)
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
}

void CHeaderCtrl::DefaultPress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    unsigned flags = 0;
    const int hit = HitTest(event->position().toPoint(), &flags);
    if (hit < 0)
        return;
    if (flags == HitOnDivider) {
        m_trackColumn = hit;
        // Position and width at the press are kept so that each move is reckoned from them, not
        // from the move before: width 80 pressed at x 100 and dragged to 130 becomes 110. Pulling
        // far past 0 and back therefore keeps the divider in step with the mouse.
        m_trackStartX = event->position().toPoint().x();
        m_trackStartWidth = m_items[hit].width;
    } else {
        m_pressedColumn = hit;
        update();
    }
}

void CHeaderCtrl::DefaultMove(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_trackColumn >= 0) {
        SetItemWidth(m_trackColumn, ConstrainWidth(m_trackColumn, m_trackStartWidth + point.x() - m_trackStartX));
        return;
    }
    // The cursor stays as it is while a heading is held down.
    if (!(event->buttons() & Qt::LeftButton))
        UpdateCursor(point);
}

void CHeaderCtrl::DefaultRelease(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_trackColumn >= 0) {
        const int column = m_trackColumn;
        // Cleared before the signal, so that slots already find the tracking over.
        m_trackColumn = -1;
        emit EndTrack(column);
        return;
    }
    const int pressed = m_pressedColumn;
    m_pressedColumn = -1;
    update();
    unsigned flags = 0;
    // A click counts only when the button is released on the heading it was pressed on, outside
    // the divider zones; sliding off first calls it off.
    if (pressed >= 0 && HitTest(event->position().toPoint(), &flags) == pressed && flags == HitOnHeader)
        emit ItemClick(pressed);
}

void CHeaderCtrl::DefaultDoubleClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    unsigned flags = 0;
    const int hit = HitTest(event->position().toPoint(), &flags);
    // Qt sends the double click in place of a second press. Passing it to DefaultPress lets two
    // quick clicks on a heading give two ItemClicks; on a divider no tracking starts, so the
    // release that follows sends nothing.
    if (hit >= 0 && flags == HitOnDivider)
        emit DividerDoubleClick(hit);
    else
        DefaultPress(event); // a second click on a column
}

void CHeaderCtrl::mousePressEvent(QMouseEvent* event)
{
    DefaultPress(event);
}

void CHeaderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    DefaultMove(event);
}

void CHeaderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    DefaultRelease(event);
}

void CHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    DefaultDoubleClick(event);
}

void CHeaderCtrl::leaveEvent(QEvent* event)
{
    // Moves stop arriving once the pointer has left, so the divider cursor is dropped here.
    unsetCursor();
    QWidget::leaveEvent(event);
}
