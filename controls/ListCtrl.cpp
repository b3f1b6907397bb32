/*
 * Keeps the items in one vector and shows them as report rows, list columns or icon cells. Places
 * are worked out in content coordinates from CellSize, CurrentFlow and SlotPosition, then shifted
 * by the scroll bars into the client rectangles of GetItemRect, which hit-testing and painting
 * share. Inserting, deleting, resizing and new image lists end in Relayout, which places icons,
 * then the header, then the scroll ranges. Mouse and keys pass through the Default handlers to
 * SetItemState, which reports changes by ItemChanged. Icon views store a position per item, and
 * m_flow must describe the grid those positions came from.
 */
#include "controls/ListCtrl.h"

#include "controls/HeaderCtrl.h"
#include "controls/ImageList.h"
#include "controls/InPlaceEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kMargin = 2;

} // namespace

CListCtrl::CListCtrl(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setFocusProxy(this);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(false);
    m_header = new CHeaderCtrl(this);
    m_header->hide();
    ConnectHeader();
    Relayout();
}

CListCtrl::~CListCtrl() = default;

// Runs for each header the list gets, since connections end with the header they were made to. A
// new width or order set on the header reaches the layout through ItemChanged.
void CListCtrl::ConnectHeader()
{
    connect(m_header, &CHeaderCtrl::ItemChanged, this, [this](int) { Relayout(); });
    connect(m_header, &CHeaderCtrl::ItemClick, this, &CListCtrl::ColumnClick);
}

// Takes over the header as a child and fills it with the present columns and their order before
// the old one is deleted; pointers to the old header are dead afterwards. Null and the current
// header are ignored.
void CListCtrl::SetHeaderCtrl(CHeaderCtrl* header)
{
    if (!header || header == m_header)
        return;
    header->setParent(this);
    for (int i = 0; i < m_header->GetItemCount(); ++i) {
        HeaderItem item;
        m_header->GetItem(i, item);
        header->InsertItem(i, item);
    }
    header->SetOrderArray(m_header->GetOrderArray());
    delete m_header;
    m_header = header;
    ConnectHeader();
    Relayout();
}

void CListCtrl::SetView(View view)
{
    if (view == m_view)
        return;
    m_view = view;
    // Entering an icon view places all items afresh, even with auto-arrange off, because stored
    // positions may belong to the cell size of another view. m_view is set first, as the cell size
    // depends on it.
    if (IsIconView())
        Arrange();
    // The vertical bar counts rows in the report view and pixels in the icon views, so an old
    // value would mean another place.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    Relayout();
}

void CListCtrl::SetFullRowSelect(bool on)
{
    m_fullRowSelect = on;
    viewport()->update();
}

void CListCtrl::SetShowSelAlways(bool on)
{
    m_showSelAlways = on;
    viewport()->update();
}

void CListCtrl::SetAutoArrange(bool on)
{
    // Switching it on makes the layout below undo any hand placement at once; switching it off
    // leaves the icons where they are.
    m_autoArrange = on;
    Relayout();
}

void CListCtrl::Arrange()
{
    const Flow flow = CurrentFlow();
    for (int i = 0; i < GetItemCount(); ++i)
        m_items[i].position = SlotPosition(i, flow);
    // ItemsMeeting and UpdateScrollBars compute from m_flow, so it must be the flow the positions
    // were made with.
    m_flow = flow;
    m_handPlaced = false;
    UpdateScrollBars();
    viewport()->update();
}

// --- columns ---

int CListCtrl::InsertColumn(int column, const QString& heading, int format, int width)
{
    HeaderItem item;
    item.text = heading;
    item.width = width;
    item.format = HeaderItem::String | (format & HeaderItem::JustifyMask);
    const int index = m_header->InsertItem(column, item);
    if (index < 0)
        return -1;
    // Texts are stored by column index and an item may hold fewer than there are columns, so only
    // items reaching past the index shift: {a, b, c} with a column inserted at 1 becomes {a,
    // empty, b, c}. At index 0 nothing shifts, since the first text is the item's name.
    for (Item& it : m_items)
        if (index > 0 && static_cast<int>(it.texts.size()) > index)
            it.texts.insert(it.texts.begin() + index, QString());
    Relayout();
    return index;
}

bool CListCtrl::DeleteColumn(int column)
{
    if (!m_header->DeleteItem(column))
        return false;
    // The first text stays even when column 0 goes, because LabelWidth and DrawItem read
    // texts.front() without a check and need one text per item.
    for (Item& it : m_items)
        if (column > 0 && static_cast<int>(it.texts.size()) > column)
            it.texts.erase(it.texts.begin() + column);
    Relayout();
    return true;
}

int CListCtrl::GetColumnCount() const
{
    return m_header->GetItemCount();
}

int CListCtrl::GetColumnWidth(int column) const
{
    return m_header->ItemWidth(column);
}

bool CListCtrl::SetColumnWidth(int column, int width)
{
    return m_header->SetItemWidth(column, width);
}

// --- items ---

