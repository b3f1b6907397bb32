/*
 * Implements dragging a branch within a tree, and filling a tree's items on demand beside a worker
 * thread. In CCtrlTree a press is recorded, a long enough move turns it into a drag, mouse moves
 * and timer ticks keep the target up to date, and the release hands dragged item and target to
 * MoveBranch. In CCtrlTreeWait expanding an item runs BeginFill and then EndFill, which starts the
 * worker, calls Populate on the UI thread and joins the worker again. The two threads share only
 * what Worker holds under its lock, besides whatever a subclass touches in OnWork.
 */
#include "controls/CtrlTree.h"

#include "controls/DragImage.h"
#include "controls/ImageList.h"
#include "platform/PeriodicTimer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// --- CCtrlTree ---

CCtrlTree::CCtrlTree(QWidget* parent) : CTreeCtrl(parent), m_dragImage(std::make_unique<CDragImage>())
{
    // DragTick changes the scroll bar by 1, which has to mean one item rather than one pixel.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

CCtrlTree::~CCtrlTree() = default;

qint64 CCtrlTree::TickCount() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CCtrlTree::OnBeginDrag() {}

// An item counts as part of its own branch, so this also refuses dropping an item on itself.
bool CCtrlTree::IsInBranch(Handle item, Handle branch) const
{
    for (Handle walk = item; walk; walk = walk->parent())
        if (walk == branch)
            return true;
    return false;
}

CTreeCtrl::Handle CCtrlTree::GetDropTarget(Handle candidate, bool)
{
    if (!candidate || IsInBranch(candidate, m_dragged))
        return nullptr;
    return candidate;
}

CTreeCtrl::Handle CCtrlTree::CopyItem(Handle item, Handle newParent, Handle position, bool after)
{
    if (!IsItem(item))
        return nullptr;
    Handle insertAfter = position;
    if (!after) {
        // Before the position item: after its previous sibling, or first.
        Handle previous = IsItem(position) ? GetPrevSiblingItem(position) : nullptr;
        insertAfter = previous ? previous : First();
    }
    int image = -1;
    int selected = -1;
    GetItemImage(item, image, selected);
    Handle copy = InsertItem(GetItemText(item), image, selected, newParent, insertAfter);
    if (!copy)
        return nullptr;
    SetItemData(copy, GetItemData(item));
    // Only the state picture bits are copied, so selection or expansion of the original does not
    // carry over.
    SetItemState(copy, GetItemState(item, StateImageMask), StateImageMask);
    return copy;
}

// Children are appended one after another, which keeps their order. The new parent must lie
// outside the item's branch, or the walk over the children would reach the copies it has just
// made.
CTreeCtrl::Handle CCtrlTree::CopyBranch(Handle item, Handle newParent, Handle position, bool after)
{
    Handle copy = CopyItem(item, newParent, position, after);
    if (!copy)
        return nullptr;
    for (Handle child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        CopyBranch(child, copy, Last(), true);
    return copy;
}

void CCtrlTree::MoveBranch(Handle dragged, Handle target, bool)
{
    Expand(target, ExpandIt);
    Handle copy = CopyBranch(dragged, target, Last(), true);
    // The original goes only after the copy has read it. Handles into the old branch are invalid
    // from here on; the moved items have new ones.
    DeleteItem(dragged);
    SelectItem(copy);
}

void CCtrlTree::BeginDrag(Handle item, const QPoint& pressPoint)
{
    // A refusal here lasts until the next press, because mouseMoveEvent asks only once per press.
    // Exactly 80 ms is already enough.
    if (TickCount() - m_pressTick < kDragDelay)
        return; // too soon after the press: a click that slipped
    OnBeginDrag();
    m_dragged = item;
    m_target = nullptr;
    const QImage image = CreateDragImage(item);
    if (image.isNull())
        return;
    QPoint hotSpot(8, 8);
    QRect text;
    // The hot spot is where the text was grabbed: a press at (50, 30) on text starting at (40, 24)
    // gives (10, 6). The fixed value above serves when the press point no longer hits the item or
    // its text has no rectangle.
    if (HitTest(pressPoint) == item && GetItemRect(item, text, true))
        hotSpot = pressPoint - text.topLeft();
    if (!m_dragImage->Begin(image, hotSpot, this, [this] { CancelDrag(); }))
        return;
    m_dragging = true;
    m_ticks = 0;
    m_lastPoint = pressPoint;
    m_dragImage->Enter(viewport()->mapToGlobal(pressPoint));
    m_timer.start(kTickInterval, this);
    // Moves without the button reach the tree too: they tell it the release went elsewhere.
    m_trackedBefore = viewport()->hasMouseTracking();
    viewport()->setMouseTracking(true);
}

// The part shared by drop and cancel. It leaves m_dragged and m_target alone, since the drop still
// reads them afterwards; each caller clears them itself.
void CCtrlTree::EndDrag()
{
    viewport()->setMouseTracking(m_trackedBefore);
    m_dragging = false;
    m_timer.stop();
    m_dragImage->End();
    SelectDropTarget(nullptr);
}

void CCtrlTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        m_pressTick = TickCount();
        m_pressPoint = event->position().toPoint();
        m_pressItem = HitTest(m_pressPoint);
        m_dragAsked = false;
    }
    CTreeCtrl::mousePressEvent(event);
}

