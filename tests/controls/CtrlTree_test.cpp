// The trees: drag and drop of branches, and the tree that fills on expanding.
#include "controls/CtrlTree.h"
#include "controls/DragImage.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/controls/ReviewPictures.h"

#include <QScrollBar>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using listtest::MoveHeld;
using listtest::Press;
using listtest::Release;

namespace {

// A tree whose clock, drag ticks and branch moves are in the test's hands: time stands still until
// now is changed, and each move is recorded before the base class carries it out.
class Tree : public CCtrlTree {
public:
    using CCtrlTree::CCtrlTree;
    qint64 now = 1000;
    std::vector<std::tuple<Handle, Handle, bool>> moves;
    // When set, drops are recorded but the tree keeps its items, for tests where the place of the
    // release is of no interest.
    bool recordOnly = false;
    // Runs one drag tick directly, so a test can count ticks instead of waiting for a timer.
    void Tick() { DragTick(); }

protected:
    qint64 TickCount() const override { return now; }
    void MoveBranch(Handle dragged, Handle target, bool after) override
    {
        moves.emplace_back(dragged, target, after);
        if (!recordOnly)
            CCtrlTree::MoveBranch(dragged, target, after);
    }
};

// Albums holds Summer and Winter, and Summer holds Beach and Hills. The images, data and state
// given here differ between items so that a test can tell whether a copied branch kept them.
struct Fixture {
    QWidget window;
    Tree* tree;
    CImageList images;
    QTreeWidgetItem* albums;
    QTreeWidgetItem* summer;
    QTreeWidgetItem* beach;
    QTreeWidgetItem* hills;
    QTreeWidgetItem* winter;
    Fixture()
    {
        window.resize(260, 240);
        listtest::FillImages(images, 16, 4);
        tree = new Tree(&window);
        tree->setGeometry(0, 0, 240, 220);
        tree->SetImageList(&images, CTreeCtrl::ImagesNormal);
        albums = tree->InsertItem(QStringLiteral("Albums"), 0, 0);
        summer = tree->InsertItem(QStringLiteral("Summer"), 1, 2, albums);
        beach = tree->InsertItem(QStringLiteral("Beach"), 2, 3, summer);
        hills = tree->InsertItem(QStringLiteral("Hills"), 3, 1, summer);
        winter = tree->InsertItem(QStringLiteral("Winter"), 1, 2, albums);
        tree->SetItemData(summer, 42);
        tree->SetItemState(summer, 0x2000, CTreeCtrl::StateImageMask);
        tree->SetItemData(hills, 7);
        // Both levels are opened so that Beach, Hills and Winter have a place on screen to press
        // and drop on.
        tree->Expand(albums, CTreeCtrl::ExpandIt);
        tree->Expand(summer, CTreeCtrl::ExpandIt);
        listtest::ShowActive(window);
        QApplication::processEvents();
    }
    QPoint At(QTreeWidgetItem* item, int dy = 0) const
    {
        QRect r;
        tree->GetItemRect(item, r, true);
        return r.center() + QPoint(0, dy);
    }
    // Presses on an item, waits the given time, drags past the drag distance.
    void StartDrag(QTreeWidgetItem* item, qint64 wait = 100)
    {
        QWidget* v = tree->viewport();
        Press(v, At(item));
        // The clock moves between the press and the first mouse move, because the time between
        // these two decides whether a drag may start.
        tree->now += wait;
        // Two pixels more than Qt's drag distance, so that a refused drag can only be due to the
        // waiting time.
        MoveHeld(v, At(item) + QPoint(QApplication::startDragDistance() + 2, 0));
    }
    void DropOn(QTreeWidgetItem* item, int dy = 0)
    {
        // The move comes before the release so that the tree has taken the item under the mouse as
        // its target when the button goes up.
        MoveHeld(tree->viewport(), At(item, dy));
        Release(tree->viewport(), At(item, dy));
    }
    // After a drag of Hills held over Winter has ended: nothing is left of the drag, and
    // letting the button go there moves nothing.
    void ExpectHillsDragEndedOverWinter()
    {
        EXPECT_FALSE(tree->IsDragging());
        EXPECT_FALSE(tree->DragImage().IsActive());
        EXPECT_EQ(tree->GetDropHilightItem(), nullptr);
        // Over Winter this release would be a valid drop if the drag were still alive, so an empty
        // list of moves proves that it ended.
        Release(tree->viewport(), At(winter));
        EXPECT_TRUE(tree->moves.empty());
        EXPECT_EQ(tree->GetParentItem(hills), summer);
    }
};

} // namespace