int CListCtrl::InsertItem(int index, const QString& text, int image)
{
    if (index < 0)
        return -1;
    index = std::min(index, GetItemCount());
    Item item;
    item.texts.push_back(text);
    item.image = image;
    if (IsIconView() && !m_autoArrange) {
        // The first grid slot no item takes.
        const Flow flow = CurrentFlow();
        // The search ends, because n items can occupy at most n of the distinct slots. Only an
        // exact match counts as taken, so an item moved a few pixels off its slot leaves that slot
        // free.
        for (int slot = 0;; ++slot) {
            const QPoint at = SlotPosition(slot, flow);
            const bool taken =
                std::any_of(m_items.begin(), m_items.end(), [&](const Item& other) { return other.position == at; });
            if (!taken) {
                item.position = at;
                break;
            }
        }
    }
    m_items.insert(m_items.begin() + index, item);
    // An insertion can only widen the cached width, so comparing the new text is enough; -1 means
    // not measured and stays.
    if (m_labelWidth >= 0)
        m_labelWidth = std::max(m_labelWidth, fontMetrics().horizontalAdvance(text));
    // The mark follows its item: with the mark on 3, inserting at 2 moves it to 4.
    if (m_selectionMark >= index)
        ++m_selectionMark;
    Relayout(index);
    return index;
}

bool CListCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_items.erase(m_items.begin() + index);
    // The deleted name may have been the widest, so the width has to be measured again.
    m_labelWidth = -1;
    if (m_selectionMark == index)
        m_selectionMark = -1;
    else if (m_selectionMark > index)
        --m_selectionMark;
    // The remembered press could now point at another item or past the end; -1 keeps a further
    // move from starting a drag.
    m_pressItem = -1;
    m_pendingSelectOnly = -1;
    Relayout(index);
    return true;
}

bool CListCtrl::DeleteAllItems()
{
    // An editor open over a cell goes with the items: its result belonged to them.
    CInPlaceEditor::DropAll(viewport());
    m_items.clear();
    m_labelWidth = -1;
    m_selectionMark = -1;
    m_pressItem = -1;
    m_pendingSelectOnly = -1;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    Relayout();
    return true;
}

QString CListCtrl::GetItemText(int item, int subItem) const
{
    if (item < 0 || item >= GetItemCount() || subItem < 0)
        return QString();
    const auto& texts = m_items[item].texts;
    return subItem < static_cast<int>(texts.size()) ? texts[subItem] : QString();
}

// Text 0 can be set with no columns at all, as the icon and list views show it alone; a later text
// needs its column. Missing texts in between become empty: text 3 on an item with one text grows
// it to four.
bool CListCtrl::SetItemText(int item, int subItem, const QString& text)
{
    if (item < 0 || item >= GetItemCount() || subItem < 0 || (subItem > 0 && subItem >= GetColumnCount()))
        return false;
    auto& texts = m_items[item].texts;
    if (static_cast<int>(texts.size()) <= subItem)
        texts.resize(subItem + 1);
    texts[subItem] = text;
    if (subItem == 0)
        m_labelWidth = -1;
    viewport()->update();
    return true;
}

quintptr CListCtrl::GetItemData(int item) const
{
    return item >= 0 && item < GetItemCount() ? m_items[item].data : 0;
}

bool CListCtrl::SetItemData(int item, quintptr data)
{
    if (item < 0 || item >= GetItemCount())
        return false;
    m_items[item].data = data;
    return true;
}

int CListCtrl::GetItemImage(int item) const
{
    return item >= 0 && item < GetItemCount() ? m_items[item].image : -1;
}

bool CListCtrl::SetItemImage(int item, int image)
{
    if (item < 0 || item >= GetItemCount())
        return false;
    m_items[item].image = image;
    viewport()->update();
    return true;
}

unsigned CListCtrl::GetItemState(int item, unsigned mask) const
{
    return item >= 0 && item < GetItemCount() ? m_items[item].state & mask : 0;
}

bool CListCtrl::SetItemState(int item, unsigned state, unsigned mask)
{
    // -1 addresses all items, without the one-focus and single-selection rules applied further
    // down.
    if (item < -1 || item >= GetItemCount())
        return false;
    auto apply = [&](int i) {
        const unsigned old = m_items[i].state;
        // Bits outside the mask keep their value, and an item whose state stays the same sends no
        // ItemChanged.
        const unsigned now = (old & ~mask) | (state & mask);
        if (now == old)
            return;
        m_items[i].state = now;
        emit ItemChanged(i, old, now);
    };
    if (item == -1) {
        for (int i = 0; i < GetItemCount(); ++i)
            apply(i);
    } else {
        // One focused item; one selected item in a single-selection list.
        unsigned exclusive = (state & mask & StateFocused);
        if (m_singleSelection)
            exclusive |= (state & mask & StateSelected);
        // Only bits being set are exclusive, so clearing focus or selection on one item leaves the
        // others alone. The others lose the bit first, so listeners hear of the old item before
        // the new one.
        if (exclusive)
            for (int i = 0; i < GetItemCount(); ++i)
                if (i != item && (m_items[i].state & exclusive)) {
                    const unsigned old = m_items[i].state;
                    m_items[i].state &= ~exclusive;
                    emit ItemChanged(i, old, m_items[i].state);
                }
        apply(item);
    }
    viewport()->update();
    return true;
}

