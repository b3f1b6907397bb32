// The list control: reorder by drag, drops on trees and other lists, auto-scroll, insert
// places and cell hit tests.
#include "controls/CtrlList.h"
#include "controls/DragImage.h"
#include "controls/TreeCtrl.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/controls/ReviewPictures.h"

#include <QScrollBar>

#include <functional>

using listtest::MessageWindow;
using listtest::MoveHeld;
using listtest::Press;
using listtest::Release;

namespace {

// Records drops on trees and other lists instead of carrying them out, so the tests can tell which
// target the list found and that a drop was reported once.
class TestList : public CCtrlList {
public:
    using CCtrlList::CCtrlList;
    std::vector<std::pair<CTreeCtrl*, QTreeWidgetItem*>> treeDrops;
    std::vector<std::pair<CListCtrl*, int>> listDrops;

protected:
    void OnDropOnTree(CTreeCtrl* tree, QTreeWidgetItem* item) override { treeDrops.emplace_back(tree, item); }
    void OnDropOnList(CListCtrl* list, int item) override { listDrops.emplace_back(list, item); }
};

// A list of items A, B, C and so on inside a window that counts the messages it gets. The tests
// select items, drag with real mouse events sent to the viewport, and then read the outcome from
// Order(), the recorded drops and the message count.
struct Fixture {
    MessageWindow window;
    TestList* list;
    explicit Fixture(int items = 5, CListCtrl::View view = CListCtrl::ViewReport, QSize size = QSize(300, 200))
    {
        // Leaves 220 pixels free to the right of the list, where one test places a tree and a
        // second list as drop targets.
        window.resize(size.width() + 220, size.height() + 20);
        list = new TestList(&window);
        list->setGeometry(QRect(QPoint(0, 0), size));
        list->SetView(view);
        list->InsertColumn(0, QStringLiteral("Name"), CListCtrl::FormatLeft, 150);
        list->InsertColumn(1, QStringLiteral("Path"), CListCtrl::FormatLeft, 120);
        for (int i = 0; i < items; ++i) {
            list->InsertItem(i, QString(QChar('A' + i)), i % 4);
            // The path is 310 characters, 10 of prefix and 300 of one letter, so a move that
            // copies texts through a short buffer would show.
            list->SetItemText(i, 1, QStringLiteral("/pictures/") + QString(300, QChar('a' + i % 26)));
            // Data of 100 plus the index marks each item independently of its text: C, inserted
            // third, keeps 102 wherever it goes.
            list->SetItemData(i, 100 + i);
        }
        listtest::ShowActive(window);
    }
    // Joins the one-letter names from top to bottom, so an order can be compared as a string such
    // as "CDABE".
    QString Order() const
    {
        QString order;
        for (int i = 0; i < list->GetItemCount(); ++i)
            order += list->GetItemText(i, 0);
        return order;
    }
    QPoint Centre(int item) const
    {
        QRect r;
        list->GetItemRect(item, r);
        return r.center();
    }
    void Select(std::initializer_list<int> items)
    {
        // Index -1 addresses all items, so the old selection is cleared before the new one is set.
        list->SetItemState(-1, 0, CListCtrl::StateSelected);
        for (int i : items)
            list->SetItemState(i, CListCtrl::StateSelected, CListCtrl::StateSelected);
    }
    // Presses on an item, drags past the drag distance, moves to the point (client
    // coordinates of the list; anywhere on screen) and releases there.
    void Drag(int item, const QPoint& to, bool release = true)
    {
        QWidget* v = list->viewport();
        Press(v, Centre(item));
        // The first move only passes the platform's drag distance so that the drag begins; the
        // second goes to the target.
        MoveHeld(v, Centre(item) + QPoint(0, QApplication::startDragDistance() + 2));
        MoveHeld(v, to);
        if (release)
            Release(v, to);
        // Lets pending events run before the caller checks anything, also when the button is still
        // held.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(CtrlList, DropInsideTheListReordersTheSelection)
{
    // dy picks the half of the target item: the upper half drops before it, the lower half after
    // it. Large values leave the list altogether.
    struct Case {
        int onItem;
        int dy; // from the item's middle
        const char* order;
    };
    const Case cases[] = {
        {0, -3, "CDABE"},  // top half of the first
        {4, 3, "ABECD"},   // lower half of the last
        {2, 0, "ABCDE"},   // onto a dragged item
        {1, 3, "ABCDE"},   // right after the item before them
        {0, -200, "CDABE"}, // above the first
        {4, 200, "ABECD"},  // below the last
    };
    for (const Case& c : cases) {
        Fixture f;
        // C and D move together as a block. Taken out, they leave A, B and E: dropping before A
        // gives CDABE, dropping after E gives ABECD.
        f.Select({2, 3});
        QRect target;
        f.list->GetItemRect(c.onItem, target);
        const QPoint to(target.center().x(), target.center().y() + c.dy);
        f.Drag(2, to);
        EXPECT_EQ(f.Order(), QString::fromLatin1(c.order)) << c.onItem << " " << c.dy;
        // The message is sent once per drop, not once per item, and also when the order has not
        // changed.
        EXPECT_EQ(f.window.Count(CCtrlList::kItemsMovedMessage), 1);
        // The moved items keep everything, their whole texts included.
        const int c2 = f.Order().indexOf(QLatin1Char('C'));
        // C is looked up by its name in the new order, because its index depends on the case;
        // data, full text and selection must all have moved with it.
        EXPECT_EQ(f.list->GetItemData(c2), 102u);
        EXPECT_EQ(f.list->GetItemText(c2, 1).size(), 310);
        EXPECT_TRUE(f.list->GetItemState(c2, CListCtrl::StateSelected));
        EXPECT_FALSE(f.list->IsDragging());
    }
}

TEST(CtrlList, InsertIndexInTheIconViews)
{
    // Declared before the fixtures, so it outlives the lists that are given its address.
    CImageList images;
    listtest::FillImages(images, 32, 4);
    {
        Fixture f(6, CListCtrl::ViewIcon, QSize(400, 300)); // items side by side
        f.list->SetImageList(&images, CListCtrl::ImagesNormal);
        QRect r0;
        QRect r1;
        f.list->GetItemRect(0, r0);
        f.list->GetItemRect(1, r1);
        // The checks below rely on items 0 and 1 sharing a row, so the test stops here if the
        // layout differs.
        ASSERT_EQ(r0.top(), r1.top());
        // With items side by side the left and right halves decide: the left half of item 1
        // inserts before it, at 1, and the right half after it, at 2.
        EXPECT_EQ(f.list->GetInsertIndex(QPoint(r1.left() + 2, r1.center().y())), 1);
        EXPECT_EQ(f.list->GetInsertIndex(QPoint(r1.right() - 2, r1.center().y())), 2);
        // The first row holds items 0 to 4, so a point to the right of them inserts at 5, before
        // the item that starts the next row.
        EXPECT_EQ(f.list->GetInsertIndex(QPoint(390, r1.top() + 2)), 5); // past the row's last item
        EXPECT_EQ(f.list->GetInsertIndex(QPoint(390, 290)), -1);        // no row there
    }
    // At 110 wide only one item fits in a row, so the upper and lower halves decide instead of
    // left and right. A point below the last item gives 3, the number of items.
    Fixture f(3, CListCtrl::ViewIcon, QSize(110, 400)); // one column: items below each other
    f.list->SetImageList(&images, CListCtrl::ImagesNormal);
    QRect r1;
    f.list->GetItemRect(1, r1);
    EXPECT_EQ(f.list->GetInsertIndex(QPoint(r1.center().x(), r1.top() + 2)), 1);
    EXPECT_EQ(f.list->GetInsertIndex(QPoint(r1.center().x(), r1.bottom() - 2)), 2);
    EXPECT_EQ(f.list->GetInsertIndex(QPoint(2, 390)), 3);
}

TEST(CtrlList, WithAHostDropsGoToTreesAndOtherLists)
{
    CImageList images;
    listtest::FillImages(images, 32, 4);
    Fixture f(5, CListCtrl::ViewIcon);
    f.list->SetImageList(&images, CListCtrl::ImagesNormal);
    auto* tree = new CTreeCtrl(&f.window);
    tree->setGeometry(310, 0, 200, 100);
    QTreeWidgetItem* albums = tree->InsertItem(QStringLiteral("Albums"));
    QTreeWidgetItem* summer = tree->InsertItem(QStringLiteral("Summer"), -1, -1, albums);
    // The child must be expanded to have a rectangle on screen that the drag can aim at.
    tree->Expand(albums, CTreeCtrl::ExpandIt);
    auto* other = new CListCtrl(&f.window);
    other->setGeometry(310, 110, 200, 100);
    other->SetImageList(&images, CListCtrl::ImagesNormal);
    other->InsertItem(0, QStringLiteral("x"), 0);
    other->InsertItem(1, QStringLiteral("y"), 1);
    tree->show();
    other->show();
    QApplication::processEvents();
    // The host is the window that contains the tree and the other list; drops outside the source
    // list are looked up only while one is set.
    f.list->SetDragHost(&f.window);
    f.Select({1, 2});

    QRect summerRect;
    tree->GetItemRect(summer, summerRect, true);
    // The dragging list gets the mouse events wherever the pointer is, so the target's centre is
    // converted through screen coordinates into those of the list's viewport.
    const QPoint overSummer =
        f.list->viewport()->mapFromGlobal(tree->viewport()->mapToGlobal(summerRect.center()));
    f.Drag(1, overSummer, false);
    // While the button is held, the tree item under the pointer is highlighted and the drag
    // picture is shown; the release must clear the highlight again.
    EXPECT_EQ(tree->GetDropHilightItem(), summer);
    EXPECT_TRUE(f.list->DragImage().IsShown());
    review::Save(review::Grab(f.window), QStringLiteral("list-drag-over-tree"));
    Release(f.list->viewport(), overSummer);
    ASSERT_EQ(f.list->treeDrops.size(), 1u);
    EXPECT_EQ(f.list->treeDrops[0], std::make_pair(tree, summer));
    EXPECT_EQ(tree->GetDropHilightItem(), nullptr);
    EXPECT_EQ(f.Order(), QStringLiteral("ABCDE")); // nothing moved
    EXPECT_EQ(f.window.Count(CCtrlList::kItemsMovedMessage), 0);

    QRect yRect;
    // Aims at the icon's rectangle rather than the whole item, so that the point surely hits item
    // 1.
    other->GetItemRect(1, yRect, CListCtrl::RectIcon);
    const QPoint overY = f.list->viewport()->mapFromGlobal(other->viewport()->mapToGlobal(yRect.center()));
    f.Drag(1, overY, false);
    EXPECT_TRUE(other->GetItemState(1, CListCtrl::StateDropHilited));
    Release(f.list->viewport(), overY);
    ASSERT_EQ(f.list->listDrops.size(), 1u);
    EXPECT_EQ(f.list->listDrops[0], std::make_pair(other, 1));
    EXPECT_FALSE(other->GetItemState(1, CListCtrl::StateDropHilited));

    // Without a host the same drop stays a reorder inside the list.
    f.list->SetDragHost(nullptr);
    f.Drag(1, overSummer);
    // The count stays at the one drop from before, and the first moved message arrives: the point
    // over the tree is now treated as a place within the list.
    EXPECT_EQ(f.list->treeDrops.size(), 1u);
    EXPECT_EQ(f.window.Count(CCtrlList::kItemsMovedMessage), 1);
}

TEST(CtrlList, DragPictureCarriesABadgeForSeveralItems)
{
    Fixture f;
    f.Select({1});
    QPoint hot;
    // The picture is as large as the item, and hot receives the pointer's offset within it, so the
    // picture can stay under the pointer where it was grabbed.
    const QImage one = f.list->CreateItemDragImage(1, f.Centre(1), &hot);
    QRect bounds;
    f.list->GetItemRect(1, bounds);
    EXPECT_EQ(one.size(), bounds.size());
    EXPECT_EQ(hot, f.Centre(1) - bounds.topLeft());
    // With one item this corner is transparent. With two selected, a nearby pixel is white, which
    // shows the badge drawn there.
    EXPECT_EQ(qAlpha(one.pixel(1, 1)), 0);
    f.Select({1, 3});
    const QImage two = f.list->CreateItemDragImage(1, f.Centre(1), &hot);
    EXPECT_EQ(two.pixel(2, 2), qRgb(255, 255, 255));
    review::Save(two, QStringLiteral("list-drag-image-badge"));
}

TEST(CtrlList, HoveringBelowTheHeaderScrollsUpAndTheNextDragScrollsAtOnce)
{
    Fixture f(40);
    // In the report view the scroll bar counts rows, so a value of 10 puts item 10 at the top; the
    // assertion confirms it.
    f.list->verticalScrollBar()->setValue(10);
    const int top = f.list->GetTopIndex();
    ASSERT_EQ(top, 10);
    f.Select({top + 3});
    // y 5 lies in the strip at the upper edge that scrolls. The button stays down, as scrolling
    // goes on by timer with no further mouse moves.
    f.Drag(top + 3, QPoint(50, 5), false);
    // Timer 1 scrolls up, 2 scrolls down, and 0 means that none is running.
    EXPECT_EQ(f.list->RunningScrollTimer(), 1);
    EXPECT_EQ(f.list->GetTopIndex(), top - 1); // one step at once
    // Waits for the timer to bring the list to the top, for up to 20 seconds; it returns as soon
    // as item 0 is reached.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.list->GetTopIndex() == 0; }, 20000));
    EXPECT_TRUE(f.list->DragImage().IsShown());
    Release(f.list->viewport(), QPoint(50, 5));
    EXPECT_EQ(f.list->RunningScrollTimer(), 0);

    // Starts at the very end, so that the downward drag has no row left to scroll and the top
    // index must stay the same.
    f.list->verticalScrollBar()->setValue(f.list->verticalScrollBar()->maximum());
    const int bottom = f.list->GetTopIndex();
    const QPoint nearBottom(50, f.list->viewport()->height() - 5);
    f.Drag(bottom + 1, nearBottom, false);
    EXPECT_EQ(f.list->RunningScrollTimer(), 2); // at the end already: the timer stops itself
    EXPECT_EQ(f.list->GetTopIndex(), bottom);
    // No release comes between the two drags. The new one must switch from timer 2 to timer 1 and
    // take its first step at once, without waiting for a tick.
    f.Drag(bottom + 1, QPoint(50, 5), false);
    EXPECT_EQ(f.list->RunningScrollTimer(), 1);
    EXPECT_EQ(f.list->GetTopIndex(), bottom - 1);
    Release(f.list->viewport(), QPoint(50, 5));
}

TEST(CtrlList, CellHitTestWalksTheColumns)
{
    Fixture f;
    QRect r;
    f.list->GetItemRect(3, r);
    // Starts at -1 so that the first check proves that the call wrote the column.
    int column = -1;
    EXPECT_EQ(f.list->HitTestCell(QPoint(10, r.center().y()), &column), 3);
    EXPECT_EQ(column, 0);
    // Column 0 is 150 wide and column 1 follows it, so x 160 is 10 pixels into the second. At
    // exactly 150 the first column still wins.
    EXPECT_EQ(f.list->HitTestCell(QPoint(160, r.center().y()), &column), 3);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(f.list->HitTestCell(QPoint(150, r.center().y()), &column), 3);
    EXPECT_EQ(column, 0); // the shared edge belongs to the first
    // y 190 is below the fifth row, so no item is found; the result is -1 and the column reads 0.
    EXPECT_EQ(f.list->HitTestCell(QPoint(10, 190), &column), -1);
    EXPECT_EQ(column, 0);
    f.Select({0, 2});
    f.list->SetItemState(2, CListCtrl::StateFocused, CListCtrl::StateFocused);
    f.list->setFocus();
    review::Save(review::Grab(f.window), QStringLiteral("list-report"));
}

TEST(CtrlList, IconViewKeepsPlacesWhenItemsMove)
{
    CImageList images;
    listtest::FillImages(images, 48, 4);
    Fixture f(5, CListCtrl::ViewIcon, QSize(420, 260));
    f.list->SetImageList(&images, CListCtrl::ImagesNormal);
    // Without automatic arranging, the positions are kept per item, and a reorder has to hand them
    // on explicitly.
    f.list->SetAutoArrange(false);
    // Positions by index, not by item: after the move, index 0 must be where it was although it
    // now holds D instead of A.
    std::vector<QPoint> before(5);
    for (int i = 0; i < 5; ++i)
        f.list->GetItemPosition(i, before[i]);
    f.Select({3});
    QRect first;
    f.list->GetItemRect(0, first, CListCtrl::RectIcon);
    // Just inside the left edge of the first icon, so D is inserted before A. The items in between
    // shift by one place and E stays.
    f.Drag(3, QPoint(first.left() + 2, first.center().y()));
    EXPECT_EQ(f.Order(), QStringLiteral("DABCE"));
    for (int i = 0; i < 5; ++i) {
        QPoint now;
        f.list->GetItemPosition(i, now);
        EXPECT_EQ(now, before[i]) << i; // the places stay; the items flow through them
    }
    review::Save(review::Grab(f.window), QStringLiteral("list-icons"));
}

TEST(CtrlList, LongIconLabelsEndInAnEllipsisInsideTheirPlace)
{
    const QString names[] = {QStringLiteral("IMG_20240612_153012_holiday_in_the_mountains_above_the_lake.jpg"),
                             QStringLiteral("a walk along the river on a very long summer evening with friends.png"),
                             QStringLiteral("short.png")};
    Fixture f(0, CListCtrl::ViewIcon);
    // Image -1 gives the items no picture, so all that is drawn in the label's rectangle is text.
    for (int i = 0; i < 3; ++i)
        f.list->InsertItem(i, names[i], -1);
    QCoreApplication::processEvents();
    const QImage shot = f.list->viewport()->grab().toImage();
    const QColor ink = f.list->palette().color(QPalette::Text);
    // Tells whether the pixel column x has ink within the given rows. A pixel counts when it is
    // darker than halfway between the text colour and white; with black text that is a grey below
    // 127. Faint antialiasing is thereby ignored.
    auto inkIn = [&](int x, const QRect& rows) {
        for (int y = rows.top(); y <= rows.bottom(); ++y)
            if (qGray(shot.pixel(x, y)) < (qGray(ink.rgb()) + 255) / 2)
                return true;
        return false;
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QRect label;
        ASSERT_TRUE(f.list->GetItemRect(i, label, CListCtrl::RectLabel));
        // Nothing cut at either edge, and the text is there.
        EXPECT_FALSE(inkIn(label.left(), label));
        EXPECT_FALSE(inkIn(label.right(), label));
        // Guards against an empty label, which would pass both edge checks without showing
        // anything.
        bool any = false;
        for (int x = label.left(); x <= label.right() && !any; ++x)
            any = inkIn(x, label);
        EXPECT_TRUE(any);
    }
    review::Save(shot, QStringLiteral("list_icon_labels"));

    // The lines: between words where possible, each within the width, the cut marked at the end.
    const QFont font = f.list->font();
    const QFontMetrics metrics(font);
    for (const QString& name : names) {
        // Asks for at most 2 lines of 70 pixels in the list's own font, so the widths measured
        // here match those used for breaking.
        const QStringList lines = CListCtrl::IconLabelLines(name, font, 70, 2);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), 2);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), 70) << line.toStdString();
        // The first line must be the unaltered beginning of the name; only the last line may carry
        // the ellipsis.
        EXPECT_TRUE(name.startsWith(lines.front()));
        // Two lines of 70 hold 140 pixels at most, so a wider name has to be cut. That a narrower
        // one stays whole is expected of these three names, not of every text, since breaking
        // between words can waste room.
        const bool cut = metrics.horizontalAdvance(name) > 140;
        EXPECT_EQ(lines.back().endsWith(QChar(0x2026)), cut) << name.toStdString();
    }
    EXPECT_EQ(CListCtrl::IconLabelLines(QStringLiteral("a b"), font, 200, 2), QStringList{QStringLiteral("a b")});
}

