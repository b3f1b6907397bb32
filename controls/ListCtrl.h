#pragma once
// The list view the program's lists are built on: items by index, each with a text per
// column, a picture, a number of the owner's and state bits (focused, selected, cut, drop
// target), shown as large icons, small icons, a list, or report rows under a column
// header. The icon views keep an icon position per item.
//
// "Client coordinates" are those of the viewport: the area below the header in which the
// items are drawn.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class CHeaderCtrl;
class IListImages;

class CListCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum View { ViewIcon = 0, ViewReport = 1, ViewSmallIcon = 2, ViewList = 3 };
    // Item state bits.
    static constexpr unsigned StateFocused = 0x1;
    static constexpr unsigned StateSelected = 0x2;
    static constexpr unsigned StateCut = 0x4;
    static constexpr unsigned StateDropHilited = 0x8;
    static constexpr unsigned StateAll = 0xF;
    // GetNextItem flags.
    static constexpr unsigned NextAll = 0x0;
    static constexpr unsigned NextFocused = 0x1;
    static constexpr unsigned NextSelected = 0x2;
    // Hit-test flags.
    static constexpr unsigned HitNowhere = 0x1;
    static constexpr unsigned HitOnIcon = 0x2;
    static constexpr unsigned HitOnLabel = 0x4;
    static constexpr unsigned HitOnItem = HitOnIcon | HitOnLabel;
    // Item rectangle parts.
    enum RectPart { RectBounds = 0, RectIcon = 1, RectLabel = 2 };
    // Image lists.
    enum ImageListKind { ImagesNormal = 0, ImagesSmall = 1 };
    // Column formats.
    static constexpr int FormatLeft = 0;
    static constexpr int FormatRight = 1;
    static constexpr int FormatCenter = 2;

    explicit CListCtrl(QWidget* parent = nullptr);
    ~CListCtrl() override;

    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }

    void SetView(View view);
    View GetView() const { return m_view; }
    bool IsIconView() const { return m_view == ViewIcon || m_view == ViewSmallIcon; }
    // Report rows select and highlight as a whole.
    void SetFullRowSelect(bool on);
    // The selection stays visible without the focus.
    void SetShowSelAlways(bool on);
    void SetSingleSelection(bool on) { m_singleSelection = on; }
    // The icon views lay their items out in index order whenever something changes.
    void SetAutoArrange(bool on);
    bool IsAutoArrange() const { return m_autoArrange; }
    // Lays the icon views out in index order.
    void Arrange();

    // Columns.
    int InsertColumn(int column, const QString& heading, int format = FormatLeft, int width = 100);
    bool DeleteColumn(int column);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    CHeaderCtrl* GetHeaderCtrl() const { return m_header; }
    // Puts another header in place of the list's own; the columns move over to it. The
    // list takes the header.
    void SetHeaderCtrl(CHeaderCtrl* header);

    // Items. InsertItem returns the new index, -1 on failure.
    int InsertItem(int index, const QString& text, int image = -1);
    bool DeleteItem(int index);
    bool DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    QString GetItemText(int item, int subItem) const;
    bool SetItemText(int item, int subItem, const QString& text);
    quintptr GetItemData(int item) const;
    bool SetItemData(int item, quintptr data);
    int GetItemImage(int item) const;
    bool SetItemImage(int item, int image);
    unsigned GetItemState(int item, unsigned mask) const;
    // Item -1: every item.
    bool SetItemState(int item, unsigned state, unsigned mask);
    // The next item after start (-1: from the first) that has the flags.
    int GetNextItem(int start, unsigned flags) const;
    int GetSelectedCount() const;
    int GetSelectionMark() const { return m_selectionMark; }
    void SetSelectionMark(int item) { m_selectionMark = item; }

    // Geometry in client coordinates.
    bool GetItemRect(int item, QRect& rect, RectPart part = RectBounds) const;
    bool GetSubItemRect(int item, int subItem, QRect& rect) const;
    int HitTest(const QPoint& point, unsigned* flags = nullptr) const;
    bool GetItemPosition(int item, QPoint& position) const;
    bool SetItemPosition(int item, const QPoint& position);
    bool EnsureVisible(int item, bool partialOk);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // Scrolls by pixels (report rows: by whole rows).
    bool Scroll(const QSize& delta);
    // The rectangle all items take, in client coordinates.
    QRect GetViewRect() const;
    // Report row height.
    int RowHeight() const;

    // Image lists (not owned).
    void SetImageList(const IListImages* images, ImageListKind kind);
    const IListImages* GetImageList(ImageListKind kind) const;

    // The item drawn on its own, as the drag image: its bounds' size; transparent around.
    QImage CreateDragImage(int item) const;

    // The lines of an icon view label: broken between words where it can, at most maxLines,
    // each at most width wide; the last ends in an ellipsis when the text goes on.
    static QStringList IconLabelLines(const QString& text, const QFont& font, int width, int maxLines);

    // Paints one item (for the drag image and the list's own painting).
    void DrawItem(QPainter& p, int item, const QRect& bounds, bool highlight) const;