void CCtrlTree::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!m_dragging) {
        if ((event->buttons() & Qt::LeftButton) && m_pressItem && !m_dragAsked &&
            (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragAsked = true; // asked once per press
            // The drag starts from the item and point of the press, not from where the mouse has
            // got to by now.
            BeginDrag(m_pressItem, m_pressPoint);
            if (m_dragging)
                return;
        }
        CTreeCtrl::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        CancelDrag(); // the release went elsewhere
        CTreeCtrl::mouseMoveEvent(event);
        return;
    }
    // Kept for DragTick, which has to go on scrolling while the mouse rests and sends no moves.
    m_lastPoint = point;
    m_dragImage->Move(event->globalPosition().toPoint());
    Handle hit = HitTest(point);
    m_dragImage->Show(false);
    // Over empty space the last target is offered again, with the hint set. A refusal changes
    // nothing, so the earlier target and its highlight stay.
    if (Handle target = GetDropTarget(hit ? hit : m_target, hit == nullptr)) {
        m_target = target;
        SelectDropTarget(target);
        QRect text;
        // The middle line counts as the upper half: for text at 40 with a height of 16, y up to 48
        // means before. The release uses the same border for its lower half.
        m_insertBefore = GetItemRect(target, text, true) && point.y() <= text.top() + text.height() / 2;
    }
    viewport()->repaint();
    m_dragImage->Show(true);
}

void CCtrlTree::DragTick()
{
    if (!m_dragging)
        return;
    ++m_ticks;
    const QPoint point = m_lastPoint;
    m_dragImage->Move(viewport()->mapToGlobal(point));
    const int top = 0;
    const int bottom = viewport()->height();
    const bool nearTop = point.y() <= top + 10;
    const bool nearBottom = point.y() >= bottom - 10;
    if (!nearTop && !nearBottom)
        return;
    // The further the cursor is past the edge zone, the faster the scrolling. At y = 5, d is 0 and
    // every sixth tick scrolls, about 450 ms apart; at y = -30, d is 2 and every fourth does. From
    // d = 5 on each tick scrolls, and the lower bound of 1 keeps the divisor from reaching zero.
    const int d = nearTop ? (top - point.y() + 10) / 20 : (point.y() - (bottom - 10)) / 20;
    if (m_ticks % std::max(6 - d, 1) != 0)
        return;
    m_dragImage->Show(false);
    Handle highlight = nullptr;
    if (nearTop) {
        Handle first = GetFirstVisibleItem();
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
        highlight = GetDropTarget(first, point.y() <= 0);
    } else {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
        Handle last = GetFirstVisibleItem();
        // Walks from the first visible item to the last one in view, stopping early when the tree
        // ends before the view does.
        for (int steps = GetVisibleCount() - 1; steps > 0 && last && GetNextVisibleItem(last); --steps)
            last = GetNextVisibleItem(last);
        highlight = GetDropTarget(last, point.y() >= bottom);
    }
    // Unlike in mouseMoveEvent, a refusal here clears both highlight and target, so a release
    // right after it drops nothing.
    SelectDropTarget(highlight);
    m_target = highlight;
    viewport()->repaint();
    m_dragImage->Show(true);
}

void CCtrlTree::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        DragTick();
    else
        CTreeCtrl::timerEvent(event);
}

