#pragma once
// A thin bar between two sibling panes of one parent. The user drags it (a halftone
// tracker follows the mouse); on release the bar moves within its limits, the panes are
// resized against it and the parent receives kMovedMessage (WM_USER+1000, wParam and
// lParam 0) through controls::SendCtrlMessage. The splitter does not follow later resizes
// of its parent by itself.
#include <QPointer>
#include <QRect>
#include <QWidget>

class CCtrlSplitter : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kMovedMessage = 0x0400 + 1000;

    // horizontal: the panes lie above and below and the bar moves up and down; else they
    // lie left and right and it moves sideways. The limits start as the parent's edges.
    CCtrlSplitter(bool horizontal, QWidget* parent);

    // Attaches the panes (siblings of the bar), places the bar on the first pane's far edge,
    // resizes the panes against it (with stretch the second reaches the parent's edges on
    // its three outer sides) and takes the limits from them.
    void SetPanes(QWidget* first, QWidget* second, bool repaint, bool stretch);

    bool IsHorizontal() const { return m_horizontal; }
    bool IsDragging() const { return m_dragging; }
    int LowerLimit() const { return m_lower; }
    int UpperLimit() const { return m_upper; }
    // Where the tracker is drawn, in the parent's coordinates; empty when none is.
    QRect TrackerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void MoveTracker(QPoint inParent);
    void FinishDrag(QPoint inParent);
    void ResizePanes(bool repaint, bool stretch);

    bool m_horizontal;
    QRect m_start; // the bar when the drag began, in the parent
    bool m_dragging = false;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    int m_lower = 0;
    int m_upper = 0;
    QWidget* m_tracker = nullptr; // child of the parent while the splitter lives
};