TEST(CtrlTree, ADragRightAfterThePressIsIgnored)
{
    Fixture f;
    // A wait of 50 is too short and one of 80 is enough, so the limit lies between them.
    f.StartDrag(f.hills, 50);
    EXPECT_FALSE(f.tree->IsDragging());
    // Ends the refused press first; the second try needs a press of its own, with a new start
    // time.
    Release(f.tree->viewport(), f.At(f.hills));
    f.StartDrag(f.hills, 80);
    EXPECT_TRUE(f.tree->IsDragging());
    EXPECT_EQ(f.tree->DraggedItem(), f.hills);
    EXPECT_TRUE(f.tree->DragImage().IsShown());
}

TEST(CtrlTree, DroppingOnItselfOrItsBranchChangesNothing)
{
    // 1 drops Summer on itself, 0 on its child Beach, which would hang the branch below its own
    // descendant. MoveBranch must not even be called.
    for (int onOwn : {0, 1}) {
        Fixture f;
        f.StartDrag(f.summer);
        f.DropOn(onOwn ? f.summer : f.beach);
        EXPECT_TRUE(f.tree->moves.empty());
        EXPECT_EQ(f.tree->GetParentItem(f.summer), f.albums);
        EXPECT_EQ(f.tree->GetDropHilightItem(), nullptr);
    }
}

TEST(CtrlTree, ADroppedBranchMovesUnderTheTarget)
{
    Fixture f;
    // Winter gets a child beforehand, so that the end of its children can be told from the
    // beginning.
    QTreeWidgetItem* snow = f.tree->InsertItem(QStringLiteral("Snow"), 0, 0, f.winter);
    f.StartDrag(f.summer);
    // Three pixels below the centre is the lower half of the item, which means after rather than
    // before; the upper half is not tried here.
    MoveHeld(f.tree->viewport(), f.At(f.winter, 3));
    EXPECT_EQ(f.tree->GetDropHilightItem(), f.winter);
    EXPECT_FALSE(f.tree->IsInsertBefore());
    review::Save(review::Grab(f.window), QStringLiteral("tree-drag"));
    f.DropOn(f.winter, 3);
    ASSERT_EQ(f.tree->moves.size(), 1u);
    EXPECT_EQ(std::get<2>(f.tree->moves[0]), true); // the lower half
    EXPECT_FALSE(f.tree->IsDragging());

    // Summer with its children went to the end of Winter's children; Winter is open and
    // the copy selected; the copies keep everything.
    ASSERT_EQ(f.winter->childCount(), 2);
    EXPECT_EQ(f.winter->child(0), snow);
    // A move makes a copy and takes the original out of Albums, so f.summer, f.beach and f.hills
    // no longer stand for the moved branch. It has to be looked up again through Winter.
    QTreeWidgetItem* copy = f.winter->child(1);
    EXPECT_EQ(f.tree->GetItemText(copy), QStringLiteral("Summer"));
    EXPECT_EQ(f.tree->GetItemData(copy), 42u);
    EXPECT_EQ(f.tree->GetItemState(copy, CTreeCtrl::StateImageMask), 0x2000u);
    int image = 0;
    int selected = 0;
    f.tree->GetItemImage(copy, image, selected);
    EXPECT_EQ(image, 1);
    EXPECT_EQ(selected, 2);
    ASSERT_EQ(copy->childCount(), 2);
    EXPECT_EQ(f.tree->GetItemText(copy->child(0)), QStringLiteral("Beach"));
    EXPECT_EQ(f.tree->GetItemText(copy->child(1)), QStringLiteral("Hills"));
    EXPECT_EQ(f.tree->GetItemData(copy->child(1)), 7u);
    EXPECT_TRUE(f.winter->isExpanded());
    EXPECT_EQ(f.tree->GetSelectedItem(), copy);
    EXPECT_EQ(f.albums->childCount(), 1);
}

