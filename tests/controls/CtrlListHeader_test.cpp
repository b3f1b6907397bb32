// The flat list header: auto-size, its own column drag, fixed and limited widths, the
// sort arrow.
#include "controls/CtrlListHeader.h"
#include "controls/ListCtrl.h"
#include "controls/SysColors.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/controls/ReviewPictures.h"

using listtest::MoveHeld;
using listtest::Press;
using listtest::Release;

namespace {

// A report list with the header under test and columns of the given widths. The tests send mouse
// events straight to the header, then read back widths, order and the drag's state through these
// helpers.
struct Fixture {
    QWidget window;
    CListCtrl* list;
    CCtrlListHeader* header;
    explicit Fixture(std::initializer_list<int> widths, int clientWidth = 500)
    {
        window.resize(clientWidth + 40, 200);
        list = new CListCtrl(&window);
        // Without a frame or scroll bars the whole width of the list is left for columns, so the
        // expected widths can be worked out from clientWidth alone.
        list->setFrameShape(QFrame::NoFrame);
        list->setGeometry(0, 0, clientWidth, 150);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->SetView(CListCtrl::ViewReport);
        // The header is put in place before any column is inserted, so the columns below go into
        // this one.
        header = new CCtrlListHeader;
        list->SetHeaderCtrl(header);
        header->SetDragDrop(true);
        int i = 0;
        for (int w : widths)
            list->InsertColumn(i, QStringLiteral("Column %1").arg(i + 1), CListCtrl::FormatLeft, w), ++i;
        listtest::ShowActive(window);
    }
    std::vector<int> Widths() const
    {
        std::vector<int> w;
        for (int i = 0; i < header->GetItemCount(); ++i)
            w.push_back(header->ItemWidth(i));
        return w;
    }
    QRect Rect(int column) const
    {
        QRect r;
        header->GetItemRect(column, r);
        return r;
    }
    // The last pixel column inside the given column, where its divider is grabbed: an 80 wide
    // column at x 0 gives x 79.
    QPoint Divider(int column) const { return QPoint(Rect(column).x() + Rect(column).width() - 1, 5); }
    // Drags column from its middle to the point and drops it there.
    void DragColumn(int column, const QPoint& to, bool release = true)
    {
        const QPoint from = Rect(column).center();
        Press(header, from);
        // The first move only goes 2 pixels past the platform's drag distance to turn the press
        // into a drag; the second goes to the target.
        MoveHeld(header, from + QPoint(QApplication::startDragDistance() + 2, 0));
        MoveHeld(header, to);
        // With release false the drag stays in progress so that its marker, window and cursor can
        // be inspected; the caller then sends the release itself.
        if (release)
            Release(header, to);
    }
};

} // namespace

TEST(CtrlListHeader, AutoSizeFitsTheColumnsToTheList)
{
    // ex may be shorter than widths; columns beyond its end get no limits. A resized of -1 means
    // that no column was resized, so all of them take part.
    struct Case {
        std::vector<int> widths;
        std::vector<HeaderItemEx> ex;
        int resized;
        std::vector<int> expected;
    };
    HeaderItemEx max60;
    max60.maxWidth = 60;
    HeaderItemEx min300;
    min300.minWidth = 300;
    // The list is 500 wide. Widths scale in proportion: 250 in total doubles to 200, 200 and 100.
    // With the last held at 60, the other two share 440. Three equal columns get 166 each and the
    // 2 pixels left over go to the first two. After a resized column of 200, the remaining 300 is
    // split in two.
    const Case cases[] = {
        {{100, 100, 50}, {}, -1, {200, 200, 100}},
        {{100, 100, 50}, {{}, {}, max60}, -1, {220, 220, 60}},   // the maximum holds, the others take the rest
        {{100, 100, 100}, {}, -1, {167, 167, 166}},              // the remainder one pixel at a time
        {{200, 100, 100}, {}, 0, {200, 150, 150}},               // only the columns after the resized one
        {{100, 100}, {min300, min300}, -1, {300, 300}},          // the minimums win over the width
    };
    for (const Case& c : cases) {
        // Starts without columns, so that each can be inserted together with its limits before
        // AutoSize() runs.
        Fixture f({});
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            f.list->InsertColumn(static_cast<int>(i), QStringLiteral("c"), CListCtrl::FormatLeft, c.widths[i]);
            if (i < c.ex.size())
                f.header->SetItemEx(static_cast<int>(i), c.ex[i]);
        }
        f.header->AutoSize(c.resized);
        EXPECT_EQ(f.Widths(), c.expected);
    }
    // With auto-size on, laying out the list fits the columns.
    Fixture f({100, 100, 50});
    f.header->SetAutoSize(true);
    f.list->resize(300, 150);
    // Lets the pending layout run, as nothing here calls AutoSize(). The 250 pixels of columns
    // then scale by 300/250, giving 120, 120 and 60.
    QApplication::processEvents();
    EXPECT_EQ(f.Widths(), (std::vector<int>{120, 120, 60}));
}

