/*
 * Paints a column header and handles its mouse work: sizing at the dividers, moving columns by
 * dragging, and fitting the widths to the parent. Next to the base class's items it keeps
 * m_itemsEx, one record per column by index, with limits, flags and tooltip. A press decides
 * between column and divider; moves then either go to the base for sizing or drive a floating
 * picture and a drop marker, and the release commits the new order or refits the columns. Column
 * indexes and display positions are different numbers, converted by IndexToOrder and OrderToIndex.
 * The flags m_resizing and m_autoSizing keep layout from starting another fit while widths are
 * being changed.
 */
#include "controls/CtrlListHeader.h"

#include "controls/ImageList.h"
#include "controls/SysColors.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QToolTip>

#include <algorithm>

namespace {

// Places an overlay at a global point and shows it on top.
void ShowOverlayAt(QWidget* widget, const QPoint& global)
{
    // move() works in the parent's coordinates, so the overlay must already have a parent when it
    // gets here.
    widget->move(widget->parentWidget()->mapFromGlobal(global));
    widget->raise();
    widget->show();
}

} // namespace

// The floating picture of the dragged column.
class CCtrlListHeader::DragWindowImpl : public QWidget {
public:
    DragWindowImpl(CCtrlListHeader* header, int column) : m_header(header), m_column(column)
    {
        // Has to come before setGeometry, which needs the parent widget.
        MakeDragOverlay(this, header); // no window of its own: a modal dialog cannot block it
        // The item is fetched once, so the picture keeps the content the column had when the drag
        // began.
        m_header->GetItem(column, m_item);
        QRect r;
        m_header->GetItemRect(column, r);
        setGeometry(QRect(parentWidget()->mapFromGlobal(m_header->mapToGlobal(r.topLeft())), r.size()));
        setFont(m_header->font());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, m_header->m_face);
        p.setPen(m_header->m_highlight);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(m_header->m_shadow);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setFont(font());
        const int spacing = m_header->m_spacing;
        bool ascending = false;
        const bool sorted = m_header->GetSortColumn(&ascending) == m_column;
        // Uses the header's own drawing with the same side spacing, so the picture matches the
        // column, sort arrow included.
        m_header->DrawHeaderItem(p, r.adjusted(spacing, 0, -spacing, 0), m_item, sorted, ascending);
    }

private:
    CCtrlListHeader* m_header;
    int m_column;
    HeaderItem m_item;
};

// The two arrows above and below the header at the drop place.
class CCtrlListHeader::DropMarkerImpl : public QWidget {
public:
    DropMarkerImpl(const QColor& colour, QWidget* header) : m_colour(colour)
    {
        MakeDragOverlay(this, header);
        // The marker is 20 pixels taller than the header and gets centred on it, so it stands out
        // 10 above and below. For a header 20 high, h is 40 and the header covers rows 10 to 29;
        // the arrow tips at 9 and 30 lie just outside it.
        const int h = header->height() + 20;
        resize(12, h);
        const QPolygon top({QPoint(8, 0), QPoint(8, 4), QPoint(11, 4), QPoint(6, 9), QPoint(1, 4), QPoint(4, 4),
                            QPoint(4, 0)});
        const QPolygon bottom({QPoint(4, h), QPoint(4, h - 4), QPoint(0, h - 4), QPoint(6, h - 10),
                               QPoint(12, h - 4), QPoint(8, h - 4), QPoint(8, h)});
        m_shape = QRegion(top).united(QRegion(bottom));
        setAttribute(Qt::WA_NoSystemBackground);
        // The mask cuts the widget down to the two arrows, so the strip between them leaves the
        // header visible.
        setMask(m_shape);
    }

protected:
    // Only the two arrows are painted; what lies beneath shows between them.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setClipRegion(m_shape);
        p.fillRect(rect(), m_colour);
    }

private:
    QColor m_colour;
    QRegion m_shape;
};

CCtrlListHeader::CCtrlListHeader(QWidget* parent) : CHeaderCtrl(parent)
{
    ReadColours();
}

CCtrlListHeader::~CCtrlListHeader() = default;

void CCtrlListHeader::ReadColours()
{
    // The colours are cached for painting, so they have to be read again after a palette change;
    // changeEvent does that.
    m_highlight = controls::SysColor(controls::ColorBtnHighlight);
    m_shadow = controls::SysColor(controls::ColorBtnShadow);
    m_face = controls::SysColor(controls::ColorBtnFace);
    m_text = controls::SysColor(controls::ColorBtnText);
}

void CCtrlListHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        ReadColours();
        update();
    }
    CHeaderCtrl::changeEvent(event);
}

QWidget* CCtrlListHeader::DragWindow() const
{
    // Null while no drag picture is shown, which includes a drag that the listener refused.
    return m_dragWindow.get();
}

QWidget* CCtrlListHeader::DropMarker() const
{
    return m_dropMarker.get();
}

// --- settings ---

void CCtrlListHeader::SetSortColumn(int column, bool ascending)
{
    m_sortColumn = column;
    m_ascending = ascending;
    update();
}

int CCtrlListHeader::GetSortColumn(bool* ascending) const
{
    if (ascending)
        *ascending = m_ascending;
    return m_sortColumn;
}

int CCtrlListHeader::SetItemExFlags(int column, int flags)
{
    // The return value is 1 when the flags were stored and 0 for a column without a record.
    if (column < 0 || column >= static_cast<int>(m_itemsEx.size()))
        return 0;
    m_itemsEx[column].flags = flags;
    return 1;
}

int CCtrlListHeader::SetItemEx(int column, const HeaderItemEx& record)
{
    if (column < 0 || column >= static_cast<int>(m_itemsEx.size()))
        return 0;
    m_itemsEx[column] = record;
    return 1;
}

int CCtrlListHeader::GetItemEx(int column, HeaderItemEx& record) const
{
    if (column < 0 || column >= static_cast<int>(m_itemsEx.size()))
        return 0;
    // The caller gets a copy. For a fixed column both limits in it become the current width, so
    // AutoSize can neither grow nor shrink it, while the stored limits stay as they were. An
    // unknown column leaves the caller's record untouched.
    record = m_itemsEx[column];
    if (record.flags & HeaderItemEx::FixedWidth)
        record.minWidth = record.maxWidth = ItemWidth(column);
    return 1;
}

bool CCtrlListHeader::IsFixed(int column) const
{
    return column >= 0 && column < static_cast<int>(m_itemsEx.size()) &&
           (m_itemsEx[column].flags & HeaderItemEx::FixedWidth);
}

int CCtrlListHeader::InsertItem(int index, const HeaderItem& item)
{
    if (index < 0)
        return -1;
    // An index past the end appends: with 3 records, index 10 gives 3.
    const int at = std::min<int>(index, static_cast<int>(m_itemsEx.size()));
    // The record goes in before the base inserts the item, so code that runs during the insertion
    // already finds the records in step with the columns. If the base refuses, the record is taken
    // out again.
    m_itemsEx.insert(m_itemsEx.begin() + at, HeaderItemEx{});
    const int inserted = CHeaderCtrl::InsertItem(index, item);
    if (inserted < 0)
        m_itemsEx.erase(m_itemsEx.begin() + at);
    return inserted;
}

bool CCtrlListHeader::DeleteItem(int index)
{
    // The record is removed together with the item; otherwise the records of all later columns
    // would belong to their left neighbours.
    if (index >= 0 && index < static_cast<int>(m_itemsEx.size()))
        m_itemsEx.erase(m_itemsEx.begin() + index);
    return CHeaderCtrl::DeleteItem(index);
}

void CCtrlListHeader::SetImageList(const CImageList* images)
{
    // A missing or empty image list gives an invalid size, not that of the former list.
    m_imageSize = images && images->GetImageCount() > 0 ? images->ImageSize() : QSize();
    CHeaderCtrl::SetImageList(images);
}

int CCtrlListHeader::LayoutHeight(int width)
{
    // With the static border the base is asked about a width 2 pixels larger. A fixed height then
    // replaces the result.
    int height = CHeaderCtrl::LayoutHeight(m_staticBorder ? width + 2 : width);
    if (m_fixedHeight > 0)
        height = m_fixedHeight;
    // Layout also refits the columns, except while the user sizes one or AutoSize itself is
    // setting widths. Without the second check, a layout caused by those new widths would start
    // the fit again.
    if (m_autoSize && !m_resizing && !m_autoSizing)
        AutoSize(-1);
    return height;
}

// --- auto-size ---