int CListCtrl::GetNextItem(int start, unsigned flags) const
{
    // Starts after the given item, so -1 searches from the first, and passing back the last result
    // walks through the matches. An item must have all the flags asked for.
    for (int i = std::max(0, start + 1); i < GetItemCount(); ++i)
        if ((m_items[i].state & flags) == flags)
            return i;
    return -1;
}

int CListCtrl::GetSelectedCount() const
{
    return static_cast<int>(
        std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.state & StateSelected; }));
}

// --- geometry ---

int CListCtrl::RowHeight() const
{
    const int image = m_smallImages ? m_smallImages->ImageSize().height() : 0;
    return std::max(fontMetrics().height(), image) + 4;
}

QSize CListCtrl::CellSize() const
{
    const int line = fontMetrics().height();
    switch (m_view) {
    case ViewIcon: {
        const QSize image = m_normalImages ? m_normalImages->ImageSize() : QSize(32, 32);
        // With 32 by 32 images and a line height of 15 the width is max(75, 32 + 43) = 75 and the
        // height 32 + 6 + 30 + 4 = 72, room for two lines of name.
        return QSize(std::max(75, image.width() + 43), image.height() + 6 + 2 * line + 4);
    }
    case ViewSmallIcon:
    case ViewList: {
        const QSize image = m_smallImages ? m_smallImages->ImageSize() : QSize(16, 16);
        // The longest name sets the width of the cells, held between 60 and 200 so that one long
        // name does not spread them; longer ones are elided. A label of 100 with images 16 wide
        // gives 16 + 6 + 100 + 6 = 128.
        const int label = std::max(60, LabelWidth());
        return QSize(image.width() + 6 + std::min(label, 200) + 6, std::max(image.height(), line) + 4);
    }
    case ViewReport: break;
    }
    return QSize(m_header->TotalWidth(), RowHeight());
}

int CListCtrl::LabelWidth() const
{
    // Measured on demand and kept until a deletion, a new first text or another font sets it back
    // to -1.
    if (m_labelWidth < 0) {
        const QFontMetrics metrics = fontMetrics();
        m_labelWidth = 0;
        for (const Item& item : m_items)
            m_labelWidth = std::max(m_labelWidth, metrics.horizontalAdvance(item.texts.front()));
    }
    return m_labelWidth;
}

CListCtrl::Flow CListCtrl::CurrentFlow() const
{
    Flow flow;
    flow.cell = CellSize();
    if (m_view == ViewList) {
        // perLine counts rows in a column here, and cells in a row in the icon views: 300 pixels
        // with cells 20 high give 15.
        flow.perLine = std::max(1, viewport()->height() / std::max(1, flow.cell.height()));
    } else if (IsIconView()) {
        // The width the items flow in leaves room for a vertical scroll bar, so that the bar
        // coming and going does not change the arrangement.
        const int width = maximumViewportSize().width() - verticalScrollBar()->sizeHint().width() - 2 * kMargin;
        flow.perLine = std::max(1, width / std::max(1, flow.cell.width()));
    }
    return flow;
}

QPoint CListCtrl::SlotPosition(int slot, const Flow& flow) const
{
    const QSize& cell = flow.cell;
    if (m_view == ViewReport)
        return QPoint(0, slot * cell.height());
    // Columns fill from top to bottom: with 15 rows, slot 17 is column 1, row 2.
    if (m_view == ViewList)
        return QPoint((slot / flow.perLine) * cell.width(), (slot % flow.perLine) * cell.height());
    return QPoint(kMargin + (slot % flow.perLine) * cell.width(), kMargin + (slot / flow.perLine) * cell.height());
}

// Tells whether an item's place follows from its index. Where it does, ranges and extents come
// from arithmetic; icons that are hand placed, or not auto-arranged, may lie anywhere and have to
// be looked at one by one.
bool CListCtrl::InSlotOrder() const
{
    return !IsIconView() || (m_autoArrange && !m_handPlaced);
}

// Narrows painting and hit-testing to a half-open index range that may hold items outside the
// rectangle, so callers test each one. In a report with rows 20 high, content from 45 to 85
// touches rows 2 to 4 and yields {1, 6}.
std::pair<int, int> CListCtrl::ItemsMeeting(const QRect& client) const
{
    const int count = GetItemCount();
    if (count == 0 || !InSlotOrder())
        return {0, count};
    const QRect content = client.translated(ScrollX(), ScrollYPixels());
    // The lines the rectangle meets, and one more on each side.
    auto lines = [](int from, int to, int origin, int size) {
        size = std::max(1, size);
        return std::pair<qint64, qint64>(std::max(0, (from - origin) / size - 1), std::max(0, (to - origin) / size + 2));
    };
    // 64 bits, since a line number times perLine can exceed int before it is cut to the item
    // count.
    std::pair<qint64, qint64> range;
    if (m_view == ViewReport) {
        range = lines(content.top(), content.bottom(), 0, RowHeight());
    } else if (m_view == ViewList) {
        const Flow flow = CurrentFlow();
        const auto [first, last] = lines(content.left(), content.right(), 0, flow.cell.width());
        range = {first * flow.perLine, last * flow.perLine};
    } else {
        // Placed by the flow of the last layout.
        const auto [first, last] = lines(content.top(), content.bottom(), kMargin, m_flow.cell.height());
        range = {first * m_flow.perLine, last * m_flow.perLine};
    }
    return {int(std::min<qint64>(range.first, count)), int(std::min<qint64>(range.second, count))};
}