// However the items came and went, each sits where laying the list out from scratch puts
// it, the scroll range reaches the last one, a click on it finds it and it is painted once
// scrolled into view.
TEST(CtrlList, ItemsKeepTheirPlacesHitsAndPaintThroughEdits)
{
    CImageList images;
    listtest::FillImages(images, 32, 4);
    // A named edit. The steps build on one another: each works on the list as the one before left
    // it, so their order matters.
    struct Step {
        const char* name;
        std::function<void(CListCtrl&)> apply;
    };
    // The image index cycles through the four pictures by the count before the insertion: the
    // first item gets 0, the fifth 0 again.
    auto insert = [](CListCtrl& list, int at, const QString& text) { list.InsertItem(at, text, list.GetItemCount() % 4); };
    const Step steps[] = {
        {"appended", [&](CListCtrl& l) { for (int i = 0; i < 60; ++i) insert(l, l.GetItemCount(), QStringLiteral("Item %1").arg(i)); }},
        {"inserted in front", [&](CListCtrl& l) { for (int i = 0; i < 5; ++i) insert(l, 0, QStringLiteral("Front %1").arg(i)); }},
        {"inserted in the middle", [&](CListCtrl& l) { insert(l, 30, QStringLiteral("Middle")); }},
        {"deleted", [](CListCtrl& l) {
             // Each deletion moves the following items up, so deleting index 10 five times removes
             // five neighbours, those at 10 to 14. With the last item gone too, 66 items become
             // 60.
             for (int i = 0; i < 5; ++i)
                 l.DeleteItem(10);
             l.DeleteItem(l.GetItemCount() - 1);
         }},
        {"one placed by hand, then one inserted", [&](CListCtrl& l) {
             // Puts one item off its regular place. The insertion that follows has to bring it
             // back into line, or the comparison with Arrange() fails.
             l.SetItemPosition(3, QPoint(250, 150));
             insert(l, 0, QStringLiteral("After the hand"));
         }},
        {"a wide label added", [&](CListCtrl& l) { insert(l, l.GetItemCount(), QStringLiteral("A label much wider than all the others")); }},
        {"narrowed", [](CListCtrl& l) { l.resize(200, l.height()); }},
        {"a larger font", [](CListCtrl& l) {
             QFont font = l.font();
             font.setPointSize(font.pointSize() + 4);
             l.setFont(font);
         }},
    };
    for (CListCtrl::View view : {CListCtrl::ViewIcon, CListCtrl::ViewSmallIcon, CListCtrl::ViewList, CListCtrl::ViewReport}) {
        // Each view starts again with an empty list, so all steps are run through in all four
        // views.
        Fixture f(0, view, QSize(300, 200));
        CListCtrl& list = *f.list;
        list.SetImageList(&images, CListCtrl::ImagesNormal);
        list.SetImageList(&images, CListCtrl::ImagesSmall);
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "view " << int(view) << ", " << step.name);
            step.apply(list);
            // Lets pending layout and resize events run first, so that what is measured is the
            // state a user would see.
            QCoreApplication::processEvents();
            // Item rectangles shift with scrolling, so both bars go to zero before the places are
            // recorded and compared.
            list.verticalScrollBar()->setValue(0);
            list.horizontalScrollBar()->setValue(0);
            const int count = list.GetItemCount();
            // Recorded before Arrange(): these are the places reached by the edits step by step,
            // and the fresh layout below has to agree with them, item by item.
            std::vector<QRect> places(count);
            for (int i = 0; i < count; ++i)
                list.GetItemRect(i, places[i]);
            // Both maximums are packed into a QSize so that one comparison covers them. The range
            // must already be right before Arrange(), or the last items could not be reached.
            const QSize range(list.horizontalScrollBar()->maximum(), list.verticalScrollBar()->maximum());
            list.Arrange();
            for (int i = 0; i < count; ++i) {
                QRect fresh;
                list.GetItemRect(i, fresh);
                ASSERT_EQ(places[i], fresh) << i;
            }
            EXPECT_EQ(QSize(list.horizontalScrollBar()->maximum(), list.verticalScrollBar()->maximum()), range);
            for (int i = 0; i < count; ++i) {
                // Scrolls first and asks for the rectangle afterwards, as the position on screen
                // depends on the scrolling. A click on the centre must then find the same item.
                list.EnsureVisible(i, false);
                QRect bounds;
                list.GetItemRect(i, bounds);
                ASSERT_EQ(list.HitTest(bounds.center()), i);
            }
            // The last item, scrolled into view, is painted in its picture's colour.
            QRect icon;
            // The loop above ended with the last item, so it is still scrolled into view here.
            list.GetItemRect(count - 1, icon, CListCtrl::RectIcon);
            const QImage shot = list.viewport()->grab().toImage();
            const int image = list.GetItemImage(count - 1);
            // The colour follows from the image index: image 1 has hue 67, image 3 has hue 201. A
            // blank or wrongly placed icon would show another colour at its centre.
            EXPECT_EQ(shot.pixel(icon.center()), QColor::fromHsv((image * 67) % 360, 160, 220).rgb());
        }
        review::Save(review::Grab(f.window), QStringLiteral("list-after-edits-%1").arg(int(view)));
    }
}