void CCtrlListHeader::AutoSize(int column)
{
    const int count = GetItemCount();
    if (count == 0)
        return;
    int after = -1; // display positions after this one take part
    // A given column keeps its width together with those before it, and only the later ones are
    // fitted. The last column has none after it, so then the whole header takes part.
    if (column >= 0) {
        after = IndexToOrder(column);
        if (after == count - 1)
            after = -1;
    }
    struct Record {
        int index;
        int width;
        int min;
        int max;
    };
    std::vector<Record> records;
    int sumWidths = 0;
    int sumMins = 0;
    for (int position = after + 1; position < count; ++position) {
        const int index = OrderToIndex(position);
        HeaderItemEx ex;
        GetItemEx(index, ex);
        // A maximum of 0 or less means no limit.
        const int max = ex.maxWidth > 0 ? ex.maxWidth : kNoLimit;
        records.push_back({index, ItemWidth(index), ex.minWidth, max});
        sumWidths += ItemWidth(index);
        sumMins += ex.minWidth;
    }
    QWidget* parent = parentWidget();
    // Inside a scroll area the viewport counts, since it leaves out the frame and scroll bars.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent))
        parent = area->viewport();
    int target = parent ? parent->width() : 0;
    if (target <= 0)
        return;
    target = std::max(target, sumMins);
    if (after >= 0) {
        QRect r;
        GetItemRect(OrderToIndex(after), r);
        // The item rectangle is shifted left by the scroll offset, so adding the offset back gives
        // the width taken by the columns that stay.
        target -= r.x() + r.width() + Offset();
    }
    // Guards the division when the columns taking part all have width 0.
    const int divisor = sumWidths > 0 ? sumWidths : 1;
    int total = 0;
    for (Record& r : records) {
        // Each width is scaled by target / sum, then held within its limits: 100, 200 and 100 with
        // a target of 600 become 150, 300 and 150. The product is formed in 64 bits so that it
        // cannot overflow an int. The upper bound is never below the lower one, which std::clamp
        // requires.
        r.width = std::clamp(static_cast<int>(static_cast<long long>(r.width) * target / divisor), r.min,
                             std::max(r.min, r.max));
        total += r.width;
    }
    // The rounding remainder, one pixel at a time.
    while (total != target && !records.empty()) {
        // Division rounds down, so three equal columns and a target of 100 give 33 each and a
        // total of 99; the first then gets the missing pixel. Limits can leave a larger
        // difference, which is spread over repeated passes.
        bool changed = false;
        for (Record& r : records) {
            if (total < target && r.width < r.max) {
                ++r.width;
                ++total;
                changed = true;
            } else if (total > target && r.width > r.min) {
                --r.width;
                --total;
                changed = true;
            }
            if (total == target)
                break;
        }
        // A pass without a change means that the columns are at their limits, so the total stays
        // off the target; without this exit the loop would not end.
        if (!changed)
            break;
    }
    // Widths are set only after the calculation is complete, under the flag that stops
    // LayoutHeight from calling back into this method.
    m_autoSizing = true;
    for (const Record& r : records)
        SetItemWidth(r.index, r.width);
    m_autoSizing = false;
}

// --- painting ---

void CCtrlListHeader::DrawArrow(QPainter& p, int x, int top, bool ascending) const
{
    const int w = m_arrowSize.width();
    const int h = m_arrowSize.height();
    // An arrow 8 wide and 6 high at x 10, top 4 has its apex at (14, 4) and its base at y 10 when
    // ascending; descending, the apex is at (14, 10) and the base at y 4.
    const QPoint apex(x + w / 2, ascending ? top : top + h);
    const QPoint left(x, ascending ? top + h : top);
    const QPoint right(x + w, ascending ? top + h : top);
    // Lit from the top left: the edges facing it in the highlight, the others in shadow.
    p.setPen(ascending ? m_shadow : m_highlight);
    p.drawLine(apex, left);
    p.setPen(ascending ? m_highlight : m_shadow);
    p.drawLine(left, right);
    p.setPen(ascending ? m_highlight : m_shadow);
    p.drawLine(right, apex);
    if (!ascending) {
        p.setPen(m_shadow);
        p.drawLine(left, right);
    }
}