TEST(CtrlListHeader, DraggingAColumnReordersThem)
{
    {
        Fixture f({80, 80, 80, 80, 80});
        // Records code and column of each notification. The reply is left untouched here, which
        // lets the drag go ahead.
        std::vector<std::pair<int, int>> notes;
        QObject::connect(f.header, &CCtrlListHeader::DragNotify,
                         [&](int code, int column, int*) { notes.emplace_back(code, column); });
        const QRect first = f.Rect(0);
        // Ten pixels right of the centre is the right half of column 0, so the drop goes into the
        // gap after it, position 1. The button stays down for the checks that follow.
        f.DragColumn(2, QPoint(first.center().x() + 10, 5), false);
        EXPECT_TRUE(f.header->IsDragging());
        ASSERT_NE(f.header->DropMarker(), nullptr);
        EXPECT_TRUE(f.header->DropMarker()->isVisible());
        EXPECT_EQ(f.header->DropPosition(), 1);
        const QImage marker = f.header->DropMarker()->grab().toImage();
        EXPECT_EQ(marker.size(), QSize(12, f.header->height() + 20));
        EXPECT_EQ(QColor(marker.pixel(6, 3)), QColor(255, 0, 0));               // the upper arrow
        EXPECT_EQ(QColor(marker.pixel(6, marker.height() - 3)), QColor(255, 0, 0)); // the lower one
        EXPECT_EQ(qAlpha(marker.pixel(6, marker.height() / 2)), 0);               // nothing between
        // The arrows' tip, at x 6 of the 12 wide marker, lies on the last pixel of column 0:
        // column 1 starts at 80, so the tip is at 79.
        EXPECT_EQ(f.header->DropMarker()->mapToGlobal(QPoint(6, 0)).x(),
                  f.header->mapToGlobal(f.Rect(1).topLeft()).x() - 1);
        ASSERT_NE(f.header->DragWindow(), nullptr);
        EXPECT_EQ(f.header->DragWindow()->size(), f.Rect(2).size());
        Release(f.header, QPoint(first.center().x() + 10, 5));
        EXPECT_EQ(f.header->GetOrderArray(), (std::vector<int>{0, 2, 1, 3, 4}));
        EXPECT_EQ(f.header->DropMarker(), nullptr);
        EXPECT_EQ(f.header->DragWindow(), nullptr);
        EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{CCtrlListHeader::kBeginDrag, 2},
                                                           {CCtrlListHeader::kEndDrag, 2}}));
        // The report rows follow the header's order.
        QRect cell;
        // The row is inserted only after the drop. Column 2 now stands second, so its cell starts
        // at 80, where it would have been at 160 before.
        f.list->InsertItem(0, QStringLiteral("x"));
        f.list->GetSubItemRect(0, 2, cell);
        EXPECT_EQ(cell.x(), 80);
    }
    struct Case {
        int column;
        int onColumn;
        int dx; // from the target's centre
        std::vector<int> order;
        bool marker;
    };
    // Column 2 lies between gaps 2 and 3, so a drop into either changes nothing and shows no
    // marker. The first and third cases aim at gap 2, the second at gap 3. Column 1 dropped at gap
    // 5 goes to the end, column 3 dropped at gap 0 to the start.
    const Case cases[] = {
        {2, 2, -10, {0, 1, 2, 3, 4}, false}, // just left of itself
        {2, 2, 10, {0, 1, 2, 3, 4}, false},  // just right of itself
        {2, 1, 10, {0, 1, 2, 3, 4}, false},  // the gap before it is its own place too
        {1, 4, 10, {0, 2, 3, 4, 1}, true},   // right half of the last: the end
        {3, 0, -10, {3, 0, 1, 2, 4}, true},  // left half of the first: the start
    };
    for (const Case& c : cases) {
        Fixture f({80, 80, 80, 80, 80});
        const QPoint to(f.Rect(c.onColumn).center().x() + c.dx, 5);
        f.DragColumn(c.column, to, false);
        // Must be checked before the release, which ends the drag and takes the marker away.
        EXPECT_EQ(f.header->DropMarker() != nullptr, c.marker) << c.column << " on " << c.onColumn;
        Release(f.header, to);
        EXPECT_EQ(f.header->GetOrderArray(), c.order) << c.column << " on " << c.onColumn;
    }
}

