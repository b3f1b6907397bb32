/*
 * Carries a drag of list items from press to drop, and opens editors over report cells.
 * OnBeginDrag builds the picture and sets m_dragging; while it is set, moves shift the picture,
 * run the scroll timers and keep m_dropTarget and its highlighted item current. A release goes
 * through EndDrag to Reorder or a drop handler, an ending without a drop through CancelDrag.
 * Highlights are cleared through m_dropTarget, so that must happen before it changes. Both editors
 * rely on CellLeft to scroll the cell into view and measure it.
 */
#include "controls/CtrlList.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlListEdit.h"
#include "controls/DragImage.h"
#include "controls/HeaderCtrl.h"
#include "controls/TreeCtrl.h"
#include "platform/PostMessage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>

namespace {

// The tree or list a widget belongs to (a viewport's owner), else the widget itself.
QWidget* DropCandidate(QWidget* widget)
{
    // Climbs from a viewport to the control that owns it. The cast comes before the window test,
    // so a tree or list that is itself a window is found too.
    for (QWidget* walk = widget; walk; walk = walk->parentWidget()) {
        if (qobject_cast<CTreeCtrl*>(walk) || qobject_cast<CListCtrl*>(walk))
            return walk;
        if (walk->isWindow())
            break;
    }
    return widget;
}

} // namespace

CCtrlList::CCtrlList(QWidget* parent) : CListCtrl(parent), m_dragImage(std::make_unique<CDragImage>()) {}

// Defined here because CDragImage is only declared in the header, and unique_ptr needs the whole
// type to delete it.
CCtrlList::~CCtrlList() = default;

void CCtrlList::OnDropOnTree(CTreeCtrl*, QTreeWidgetItem*) {}

void CCtrlList::OnDropOnList(CListCtrl*, int) {}

void CCtrlList::OnItemsMoved()
{
    platform::PostMessage(parentWidget(), kItemsMovedMessage, 0, 0);
}

// --- drag picture ---

QImage CCtrlList::CreateItemDragImage(int item, const QPoint& cursor, QPoint* hotSpot) const
{
    QRect bounds;
    if (!GetItemRect(item, bounds))
        return QImage();
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QImage own = CreateDragImage(item);
    const bool rows = GetView() == ViewReport || GetView() == ViewList;
    if (rows)
        p.drawImage(0, 0, own);
    else
        p.drawImage(QPoint(8, 0), own, QRect(8, 0, 96, 96));
    if (GetSelectedCount() > 1) {
        // In rows the badge takes the top left corner; for icons it ends one pixel short of the
        // right and bottom edges: a picture 100 wide has it at x 83 to 98.
        const QRect badge = rows ? QRect(0, 0, 16, 16) : QRect(bounds.width() - 17, bounds.height() - 17, 16, 16);
        p.fillRect(badge, Qt::white);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(badge.adjusted(0, 0, -1, -1));
        QFont plus(QStringLiteral("Arial"));
        plus.setPointSize(10);
        p.setFont(plus);
        p.setPen(Qt::black);
        p.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("+"));
    }
    if (hotSpot)
        *hotSpot = cursor - bounds.topLeft();
    return image;
}

// --- dragging ---

void CCtrlList::OnBeginDrag(int item, const QPoint& pressPoint)
{
    CListCtrl::OnBeginDrag(item, pressPoint);
    QPoint hotSpot;
    const QImage image = CreateItemDragImage(item, pressPoint, &hotSpot);
    if (!m_dragImage->Begin(image, hotSpot, this, [this] { CancelDrag(); }))
        return;
    m_dragImage->Enter(viewport()->mapToGlobal(pressPoint));
    m_dragging = true;
    m_hiliteTreeItem = nullptr;
    m_hiliteListItem = -1;
    m_dropTarget = this;
    // Moves without the button reach the list too: they tell it the release went elsewhere.
    m_trackedBefore = viewport()->hasMouseTracking();
    viewport()->setMouseTracking(true);
}

// Leaves m_dropTarget set for the callers to clear; ClearDropHighlight needs it here to find the
// highlighted control.
void CCtrlList::EndDrag()
{
    viewport()->setMouseTracking(m_trackedBefore);
    m_timerUp.stop();
    m_timerDown.stop();
    m_scrollTimer = 0; // so that the next drag can scroll at once
    ClearDropHighlight();
    m_dragging = false;
    m_dragImage->End();
}

void CCtrlList::CancelDrag()
{
    if (!m_dragging)
        return;
    EndDrag();
    m_dropTarget = nullptr;
}

