/*
 * Puts a handle-based tree interface on top of QTreeWidget, a handle being the item pointer
 * itself. Handles are checked with IsItem before use, so null, the insert markers and items of
 * another tree are turned away, except where null has a meaning such as the top level or no drop
 * target. Picture indexes, the owner's number and the bold and state-picture bits are kept in data
 * roles of column 0, while selection and expansion stay with Qt and are merged in when the state
 * is read. Icons are built from the image list in advance, so a change of list or index has to
 * pass through ApplyIcon.
 */
#include "controls/TreeCtrl.h"

#include "controls/ImageList.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

namespace {

constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
// Holds only the bold and state-picture bits; selected, expanded and drop target are read from
// where they live, so they cannot get out of step.
constexpr int kStateRole = Qt::UserRole + 3;

} // namespace

// Markers for the first and last insert positions; never items of a tree.
CTreeCtrl::Handle CTreeCtrl::First()
{
    // The function-local static keeps one address for the whole run, and callers recognise the
    // marker by that address.
    static QTreeWidgetItem marker;
    return &marker;
}

CTreeCtrl::Handle CTreeCtrl::Last()
{
    static QTreeWidgetItem marker;
    return &marker;
}

CTreeCtrl::CTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setDragEnabled(false);
    setAcceptDrops(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // GetVisibleCount leans on this too: it measures one row and takes the others to be as high.
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
}

CTreeCtrl::~CTreeCtrl() = default;

bool CTreeCtrl::IsItem(Handle item) const
{
    // Reads the owning tree from the item itself, so a handle that is neither null nor a marker
    // must point to a live item; one already deleted cannot be detected here.
    return item && item != First() && item != Last() && item->treeWidget() == this;
}

CTreeCtrl::Handle CTreeCtrl::InsertItem(const QString& text, int image, int selectedImage, Handle parent, Handle after)
{
    if (parent && !IsItem(parent))
        return nullptr;
    // Top-level items are children of the invisible root, so both cases can share the same index
    // arithmetic. The starting position is the end, which also serves a null "after".
    QTreeWidgetItem* container = parent ? parent : invisibleRootItem();
    int position = container->childCount();
    if (after == First())
        position = 0;
    else if (after && after != Last()) {
        // Only a direct child of the container will do. With children A, B, C and "after" = A the
        // new item gets position 1. Failing here, before the item is created, leaves nothing to
        // free.
        const int at = container->indexOfChild(after);
        if (at < 0)
            return nullptr;
        position = at + 1;
    }
    // Created without a parent so that the position can be chosen; insertChild then hands
    // ownership to the tree.
    auto* item = new QTreeWidgetItem(QStringList(text));
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    item->setData(0, kStateRole, 0u);
    container->insertChild(position, item);
    ApplyIcon(item);
    return item;
}

bool CTreeCtrl::DeleteItem(Handle item)
{
    if (!IsItem(item))
        return false;
    // Deleting an item destroys its whole subtree, so the drop target is lost when it is the item
    // or lies anywhere below it. The walk climbs from the target to the top: deleting A while
    // A/B/C is the target clears the pointer.
    auto isInside = [item](Handle other) {
        for (Handle walk = other; walk; walk = walk->parent())
            if (walk == item)
                return true;
        return false;
    };
    if (m_dropHilite && isInside(m_dropHilite))
        m_dropHilite = nullptr;
    delete item;
    return true;
}

void CTreeCtrl::DeleteAllItems()
{
    // Cleared first, because clear() destroys the item it points to.
    m_dropHilite = nullptr;
    clear();
}

CTreeCtrl::Handle CTreeCtrl::GetRootItem() const
{
    return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
}

CTreeCtrl::Handle CTreeCtrl::GetParentItem(Handle item) const
{
    return IsItem(item) ? item->parent() : nullptr;
}

CTreeCtrl::Handle CTreeCtrl::GetChildItem(Handle item) const
{
    // Null asks for the first top-level item, the same answer as GetRootItem.
    const QTreeWidgetItem* container = item ? item : invisibleRootItem();
    if (item && !IsItem(item))
        return nullptr;
    return container->childCount() > 0 ? container->child(0) : nullptr;
}

CTreeCtrl::Handle CTreeCtrl::GetNextSiblingItem(Handle item) const
{
    if (!IsItem(item))
        return nullptr;
    // Qt reports no parent for a top-level item, so its siblings are looked up under the invisible
    // root.
    const QTreeWidgetItem* container = item->parent() ? item->parent() : invisibleRootItem();
    const int at = container->indexOfChild(item);
    return at + 1 < container->childCount() ? container->child(at + 1) : nullptr;
}

CTreeCtrl::Handle CTreeCtrl::GetPrevSiblingItem(Handle item) const
{
    if (!IsItem(item))
        return nullptr;
    const QTreeWidgetItem* container = item->parent() ? item->parent() : invisibleRootItem();
    const int at = container->indexOfChild(item);
    return at > 0 ? container->child(at - 1) : nullptr;
}