int CCtrlListHeader::DrawHeaderItem(QPainter& p, const QRect& rect, const HeaderItem& item, bool sorted,
                                    bool ascending)
{
    // The free space runs from left up to, but not including, right, and each part placed narrows
    // it. The result is the width of the last part drawn, or 0 when an image is wanted and no room
    // is left for it.
    int left = rect.left();
    int right = rect.left() + rect.width();
    const int top = rect.top();
    const int height = rect.height();
    int last = 0;
    auto centred = [&](int partHeight) { return top + (height - partHeight) / 2; };
    const bool wantsImage = (item.format & HeaderItem::Image) && m_images && item.image >= 0;
    const bool wantsBitmap = (item.format & HeaderItem::Bitmap) && !item.bitmap.isNull();
    const bool wantsText = (item.format & HeaderItem::String) && !item.text.isEmpty();
    const int justify = item.format & HeaderItem::JustifyMask;
    const int arrowWidth = m_arrowSize.width();
    const int arrowTop = top + (height - m_arrowSize.height() - 1) / 2;

    // An image wider than the room is cut off at the edge, while a bitmap or an arrow that does
    // not fit is left out whole.
    auto image = [&](int x, int room) {
        const QSize size = m_images->ImageSize();
        const int w = std::min(size.width(), room);
        if (w <= 0)
            return -1;
        p.save();
        // Intersecting keeps the column's clip from paintEvent in force, and the restore below
        // removes the narrower one before the next part is drawn.
        p.setClipRect(QRect(x, top, w, height), Qt::IntersectClip);
        m_images->Draw(p, item.image, QPoint(x, centred(size.height())));
        p.restore();
        last = w;
        return w;
    };
    auto bitmap = [&](int x, int room) {
        // A high resolution bitmap has more pixels than it covers on the widget, so its size is
        // divided by its pixel ratio: 32 pixels at ratio 2 take 16.
        const QSize size = item.bitmap.size() / item.bitmap.devicePixelRatio();
        if (room < size.width())
            return false;
        p.drawPixmap(x, centred(size.height()), item.bitmap);
        last = size.width();
        return true;
    };
    auto arrow = [&](int x) {
        if (x < left || x + arrowWidth > right)
            return false;
        DrawArrow(p, x, arrowTop, ascending);
        last = arrowWidth;
        return true;
    };
    auto text = [&](int from, int to, int align) {
        if (!wantsText || to <= from)
            return from;
        // Text that is too long ends in an ellipsis. The returned end of the text is where a
        // left-aligned column puts its arrow.
        const QString shown = p.fontMetrics().elidedText(item.text, Qt::ElideRight, to - from);
        const int w = std::min(p.fontMetrics().horizontalAdvance(shown), to - from);
        p.setPen(m_text);
        p.drawText(QRect(from, top, to - from, height), align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        last = w;
        return from + w;
    };

    // Right-aligned columns place the parts at both edges first, and the text gets what remains
    // between them, with the arrow on its right.
    if (justify == HeaderItem::Right) {
        if (wantsBitmap && !(item.format & HeaderItem::BitmapOnRight) && bitmap(left, right - left))
            left += last + m_spacing;
        if (wantsImage) {
            const int w = image(left, right - left);
            if (w < 0)
                return 0;
            left += w + m_spacing;
        }
        if (wantsBitmap && (item.format & HeaderItem::BitmapOnRight)) {
            const int w = item.bitmap.width();
            if (bitmap(right - w, right - left))
                right -= w + m_spacing;
        }
        if (sorted && arrow(right - arrowWidth))
            right -= arrowWidth + m_spacing;
        text(left, right, Qt::AlignRight);
        return last;
    }
    if (wantsImage) {
        const int w = image(left, right - left);
        if (w < 0)
            return 0;
        left += w + m_spacing;
    }
    if (wantsBitmap) {
        const int w = item.bitmap.width();
        if (bitmap(right - w, right - left))
            right -= w + m_spacing;
    }
    // Here the arrow stands at the right edge, and the text is centred in the remaining room, not
    // in the whole column.
    if (justify == HeaderItem::Center) {
        if (sorted && arrow(right - arrowWidth))
            right -= arrowWidth + m_spacing;
        text(left, right, Qt::AlignHCenter);
        return last;
    }
    // Room for the arrow is kept back before the text is shortened. With 100 pixels, an arrow of 8
    // and a spacing of 4, the text may use 88; if it needs only 40, the arrow starts at 44.
    // Without text the arrow goes to the left edge.
    const int end = text(left, right - (sorted ? arrowWidth + m_spacing : 0), Qt::AlignLeft);
    if (sorted)
        arrow(wantsText ? end + m_spacing : left);
    return last;
}

void CCtrlListHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_face);
    p.setFont(font());
    int span = 0;
    // Columns are painted by display position, while the sort and press marks are compared by
    // index.
    for (int position = 0; position < GetItemCount(); ++position) {
        const int index = OrderToIndex(position);
        const HeaderItem& item = m_items[index];
        QRect r;
        GetItemRect(index, r);
        span += r.width();
        if (!(item.format & HeaderItem::OwnerDraw)) {
            p.save();
            p.setClipRect(r);
            DrawHeaderItem(p, r.adjusted(m_spacing, 0, -m_spacing, 0), item, index == m_sortColumn, m_ascending);
            p.restore();
            // A pressed column is shown by inverting its pixels, so the fill colour does not
            // matter. It turns back to normal once a drag starts. The normal composition mode must
            // be restored for the lines that follow.
            if (m_buttonDown && !m_pressOnDivider && !m_dragging && index == m_pressColumn) {
                p.setCompositionMode(QPainter::RasterOp_NotDestination);
                p.fillRect(r, Qt::black);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
        }
        // The groove lies across the boundary: shadow on the last pixel of this column, highlight
        // on the first of the next. The last column has the outer frame instead.
        if (position < GetItemCount() - 1) {
            const int right = r.x() + r.width();
            p.setPen(m_shadow);
            p.drawLine(right - 1, r.top() + 2, right - 1, r.bottom() - 2);
            p.setPen(m_highlight);
            p.drawLine(right, r.top() + 2, right, r.bottom() - 2);
        }
    }
    // The frame encloses the columns, not the widget, and moves with the scroll offset.
    const QRect frame(-Offset(), 0, span, height());
    p.setPen(m_highlight);
    p.drawLine(frame.topLeft(), frame.topRight());
    p.drawLine(frame.topLeft(), frame.bottomLeft());
    p.setPen(m_shadow);
    p.drawLine(frame.bottomLeft(), frame.bottomRight());
    p.drawLine(frame.topRight(), frame.bottomRight());
}