void CCtrlList::StartScrollTimer(int id)
{
    // Called for every move inside a zone: the first scrolls at once and starts the timer, later
    // ones return here, so moving the mouse does not speed the scrolling up.
    if (m_scrollTimer == id)
        return;
    m_scrollTimer = id;
    ScrollTick(id);
    Timer(id).start(kScrollInterval, this);
}

void CCtrlList::StopScrollTimer(int id)
{
    Timer(id).stop();
    // A move in the bottom zone also stops timer 1; clearing m_scrollTimer then would make timer 2
    // start afresh, with an extra step, on each move.
    if (m_scrollTimer == id)
        m_scrollTimer = 0;
}

void CCtrlList::ScrollTick(int id)
{
    m_dragImage->Show(false);
    if (GetItemCount() == 0)
        return;
    QRect first;
    GetItemRect(0, first);
    int step = first.height();
    if (IsIconView())
        step /= 2;
    QScrollBar* bar = verticalScrollBar();
    if (id == 1) {
        if (bar->value() == bar->minimum())
            Timer(1).stop(); // stays the running one until the cursor leaves the zone
        else
            Scroll(QSize(0, -step));
    } else {
        if (bar->value() == bar->maximum())
            Timer(2).stop();
        else
            Scroll(QSize(0, step));
    }
    viewport()->repaint();
    m_dragImage->Show(true);
}

void CCtrlList::timerEvent(QTimerEvent* event)
{
    if (m_dragging && event->timerId() == m_timerUp.timerId())
        ScrollTick(1);
    else if (m_dragging && event->timerId() == m_timerDown.timerId())
        ScrollTick(2);
    else
        CListCtrl::timerEvent(event);
}

void CCtrlList::ClearDropHighlight()
{
    // m_dropTarget is a QPointer: when the control was destroyed during the drag, both casts give
    // null and just the two remembered items are reset.
    if (auto* tree = qobject_cast<CTreeCtrl*>(m_dropTarget.data())) {
        tree->SelectDropTarget(nullptr);
        tree->viewport()->update();
    } else if (auto* list = qobject_cast<CListCtrl*>(m_dropTarget.data())) {
        if (m_hiliteListItem >= 0)
            list->SetItemState(m_hiliteListItem, 0, StateDropHilited);
        list->viewport()->update();
    }
    m_hiliteTreeItem = nullptr;
    m_hiliteListItem = -1;
}

void CCtrlList::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        CListCtrl::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        CancelDrag(); // the release went elsewhere
        CListCtrl::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    m_dragImage->Move(global);

    // Scroll while the cursor is in the zone at the top or the bottom of the client area.
    const QRect client = viewport()->rect();
    const int zone = IsIconView() ? 25 : 15;
    // Left and right of the list neither branch runs, and a running timer goes on. With a client
    // 200 high and a zone of 15, y up to 15 scrolls up and y from 185 scrolls down, also above and
    // below the list.
    if (point.x() >= client.left() && point.x() <= client.right() + 1) {
        if (point.y() <= client.top() + zone)
            StartScrollTimer(1);
        else
            StopScrollTimer(1);
        if (point.y() >= client.bottom() + 1 - zone)
            StartScrollTimer(2);
        else
            StopScrollTimer(2);
    }

    // The drop target: a tree or list under the cursor, inside the drag host.
    QWidget* host = m_dragHost ? m_dragHost : this;
    const QRect hostRect(host->mapToGlobal(QPoint(0, 0)), host->size());
    QWidget* under = hostRect.contains(global) ? WidgetAtGlobal(global) : nullptr;
    // With nothing under the cursor the last target and its highlight stay, and a release uses
    // them.
    if (!under)
        return;
    QWidget* candidate = DropCandidate(under);
    if (candidate != m_dropTarget) {
        ClearDropHighlight();
        m_dropTarget = candidate;
    }
    if (auto* tree = qobject_cast<CTreeCtrl*>(candidate)) {
        QTreeWidgetItem* item = tree->HitTest(tree->viewport()->mapFromGlobal(global));
        // Repaints just when another item is reached; over empty space the last item stays the
        // target. The picture is hidden meanwhile, so the repaint does not run under it.
        if (item && item != m_hiliteTreeItem) {
            m_dragImage->Show(false);
            tree->SelectDropTarget(item);
            m_hiliteTreeItem = item;
            tree->viewport()->repaint();
            m_dragImage->Show(true);
        }
    } else if (auto* list = qobject_cast<CListCtrl*>(candidate); list && IsIconView()) {
        const int item = list->HitTest(list->viewport()->mapFromGlobal(global));
        if (item >= 0 && item != m_hiliteListItem) {
            m_dragImage->Show(false);
            if (m_hiliteListItem >= 0)
                list->SetItemState(m_hiliteListItem, 0, StateDropHilited);
            list->SetItemState(item, StateDropHilited, StateDropHilited);
            m_hiliteListItem = item;
            list->viewport()->repaint();
            m_dragImage->Show(true);
        }
    }
}