CTreeCtrl::Handle CTreeCtrl::GetFirstVisibleItem() const
{
    // Probes just inside the viewport's top left corner; the item found may be partly scrolled
    // off, and an empty tree gives null.
    return itemAt(QPoint(1, 1));
}

CTreeCtrl::Handle CTreeCtrl::GetNextVisibleItem(Handle item) const
{
    // Follows the rows as displayed, across levels and past the edge of the viewport, skipping
    // children of collapsed items.
    return IsItem(item) ? itemBelow(item) : nullptr;
}

CTreeCtrl::Handle CTreeCtrl::GetPrevVisibleItem(Handle item) const
{
    return IsItem(item) ? itemAbove(item) : nullptr;
}

int CTreeCtrl::GetVisibleCount() const
{
    Handle first = GetRootItem();
    const int row = first ? visualItemRect(first).height() : 0;
    // Rounds down: a viewport of 205 with rows of 20 counts 10. An empty tree has no row to
    // measure and gives 0, which also keeps the division from a zero height.
    return row > 0 ? viewport()->height() / row : 0;
}

QString CTreeCtrl::GetItemText(Handle item) const
{
    return IsItem(item) ? item->text(0) : QString();
}

bool CTreeCtrl::SetItemText(Handle item, const QString& text)
{
    if (!IsItem(item))
        return false;
    item->setText(0, text);
    return true;
}

quintptr CTreeCtrl::GetItemData(Handle item) const
{
    // An item that was never given a number reads as 0, the same as a refused handle.
    return IsItem(item) ? static_cast<quintptr>(item->data(0, kDataRole).toULongLong()) : 0;
}