TEST(CtrlTree, CopyItemPlacesBeforeOrAfter)
{
    Fixture f;
    // The last argument chooses after (true) or before (false) the given sibling, and First()
    // means the first place. Starting from Beach, Hills, the steps give Beach, a, Hills, then b,
    // Beach, a, Hills, then b, Beach, c, a, Hills.
    CCtrlTree::Handle a = f.tree->CopyItem(f.winter, f.summer, f.hills, false);
    CCtrlTree::Handle b = f.tree->CopyItem(f.winter, f.summer, CTreeCtrl::First(), true);
    CCtrlTree::Handle c = f.tree->CopyItem(f.winter, f.summer, f.beach, true);
    ASSERT_EQ(f.summer->childCount(), 5);
    EXPECT_EQ(f.summer->child(0), b);
    EXPECT_EQ(f.summer->child(1), f.beach);
    EXPECT_EQ(f.summer->child(2), c);
    EXPECT_EQ(f.summer->child(3), a);
    EXPECT_EQ(f.summer->child(4), f.hills);
}

TEST(CtrlTree, EscapeCancelsTheDrag)
{
    Fixture f;
    f.StartDrag(f.hills);
    MoveHeld(f.tree->viewport(), f.At(f.winter));
    EXPECT_EQ(f.tree->GetDropHilightItem(), f.winter);
    // The key goes to the tree while the button is still held, so the drag has to end by the key
    // alone.
    QTest::keyClick(f.tree, Qt::Key_Escape);
    f.ExpectHillsDragEndedOverWinter();
}

TEST(CtrlTree, AutoScrollRateGrowsWithTheDistancePastTheEdge)
{
    struct Case {
        int y; // relative to the bottom edge when positive, else from the top
        // This flag alone chooses the edge: -5 with true is a point five pixels above the bottom,
        // inside the view.
        bool fromBottom;
        // Ticks for one scroll step, 0 for no scrolling. The rows with a stated d follow 6 - d: 3
        // gives 3, 2 gives 4 and 0 gives 6.
        int every;
    };
    const Case cases[] = {
        {50, true, 3},   // d = 3
        {-5, true, 6},   // inside the zone: d = 0
        {200, true, 1},  // far past: every tick
        {-30, false, 4}, // above the top: d = 2
        {-60, true, 0},  // outside the zones: never
    };
    for (const Case& c : cases) {
        Fixture f;
        // The release at the end may fall on some item; recording only keeps the tree as it is.
        f.tree->recordOnly = true;
        for (int i = 0; i < 60; ++i)
            f.tree->InsertItem(QStringLiteral("Item %1").arg(i), 0, 0, f.winter);
        f.tree->Expand(f.winter, CTreeCtrl::ExpandIt);
        QApplication::processEvents();
        // Starts away from both ends, so that scrolling up or down has room for up to 12 steps.
        f.tree->verticalScrollBar()->setValue(30);
        QApplication::processEvents();
        // Takes the second row in view, since the fixture's own items may have scrolled out of
        // sight.
        f.StartDrag(f.tree->GetNextVisibleItem(f.tree->GetFirstVisibleItem()));
        ASSERT_TRUE(f.tree->IsDragging());
        const int bottom = f.tree->viewport()->height();
        const QPoint at(20, c.fromBottom ? bottom + c.y : c.y);
        MoveHeld(f.tree->viewport(), at);
        const int before = f.tree->verticalScrollBar()->value();
        // Twelve is a multiple of 1, 3, 4 and 6, so the number of steps is exact wherever the tick
        // counter starts: one step in 3 ticks gives 4, one in 6 gives 2.
        for (int tick = 0; tick < 12; ++tick)
            f.tree->Tick();
        const int scrolled = std::abs(f.tree->verticalScrollBar()->value() - before);
        // The test for 0 also keeps the division from being done with a zero divisor.
        EXPECT_EQ(scrolled, c.every ? 12 / c.every : 0) << c.y;
        Release(f.tree->viewport(), at);
    }
}