signals:
    // An item's state bits changed.
    void ItemChanged(int item, unsigned oldState, unsigned newState);
    void ColumnClick(int column);
    void Clicked(int item, const QPoint& point);
    void DoubleClicked(int item, const QPoint& point);
    void RightClicked(int item, const QPoint& point);
    // The left button went down on an item and the mouse moved past the drag distance.
    void BeginDrag(int item, const QPoint& point);

protected:
    // A drag of an item begins (the list's own handling after the drag distance).
    virtual void OnBeginDrag(int item, const QPoint& pressPoint);
    // Drawn after each item, over it.
    virtual void OnItemPostPaint(QPainter& p, int item);

    // The list's standard mouse and key handling, for subclasses that add to it.
    void DefaultMousePress(QMouseEvent* event);
    void DefaultMouseMove(QMouseEvent* event);
    void DefaultMouseRelease(QMouseEvent* event);
    void DefaultKeyPress(QKeyEvent* event);
    // Paints the items; the base paintEvent calls it.
    void PaintItems(QPainter& p, const QRect& clip);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Item {
        std::vector<QString> texts;
        int image = -1;
        quintptr data = 0;
        unsigned state = 0;
        QPoint position; // icon views, in content coordinates
    };

    // How the items flow through their slots: the cell size and the cells per line (a row
    // of the icon views, a column of the list view). Taken once per layout, not per item.
    struct Flow {
        QSize cell;
        int perLine = 1;
        bool operator==(const Flow&) const = default;
    };

    QSize CellSize() const;
    int LabelWidth() const;
    Flow CurrentFlow() const;
    QPoint SlotPosition(int slot) const { return SlotPosition(slot, CurrentFlow()); }
    QPoint SlotPosition(int slot, const Flow& flow) const;
    // Whether every item sits in the slot of its index, so that places follow from indices.
    bool InSlotOrder() const;
    // The items [first, last) that may meet the client rectangle: all of them unless the
    // places follow from the indices.
    std::pair<int, int> ItemsMeeting(const QRect& client) const;
    int ScrollYPixels() const;
    int ScrollX() const;
    QPoint ToClient(const QPoint& content) const;
    // Places the items from the index on (all when the flow changed since the last layout),
    // the header and the scroll bars.
    void Relayout(int from = 0);
    void UpdateScrollBars();
    void LayoutHeader();
    void SelectOnly(int item);
    void SelectRange(int from, int to);
    void SetFocusItem(int item);
    void MoveFocusTo(int item, Qt::KeyboardModifiers modifiers);
    void ConnectHeader();

    std::vector<Item> m_items;
    CHeaderCtrl* m_header = nullptr;
    const IListImages* m_normalImages = nullptr;
    const IListImages* m_smallImages = nullptr;
    View m_view = ViewIcon;
    int m_id = 0;
    bool m_fullRowSelect = false;
    bool m_showSelAlways = false;
    bool m_singleSelection = false;
    bool m_autoArrange = true;
    // An item placed by SetItemPosition while auto-arranging: the next layout places all.
    bool m_handPlaced = false;
    // The flow of the last layout; the widest label of the small icon and list views
    // (-1: to be measured).
    Flow m_flow;
    mutable int m_labelWidth = -1;
    int m_selectionMark = -1;
    // Mouse: the item pressed, where, and a pending single selection for a release
    // without a drag.
    int m_pressItem = -1;
    QPoint m_pressPoint;
    bool m_dragStarted = false;
    int m_pendingSelectOnly = -1;
};