int CListCtrl::ScrollYPixels() const
{
    // The bar counts whole rows here, so value 3 with rows 20 high means 60 pixels.
    if (m_view == ViewReport)
        return verticalScrollBar()->value() * RowHeight();
    if (m_view == ViewList)
        return 0;
    return verticalScrollBar()->value();
}

int CListCtrl::ScrollX() const
{
    return horizontalScrollBar()->value();
}

QPoint CListCtrl::ToClient(const QPoint& content) const
{
    return content - QPoint(ScrollX(), ScrollYPixels());
}

bool CListCtrl::GetItemPosition(int item, QPoint& position) const
{
    if (item < 0 || item >= GetItemCount())
        return false;
    position = IsIconView() ? ToClient(m_items[item].position) : ToClient(SlotPosition(item));
    return true;
}

bool CListCtrl::SetItemPosition(int item, const QPoint& position)
{
    if (item < 0 || item >= GetItemCount() || !IsIconView())
        return false;
    m_items[item].position = position + QPoint(ScrollX(), ScrollYPixels());
    // Turns off the index arithmetic of InSlotOrder; with auto-arrange on, the next Relayout puts
    // the icon back in its slot.
    m_handPlaced = true;
    UpdateScrollBars();
    viewport()->update();
    return true;
}

bool CListCtrl::GetItemRect(int item, QRect& rect, RectPart part) const
{
    if (item < 0 || item >= GetItemCount())
        return false;
    const QSize cell = CellSize();
    QPoint at;
    GetItemPosition(item, at);
    const QRect bounds(at, cell);
    if (part == RectBounds) {
        rect = bounds;
        return true;
    }
    const IListImages* images = m_view == ViewIcon ? m_normalImages : m_smallImages;
    const QSize image = images ? images->ImageSize() : QSize(0, 0);
    QRect icon;
    QRect label;
    if (m_view == ViewIcon) {
        // In a cell 75 by 72 with 32 by 32 images the icon starts 21 in and 2 down, and the label
        // starts 36 down and is 34 high. Without an image list the icon is empty and the label
        // takes its height.
        icon = QRect(bounds.x() + (bounds.width() - image.width()) / 2, bounds.y() + 2, image.width(), image.height());
        label = QRect(bounds.x() + 2, bounds.y() + image.height() + 4, bounds.width() - 4,
                      bounds.height() - image.height() - 6);
    } else {
        QRect column(bounds.x(), bounds.y(), bounds.width(), bounds.height());
        // In a report the icon and label sit in column 0, wherever the display order has put it.
        // The header's rectangles are already scrolled, by the same offset as the rows.
        if (m_view == ViewReport && m_header->GetItemRect(0, column))
            column = QRect(column.x(), bounds.y(), column.width(), bounds.height());
        icon = QRect(column.x() + 2, bounds.y() + (bounds.height() - image.height()) / 2, image.width(),
                     image.height());
        const int left = icon.x() + image.width() + 2;
        label = QRect(left, bounds.y(), std::max(0, column.x() + column.width() - left), bounds.height());
    }
    rect = part == RectIcon ? icon : label;
    return true;
}

bool CListCtrl::GetSubItemRect(int item, int subItem, QRect& rect) const
{
    QRect bounds;
    QRect column;
    if (!GetItemRect(item, bounds) || m_view != ViewReport || !m_header->GetItemRect(subItem, column))
        return false;
    rect = QRect(column.x(), bounds.y(), column.width(), bounds.height());
    return true;
}

int CListCtrl::HitTest(const QPoint& point, unsigned* flags) const
{
    if (flags)
        *flags = HitNowhere;
    const auto [first, last] = ItemsMeeting(QRect(point, QSize(1, 1)));
    // Searches backwards, because later items are painted over earlier ones and the topmost of
    // overlapping icons should answer.
    for (int i = last - 1; i >= first; --i) {
        QRect icon;
        QRect label;
        GetItemRect(i, icon, RectIcon);
        GetItemRect(i, label, RectLabel);
        bool hit = icon.contains(point) || label.contains(point);
        if (m_view == ViewIcon)
            hit = hit || icon.united(label).contains(point); // the gap between them too
        // The whole row or cell counts in these views, and what is not the icon is reported as
        // label, further columns included.
        if (m_view == ViewReport || m_view == ViewList) {
            QRect bounds;
            GetItemRect(i, bounds);
            hit = bounds.contains(point);
        }
        if (!hit)
            continue;
        if (flags)
            *flags = icon.contains(point) ? HitOnIcon : HitOnLabel;
        return i;
    }
    return -1;
}

