#pragma once
// The header of the report lists, painted flat in the 3-D colours: a sort arrow on the
// sorted column, extended settings per column (fixed width, minimum and maximum width, a
// tooltip), and its own column dragging: a floating picture of the column follows the
// cursor and a two-arrow marker shows where it will land. It can keep the columns sized
// to the list's width.
//
// A column drag asks the owner first and tells it at the end through DragNotify (codes
// kBeginDrag and kEndDrag); a nonzero reply stops the header's own handling.
#include "controls/DragImage.h"
#include "controls/HeaderCtrl.h"

#include <QColor>
#include <QCursor>
#include <QPointer>
#include <QSize>

#include <memory>
#include <optional>

class QPainter;

// Extended settings of one column.
struct HeaderItemEx {
    static constexpr int FixedWidth = 0x4;
    static constexpr int NoDragOff = 0x10;

    int flags = 0;
    int minWidth = 0; // 0: none
    int maxWidth = 0; // 0 or less: none (16384)
    QString tooltip;
};

class CCtrlListHeader : public CHeaderCtrl {
    Q_OBJECT
public:
    static constexpr int kBeginDrag = -310; // HDN_BEGINDRAG
    static constexpr int kEndDrag = -311;   // HDN_ENDDRAG
    static constexpr int kNoLimit = 16384;

    explicit CCtrlListHeader(QWidget* parent = nullptr);
    ~CCtrlListHeader() override;

    void SetSortColumn(int column, bool ascending);
    int GetSortColumn(bool* ascending = nullptr) const;
    // 1, or 0 for a column without an extended record.
    int SetItemExFlags(int column, int flags);
    int SetItemEx(int column, const HeaderItemEx& record);
    // The record; minimum and maximum read as the current width for a fixed column.
    int GetItemEx(int column, HeaderItemEx& record) const;

    // Fits the columns after the one just resized (-1: all) to the parent's width.
    void AutoSize(int column);

    void SetSpacing(int spacing) { m_spacing = spacing; }
    int Spacing() const { return m_spacing; }
    void SetArrowSize(const QSize& size) { m_arrowSize = size; }
    void SetStaticBorder(bool on) { m_staticBorder = on; }
    // Shown while a column is dragged outside the header (none: the forbidden cursor).
    void SetRemoveCursor(const std::optional<QCursor>& cursor) { m_removeCursor = cursor; }
    // A window outside the header that columns may be dropped on.
    void SetOutsideDropWindow(QWidget* window) { m_outsideDrop = window; }
    void SetAutoSize(bool on) { m_autoSize = on; }
    bool IsAutoSize() const { return m_autoSize; }
    void SetMarkerColour(const QColor& colour) { m_markerColour = colour; }
    // -1: the natural height.
    void SetFixedHeaderHeight(int height) { m_fixedHeight = height; }
    QSize ImageSize() const { return m_imageSize; }

    int InsertItem(int index, const HeaderItem& item) override;
    bool DeleteItem(int index) override;
    void SetImageList(const CImageList* images) override;
    int LayoutHeight(int width) override;
    int SetHotDivider(int divider) override;
    // The divider for a point on the screen: the display position of the column under
    // it, plus 1 right of its centre; -1 off the columns.
    int SetHotDividerAt(const QPoint& global);

    // Paints one column's content; the width of its last part.
    virtual int DrawHeaderItem(QPainter& p, const QRect& rect, const HeaderItem& item, bool sorted, bool ascending);

    bool IsDragging() const { return m_dragging; }
    int DropPosition() const { return m_hotDivider; }
    QWidget* DragWindow() const;
    QWidget* DropMarker() const;

signals:
    void DragNotify(int code, int column, int* reply);

protected:
    int ConstrainWidth(int index, int width) const override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    class DragWindowImpl;
    class DropMarkerImpl;

    void ReadColours();
    int Notify(int code, int column);
    bool IsFixed(int column) const;
    void EndDrag(bool drop);
    // Ends a press without a click or a move (a drag without a drop).
    void CancelPress();
    void DrawArrow(QPainter& p, int x, int top, bool ascending) const;

    std::vector<HeaderItemEx> m_itemsEx;
    int m_spacing = 6;
    QSize m_imageSize;
    QSize m_arrowSize{8, 8};
    bool m_staticBorder = false;
    std::optional<QCursor> m_removeCursor;
    QPointer<QWidget> m_outsideDrop;
    QRect m_outsideDropRect;
    bool m_autoSize = false;
    QColor m_markerColour{255, 0, 0};
    int m_fixedHeight = -1;

    // The press on a column and what it started.
    int m_pressColumn = -1;
    bool m_pressOnDivider = false;
    QPoint m_pressPoint;
    bool m_buttonDown = false;
    bool m_resizing = false;
    bool m_dragging = false;
    int m_limitLow = 0;
    int m_limitHigh = 0;
    bool m_autoSizing = false;

    std::unique_ptr<DragWindowImpl, HideAndDeleteLater> m_dragWindow;
    std::unique_ptr<DropMarkerImpl, HideAndDeleteLater> m_dropMarker;

    int m_sortColumn = -1;
    bool m_ascending = false;

    QColor m_highlight;
    QColor m_shadow;
    QColor m_face;
    QColor m_text;
};