namespace {

// A tree over a fake folder system: folder names with "-" in them fail to fill.
class Folders : public CCtrlTreeWait {
public:
    using CCtrlTreeWait::CCtrlTreeWait;
    // Keyed by item text, with "<root>" for the top level. A name without an entry yields an empty
    // list, so its fill succeeds with no children.
    std::map<QString, QStringList> children;
    bool refresh = false;
    std::vector<QString> populated;
    std::vector<QString> events; // UI-thread events in order
    // What the worker saw, under its own lock.
    std::mutex lock;
    std::condition_variable seen;
    // Written by the worker in OnWork. The tests read these without the lock, after the call that
    // fills has returned, and so count on the worker being done by then.
    int timerWakes = 0;
    std::vector<std::pair<int, int>> requests;
    std::thread::id workerThread;
    std::atomic<bool> waitForTimer{false};

protected:
    void OnWaitStart(Handle placeholder) override
    {
        events.push_back(QStringLiteral("start:") + (placeholder ? GetItemText(placeholder) : QStringLiteral("none")));
    }
    // Runs on the worker's thread, either for a timer signal or for a request with new numbers. It
    // must not touch the tree; it notes what came and wakes Populate, which may be waiting for it.
    void OnWork(bool timer, int state, int count) override
    {
        std::lock_guard<std::mutex> guard(lock);
        workerThread = std::this_thread::get_id();
        if (timer)
            ++timerWakes;
        else
            requests.emplace_back(state, count);
        seen.notify_all();
    }
    void OnWaitEnd() override { events.push_back(QStringLiteral("end")); }
    bool NeedsRefresh(Handle) override { return refresh; }
    // Inserts the children while reporting progress, then holds the fill open until the worker has
    // seen it. Without that wait a short fill could be over before the worker woke, and the tests
    // would depend on luck.
    bool Populate(Handle item) override
    {
        const QString name = item ? GetItemText(item) : QStringLiteral("<root>");
        populated.push_back(name);
        if (name.contains(QLatin1Char('-')))
            return false;
        // Sets the count to 0, and each child then adds 1, so two children lead to the pair (0, 2)
        // that a test looks for.
        Request(0, 0);
        for (const QString& child : children[name]) {
            Handle added = InsertItem(child, -1, -1, item);
            // Marked as having children although none are inserted yet, so that the item can be
            // expanded and filled later.
            SetHasChildren(added, true);
            AddToRequest(1);
        }
        std::unique_lock<std::mutex> guard(lock);
        // The worker sees the progress (and, when asked, the timer) while the fill runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waiting gives the lock up, so OnWork can get in. Just the latest count is compared, so
        // the worker may miss steps in between. After ten seconds the fill goes on regardless, and
        // the checks fail instead of the test hanging.
        seen.wait_until(guard, deadline, [&] {
            const bool counted = !requests.empty() && requests.back().second == children[name].size();
            return counted && (!waitForTimer || timerWakes >= 3);
        });
        // OnWork takes the same lock, so it is given back before the worker is called on again.
        guard.unlock();
        // The state changes to 1 only after the wait, so the full count has been offered to the
        // worker under state 0.
        Request(1, 1);
        return true;
    }
};

struct WaitFixture {
    QWidget window;
    Folders* tree;
    WaitFixture()
    {
        window.resize(240, 200);
        tree = new Folders(&window);
        tree->setGeometry(0, 0, 220, 180);
        tree->SetPlaceholderText(QStringLiteral("Reading..."));
        // Broken-folder has a dash and therefore fails to fill; Pictures succeeds with two
        // children.
        tree->children[QStringLiteral("<root>")] = {QStringLiteral("Pictures"), QStringLiteral("Broken-folder")};
        tree->children[QStringLiteral("Pictures")] = {QStringLiteral("2023"), QStringLiteral("2024")};
        listtest::ShowActive(window);
    }
    QTreeWidgetItem* Top(int i) const { return tree->topLevelItem(i); }
};

} // namespace