void CCtrlTree::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressItem = nullptr;
    // Releasing another button during a drag goes to the base class and the drag continues.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        CTreeCtrl::mouseReleaseEvent(event);
        return;
    }
    EndDrag();
    // The members are cleared before MoveBranch runs, because it deletes the dragged item and they
    // would be left pointing at it.
    Handle dragged = m_dragged;
    Handle target = m_target;
    m_dragged = nullptr;
    m_target = nullptr;
    // Checked again because a subclass's GetDropTarget may accept what the base refuses, and a
    // branch cannot be moved into itself.
    if (!target || IsInBranch(target, dragged))
        return;
    QRect text;
    const bool lowerHalf = GetItemRect(target, text, true) &&
                           event->position().toPoint().y() > text.top() + text.height() / 2;
    MoveBranch(dragged, target, lowerHalf);
}

void CCtrlTree::CancelDrag()
{
    if (!m_dragging)
        return;
    EndDrag();
    m_dragged = nullptr;
    m_target = nullptr;
}

bool CCtrlTree::event(QEvent* event)
{
    if (m_dragging && (event->type() == QEvent::Hide || event->type() == QEvent::WindowDeactivate))
        CancelDrag();
    return CTreeCtrl::event(event);
}

// --- CCtrlTreeWait ---

// The worker of one fill and what it shares with the UI thread, under one lock.
struct CCtrlTreeWait::Worker {
    std::mutex lock;
    std::condition_variable wake;
    // Separate flags keep a timer tick and a request from hiding each other. They do not count:
    // several requests made before the worker wakes become one call with the latest values.
    bool timerSignalled = false;
    bool requestSignalled = false;
    bool stop = false;
    int requestState = 0;
    int requestCount = 0;
    std::thread thread;
    platform::PeriodicTimer timer;
};

CCtrlTreeWait::CCtrlTreeWait(QWidget* parent) : CTreeCtrl(parent), m_worker(std::make_unique<Worker>())
{
    connect(this, &QTreeWidget::itemExpanded, this, &CCtrlTreeWait::OnExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CCtrlTreeWait::OnCollapsed);
}

CCtrlTreeWait::~CCtrlTreeWait()
{
    // Destroying a std::thread that is still joinable would terminate the program. OnWaitEnd is
    // not called on this path.
    if (m_worker->thread.joinable()) {
        m_worker->timer.Stop();
        {
            std::lock_guard<std::mutex> guard(m_worker->lock);
            m_worker->stop = true;
        }
        m_worker->wake.notify_all();
        m_worker->thread.join();
    }
}

void CCtrlTreeWait::OnWaitStart(Handle) {}

void CCtrlTreeWait::OnWork(bool, int, int) {}

void CCtrlTreeWait::OnWaitEnd() {}

bool CCtrlTreeWait::NeedsRefresh(Handle)
{
    return false;
}

void CCtrlTreeWait::DeleteChildren(Handle item)
{
    // A null item stands for the top level, whose items are the children of the invisible root.
    QTreeWidgetItem* container = item ? item : invisibleRootItem();
    while (container->childCount() > 0)
        DeleteItem(container->child(container->childCount() - 1));
}

void CCtrlTreeWait::Request(int state, int count)
{
    {
        std::lock_guard<std::mutex> guard(m_worker->lock);
        m_worker->requestState = state;
        m_worker->requestCount = count;
        m_worker->requestSignalled = true;
    }
    m_worker->wake.notify_all();
}

void CCtrlTreeWait::AddToRequest(int n)
{
    {
        std::lock_guard<std::mutex> guard(m_worker->lock);
        // The state stays as it was. Two calls with 3 after a fresh start can reach OnWork as a
        // single wake with a count of 6.
        m_worker->requestCount += n;
        m_worker->requestSignalled = true;
    }
    m_worker->wake.notify_all();
}

void CCtrlTreeWait::StartWorker()
{
    OnWaitStart(m_placeholder);
    Worker& w = *m_worker;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        // The same Worker serves one fill after another, and the previous StopWorker left this
        // set.
        w.stop = false;
        w.timerSignalled = true; // both start signalled: the hook runs at once
        w.requestSignalled = true;
    }
    w.thread = std::thread([this, &w] {
        std::unique_lock<std::mutex> guard(w.lock);
        while (!w.stop) {
            w.wake.wait(guard, [&w] { return w.stop || w.timerSignalled || w.requestSignalled; });
            if (w.stop)
                break;
            // One signal is consumed per pass, the timer's first. If both are set, the next wait
            // returns at once for the request, so a start normally gives one call with timer true
            // and one with false, even without a period.
            const bool timer = w.timerSignalled;
            if (timer)
                w.timerSignalled = false;
            else
                w.requestSignalled = false;
            const int state = w.requestState;
            const int count = w.requestCount;
            // OnWork runs on copies and without the lock, so the UI thread can post progress
            // meanwhile and the hook may itself call Request.
            guard.unlock();
            OnWork(timer, state, count);
            guard.lock();
        }
    });
    if (m_period > 0) {
        w.timer.Start(std::chrono::milliseconds(m_period), [&w] {
            {
                std::lock_guard<std::mutex> guard(w.lock);
                w.timerSignalled = true;
            }
            w.wake.notify_all();
        });
    }
}