// --- hot divider and drag ---

int CCtrlListHeader::SetHotDividerAt(const QPoint& global)
{
    const QPoint point = mapFromGlobal(global);
    int divider = -1;
    QRect r;
    const int column = HitTest(point);
    // Divider n lies before the column at display position n, and the column count stands for the
    // place after the last one. The right half of the column at position 2 gives 3, its left half
    // gives 2; a point on no column gives -1 and hides the marker.
    if (column >= 0 && GetItemRect(column, r))
        divider = IndexToOrder(column) + (point.x() > r.center().x() ? 1 : 0);
    return SetHotDivider(divider);
}

int CCtrlListHeader::SetHotDivider(int divider)
{
    const int count = GetItemCount();
    m_hotDivider = divider;
    if (divider < 0 || divider > count + 1) {
        m_dropMarker.reset();
        return divider;
    }
    if (!m_dropMarker)
        m_dropMarker.reset(new DropMarkerImpl(m_markerColour, this)); // deleted through its deleter
    int x = 0;
    QRect r;
    // The marker is centred on the left edge of the column at this position, or on the right edge
    // of the last column when there is none.
    if (divider < count && GetItemRect(OrderToIndex(divider), r)) {
        x = r.x() - 1;
    } else if (count > 0 && GetItemRect(OrderToIndex(count - 1), r)) {
        x = r.x() + r.width();
    }
    const QPoint centre = mapToGlobal(QPoint(x, height() / 2));
    ShowOverlayAt(m_dropMarker.get(), centre - QPoint(m_dropMarker->width() / 2, m_dropMarker->height() / 2));
    return divider;
}

int CCtrlListHeader::Notify(int code, int column)
{
    int reply = 0;
    // The reply is a local variable, so a handler has to write it during the emit. With no handler
    // it stays 0, which lets the drag go ahead.
    emit DragNotify(code, column, &reply);
    return reply;
}

int CCtrlListHeader::ConstrainWidth(int index, int width) const
{
    width = std::max(0, width);
    // The limits apply only to the column being sized by the mouse; other widths are just kept
    // from going negative. If the limits contradict each other the lower one wins: with 50 and 30,
    // a width of 40 becomes 50.
    if (m_resizing && index == m_pressColumn && (m_limitLow > 0 || m_limitHigh > 0)) {
        width = std::max(width, m_limitLow);
        if (m_limitHigh > 0)
            width = std::min(width, std::max(m_limitLow, m_limitHigh));
    }
    return width;
}

void CCtrlListHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CHeaderCtrl::mousePressEvent(event);
        return;
    }
    m_pressPoint = event->position().toPoint();
    unsigned flags = 0;
    const int column = HitTest(m_pressPoint, &flags);
    m_pressColumn = column;
    m_pressOnDivider = flags == HitOnDivider;
    if (column >= 0 && !m_pressOnDivider) {
        m_buttonDown = true;
        update();
    } else if (column >= 0) {
        // Leaving before DefaultPress keeps the base from starting to size the column.
        if (IsFixed(column))
            return; // a fixed column cannot be resized
        m_buttonDown = true;
        HeaderItemEx ex;
        GetItemEx(column, ex);
        m_limitLow = ex.minWidth;
        m_limitHigh = ex.maxWidth > 0 ? ex.maxWidth : kNoLimit;
        const int position = IndexToOrder(column);
        // With auto-size the later columns must be able to fill the rest, so their limits narrow
        // this one's. In a header 400 wide with the column at x 100, later minimums of 120 allow
        // at most 180, and later maximums of 250 require at least 50.
        if (m_autoSize && position < GetItemCount() - 1) {
            int mins = 0;
            int maxs = 0;
            for (int p = position + 1; p < GetItemCount(); ++p) {
                HeaderItemEx other;
                GetItemEx(OrderToIndex(p), other);
                mins += other.minWidth;
                maxs += other.maxWidth > 0 ? other.maxWidth : kNoLimit;
            }
            QRect r;
            GetItemRect(column, r);
            m_limitHigh = std::min(m_limitHigh, width() - r.x() - mins);
            m_limitLow = std::max(m_limitLow, width() - r.x() - maxs);
        }
        // Set before the press reaches the base, so that layout no longer refits the columns while
        // the divider moves.
        m_resizing = true;
    }
    DefaultPress(event);
}