int CListCtrl::GetTopIndex() const
{
    if (m_view == ViewReport)
        return std::min(verticalScrollBar()->value(), std::max(0, GetItemCount() - 1));
    if (m_view == ViewList) {
        const QSize cell = CellSize();
        const int rows = std::max(1, viewport()->height() / std::max(1, cell.height()));
        // Whole columns scrolled away times rows per column: 260 pixels with cells 128 wide and 15
        // rows give 2 * 15 = 30.
        return std::min(GetItemCount(), ScrollX() / std::max(1, cell.width()) * rows);
    }
    return 0;
}

int CListCtrl::GetCountPerPage() const
{
    if (m_view == ViewReport)
        return std::max(1, viewport()->height() / RowHeight());
    if (m_view == ViewList) {
        const QSize cell = CellSize();
        return std::max(1, viewport()->height() / std::max(1, cell.height())) *
               std::max(1, viewport()->width() / std::max(1, cell.width()));
    }
    return GetItemCount();
}

bool CListCtrl::EnsureVisible(int item, bool partialOk)
{
    QRect bounds;
    if (!GetItemRect(item, bounds))
        return false;
    if (m_view == ViewReport) {
        const int top = verticalScrollBar()->value();
        const int page = GetCountPerPage();
        // The bar moves by rows, and an item below the page becomes its last full row: item 25
        // with 10 rows per page scrolls to 25 - 10 + 1 = 16. partialOk makes no difference here.
        if (item < top)
            verticalScrollBar()->setValue(item);
        else if (item >= top + page)
            verticalScrollBar()->setValue(item - page + 1);
        return true;
    }
    const QRect client = viewport()->rect();
    if (partialOk && client.intersects(bounds))
        return true;
    if (m_view != ViewList) {
        // Bounds are in client coordinates, so the part sticking out is just the distance to
        // scroll.
        if (bounds.top() < 0)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + bounds.top());
        else if (bounds.bottom() > client.bottom())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + bounds.bottom() - client.bottom());
    }
    if (bounds.left() < 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + bounds.left());
    else if (bounds.right() > client.right())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + bounds.right() - client.right());
    return true;
}

bool CListCtrl::Scroll(const QSize& delta)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + delta.width());
    if (m_view == ViewReport) {
        int rows = delta.height() / RowHeight();
        // A distance shorter than a row still moves one row, so that small steps are not lost: 10
        // pixels with rows 20 high give 1, 50 give 2.
        if (rows == 0 && delta.height() != 0)
            rows = delta.height() > 0 ? 1 : -1;
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
    } else if (m_view != ViewList) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + delta.height());
    }
    return true;
}

QRect CListCtrl::GetViewRect() const
{
    QRect all;
    for (int i = 0; i < GetItemCount(); ++i) {
        QRect bounds;
        GetItemRect(i, bounds);
        all = all.united(bounds);
    }
    return all;
}

// --- layout ---

void CListCtrl::UpdateScrollBars()
{
    const QSize viewportSize = viewport()->size();
    const QSize cell = CellSize();
    if (m_view == ViewReport) {
        const int page = std::max(1, viewportSize.height() / RowHeight());
        // 100 items with 10 full rows showing give 0 to 90, where the last item is the bottom full
        // row.
        verticalScrollBar()->setRange(0, std::max(0, GetItemCount() - page));
        verticalScrollBar()->setPageStep(page);
        verticalScrollBar()->setSingleStep(1);
        horizontalScrollBar()->setRange(0, std::max(0, m_header->TotalWidth() - viewportSize.width()));
        horizontalScrollBar()->setPageStep(std::max(1, viewportSize.width()));
        horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
        return;
    }
    int right = 0;
    int bottom = 0;
    auto reach = [&](const QPoint& at) {
        right = std::max(right, at.x() + cell.width() + kMargin);
        bottom = std::max(bottom, at.y() + cell.height() + kMargin);
    };
    const int count = GetItemCount();
    if (count > 0 && InSlotOrder()) {
        // Slots fill line by line: the last slot and the end of the first line reach farthest.
        const Flow flow = IsIconView() ? m_flow : CurrentFlow();
        // With 17 items in rows of 8, slot 16 gives the bottom and slot 7 the right edge. Icons
        // use m_flow, the grid they were really placed in.
        reach(SlotPosition(count - 1, flow));
        reach(SlotPosition(std::min(count, flow.perLine) - 1, flow));
    } else {
        for (int i = 0; i < count; ++i)
            reach(IsIconView() ? m_items[i].position : SlotPosition(i));
    }
    if (m_view == ViewList) {
        verticalScrollBar()->setRange(0, 0);
    } else {
        verticalScrollBar()->setRange(0, std::max(0, bottom - viewportSize.height()));
        verticalScrollBar()->setPageStep(std::max(1, viewportSize.height()));
        verticalScrollBar()->setSingleStep(std::max(1, cell.height() / 2));
    }
    horizontalScrollBar()->setRange(0, std::max(0, right - viewportSize.width()));
    horizontalScrollBar()->setPageStep(std::max(1, viewportSize.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, cell.width() / 2));
}

