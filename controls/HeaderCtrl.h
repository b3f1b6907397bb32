#pragma once
// The column header of the report lists: one button per column with text, an optional
// picture from an image list and a bitmap, a display order over the columns, dividers
// that resize the column on their left, and a click report per column. The list view
// shows it above its report rows and scrolls it sideways with them.
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <vector>

class CImageList;

// One column's item.
struct HeaderItem {
    // Format bits.
    static constexpr int Left = 0x0000;
    static constexpr int Right = 0x0001;
    static constexpr int Center = 0x0002;
    static constexpr int JustifyMask = 0x0003;
    static constexpr int Image = 0x0800;
    static constexpr int BitmapOnRight = 0x1000;
    static constexpr int Bitmap = 0x2000;
    static constexpr int String = 0x4000;
    static constexpr int OwnerDraw = 0x8000;

    int width = 100;
    QString text;
    int format = String;
    QPixmap bitmap;
    int image = -1;
    quintptr data = 0;
    int order = -1; // display position; -1 on insertion: the column's index
};

class CHeaderCtrl : public QWidget {
    Q_OBJECT
public:
    // Hit-test results.
    static constexpr unsigned HitNowhere = 0x1;
    static constexpr unsigned HitOnHeader = 0x2;
    static constexpr unsigned HitOnDivider = 0x4;
    static constexpr int kDividerZone = 4; // pixels on each side of a divider

    explicit CHeaderCtrl(QWidget* parent = nullptr);
    ~CHeaderCtrl() override;

    // Inserts before the index (beyond the end appends); the new index, -1 on failure.
    virtual int InsertItem(int index, const HeaderItem& item);
    virtual bool DeleteItem(int index);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    bool GetItem(int index, HeaderItem& item) const;
    bool SetItem(int index, const HeaderItem& item);
    // Width change as a user's resize would make it (reported by ItemChanged).
    bool SetItemWidth(int index, int width);
    int ItemWidth(int index) const;

    // Column rectangle in client coordinates (scrolled with the list).
    bool GetItemRect(int index, QRect& rect) const;
    // Columns by display position.
    std::vector<int> GetOrderArray() const;
    bool SetOrderArray(const std::vector<int>& order);
    int OrderToIndex(int order) const;
    int IndexToOrder(int index) const;
    // Sum of all widths.
    int TotalWidth() const;

    // The column under the point and what part of it (HitOn*), -1 off the columns.
    int HitTest(const QPoint& point, unsigned* flags = nullptr) const;

    // Pictures for the Image format (not owned).
    virtual void SetImageList(const CImageList* images);
    const CImageList* GetImageList() const { return m_images; }

    // The columns may be dragged to another place (the list view's header allows it when
    // the list asks for column reordering).
    void SetDragDrop(bool on) { m_dragDrop = on; }
    bool HasDragDrop() const { return m_dragDrop; }

    // Horizontal scroll offset of the list.
    void SetOffset(int offset);
    int Offset() const { return m_offset; }

    // The height the header wants for a width (the list lays itself out by it).
    virtual int LayoutHeight(int width);
    // The divider shown as the drop place of a column drag; -1 none. The result is the
    // divider shown.
    virtual int SetHotDivider(int divider);

    // The column whose divider is being dragged, -1 none.
    int TrackingColumn() const { return m_trackColumn; }

signals:
    // A column was clicked (pressed and released on it).
    void ItemClick(int index);
    // A column's width or the order changed.
    void ItemChanged(int index);
    // The divider of a column was double-clicked.
    void DividerDoubleClick(int index);
    // A divider drag ended.
    void EndTrack(int index);

protected:
    // Limits a width the user drags a divider to.
    virtual int ConstrainWidth(int index, int width) const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // The standard handling of the messages (for subclasses that add to it).
    void DefaultPress(QMouseEvent* event);
    void DefaultMove(QMouseEvent* event);
    void DefaultRelease(QMouseEvent* event);
    void DefaultDoubleClick(QMouseEvent* event);

    std::vector<HeaderItem> m_items;
    const CImageList* m_images = nullptr;
    int m_pressedColumn = -1; // column whose body the button went down on
    int m_hotDivider = -1;

    // Shows the sizing cursor over dividers.
    void UpdateCursor(const QPoint& point);

private:

    bool m_dragDrop = false;
    int m_offset = 0;
    int m_trackColumn = -1;
    int m_trackStartX = 0;
    int m_trackStartWidth = 0;
};
