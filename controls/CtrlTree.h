#pragma once
// Two trees.
//
// CCtrlTree lets the user drag an item with a drag picture onto another item; it scrolls
// while the cursor stays near its top or bottom edge, and on the drop moves the whole
// branch under the target through MoveBranch. Subclasses decide what may be dropped where
// (GetDropTarget) and what a drop does.
//
// CCtrlTreeWait fills an item's children only when the item is expanded, through
// Populate, while a worker thread runs that a periodic timer and the fill's progress
// requests wake (OnWork, on the worker thread). The whole fill runs on the UI thread; the
// worker never outlives it.
#include "controls/TreeCtrl.h"

#include <QBasicTimer>
#include <QImage>

#include <memory>

class CDragImage;

class CCtrlTree : public CTreeCtrl {
    Q_OBJECT
public:
    static constexpr qint64 kDragDelay = 80; // ms after the press before a drag may start
    static constexpr int kTickInterval = 75;

    explicit CCtrlTree(QWidget* parent = nullptr);
    ~CCtrlTree() override;

    // Copies the item and, below it in order, its whole branch; the copy.
    Handle CopyBranch(Handle item, Handle newParent, Handle position, bool after);
    // Copies text, pictures, data and state pictures under the new parent: after the
    // position item (or First() or Last()), or before it; the copy.
    Handle CopyItem(Handle item, Handle newParent, Handle position, bool after);

    bool IsDragging() const { return m_dragging; }
    Handle DraggedItem() const { return m_dragged; }
    Handle DropTargetItem() const { return m_target; }
    bool IsInsertBefore() const { return m_insertBefore; }
    const CDragImage& DragImage() const { return *m_dragImage; }

protected:
    // The item to highlight for a candidate (null: none); the base refuses the dragged
    // item and its branch. The hint says the candidate did not come from under the cursor.
    virtual Handle GetDropTarget(Handle candidate, bool hint);
    // The drop: the base moves the dragged branch to the end of the target's children,
    // expands the target and selects the copy.
    virtual void MoveBranch(Handle dragged, Handle target, bool insertAfter);
    virtual void OnBeginDrag();
    // The millisecond tick counter.
    virtual qint64 TickCount() const;

    // A drag was asked for (the mouse moved past the drag distance with the button down).
    void BeginDrag(Handle item, const QPoint& pressPoint);
    // One tick of the drag timer: auto-scroll near the edges.
    void DragTick();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    // Escape (through the drag picture), a release that went elsewhere, hiding the tree or
    // its window losing the activation end a drag without a drop.
    bool event(QEvent* event) override;

private:
    void EndDrag();
    void CancelDrag();
    bool IsInBranch(Handle item, Handle branch) const;

    bool m_dragging = false;
    bool m_trackedBefore = false; // the viewport's mouse tracking before the drag
    std::unique_ptr<CDragImage> m_dragImage;
    Handle m_dragged = nullptr;
    Handle m_target = nullptr;
    Handle m_pressItem = nullptr;
    QPoint m_pressPoint;
    QPoint m_lastPoint;
    qint64 m_pressTick = 0;
    bool m_dragAsked = false;
    QBasicTimer m_timer;
    int m_ticks = 0;
    bool m_insertBefore = false;
};

class CCtrlTreeWait : public CTreeCtrl {
    Q_OBJECT
public:
    explicit CCtrlTreeWait(QWidget* parent = nullptr);
    ~CCtrlTreeWait() override;

    void DeleteChildren(Handle item);
    // Progress of the fill for the worker: stores both and wakes it.
    void Request(int state, int count);
    void AddToRequest(int n);
    // Rebuilds the children of an item that has some, or (null) of the whole tree.
    void RefreshItem(Handle item);

    // What a subclass may set: the placeholder shown during a fill, the wait picture left
    // of it, whether both show, and the worker's timer period (0: none).
    void SetPlaceholderText(const QString& text) { m_placeholderText = text; }
    void SetWaitIcon(const QImage& icon) { m_waitIcon = icon; }
    void SetShowWait(bool show) { m_showWait = show; }
    void SetTimerPeriod(int milliseconds) { m_period = milliseconds; }
    bool IsFilling() const { return m_filling; }

protected:
    // On the UI thread before the worker starts.
    virtual void OnWaitStart(Handle placeholder);
    // On the worker thread each time it wakes: timer is true for the periodic timer.
    virtual void OnWork(bool timer, int requestState, int requestCount);
    // On the UI thread after the worker has ended.
    virtual void OnWaitEnd();
    // Whether an item's children are rebuilt on expanding and dropped on collapsing.
    virtual bool NeedsRefresh(Handle item);
    // Inserts the item's children (null: the top level); false on failure.
    virtual bool Populate(Handle item) = 0;

private:
    struct Worker;

    void OnExpanded(QTreeWidgetItem* item);
    void OnCollapsed(QTreeWidgetItem* item);
    // Returns false when the item keeps its children and nothing is to be filled.
    bool BeginFill(Handle item);
    void EndFill(Handle item);
    void StartWorker();
    void StopWorker();

    std::unique_ptr<Worker> m_worker;
    QString m_placeholderText;
    QImage m_waitIcon;
    bool m_showWait = false;
    int m_period = 0;
    Handle m_placeholder = nullptr;
    bool m_filling = false;
};