namespace {

// Looks through all widgets of the application by object name, so it finds the picture even if it
// is no child of the list, and notices one left behind after the drag.
bool DragPictureShown()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QLatin1String("CDragImage") && widget->isVisible())
            return true;
    return false;
}

} // namespace

TEST(CtrlList, ADragThatIsCancelledOrLostEndsWithoutMovingAndTakesItsPictureAway)
{
    // Goes through every way of losing a drag in the shared table, with a new window and list for
    // each, so that no state carries over.
    for (const auto& [lost, name] : listtest::kLostDrags) {
        SCOPED_TRACE(name);
        Fixture f;
        listtest::EscapeEater eater; // installed before the drag starts, as the main window's is
        f.Select({3});
        // D is held over A with the button down; a normal release at this point would report a
        // move.
        f.Drag(3, f.Centre(0), false);
        ASSERT_TRUE(f.list->IsDragging());
        // Makes sure that the picture is there at all, as otherwise its absence after the loss
        // would prove nothing.
        ASSERT_TRUE(DragPictureShown());
        QWidget other;
        listtest::LoseDrag(lost, f.list, f.window, f.Centre(0), eater, other);
        EXPECT_FALSE(f.list->IsDragging());
        EXPECT_FALSE(DragPictureShown());
        // The late release must not be taken for a drop: the order stays and, unlike after a drop
        // that changes nothing, no moved message is sent.
        Release(f.list->viewport(), f.Centre(0));
        EXPECT_EQ(f.Order(), QStringLiteral("ABCDE"));
        EXPECT_EQ(f.window.Count(CCtrlList::kItemsMovedMessage), 0);
    }
}