void CListCtrl::LayoutHeader()
{
    if (m_view != ViewReport) {
        m_header->hide();
        if (viewportMargins().top() != 0)
            setViewportMargins(0, 0, 0, 0);
        return;
    }
    const int height = m_header->LayoutHeight(viewport()->width());
    // Set only when it differs: a new margin resizes the viewport, whose resize event calls
    // Relayout and so this method again.
    if (viewportMargins().top() != height)
        setViewportMargins(0, height, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.x(), area.y() - height, area.width(), height);
    m_header->SetOffset(ScrollX());
    m_header->show();
}

// Icon positions are rewritten from the given item on, the first whose slot can have changed.
// Report and list views work their places out when asked, and with auto-arrange off icons stay
// where they are.
void CListCtrl::Relayout(int from)
{
    if (IsIconView() && m_autoArrange) {
        const Flow flow = CurrentFlow();
        // Another cell size or line length can move earlier slots too, and hand placement may have
        // touched any item.
        if (flow != m_flow || m_handPlaced)
            from = 0;
        m_flow = flow;
        m_handPlaced = false;
        for (int i = std::max(0, from); i < GetItemCount(); ++i)
            m_items[i].position = SlotPosition(i, flow);
    }
    // The header takes height from the viewport, so it goes before the scroll ranges, which depend
    // on that height.
    LayoutHeader();
    UpdateScrollBars();
    viewport()->update();
}

void CListCtrl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

bool CListCtrl::viewportEvent(QEvent* event)
{
    // The viewport can change size while the control does not, when a scroll bar comes or goes or
    // the header's margin changes.
    if (event->type() == QEvent::Resize) {
        const bool result = QAbstractScrollArea::viewportEvent(event);
        Relayout();
        return result;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CListCtrl::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_labelWidth = -1;
        Relayout();
    }
}

void CListCtrl::scrollContentsBy(int, int)
{
    // The deltas are not used, since the vertical one counts rows in a report. The header needs
    // the offset before the repaint, because report cells take their horizontal place from it.
    m_header->SetOffset(ScrollX());
    viewport()->update();
}

// Keeps the pointer only, so the images must outlive the list or be replaced first; null means no
// pictures. The layout is redone because the image size goes into the cell size.
void CListCtrl::SetImageList(const IListImages* images, ImageListKind kind)
{
    (kind == ImagesNormal ? m_normalImages : m_smallImages) = images;
    Relayout();
}

const IListImages* CListCtrl::GetImageList(ImageListKind kind) const
{
    return kind == ImagesNormal ? m_normalImages : m_smallImages;
}

// --- selection ---

void CListCtrl::SelectOnly(int item)
{
    // Others are cleared through SetItemState, so that each one losing the selection is reported;
    // -1 just clears the selection.
    for (int i = 0; i < GetItemCount(); ++i)
        if (i != item && (m_items[i].state & StateSelected))
            SetItemState(i, 0, StateSelected);
    if (item >= 0)
        SetItemState(item, StateSelected, StateSelected);
}

void CListCtrl::SelectRange(int from, int to)
{
    // Items outside the range are deselected, so a new range replaces the old selection. The ends
    // may come in either order.
    if (from > to)
        std::swap(from, to);
    for (int i = 0; i < GetItemCount(); ++i)
        SetItemState(i, i >= from && i <= to ? StateSelected : 0, StateSelected);
}

void CListCtrl::SetFocusItem(int item)
{
    if (item >= 0)
        SetItemState(item, StateFocused, StateFocused);
}

void CListCtrl::MoveFocusTo(int item, Qt::KeyboardModifiers modifiers)
{
    if (GetItemCount() == 0)
        return;
    item = std::clamp(item, 0, GetItemCount() - 1);
    // Shift extends from the mark and leaves it there: with mark 3, a move to 6 selects 3 to 6,
    // and a further move to 4 leaves 3 and 4. Ctrl moves the focus alone. A plain move selects the
    // item and sets the mark.
    if ((modifiers & Qt::ShiftModifier) && !m_singleSelection) {
        SelectRange(m_selectionMark < 0 ? item : m_selectionMark, item);
    } else if (!(modifiers & Qt::ControlModifier)) {
        SelectOnly(item);
        m_selectionMark = item;
    }
    SetFocusItem(item);
    EnsureVisible(item, false);
}

// --- input ---

void CListCtrl::OnBeginDrag(int item, const QPoint& pressPoint)
{
    emit BeginDrag(item, pressPoint);
}

// Called after the item and its focus frame are painted, so what is drawn here lies on top.
void CListCtrl::OnItemPostPaint(QPainter&, int) {}