TEST(CtrlListHeader, TheOwnerMayRefuseADrag)
{
    // A reply of 1 refuses the step, 0 allows it. Each run refuses one of the two notifications,
    // at the start or at the drop.
    for (int refused : {CCtrlListHeader::kBeginDrag, CCtrlListHeader::kEndDrag}) {
        Fixture f({80, 80, 80});
        QObject::connect(f.header, &CCtrlListHeader::DragNotify,
                         [refused](int code, int, int* reply) { *reply = code == refused ? 1 : 0; });
        QSignalSpy clicks(f.header, &CHeaderCtrl::ItemClick);
        // The left half of the first column: an accepted drop here would give the order 2, 0, 1,
        // so an unchanged order proves the refusal.
        const QPoint to(f.Rect(0).x() + 5, 5);
        f.DragColumn(2, to, false);
        EXPECT_TRUE(f.header->IsDragging());
        // Refusing the start still leaves the header in its dragging state but without a picture;
        // refusing the end comes too late to prevent the picture.
        EXPECT_EQ(f.header->DragWindow() != nullptr, refused == CCtrlListHeader::kEndDrag);
        Release(f.header, to);
        EXPECT_EQ(f.header->GetOrderArray(), (std::vector<int>{0, 1, 2}));
        EXPECT_FALSE(f.header->IsDragging());
        // The release after a refused drag must not be taken for a click on the column, which an
        // owner may use for sorting.
        EXPECT_EQ(clicks.count(), 0);
    }
}

TEST(CtrlListHeader, LosingTheWindowEndsADragWithoutMoving)
{
    Fixture f({80, 80, 80});
    std::vector<int> codes;
    QObject::connect(f.header, &CCtrlListHeader::DragNotify, [&](int code, int, int*) { codes.push_back(code); });
    f.DragColumn(2, QPoint(f.Rect(0).x() + 5, 5), false);
    ASSERT_TRUE(f.header->IsDragging());
    QWidget other;
    // Showing another active window takes the activation away from the one with the drag.
    listtest::ShowActive(other);
    QApplication::processEvents();
    EXPECT_FALSE(f.header->IsDragging());
    EXPECT_EQ(f.header->DragWindow(), nullptr);
    EXPECT_EQ(f.header->DropMarker(), nullptr);
    // The button comes up after the drag has already ended; this late release must not drop the
    // column.
    Release(f.header, QPoint(f.Rect(0).x() + 5, 5));
    EXPECT_EQ(f.header->GetOrderArray(), (std::vector<int>{0, 1, 2}));
    // A lost drag sends no kEndDrag, so an owner cannot count on one following each kBeginDrag.
    EXPECT_EQ(codes, std::vector<int>{CCtrlListHeader::kBeginDrag});
}

