#pragma once
// The tree view the program's trees are built on: items by handle (the QTreeWidgetItem),
// each with a text, a picture and a selected picture from an image list, a number of the
// owner's and state bits (selected, drop target, expanded, and a state-picture index in
// the top four bits), one column, no header. The drop target is drawn highlighted.
#include <QImage>
#include <QTreeWidget>

class CImageList;

class CTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    using Handle = QTreeWidgetItem*;

    // State bits.
    static constexpr unsigned StateSelected = 0x0002;
    static constexpr unsigned StateDropHilited = 0x0008;
    static constexpr unsigned StateBold = 0x0010;
    static constexpr unsigned StateExpanded = 0x0020;
    static constexpr unsigned StateImageMask = 0xF000;
    // Expand actions.
    enum ExpandCode { Collapse = 1, ExpandIt = 2, Toggle = 3 };
    // Image lists.
    enum ImageListKind { ImagesNormal = 0, ImagesState = 2 };
    // Hit-test flags.
    static constexpr unsigned HitNowhere = 0x1;
    static constexpr unsigned HitOnIcon = 0x2;
    static constexpr unsigned HitOnLabel = 0x4;
    static constexpr unsigned HitOnIndent = 0x8;
    static constexpr unsigned HitOnRight = 0x20;
    static constexpr unsigned HitAbove = 0x100;
    static constexpr unsigned HitBelow = 0x200;

    // Insert positions besides an item handle.
    static Handle First();
    static Handle Last();

    explicit CTreeCtrl(QWidget* parent = nullptr);
    ~CTreeCtrl() override;

    // Inserts under the parent (null: the top level) after the given item, or first or
    // last; null on failure.
    Handle InsertItem(const QString& text, int image = -1, int selectedImage = -1, Handle parent = nullptr,
                      Handle after = Last());
    bool DeleteItem(Handle item);
    void DeleteAllItems();

    Handle GetRootItem() const;
    Handle GetParentItem(Handle item) const;
    Handle GetChildItem(Handle item) const;
    Handle GetNextSiblingItem(Handle item) const;
    Handle GetPrevSiblingItem(Handle item) const;
    Handle GetFirstVisibleItem() const;
    Handle GetNextVisibleItem(Handle item) const;
    Handle GetPrevVisibleItem(Handle item) const;
    // Items that fit in the client area whole.
    int GetVisibleCount() const;

    QString GetItemText(Handle item) const;
    bool SetItemText(Handle item, const QString& text);
    quintptr GetItemData(Handle item) const;
    bool SetItemData(Handle item, quintptr data);
    bool GetItemImage(Handle item, int& image, int& selectedImage) const;
    bool SetItemImage(Handle item, int image, int selectedImage);
    unsigned GetItemState(Handle item, unsigned mask) const;
    bool SetItemState(Handle item, unsigned state, unsigned mask);
    bool ItemHasChildren(Handle item) const;
    // Shows the expand button whether or not the item has children yet.
    void SetHasChildren(Handle item, bool has);

    bool Expand(Handle item, ExpandCode code);
    bool SelectItem(Handle item);
    Handle GetSelectedItem() const;
    // The item drawn as the drop target (null: none).
    bool SelectDropTarget(Handle item);
    Handle GetDropHilightItem() const { return m_dropHilite; }

    // The item under a point of the client area (the viewport).
    Handle HitTest(const QPoint& point, unsigned* flags = nullptr) const;
    // The item's row, or only its picture and text.
    bool GetItemRect(Handle item, QRect& rect, bool textOnly) const;
    bool EnsureVisible(Handle item);

    void SetImageList(const CImageList* images, ImageListKind kind);
    const CImageList* GetImageList(ImageListKind kind) const;

    // The item's picture and text on their own, as the drag image.
    QImage CreateDragImage(Handle item) const;

    // Whether the handle is an item of this tree.
    bool IsItem(Handle item) const;

private:
    void ApplyIcon(Handle item);

    const CImageList* m_images = nullptr;
    const CImageList* m_stateImages = nullptr;
    Handle m_dropHilite = nullptr;
};