void CListCtrl::DefaultMousePress(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const int item = HitTest(point);
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->button() == Qt::RightButton) {
        // A right press inside the selection keeps it, so that a command for several items can
        // follow; on another item it selects that one.
        if (item >= 0 && !(m_items[item].state & StateSelected)) {
            SelectOnly(item);
            m_selectionMark = item;
            SetFocusItem(item);
        }
        emit RightClicked(item, point);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // These four fields carry the press over to the move and release handlers, which tell a click
    // from a drag by them.
    m_pressItem = item;
    m_pressPoint = point;
    m_dragStarted = false;
    m_pendingSelectOnly = -1;
    if (item < 0) {
        if (!(mods & Qt::ControlModifier))
            SetItemState(-1, 0, StateSelected);
        return;
    }
    if ((mods & Qt::ControlModifier) && !m_singleSelection) {
        SetItemState(item, (m_items[item].state & StateSelected) ? 0 : StateSelected, StateSelected);
        m_selectionMark = item;
    } else if ((mods & Qt::ShiftModifier) && !m_singleSelection) {
        SelectRange(m_selectionMark < 0 ? item : m_selectionMark, item);
    } else if (m_items[item].state & StateSelected) {
        // With items 2, 3 and 4 selected, a press on 3 changes nothing yet; DefaultMouseRelease
        // reduces the selection to 3 unless a drag has begun.
        m_pendingSelectOnly = item; // kept for a drag of the whole selection
        m_selectionMark = item;
    } else {
        SelectOnly(item);
        m_selectionMark = item;
    }
    SetFocusItem(item);
}

void CListCtrl::DefaultMouseMove(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_pressItem < 0 || m_dragStarted)
        return;
    if ((event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // Set before the handler runs, so that moves arriving meanwhile start no second drag and the
    // release after it sends no Clicked.
    m_dragStarted = true;
    m_pendingSelectOnly = -1;
    OnBeginDrag(m_pressItem, m_pressPoint);
}

void CListCtrl::DefaultMouseRelease(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_pendingSelectOnly >= 0 && !m_dragStarted)
        SelectOnly(m_pendingSelectOnly);
    // Reports the item pressed, not the one under the pointer now; -1 stands for empty space.
    if (!m_dragStarted)
        emit Clicked(m_pressItem, event->position().toPoint());
    m_pendingSelectOnly = -1;
    m_pressItem = -1;
    m_dragStarted = false;
}

void CListCtrl::DefaultKeyPress(QKeyEvent* event)
{
    const int count = GetItemCount();
    int focused = GetNextItem(-1, NextFocused);
    const Qt::KeyboardModifiers mods = event->modifiers();
    int columns = 1;
    int rows = 1;
    if (IsIconView()) {
        const int cellWidth = std::max(1, CellSize().width());
        // Has to give the same number as perLine in CurrentFlow, or Up and Down would miss the
        // cell straight above or below.
        columns = std::max(1, (maximumViewportSize().width() - verticalScrollBar()->sizeHint().width() - 2 * kMargin) /
                                  cellWidth);
    } else if (m_view == ViewList) {
        rows = std::max(1, viewport()->height() / std::max(1, CellSize().height()));
    }
    // -2 means the key moves no focus. Targets past the end are cut back below: PageDown from 95
    // with 10 per page and 100 items goes to 99.
    int target = -2;
    switch (event->key()) {
    case Qt::Key_Up: target = focused - (IsIconView() ? columns : 1); break;
    case Qt::Key_Down: target = focused < 0 ? 0 : focused + (IsIconView() ? columns : 1); break;
    case Qt::Key_Left:
        // The focus covers a whole row here, so the keys scroll sideways instead; in the list view
        // they step by one column of rows.
        if (m_view == ViewReport)
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else
            target = focused - (m_view == ViewList ? rows : 1);
        break;
    case Qt::Key_Right:
        if (m_view == ViewReport)
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        else
            target = focused < 0 ? 0 : focused + (m_view == ViewList ? rows : 1);
        break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count - 1; break;
    case Qt::Key_PageUp: target = focused - GetCountPerPage(); break;
    case Qt::Key_PageDown: target = focused + GetCountPerPage(); break;
    case Qt::Key_Space:
        if (focused >= 0) {
            const bool selected = m_items[focused].state & StateSelected;
            if (mods & Qt::ControlModifier)
                SetItemState(focused, selected ? 0 : StateSelected, StateSelected);
            else
                SelectOnly(focused);
            m_selectionMark = focused;
        }
        return;
    default: event->ignore(); return;
    }
    if (target != -2 && count > 0)
        MoveFocusTo(std::clamp(target, 0, count - 1), mods);
}

void CListCtrl::mousePressEvent(QMouseEvent* event)
{
    DefaultMousePress(event);
}

void CListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    DefaultMouseMove(event);
}

void CListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    DefaultMouseRelease(event);
}

// Replaces Qt's default, which treats a double click as another press, so the second press leaves
// the selection and the drag state alone.
void CListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    emit DoubleClicked(HitTest(point), point);
}

void CListCtrl::keyPressEvent(QKeyEvent* event)
{
    DefaultKeyPress(event);
}

// The highlight and the focus frame depend on hasFocus, so both need painting again when it
// changes.
void CListCtrl::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CListCtrl::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// --- painting ---