TEST(CtrlListHeader, ADragTheHeaderLosesEndsWithoutMovingAndTakesItsPicturesAway)
{
    // Each case names a way of losing the drag and the action that brings it about while the
    // button is still thought to be down.
    const struct Case {
        const char* name;
        std::function<void(Fixture&)> lose;
    } cases[] = {
        {"the release went elsewhere",
         [](Fixture& f) {
             // A move with no button held tells the header that the release happened somewhere it
             // could not see.
             listtest::Mouse(f.header, QEvent::MouseMove, QPoint(f.Rect(0).x() + 5, 5), Qt::NoButton, Qt::NoButton);
         }},
        {"the header was hidden", [](Fixture& f) { f.header->hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({80, 80, 80});
        f.DragColumn(2, QPoint(f.Rect(0).x() + 5, 5), false);
        ASSERT_TRUE(f.header->IsDragging());
        ASSERT_NE(f.header->DropMarker(), nullptr);
        c.lose(f);
        EXPECT_FALSE(f.header->IsDragging());
        EXPECT_EQ(f.header->DragWindow(), nullptr);
        EXPECT_EQ(f.header->DropMarker(), nullptr);
        Release(f.header, QPoint(f.Rect(0).x() + 5, 5));
        EXPECT_EQ(f.header->GetOrderArray(), (std::vector<int>{0, 1, 2}));
    }
}

TEST(CtrlListHeader, DraggingOffTheHeaderShowsTheCursorForIt)
{
    Fixture f({80, 80, 80});
    f.header->SetItemExFlags(1, HeaderItemEx::NoDragOff);
    // y 80 is below the header, so there is no drop position. Column 1 carries NoDragOff and gets
    // the forbidden cursor.
    f.DragColumn(1, QPoint(100, 80), false);
    EXPECT_EQ(f.header->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(f.header->DropPosition(), -1);
    Release(f.header, QPoint(100, 80));
    // This cursor is for columns that may be dragged off, so the next drag takes column 0, which
    // has no NoDragOff flag.
    f.header->SetRemoveCursor(QCursor(Qt::PointingHandCursor));
    f.DragColumn(0, QPoint(100, 80), false);
    EXPECT_EQ(f.header->cursor().shape(), Qt::PointingHandCursor);
    Release(f.header, QPoint(100, 80));
    // Letting go off the header leaves the order as it is, with either cursor; the header removes
    // no column by itself.
    EXPECT_EQ(f.header->GetOrderArray(), (std::vector<int>{0, 1, 2}));
}

TEST(CtrlListHeader, FixedAndLimitedWidths)
{
    Fixture f({80, 80, 80});
    // Fixing the width turns the present width into both limits, hence 80 and 80 below.
    // GetItemEx() returns 1 on success and 0 for a column that does not exist.
    f.header->SetItemExFlags(0, HeaderItemEx::FixedWidth);
    HeaderItemEx ex;
    ASSERT_EQ(f.header->GetItemEx(0, ex), 1);
    EXPECT_EQ(ex.minWidth, 80);
    EXPECT_EQ(ex.maxWidth, 80);
    EXPECT_EQ(f.header->GetItemEx(7, ex), 0);

    QSignalSpy doubles(f.header, &CHeaderCtrl::DividerDoubleClick);
    const QPoint fixed = f.Divider(0);
    // Hovering, dragging and double-clicking the divider of a fixed column must all have no
    // effect: no split cursor, no change of width and no signal.
    listtest::Mouse(f.header, QEvent::MouseMove, fixed, Qt::NoButton, Qt::NoButton);
    EXPECT_NE(f.header->cursor().shape(), Qt::SplitHCursor);
    Press(f.header, fixed);
    MoveHeld(f.header, fixed + QPoint(40, 0));
    Release(f.header, fixed + QPoint(40, 0));
    listtest::Mouse(f.header, QEvent::MouseButtonDblClick, fixed, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(f.header->ItemWidth(0), 80);
    EXPECT_EQ(doubles.count(), 0);

    HeaderItemEx limits;
    limits.minWidth = 50;
    limits.maxWidth = 120;
    f.header->SetItemEx(1, limits);
    // Each drag starts from 80: 100 to the right would give 180 and stops at 120, 100 to the left
    // stops at 50, and 15 to the right lies within the limits and gives 95.
    for (const auto& [dx, expected] : {std::pair{100, 120}, std::pair{-100, 50}, std::pair{15, 95}}) {
        // Undoes the previous round's width. The divider is looked up after this, because it moves
        // with the width.
        f.header->SetItemWidth(1, 80);
        const QPoint divider = f.Divider(1);
        listtest::Mouse(f.header, QEvent::MouseMove, divider, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(f.header->cursor().shape(), Qt::SplitHCursor);
        Press(f.header, divider);
        MoveHeld(f.header, divider + QPoint(dx, 0));
        Release(f.header, divider + QPoint(dx, 0));
        EXPECT_EQ(f.header->ItemWidth(1), expected) << dx;
    }
    listtest::Mouse(f.header, QEvent::MouseButtonDblClick, f.Divider(1), Qt::LeftButton, Qt::LeftButton);
    // One signal in total: the double click on the fixed column above added none, the one on the
    // limited column did.
    EXPECT_EQ(doubles.count(), 1);
}

TEST(CtrlListHeader, SortArrowOnlyOnTheSortedColumn)
{
    Fixture f({120, 120, 120});
    f.header->SetFixedHeaderHeight(24);
    // Leaving the report view and coming back must keep the fixed height of 24.
    f.list->SetView(CListCtrl::ViewIcon);
    f.list->SetView(CListCtrl::ViewReport);
    EXPECT_EQ(f.header->height(), 24);
    const QColor face = controls::SysColor(controls::ColorBtnFace);
    auto drawn = [&](int column) { // pixels other than the face inside the column
        const QImage image = review::Grab(*f.header);
        // Three pixels are taken off each side so that the borders and dividers are not counted as
        // content.
        const QRect r = f.Rect(column).adjusted(3, 3, -3, -3);
        int found = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                found += QColor(image.pixel(x, y)) != face;
        return found;
    };
    // The title's own pixels are counted before sorting, so the later checks measure only what the
    // arrow adds.
    const int plain1 = drawn(1);
    const int plain2 = drawn(2);
    f.header->SetSortColumn(1, true);
    EXPECT_GE(drawn(1), plain1 + 8); // the arrow's outline
    EXPECT_EQ(drawn(2), plain2);
    bool ascending = false;
    EXPECT_EQ(f.header->GetSortColumn(&ascending), 1);
    EXPECT_TRUE(ascending);
    // The button is held down while the picture is taken and released afterwards; the saved
    // pictures are for looking at and are not compared here.
    Press(f.header, f.Rect(2).center()); // the pressed look
    review::Save(review::Grab(*f.header), QStringLiteral("list-header-sorted-pressed"));
    Release(f.header, f.Rect(2).center());
    f.header->SetSortColumn(2, false);
    review::Save(review::Grab(f.window), QStringLiteral("list-header-descending"));
}