void CCtrlListHeader::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!m_buttonDown) {
        // The base chooses the cursor first; only then can the sizing cursor be taken back over a
        // fixed column.
        DefaultMove(event);
        unsigned flags = 0;
        const int column = HitTest(point, &flags);
        if (column >= 0 && flags == HitOnDivider && IsFixed(column))
            unsetCursor(); // the arrow: a fixed column does not size
        return;
    }
    if (m_pressOnDivider) {
        DefaultMove(event);
        return;
    }
    if (m_dragging && !(event->buttons() & Qt::LeftButton)) {
        CancelPress(); // the release went elsewhere: end the drag, moving nothing
        return;
    }
    if (!m_dragging) {
        // Small movements below the system's drag distance still count as a click.
        if (!HasDragDrop() || (point - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        m_pressedColumn = -1; // the default click does not happen after a drag
        // A reply other than 0 refuses the drag. m_dragging is set all the same, so the listener
        // is not asked again at the next move.
        if (Notify(kBeginDrag, m_pressColumn) == 0) {
            m_dragWindow.reset(new DragWindowImpl(this, m_pressColumn)); // deleted through its deleter
            m_outsideDropRect = QRect();
            if (m_outsideDrop) {
                // The target counts as visible by its parent, if it has one. Its global rectangle
                // is taken once here and stays empty when there is no visible target.
                QWidget* shown = m_outsideDrop->parentWidget() ? m_outsideDrop->parentWidget() : m_outsideDrop.data();
                if (shown->isVisible())
                    m_outsideDropRect = QRect(m_outsideDrop->mapToGlobal(QPoint(0, 0)), m_outsideDrop->size());
            }
        }
        m_dragging = true;
        update();
    }
    const QPoint global = event->globalPosition().toPoint();
    if (!m_dragWindow)
        return; // a refused drag: nothing shows, nothing moves
    ShowOverlayAt(m_dragWindow.get(), global - QPoint(m_dragWindow->width() / 2, m_dragWindow->height() / 2));
    unsigned flags = 0;
    const int column = HitTest(point, &flags);
    int drop = -1;
    QRect r;
    if (column >= 0 && GetItemRect(column, r) && point.y() >= 0 && point.y() < height()) {
        drop = IndexToOrder(column) + (point.x() > r.center().x() ? 1 : 0);
        setCursor(Qt::ArrowCursor);
    } else {
        // Off the header the cursor tells what a release would mean: forbidden for a column that
        // may not leave, an arrow over the outside target, elsewhere the removal cursor if one is
        // set.
        HeaderItemEx ex;
        GetItemEx(m_pressColumn, ex);
        if (ex.flags & HeaderItemEx::NoDragOff)
            setCursor(Qt::ForbiddenCursor);
        else if (m_outsideDropRect.contains(global))
            setCursor(Qt::ArrowCursor);
        else
            setCursor(m_removeCursor ? *m_removeCursor : QCursor(Qt::ForbiddenCursor));
    }
    // Both dividers beside the dragged column would leave it in place. For a column at position 2
    // these are 2 and 3, so no marker is shown there.
    const int own = IndexToOrder(m_pressColumn);
    if (drop == own || drop == own + 1)
        drop = -1;
    if (drop != m_hotDivider)
        SetHotDivider(drop);
}

void CCtrlListHeader::EndDrag(bool drop)
{
    if (drop && m_hotDivider >= 0 && m_pressColumn >= 0) {
        // The column at the drop place is looked up before the dragged one is taken out, because
        // the removal shifts the positions. Dragging column 0 of 0, 1, 2, 3 to divider 3 finds
        // column 3, leaves 1, 2, 3 and ends as 1, 2, 0, 3. A divider at the count appends.
        std::vector<int> order = GetOrderArray();
        const int count = GetItemCount();
        const int before = m_hotDivider < count ? OrderToIndex(m_hotDivider) : -1;
        order.erase(std::find(order.begin(), order.end(), m_pressColumn));
        const auto at = before < 0 ? order.end() : std::find(order.begin(), order.end(), before);
        order.insert(at, m_pressColumn);
        SetOrderArray(order);
    }
    m_dragWindow.reset();
    m_dragging = false;
    // Also removes the drop marker, so it must come after the order has been worked out from
    // m_hotDivider.
    SetHotDivider(-1);
    unsetCursor();
    update();
}

void CCtrlListHeader::CancelPress()
{
    // The drag has to end while m_dragging still tells of it; clearing the press columns then
    // keeps a later release from acting on this press.
    if (m_dragging)
        EndDrag(false);
    m_buttonDown = false;
    m_resizing = false;
    m_pressColumn = -1;
    m_pressedColumn = -1;
    update();
}

void CCtrlListHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CHeaderCtrl::mouseReleaseEvent(event);
        return;
    }
    m_buttonDown = false;
    const bool dividerDrag = m_resizing;
    if (m_pressColumn >= 0 && !m_pressOnDivider) {
        if (m_dragging) {
            // The listener is told while the drop place is still set and the order unchanged. A
            // reply of 0 lets the move happen; any other ends the drag without it.
            const bool keep = Notify(kEndDrag, m_pressColumn) == 0;
            EndDrag(keep);
        } else {
            update();
        }
    }
    DefaultRelease(event);
    // Only the columns after the sized one are refitted, so it keeps the width just given, unless
    // it is the last. m_resizing is cleared afterwards, so layout does not fit the whole header in
    // between.
    if (dividerDrag && m_autoSize)
        AutoSize(m_pressColumn);
    m_resizing = false;
    m_pressColumn = -1;
}

void CCtrlListHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    unsigned flags = 0;
    const int column = HitTest(event->position().toPoint(), &flags);
    if (column >= 0 && flags == HitOnDivider) {
        if (!IsFixed(column)) // swallowed on a fixed column
            DefaultDoubleClick(event);
        return;
    }
    // Handled as a new press, so that a quick second click shows the pressed look and can start a
    // drag like the first.
    mousePressEvent(event); // a second click on the column
}

bool CCtrlListHeader::event(QEvent* event)
{
    if ((event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide) && m_buttonDown)
        CancelPress(); // the window lost the mouse to another, or the header went
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int column = HitTest(help->pos());
        QRect r;
        // The records are checked before use, and a column without a tooltip hides one still
        // showing. Passing the column's rectangle lets the tip disappear once the mouse leaves
        // that column.
        if (column >= 0 && column < static_cast<int>(m_itemsEx.size()) && !m_itemsEx[column].tooltip.isEmpty() &&
            GetItemRect(column, r))
            QToolTip::showText(help->globalPos(), m_itemsEx[column].tooltip, this, r);
        else
            QToolTip::hideText();
        return true;
    }
    return CHeaderCtrl::event(event);
}
