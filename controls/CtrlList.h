#pragma once
// The program's list view: the user drags items with a drag picture; dropped inside the
// list they are moved there (keeping their order and the icon places), dropped on a tree
// or another list they are handed to OnDropOnTree or OnDropOnList. The list scrolls while
// a drag hovers near its top or bottom edge, and opens editors over report cells (a
// masked edit or a drop-down list), whose results it passes on by EndLabelEdit.
//
// After a reorder the parent gets posted message 1044 (0, 0).
#include "controls/ListCtrl.h"

#include <QBasicTimer>
#include <QPointer>
#include <QStringList>

#include <memory>

class CCtrlComboInList;
class CCtrlListEdit;
class CDragImage;
class CTreeCtrl;
class QTreeWidgetItem;

class CCtrlList : public CListCtrl {
    Q_OBJECT
public:
    static constexpr unsigned kItemsMovedMessage = 1044; // WM_USER+20
    static constexpr int kEditorId = 4660;
    static constexpr int kScrollInterval = 150;

    explicit CCtrlList(QWidget* parent = nullptr);
    ~CCtrlList() override;

    // The window over which drops are looked for (null: the list, which keeps drags to
    // reordering inside it).
    void SetDragHost(QWidget* host) { m_dragHost = host; }
    QWidget* GetDragHost() const { return m_dragHost; }
    bool IsDragging() const { return m_dragging; }
    // The scroll timer running: 0 none, 1 up, 2 down.
    int RunningScrollTimer() const { return m_scrollTimer; }
    const CDragImage& DragImage() const { return *m_dragImage; }

    // Opens the masked editor over a report cell; null when the item cannot be shown or
    // the column does not exist or is 9 pixels wide or less.
    CCtrlListEdit* EditCell(int item, int column, const QString& text, const QString& mask);
    // Opens a drop-down list over a report cell, filled in order, with the index selected.
    CCtrlComboInList* EditCellWithComboArray(int item, int column, const QStringList& strings, int selected,
                                             int visibleLines);
    // The item under the point; in the report view also its column.
    int HitTestCell(const QPoint& point, int* column = nullptr) const;
    // Where dropped items go for a point in the client area; -1 when nowhere.
    int GetInsertIndex(const QPoint& point) const;
    // The drag picture of an item: transparent where the list's picture leaves the
    // background, with a "+" badge when several items are selected. The hot spot is the
    // cursor's offset from the item's corner.
    QImage CreateItemDragImage(int item, const QPoint& cursor, QPoint* hotSpot) const;

signals:
    // An editor over a cell ended (key 27: cancelled).
    void EndLabelEdit(int item, int subItem, const QString& text, int endingKey);

protected:
    // The dragged items (the selected ones) were dropped on a tree item or on an item of
    // another list (-1: none); the base does nothing.
    virtual void OnDropOnTree(CTreeCtrl* tree, QTreeWidgetItem* item);
    virtual void OnDropOnList(CListCtrl* list, int item);
    // After a reorder: posts message 1044 to the parent.
    virtual void OnItemsMoved();

    void OnBeginDrag(int item, const QPoint& pressPoint) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    // Escape (through the drag picture), a release that went elsewhere, hiding the list or
    // its window losing the activation end a drag without a drop.
    bool event(QEvent* event) override;

private:
    void EndDrag();
    void CancelDrag();
    bool CellLeft(int item, int column, int& left, QRect& bounds);
    void StartScrollTimer(int id);
    void StopScrollTimer(int id);
    void ScrollTick(int id);
    void ClearDropHighlight();
    void Reorder(const QPoint& point);
    QBasicTimer& Timer(int id) { return id == 1 ? m_timerUp : m_timerDown; }

    bool m_dragging = false;
    bool m_trackedBefore = false; // the viewport's mouse tracking before the drag
    std::unique_ptr<CDragImage> m_dragImage;
    int m_scrollTimer = 0;
    QBasicTimer m_timerUp;
    QBasicTimer m_timerDown;
    QWidget* m_dragHost = nullptr;
    QPointer<QWidget> m_dropTarget;
    QTreeWidgetItem* m_hiliteTreeItem = nullptr;
    int m_hiliteListItem = -1;
};