void CCtrlList::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        CListCtrl::mouseReleaseEvent(event);
        return;
    }
    // Copied first, because EndDrag resets the two highlighted items.
    QWidget* target = m_dropTarget;
    QTreeWidgetItem* treeItem = m_hiliteTreeItem;
    const int listItem = m_hiliteListItem;
    // The drag ends before the drop is handled, so a dialog opened by a handler, which deactivates
    // the window, finds no drag to cancel in event().
    EndDrag();
    if (!m_dragHost || target == this) {
        Reorder(event->position().toPoint());
    } else if (auto* tree = qobject_cast<CTreeCtrl*>(target)) {
        OnDropOnTree(tree, treeItem);
    } else if (auto* list = qobject_cast<CListCtrl*>(target)) {
        OnDropOnList(list, listItem);
    }
    m_dropTarget = nullptr;
    m_hiliteTreeItem = nullptr;
    m_hiliteListItem = -1;
    CListCtrl::mouseReleaseEvent(event);
}

bool CCtrlList::event(QEvent* event)
{
    if (m_dragging && (event->type() == QEvent::Hide || event->type() == QEvent::WindowDeactivate))
        CancelDrag();
    return CListCtrl::event(event);
}

void CCtrlList::Reorder(const QPoint& point)
{
    // Taken before anything is deleted, while the point and the items still match; -1 leaves the
    // list as it is and posts nothing.
    int insert = GetInsertIndex(point);
    if (insert < 0)
        return;
    // The places belong to positions in the order, not to items: after the move, item i gets the
    // place the old item i had.
    std::vector<QPoint> places(GetItemCount());
    for (int i = 0; i < GetItemCount(); ++i)
        GetItemPosition(i, places[i]);

    struct Kept {
        std::vector<QString> texts;
        int image;
        quintptr data;
        unsigned state;
    };
    std::vector<Kept> kept;
    const int columns = std::max(1, GetColumnCount());
    // Runs backwards, so that deleting does not shift the items still to be looked at; inserting
    // at the front of kept restores their order.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        if (!GetItemState(i, StateSelected))
            continue;
        Kept k;
        for (int column = 0; column < columns; ++column)
            k.texts.push_back(GetItemText(i, column)); // whole texts, however long
        k.image = GetItemImage(i);
        k.data = GetItemData(i);
        k.state = GetItemState(i, StateFocused | StateSelected | StateDropHilited);
        kept.insert(kept.begin(), std::move(k));
        DeleteItem(i);
        // Each deletion ahead of the insert place moves it down by one. With A B C D E, B and D
        // selected and insert 4, it falls to 3 and then 2, and A C E becomes A C B D E.
        if (i < insert)
            --insert;
    }
    for (std::size_t n = 0; n < kept.size(); ++n) {
        const int at = InsertItem(insert + static_cast<int>(n), kept[n].texts.front(), kept[n].image);
        for (int column = 1; column < static_cast<int>(kept[n].texts.size()); ++column)
            SetItemText(at, column, kept[n].texts[column]);
        SetItemData(at, kept[n].data);
        SetItemState(at, kept[n].state, StateFocused | StateSelected | StateDropHilited);
    }
    if (IsIconView() && !IsAutoArrange())
        for (int i = 0; i < GetItemCount(); ++i)
            SetItemPosition(i, places[i]);
    OnItemsMoved();
}

// --- places ---