void CListCtrl::DrawItem(QPainter& p, int item, const QRect& bounds, bool highlight) const
{
    const Item& it = m_items[item];
    // Lets the item be drawn away from its place: parts are computed where the item is and moved
    // by the difference. PaintItems gets a shift of zero; an item at (0, 60) drawn at (0, 0) gets
    // (0, -60).
    const QPoint shift = bounds.topLeft() - [&] {
        QRect own;
        GetItemRect(item, own);
        return own.topLeft();
    }();
    auto part = [&](RectPart which) {
        QRect r;
        GetItemRect(item, r, which);
        return r.translated(shift);
    };
    const QPalette& pal = palette();
    const bool selected = highlight && (it.state & (StateSelected | StateDropHilited));
    const QColor textColour = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    const IListImages* images = m_view == ViewIcon ? m_normalImages : m_smallImages;
    const QRect icon = part(RectIcon);
    const QRect label = part(RectLabel);
    if (images && it.image >= 0)
        images->Draw(p, it.image, icon.topLeft());
    p.setFont(font());
    if (m_view == ViewReport) {
        if (selected)
            p.fillRect(m_fullRowSelect ? bounds : label, pal.color(QPalette::Highlight));
        for (int column = 0; column < GetColumnCount(); ++column) {
            QRect cell;
            if (!m_header->GetItemRect(column, cell))
                continue;
            cell = QRect(cell.x() + shift.x(), bounds.y(), cell.width(), bounds.height());
            if (column == 0)
                cell.setLeft(label.left());
            HeaderItem format;
            m_header->GetItem(column, format);
            int align = Qt::AlignVCenter | Qt::AlignLeft;
            if ((format.format & HeaderItem::JustifyMask) == HeaderItem::Right)
                align = Qt::AlignVCenter | Qt::AlignRight;
            else if ((format.format & HeaderItem::JustifyMask) == HeaderItem::Center)
                align = Qt::AlignCenter;
            const QRect text = cell.adjusted(4, 0, -4, 0);
            // Without full-row selection only the first label is filled, so the other columns keep
            // the normal text colour.
            const bool inSelection = selected && (m_fullRowSelect || column == 0);
            p.setPen(inSelection ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
            p.drawText(text, align,
                       fontMetrics().elidedText(GetItemText(item, column), Qt::ElideRight, std::max(0, text.width())));
        }
        return;
    }
    const QString& text = it.texts.front();
    if (m_view == ViewIcon) {
        // As many lines as the label holds, broken between words where it can; a name
        // still longer ends in an ellipsis.
        const QFontMetrics metrics = fontMetrics();
        const int room = std::max(0, label.width() - 4);
        const QStringList lines = IconLabelLines(text, font(), room, std::max(1, label.height() / metrics.lineSpacing()));
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // The highlight hugs the widest line with 2 pixels on each side: a label 71 wide with a
        // line of 51 is filled from 8 in, 55 wide.
        const QRect shown(label.x() + (label.width() - widest) / 2 - 2, label.y(), widest + 4,
                          int(lines.size()) * metrics.lineSpacing());
        if (selected)
            p.fillRect(shown.intersected(label), pal.color(QPalette::Highlight));
        p.setPen(textColour);
        for (int n = 0; n < lines.size(); ++n)
            p.drawText(QRect(label.x(), label.y() + n * metrics.lineSpacing(), label.width(), metrics.lineSpacing()),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, lines[n]);
        return;
    }
    const QString elided = fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, label.width() - 4));
    const QRect shown(label.x(), label.y(), fontMetrics().horizontalAdvance(elided) + 4, label.height());
    if (selected)
        p.fillRect(shown, pal.color(QPalette::Highlight));
    p.setPen(textColour);
    p.drawText(shown.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, elided);
}

QStringList CListCtrl::IconLabelLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // A word wider than the line is broken inside instead of running out of it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last line allowed takes all the text that is left, not just what fits, so that
        // elidedText ends it in an ellipsis only when something is cut.
        if (n == maxLines - 1) {
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // The space at a break would push a centred line off the middle.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void CListCtrl::PaintItems(QPainter& p, const QRect& clip)
{
    p.fillRect(clip, palette().color(QPalette::Base));
    // Without focus the selection is hidden unless m_showSelAlways is set; a drop target is
    // highlighted in either case.
    const bool showSelection = hasFocus() || m_showSelAlways;
    const auto [first, last] = ItemsMeeting(clip);
    for (int i = first; i < last; ++i) {
        QRect bounds;
        GetItemRect(i, bounds);
        if (!bounds.intersects(clip))
            continue;
        const bool highlight = showSelection || (m_items[i].state & StateDropHilited);
        DrawItem(p, i, bounds, highlight);
        if (hasFocus() && (m_items[i].state & StateFocused)) {
            QRect focus = bounds;
            if (!(m_view == ViewReport && m_fullRowSelect))
                GetItemRect(i, focus, RectLabel);
            p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            // An outline drawn with a pen of 1 covers one pixel more than the rectangle each way,
            // so it is shrunk to stay inside.
            p.drawRect(focus.adjusted(0, 0, -1, -1));
        }
        OnItemPostPaint(p, i);
    }
}

void CListCtrl::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    PaintItems(p, event->rect());
}

QImage CListCtrl::CreateDragImage(int item) const
{
    QRect bounds;
    if (!GetItemRect(item, bounds))
        return QImage();
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    // The item is drawn without highlight on a transparent ground, so that only its picture and
    // texts show while it is dragged.
    image.fill(Qt::transparent);
    QPainter p(&image);
    DrawItem(p, item, QRect(QPoint(0, 0), bounds.size()), false);
    return image;
}