bool CTreeCtrl::SetItemData(Handle item, quintptr data)
{
    if (!IsItem(item))
        return false;
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

bool CTreeCtrl::GetItemImage(Handle item, int& image, int& selectedImage) const
{
    if (!IsItem(item))
        return false;
    image = item->data(0, kImageRole).toInt();
    selectedImage = item->data(0, kSelectedImageRole).toInt();
    return true;
}

bool CTreeCtrl::SetItemImage(Handle item, int image, int selectedImage)
{
    if (!IsItem(item))
        return false;
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    ApplyIcon(item);
    return true;
}

unsigned CTreeCtrl::GetItemState(Handle item, unsigned mask) const
{
    if (!IsItem(item))
        return 0;
    unsigned state = item->data(0, kStateRole).toUInt() & (StateImageMask | StateBold);
    if (item->isSelected())
        state |= StateSelected;
    if (item == m_dropHilite)
        state |= StateDropHilited;
    if (item->isExpanded())
        state |= StateExpanded;
    return state & mask;
}

bool CTreeCtrl::SetItemState(Handle item, unsigned state, unsigned mask)
{
    if (!IsItem(item))
        return false;
    // Only bits named in the mask change. With 0x1010 stored, mask 0xF000 and state 0x2000, the
    // result is 0x2010: the state picture changes and bold survives.
    const unsigned kept = mask & (StateImageMask | StateBold);
    if (kept) {
        const unsigned old = item->data(0, kStateRole).toUInt();
        item->setData(0, kStateRole, (old & ~kept) | (state & kept));
        QFont font = item->font(0);
        // Reads bold back from the role just written, so the store has to come first.
        font.setBold(GetItemState(item, StateBold));
        item->setFont(0, font);
    }
    if (mask & StateSelected)
        item->setSelected(state & StateSelected);
    if (mask & StateExpanded)
        item->setExpanded(state & StateExpanded);
    if (mask & StateDropHilited) {
        // Clearing the bit removes the highlight only if this item holds it; otherwise another
        // item's highlight would vanish.
        if (state & StateDropHilited)
            SelectDropTarget(item);
        else if (item == m_dropHilite)
            SelectDropTarget(nullptr);
    }
    return true;
}

bool CTreeCtrl::ItemHasChildren(Handle item) const
{
    if (!IsItem(item))
        return false;
    // An item marked by SetHasChildren counts as having children even before they are inserted.
    return item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

void CTreeCtrl::SetHasChildren(Handle item, bool has)
{
    // Taking the mark away hides the button only while the item is childless; real children still
    // show it.
    if (IsItem(item))
        item->setChildIndicatorPolicy(has ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool CTreeCtrl::Expand(Handle item, ExpandCode code)
{
    if (!IsItem(item))
        return false;
    switch (code) {
    case Collapse: item->setExpanded(false); break;
    case ExpandIt: item->setExpanded(true); break;
    case Toggle: item->setExpanded(!item->isExpanded()); break;
    }
    return true;
}

bool CTreeCtrl::SelectItem(Handle item)
{
    // Null is accepted and clears the current item; a foreign handle leaves it as it was.
    if (item && !IsItem(item))
        return false;
    setCurrentItem(item);
    if (item)
        item->setSelected(true);
    return true;
}

CTreeCtrl::Handle CTreeCtrl::GetSelectedItem() const
{
    // Answers the current item, which SelectItem sets, not the items' selected flags.
    return currentItem();
}

bool CTreeCtrl::SelectDropTarget(Handle item)
{
    if (item && !IsItem(item))
        return false;
    if (m_dropHilite == item)
        return true;
    if (m_dropHilite) {
        // An empty variant removes the override, so the old target goes back to its normal
        // colours. This has to happen before the pointer is replaced.
        m_dropHilite->setData(0, Qt::BackgroundRole, QVariant());
        m_dropHilite->setData(0, Qt::ForegroundRole, QVariant());
    }
    m_dropHilite = item;
    if (item) {
        item->setBackground(0, palette().brush(QPalette::Highlight));
        item->setForeground(0, palette().brush(QPalette::HighlightedText));
    }
    viewport()->update();
    return true;
}

CTreeCtrl::Handle CTreeCtrl::HitTest(const QPoint& point, unsigned* flags) const
{
    unsigned what = HitNowhere;
    Handle item = nullptr;
    // Above and below are decided by height alone, and only points between them are looked up as
    // items.
    if (point.y() < 0) {
        what = HitAbove;
    } else if (point.y() >= viewport()->height()) {
        what = HitBelow;
    } else if ((item = itemAt(point))) {
        QRect text;
        GetItemRect(item, text, true);
        const QRect row = visualItemRect(item);
        // The text rectangle starts with the icon. With the row at x 40 and an icon 16 wide, x 50
        // is on the icon and x 60 on the label; without an icon both are on the label.
        if (text.contains(point))
            what = point.x() < text.x() + iconSize().width() && !item->icon(0).isNull() ? HitOnIcon : HitOnLabel;
        else if (point.x() < row.x())
            what = HitOnIndent;
        else
            what = HitOnRight;
    }
    if (flags)
        *flags = what;
    return item;
}

bool CTreeCtrl::GetItemRect(Handle item, QRect& rect, bool textOnly) const
{
    if (!IsItem(item))
        return false;
    const QRect row = visualItemRect(item);
    // An item under a collapsed parent has no rectangle; the caller's rect is then left untouched.
    if (!row.isValid())
        return false;
    if (!textOnly) {
        rect = QRect(0, row.y(), viewport()->width(), row.height());
        return true;
    }
    const int icon = item->icon(0).isNull() ? 0 : iconSize().width() + 4;
    // Adds a gap of 4 after the icon and 6 of padding: an icon 16 wide and a text 50 wide give 76.
    rect = QRect(row.x(), row.y(), icon + fontMetrics().horizontalAdvance(item->text(0)) + 6, row.height());
    return true;
}

bool CTreeCtrl::EnsureVisible(Handle item)
{
    if (!IsItem(item))
        return false;
    scrollToItem(item);
    return true;
}

void CTreeCtrl::SetImageList(const CImageList* images, ImageListKind kind)
{
    // The state list is only remembered; item icons come from the normal list, so nothing needs
    // rebuilding.
    if (kind == ImagesState) {
        m_stateImages = images;
        return;
    }
    // Kept as a plain pointer and read again whenever an icon or drag image is built, so the list
    // must outlive its use here. A null list strips the icons from the items.
    m_images = images;
    if (images)
        setIconSize(images->ImageSize());
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it)
        ApplyIcon(*it);
}

const CImageList* CTreeCtrl::GetImageList(ImageListKind kind) const
{
    return kind == ImagesState ? m_stateImages : m_images;
}

void CTreeCtrl::ApplyIcon(Handle item)
{
    // Starts from an empty icon, so a picture that comes back null leaves no trace of the previous
    // one.
    QIcon icon;
    if (m_images) {
        const QImage normal = m_images->Image(item->data(0, kImageRole).toInt());
        const QImage selected = m_images->Image(item->data(0, kSelectedImageRole).toInt());
        if (!normal.isNull())
            icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        if (!selected.isNull())
            icon.addPixmap(QPixmap::fromImage(selected), QIcon::Selected);
    }
    item->setIcon(0, icon);
}

QImage CTreeCtrl::CreateDragImage(Handle item) const
{
    QRect rect;
    if (!GetItemRect(item, rect, true))
        return QImage();
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    int x = 0;
    if (m_images) {
        const QImage picture = m_images->Image(item->data(0, kImageRole).toInt());
        // Centres the picture in the row: 16 high in a row of 20 starts at 2.
        if (!picture.isNull())
            p.drawImage(0, (rect.height() - picture.height()) / 2, picture);
        x = iconSize().width() + 4;
    }
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(x, 0, rect.width() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, item->text(0));
    return image;
}