// The timer stops first so that it signals no more. The join waits for a running OnWork, which
// therefore must not wait for the UI thread. A request still pending when stop is set may never
// reach OnWork.
void CCtrlTreeWait::StopWorker()
{
    Worker& w = *m_worker;
    w.timer.Stop();
    {
        std::lock_guard<std::mutex> guard(w.lock);
        w.stop = true;
        w.requestSignalled = true;
    }
    w.wake.notify_all();
    if (w.thread.joinable())
        w.thread.join();
    OnWaitEnd();
}

bool CCtrlTreeWait::BeginFill(Handle item)
{
    const QTreeWidgetItem* container = item ? item : invisibleRootItem();
    if (container->childCount() > 0 && !NeedsRefresh(item))
        return false; // the existing children stay
    DeleteChildren(item);
    viewport()->update();
    setUpdatesEnabled(false);
    m_placeholder = InsertItem(m_placeholderText, -1, -1, item, Last());
    std::lock_guard<std::mutex> guard(m_worker->lock);
    // Set before the worker starts, so each fill begins with state 1 and a count of zero rather
    // than the last fill's values.
    m_worker->requestState = 1;
    m_worker->requestCount = 0;
    return true;
}

void CCtrlTreeWait::EndFill(Handle item)
{
    // Blocks OnExpanded, OnCollapsed and RefreshItem, which Populate could otherwise set off by
    // changing the tree in the middle of a fill.
    m_filling = true;
    if (m_showWait) {
        setUpdatesEnabled(true);
        if (m_placeholder)
            scrollToItem(m_placeholder);
        // The wait picture left of the placeholder's text, with a picture list only.
        if (m_placeholder && GetImageList(ImagesNormal) && !m_waitIcon.isNull())
            m_placeholder->setIcon(0, QIcon(QPixmap::fromImage(m_waitIcon)));
        // Painted at once, because the event loop gets no turn until the fill is over.
        viewport()->repaint();
    }
    StartWorker();
    // The fill runs on this thread, so the tree keeps showing what it showed last.
    setUpdatesEnabled(false);
    // Removed before Populate so that it is not counted among the real children. The handle given
    // to OnWaitStart is valid only up to here.
    if (m_placeholder)
        DeleteItem(m_placeholder);
    m_placeholder = nullptr;
    const bool filled = Populate(item);
    StopWorker();
    // After a success the expand mark follows the number of children. After a failure without
    // children the item is closed again, so that expanding it makes another attempt; m_filling is
    // still set, so OnCollapsed ignores this.
    if (item) {
        if (filled)
            SetHasChildren(item, item->childCount() > 0);
        else if (item->childCount() == 0)
            item->setExpanded(false);
    }
    m_filling = false;
    setUpdatesEnabled(true);
}

void CCtrlTreeWait::OnExpanded(QTreeWidgetItem* item)
{
    if (m_filling || !BeginFill(item))
        return;
    EndFill(item);
}

void CCtrlTreeWait::OnCollapsed(QTreeWidgetItem* item)
{
    if (!m_filling && NeedsRefresh(item))
        DeleteChildren(item);
}

void CCtrlTreeWait::RefreshItem(Handle item)
{
    if (m_filling || (item && (!IsItem(item) || item->childCount() == 0)))
        return;
    setUpdatesEnabled(false);
    // With the children gone, BeginFill goes ahead whatever NeedsRefresh says.
    DeleteChildren(item);
    if (!item) {
        const int scroll = horizontalScrollBar()->value();
        if (BeginFill(nullptr))
            EndFill(nullptr);
        // EndFill has switched updates on again; they go off once more so that the scrolling below
        // shows as one change.
        setUpdatesEnabled(false);
        if (Handle first = GetRootItem())
            scrollToItem(first);
        horizontalScrollBar()->setValue(scroll);
    } else if (BeginFill(item)) {
        EndFill(item);
    }
    setUpdatesEnabled(true);
}