int CCtrlList::GetInsertIndex(const QPoint& point) const
{
    const int count = GetItemCount();
    if (count == 0)
        return 0;
    auto bounds = [this](int i) {
        QRect r;
        GetItemRect(i, r);
        return r;
    };
    bool across = false;
    // Finds whether icons run in rows across. A single icon has no neighbour to compare with, so
    // three of its widths must fit: 100 wide in a view of 320 does.
    if (IsIconView()) {
        if (count == 1)
            across = 3 * bounds(0).width() <= viewport()->width();
        else
            across = bounds(0).top() == bounds(1).top();
    }
    int candidate = HitTest(point);
    if (candidate < 0) {
        // The point missed all rows: above the first means the front, anywhere else the end.
        if (!IsIconView())
            return point.y() < bounds(0).top() ? 0 : count;
        int best = -1;
        for (int i = 0; i < count; ++i) {
            const QRect r = bounds(i);
            int distance = 0;
            if (across) {
                // In rows across, icons at other heights do not count; if none is left, the result
                // is -1. A tie keeps the earlier item.
                if (point.y() < r.top() || point.y() > r.bottom())
                    continue;
                distance = std::min(std::abs(point.x() - r.left()), std::abs(point.x() - r.right()));
            } else {
                distance = std::min(std::abs(point.y() - r.top()), std::abs(point.y() - r.bottom()));
            }
            if (candidate < 0 || distance < best) {
                candidate = i;
                best = distance;
            }
        }
        if (candidate < 0)
            return -1;
    }
    const QRect r = bounds(candidate);
    // From the middle on, the place after the item is meant: with left 100 and width 80, x 139
    // goes before it and x 140 after.
    const bool pastMiddle = across ? point.x() >= r.left() + r.width() / 2 : point.y() >= r.top() + r.height() / 2;
    return candidate + (pastMiddle ? 1 : 0);
}

int CCtrlList::HitTestCell(const QPoint& point, int* column) const
{
    if (column)
        *column = 0;
    if (GetView() != ViewReport)
        return HitTest(point);
    const int last = std::min(GetItemCount(), GetTopIndex() + GetCountPerPage() + 1);
    for (int item = GetTopIndex(); item < last; ++item) {
        QRect bounds;
        GetItemRect(item, bounds);
        if (!bounds.contains(point))
            continue;
        int left = bounds.left();
        for (int c = 0; c < GetColumnCount(); ++c) {
            const int width = GetColumnWidth(c);
            // Both edges count, so a border belongs to the column on its left: with widths 50 and
            // 60 from 0, x 50 is column 0. Right of the last column the result is -1.
            if (point.x() >= left && point.x() <= left + width) {
                if (column)
                    *column = c;
                return item;
            }
            left += width;
        }
    }
    return -1;
}

// --- cell editors ---

bool CCtrlList::CellLeft(int item, int column, int& left, QRect& bounds)
{
    if (!EnsureVisible(item, false) || column < 0 || column >= GetColumnCount() || GetColumnWidth(column) <= 9)
        return false;
    auto measure = [&] {
        GetItemRect(item, bounds);
        left = bounds.left();
        for (int c = 0; c < column; ++c)
            left += GetColumnWidth(c);
    };
    measure();
    // Scrolling by left brings the start of the cell towards the left edge; its rectangle moves
    // along and has to be measured again.
    if (left < 0 || left > viewport()->width()) {
        Scroll(QSize(left, 0));
        measure();
    }
    return true;
}

CCtrlListEdit* CCtrlList::EditCell(int item, int column, const QString& text, const QString& mask)
{
    int left = 0;
    QRect bounds;
    if (!CellLeft(item, column, left, bounds))
        return nullptr;
    // Starts 4 pixels into the cell and is cut at the viewport: left 100 and width 80 give x 104
    // to 180. The editor stands out 2 pixels above and below the row.
    const int right = std::min(left + 4 + GetColumnWidth(column) - 3, viewport()->width());
    const QRect rect(QPoint(left + 4, bounds.top() - 2), QPoint(right - 1, bounds.bottom() + 2));
    auto* editor = new CCtrlListEdit(this, rect, kEditorId, item, column, text, CCtrlListEdit::kOpenedOnRequest);
    connect(editor, &CCtrlListEdit::EndLabelEdit, this, &CCtrlList::EndLabelEdit);
    editor->SetCellMask(mask, text);
    editor->SetSel(static_cast<int>(editor->text().size()), -1);
    return editor;
}

CCtrlComboInList* CCtrlList::EditCellWithComboArray(int item, int column, const QStringList& strings, int selected,
                                                    int visibleLines)
{
    int left = 0;
    QRect bounds;
    if (!CellLeft(item, column, left, bounds))
        return nullptr;
    const int right = std::min(left + 4 + GetColumnWidth(column) - 3, viewport()->width());
    auto* combo = new CCtrlComboInList(item, column, strings, selected, viewport());
    combo->setGeometry(left + 4, bounds.top(), right - left - 4, bounds.height());
    combo->setMaxVisibleItems(std::max(1, visibleLines));
    combo->view()->setMinimumWidth(GetColumnWidth(column));
    // A null text stands for a cancelled choice and is reported as key 27; an empty text that is
    // not null passes as a result with key 0.
    connect(combo, &CCtrlComboInList::EndLabelEdit, this, [this](int it, int sub, const QString& text) {
        emit EndLabelEdit(it, sub, text, text.isNull() ? 27 : 0);
    });
    return combo;
}