TEST(CtrlTreeWait, ExpandingFillsTheChildrenWhileTheWorkerRuns)
{
    WaitFixture f;
    f.tree->RefreshItem(nullptr); // the whole tree: no children yet, so this fills the top level
    ASSERT_EQ(f.tree->topLevelItemCount(), 2);
    // Clears what the top level's fill left behind, so the numbers below belong to Pictures alone.
    // The list populated is kept and goes on counting both fills.
    f.tree->events.clear();
    f.tree->requests.clear();
    f.tree->timerWakes = 0;

    QTreeWidgetItem* pictures = f.Top(0);
    // Expand returns after the fill has finished, so the results can be checked at once without
    // running the event loop.
    f.tree->Expand(pictures, CTreeCtrl::ExpandIt);
    EXPECT_EQ(f.tree->events, (std::vector<QString>{QStringLiteral("start:Reading..."), QStringLiteral("end")}));
    ASSERT_EQ(pictures->childCount(), 2); // the placeholder is gone
    EXPECT_EQ(f.tree->GetItemText(pictures->child(0)), QStringLiteral("2023"));
    EXPECT_TRUE(f.tree->ItemHasChildren(pictures));
    EXPECT_NE(f.tree->workerThread, std::this_thread::get_id());
    EXPECT_EQ(f.tree->timerWakes, 1); // only the first signal: no timer period
    // The worker saw the fill's progress: both children counted.
    const auto& seen = f.tree->requests;
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(0, 2)), seen.end());

    // Expanding again with the children there: nothing is refilled, no worker.
    f.tree->events.clear();
    f.tree->Expand(pictures, CTreeCtrl::Collapse);
    f.tree->Expand(pictures, CTreeCtrl::ExpandIt);
    EXPECT_TRUE(f.tree->events.empty());
    // The two are the root and Pictures; a third entry would mean that reopening had filled again.
    EXPECT_EQ(f.tree->populated.size(), 2u);
    EXPECT_EQ(pictures->childCount(), 2);

    // With a refresh asked for, collapsing drops them and expanding rebuilds them.
    f.tree->refresh = true;
    f.tree->Expand(pictures, CTreeCtrl::Collapse);
    EXPECT_EQ(pictures->childCount(), 0);
    f.tree->Expand(pictures, CTreeCtrl::ExpandIt);
    EXPECT_EQ(pictures->childCount(), 2);
    EXPECT_EQ(f.tree->populated.size(), 3u);
}

TEST(CtrlTreeWait, AFailedEmptyFillClosesTheItem)
{
    WaitFixture f;
    f.tree->RefreshItem(nullptr);
    QTreeWidgetItem* broken = f.Top(1);
    // The fill fails with nothing inserted, so the item is closed again and its placeholder
    // removed.
    f.tree->Expand(broken, CTreeCtrl::ExpandIt);
    EXPECT_FALSE(broken->isExpanded());
    EXPECT_EQ(broken->childCount(), 0);
    // A refresh of an item without children leaves it alone.
    const std::size_t fills = f.tree->populated.size();
    f.tree->RefreshItem(broken);
    EXPECT_EQ(f.tree->populated.size(), fills);
}

TEST(CtrlTreeWait, ThePeriodicTimerWakesTheWorkerDuringTheFill)
{
    WaitFixture f;
    f.tree->SetTimerPeriod(5);
    // Set before the first fill, so that Populate waits for three timer signals as well as for the
    // count.
    f.tree->waitForTimer = true;
    f.tree->RefreshItem(nullptr);
    f.tree->Expand(f.Top(0), CTreeCtrl::ExpandIt);
    // The count runs over both fills and is not reset, and more signals than three may come in,
    // hence a lower bound.
    EXPECT_GE(f.tree->timerWakes, 3);
    EXPECT_EQ(f.Top(0)->childCount(), 2);
}

TEST(CtrlTree, ADragThatIsCancelledOrLostEndsWithoutMovingAndTakesItsPictureAway)
{
    // Each way of losing the drag gets a tree of its own, so nothing left over from one round can
    // help or spoil the next.
    for (const auto& [lost, name] : listtest::kLostDrags) {
        SCOPED_TRACE(name);
        Fixture f;
        listtest::EscapeEater eater;
        f.StartDrag(f.hills);
        MoveHeld(f.tree->viewport(), f.At(f.winter));
        // Without a running drag the checks after the loss would pass for nothing.
        ASSERT_TRUE(f.tree->IsDragging());
        QWidget other;
        listtest::LoseDrag(lost, f.tree, f.window, f.At(f.winter), eater, other);
        // The same end state as after Escape is expected, whichever way the drag was lost.
        f.ExpectHillsDragEndedOverWinter();
    }
}
