/*
 * Drives the overview tree of a shown panel window and checks that the project, the current album
 * and the slide list follow each edit. The fixture registers itself as the document's view and
 * hands updates on to the panels, so an edit made through the tree travels tree, document,
 * fixture, panels. Tests compare projects by a text of names and slide counts, because undo and
 * redo replace the objects and old pointers must be fetched again. Slide drops are posted
 * messages, so the event loop has to run before their result can be checked.
 */
#include "app/PanelOvervw.h"

#include "AppTestSupport.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainTL.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "core/Album.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "editors/CtrlPreviewAlbum.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/support/TestSupport.h"
#include "util/AppContext.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

using apptest::BoxAnswerer;

namespace {

// Being a base class of the fixture, this is constructed before the fixture's members, so the
// hooks are in place when the document member is created.
struct WithModelHooks {
    WithModelHooks() { InstallAppModelHooks(); }
};

// The panel manager (overview beside the main slide panel) as the document's one view.
class OverviewTest : public ::testing::Test, private WithModelHooks, public IDocumentView {
protected:
    // The view is added after the new document is made, so the panels get a reload sent by hand
    // once the window is exposed. The tree pointer is taken last and is null until then.
    void SetUp() override
    {
        document.OnNewDocument();
        document.AddView(this);
        panels.resize(1100, 600);
        panels.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panels));
        document.UpdateAllViews(nullptr, kHintReload);
        tree = panels.GetOverview()->Tree();
    }
    // Runs before the members are destroyed, so the document no longer holds the fixture as a view
    // while it and the panels go down.
    void TearDown() override { document.RemoveView(this); }
    // The sender is dropped; the panels see only the hint and its object.
    void OnDocumentUpdate(IDocumentView*, int hint, void* hintObject) override { panels.OnUpdate(hint, hintObject); }

    CProject& Project() { return document.GetProject(); }
    // Asks for the list on each call, since the main panel decides which one is current. Don't
    // keep the reference across a switch of panels.
    CPanelMainList& List() { return *panels.GetMainPanel()->GetCurrentList(); }
    void AddPictures(int count)
    {
        // Adds the files one by one and commits once at the end. The counter lives in the fixture,
        // so file names don't repeat between calls: a first call with 3 writes p0.png to p2.png,
        // and the next would begin at p3.png.
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(next++));
            modeltest::WritePicture(path, 40, 30);
            List().AddFile(path, -1, false);
        }
        List().Commit();
    }
    // "group: album(slides) album(slides) | group: ..."
    static QString Shape(const CProject& project)
    {
        // A group Holidays with the albums Beach of one slide and Work of none gives "Holidays:
        // Beach(1) Work(0)". Changes to anything but names, order and slide counts don't show
        // here.
        QStringList groups;
        for (int g = 0; g < project.GetGroupCount(); ++g) {
            const CAlbumGrp* group = project.GetGroup(g);
            QStringList albums;
            for (int a = 0; a < group->GetAlbumCount(); ++a)
                albums << QStringLiteral("%1(%2)").arg(group->GetAlbum(a)->GetName()).arg(group->GetAlbum(a)->GetSlideCount());
            groups << group->GetName() + QStringLiteral(": ") + albums.join(QLatin1Char(' '));
        }
        return groups.join(QStringLiteral(" | "));
    }
    // The edit just made is one step back: undo gives the shape before it, redo the one
    // after (the project's objects are new after both).
    void ExpectOneStep(const QString& before)
    {
        // Call this straight after the edit, with the shape taken just before it. The first check
        // catches an edit that changed nothing, which would otherwise make the undo test an older
        // step. Group and album pointers held by the caller must be fetched again afterwards.
        const QString after = Shape(Project());
        EXPECT_NE(after, before);
        document.OnEditUndo();
        EXPECT_EQ(Shape(Project()), before);
        document.OnEditRedo();
        EXPECT_EQ(Shape(Project()), after);
    }
    void Choose(CAlbum* album)
    {
        // Goes through the tree's selection, as a user would, instead of setting the current album
        // directly. A failed assertion returns from this helper only; the test itself goes on.
        tree->SelectItem(tree->ItemOf(album));
        ASSERT_EQ(GetCurrentAlbum(), album);
    }

    // Members are destroyed in reverse order: the panels go first, then the document, and the
    // directory with its picture files last.
    QTemporaryDir dir;
    int next = 0;
    CMainDoc document{true};
    CPanelMgr panels{nullptr};
    CPanelOvervwTree* tree = nullptr;
};

} // namespace

TEST_F(OverviewTest, TheTreeShowsTheProjectAndChoosesTheCurrentAlbum)
{
    ASSERT_TRUE(tree->RootItem());
    // The root is the one top-level item, and the groups are its children.
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->RootItem()->childCount(), Project().GetGroupCount());
    CAlbum* first = Project().GetGroup(0)->GetAlbum(0);
    // Without any other window choosing, the overview makes the current group's album current.
    EXPECT_EQ(GetCurrentAlbum(), first);
    EXPECT_EQ(List().GetAlbum(), first);
    EXPECT_TRUE(tree->GetItemState(tree->ItemOf(first), CTreeCtrl::StateBold));
    EXPECT_EQ(tree->CurrentAlbumItem(), tree->ItemOf(first));
    // The structure commands of the main menu are alive.
    for (int id : {32796, 32779, 32799, 32889}) {
        // A true return means the tree took the command; whether it is enabled is a separate
        // matter, read from the CCmdUI afterwards.
        CCmdUI ui(id);
        EXPECT_TRUE(tree->OnCmdMsg(id, &ui)) << id;
    }
    CCmdUI up(CPanelOvervwTree::kCmdMoveUp);
    tree->OnCmdMsg(up.GetId(), &up);
    EXPECT_FALSE(up.IsEnabled()); // the first item does not go up
}

TEST_F(OverviewTest, EditsAreOneStepEachAndTheProjectSurvivesSaving)
{
    // The three slides go into the first album, the current one; the slide move further down
    // counts on them.
    AddPictures(3);
    CAlbum* first = GetCurrentAlbum();
    ASSERT_TRUE(tree->NewAlbum());
    CAlbum* second = GetCurrentAlbum();
    ASSERT_NE(second, first);
    EXPECT_EQ(first->GetGroup(), second->GetGroup());
    EXPECT_EQ(List().GetAlbum(), second); // the whole window follows

    // Cleared so that the modified flag checked below can come only from the new group.
    document.SetModifiedFlag(false);
    QString before = Shape(Project());
    ASSERT_TRUE(tree->NewGroup());
    EXPECT_TRUE(document.IsModified());
    ExpectOneStep(before);
    EXPECT_EQ(Project().GetGroupCount(), 2);
    // The root's text carries the group count, here 2, and is read after the undo and redo, so it
    // also shows that the tree was rebuilt correctly.
    EXPECT_EQ(tree->GetItemText(tree->RootItem()), FormatUiText(10331, QStringLiteral("2")));

    // Renames: trimmed; blanks and the root change nothing.
    CAlbumGrp* group1 = Project().GetGroup(0);
    before = Shape(Project());
    EXPECT_TRUE(tree->Rename(tree->ItemOf(group1), QStringLiteral("  Holidays  ")));
    ExpectOneStep(before);
    // The step check has replaced the project's objects, so the groups are looked up again before
    // use.
    group1 = Project().GetGroup(0);
    CAlbumGrp* group2 = Project().GetGroup(1);
    EXPECT_EQ(group1->GetName(), QStringLiteral("Holidays"));
    EXPECT_FALSE(tree->Rename(tree->ItemOf(group1), QStringLiteral("   ")));
    EXPECT_FALSE(tree->Rename(tree->RootItem(), QStringLiteral("Project")));
    EXPECT_EQ(group1->GetName(), QStringLiteral("Holidays"));
    EXPECT_TRUE(tree->Rename(tree->ItemOf(group2), QStringLiteral("Work")));
    // The renames around here are not undone, so these pointers stay good until the next step
    // check.
    first = group1->GetAlbum(0);
    second = group1->GetAlbum(1);
    EXPECT_TRUE(tree->Rename(tree->ItemOf(first), QStringLiteral("Beach")));

    // Slides move between albums: two of the beach album's three go to the second album.
    Choose(first);
    ASSERT_EQ(List().GetCount(), 3);
    // The first and third slides are picked so that the selection has a gap.
    List().SetSelected(0, true);
    List().SetSelected(2, true);
    before = Shape(Project());
    tree->PostSlidesDropped(tree->ItemOf(second));
    // The drop was only posted; the wait lets it be handled. Of three slides two leave, so the
    // counts become 1 and 2.
    QTest::qWait(20);
    EXPECT_EQ(first->GetSlideCount(), 1);
    EXPECT_EQ(second->GetSlideCount(), 2);
    EXPECT_EQ(List().GetCount(), 1);
    // Both slides have to come back with a single undo, so the move counts as one edit however
    // many slides it takes.
    ExpectOneStep(before);
    group1 = Project().GetGroup(0);
    group2 = Project().GetGroup(1);
    first = group1->GetAlbum(0);
    second = group1->GetAlbum(1);

    // Merge the Work group into Holidays after its first album, silenced question.
    WriteSettingInt(QStringLiteral("WarnMoveAlbumGrp"), 0);
    CAlbum* work = group2->GetAlbum(0);
    // True places the merged albums after the given one, so the order becomes Beach, the Work
    // group's album, then the second album.
    ASSERT_TRUE(tree->MergeGroup(group2, first, true));
    EXPECT_EQ(Project().GetGroupCount(), 1);
    ASSERT_EQ(group1->GetAlbumCount(), 3);
    EXPECT_EQ(group1->GetAlbum(1), work);
    EXPECT_EQ(GetCurrentAlbum(), work); // the merged group's current album

    // Delete the album with slides after the question; the others stay.
    {
        // Answers the message box while in scope and records its text, which lets the test count
        // the questions. The second album holds the two moved slides at this point.
        BoxAnswerer yes(IDYES);
        ASSERT_TRUE(tree->DeleteAlbum(second));
        EXPECT_EQ(yes.texts.size(), 1u);
    }
    EXPECT_EQ(group1->GetAlbumCount(), 2);
    const QString shape = Shape(Project());
    EXPECT_EQ(shape, QStringLiteral("Holidays: Beach(1) %1(0)").arg(work->GetName()));

    const QString path = dir.filePath(QStringLiteral("project.ovt"));
    ASSERT_TRUE(document.OnSaveDocument(path));
    // A separate document reads the file back, so the comparison rests on what was saved and not
    // on objects still in memory.
    CMainDoc reopened(false);
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(Shape(reopened.GetProject()), shape);
}

TEST_F(OverviewTest, SlidesDroppedOnTheirOwnAlbumStay)
{
    AddPictures(2);
    CAlbum* own = GetCurrentAlbum();
    List().SetSelected(0, true);
    List().SetSelected(1, true);
    // The current group's item names the list's own album.
    tree->PostSlidesDropped(tree->ItemOf(own->GetGroup()));
    tree->PostSlidesDropped(tree->ItemOf(own));
    // Without this wait the counts would be read before either drop was handled and would prove
    // nothing.
    QTest::qWait(20);
    EXPECT_EQ(own->GetSlideCount(), 2);
    EXPECT_EQ(List().GetCount(), 2);

    // A message for an album that has gone by the time it arrives does nothing.
    ASSERT_TRUE(tree->NewAlbum());
    CAlbum* gone = GetCurrentAlbum();
    Choose(own);
    // A slide is selected so that there would be something to move if the late message were
    // carried out.
    List().SetSelected(0, true);
    tree->PostSlidesDropped(tree->ItemOf(gone));
    {
        BoxAnswerer yes(IDYES);
        ASSERT_TRUE(tree->DeleteAlbum(gone));
    }
    QTest::qWait(20);
    EXPECT_EQ(own->GetSlideCount(), 2);
}

TEST_F(OverviewTest, SlidesDraggedFromTheThumbnailsOntoAnAlbumMoveThere)
{
    AddPictures(3);
    CAlbum* from = GetCurrentAlbum();
    ASSERT_TRUE(tree->NewAlbum());
    CAlbum* to = GetCurrentAlbum();
    Choose(from);
    CPanelMainThumb& thumbs = *panels.GetMainPanel()->GetThumbView();
    List().SetSelected(0, true);
    List().SetSelected(2, true);
    QRect item;
    ASSERT_TRUE(thumbs.GetItemRect(0, item));
    QRect target;
    ASSERT_TRUE(tree->GetItemRect(tree->ItemOf(to), target, true));
    // The button is pressed in the thumbnails, so the later mouse events go to their viewport too.
    // The target point is therefore taken from the tree to the screen and back into thumbnail
    // coordinates, where it may lie outside the widget.
    const QPoint over = thumbs.viewport()->mapFromGlobal(tree->viewport()->mapToGlobal(target.center()));
    QWidget* v = thumbs.viewport();
    listtest::Press(v, item.center());
    // Two pixels past the drag distance, enough to start the drag: with a distance of 10 this
    // moves 12 pixels down. The next move then carries it to the target.
    listtest::MoveHeld(v, item.center() + QPoint(0, QApplication::startDragDistance() + 2));
    listtest::MoveHeld(v, over);
    // Checked before the release, while the drag is still over the album.
    EXPECT_EQ(tree->GetDropHilightItem(), tree->ItemOf(to));
    listtest::Release(v, over);
    // The move need not be done when the release returns, so the test polls for up to five
    // seconds.
    ASSERT_TRUE(testsupport::WaitFor([&] { return to->GetSlideCount() == 2; }, 5000));
    EXPECT_EQ(from->GetSlideCount(), 1);
    EXPECT_EQ(List().GetCount(), 1);
}

TEST_F(OverviewTest, RefusedEditsChangeNothing)
{
    CAlbumGrp* only = Project().GetGroup(0);
    {
        BoxAnswerer ok(IDOK);
        EXPECT_FALSE(tree->DeleteGroup(only)); // the last group stays, with a warning
        EXPECT_EQ(ok.texts.size(), 1u);
    }
    EXPECT_EQ(Project().GetGroupCount(), 1);
    CAlbum* album = only->GetAlbum(0);
    EXPECT_FALSE(tree->MoveAlbumTo(album, nullptr, nullptr, true)); // a group of its own already
    EXPECT_FALSE(tree->MergeGroup(only, album, true));              // into itself
    // The selected item is the first album of the first group, so there is no place above it.
    EXPECT_FALSE(tree->MoveSelected(-1));
    EXPECT_EQ(Shape(Project()), QStringLiteral("%1: %2(0)").arg(only->GetName(), album->GetName()));

    // Data of other programs dropped on the tree does nothing.
    const QString before = Shape(Project());
    // The point lies on a real item, so a refusal is due to the data and not to the place.
    const QPoint at = tree->visualItemRect(tree->ItemOf(album)).center();
    QMimeData text;
    text.setText(QStringLiteral("slides"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.png")))});
    QMimeData cells;
    cells.setData(QStringLiteral("application/x-quillary-timeline-cells"), "1");
    for (QMimeData* data : {&text, &files, &cells}) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        // The events are sent directly to the viewport and handled before the call returns, so no
        // real drag is needed.
        QApplication::sendEvent(tree->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    // Gives a drop that was wrongly taken time to act before the shapes are compared.
    QTest::qWait(20);
    EXPECT_EQ(Shape(Project()), before);

    // At 97 albums no more are added.
    while (Project().GetAlbumCount() < CPanelOvervwTree::kMaxAlbums)
        ASSERT_TRUE(Project().GetGroup(0)->AddNewAlbum());
    // The albums were added to the group directly, past the tree. A new group is refused too,
    // since it would bring an album of its own.
    EXPECT_FALSE(tree->NewAlbum());
    EXPECT_FALSE(tree->NewGroup());
    EXPECT_EQ(Project().GetAlbumCount(), CPanelOvervwTree::kMaxAlbums);
}

TEST_F(OverviewTest, AlbumsMoveWithinAndAcrossGroups)
{
    // With the album the project starts with, this makes three in one group. No undo follows in
    // this test, so the pointers below hold to the end.
    ASSERT_TRUE(tree->NewAlbum());
    ASSERT_TRUE(tree->NewAlbum());
    CAlbumGrp* group = Project().GetGroup(0);
    CAlbum* a = group->GetAlbum(0);
    CAlbum* b = group->GetAlbum(1);
    CAlbum* c = group->GetAlbum(2);
    // c before a: c a b
    ASSERT_TRUE(tree->MoveAlbumTo(c, group, a, false));
    EXPECT_EQ(group->GetAlbum(0), c);
    EXPECT_EQ(group->GetAlbum(1), a);
    // a into a new group of its own
    ASSERT_TRUE(tree->MoveAlbumTo(a, nullptr, nullptr, true));
    // A null target group asks for a new one. The groups now hold c b and a.
    ASSERT_EQ(Project().GetGroupCount(), 2);
    CAlbumGrp* newGroup = Project().GetGroup(1);
    ASSERT_EQ(newGroup->GetAlbumCount(), 1); // its automatic album made room
    EXPECT_EQ(newGroup->GetAlbum(0), a);
    // b after a: the first group keeps c only
    ASSERT_TRUE(tree->MoveAlbumTo(b, newGroup, a, true));
    // The groups now hold c and a b, so moving c next empties the first.
    EXPECT_EQ(newGroup->GetAlbum(1), b);
    // c joins them: its group left empty goes
    ASSERT_TRUE(tree->MoveAlbumTo(c, newGroup, nullptr, true));
    EXPECT_EQ(Project().GetGroupCount(), 1);
    EXPECT_EQ(Project().GetGroup(0), newGroup);
    EXPECT_EQ(newGroup->GetAlbum(2), c);
    EXPECT_EQ(GetCurrentAlbum(), c);

    // Groups reorder and loop.
    ASSERT_TRUE(tree->NewGroup());
    CAlbumGrp* last = Project().GetGroup(1);
    // False places the group before the target, as it does for albums.
    ASSERT_TRUE(tree->MoveGroupTo(last, newGroup, false));
    EXPECT_EQ(Project().GetGroup(0), last);
    // The loop command works on the selection, so the group has to be selected first.
    tree->SelectItem(tree->ItemOf(last));
    ASSERT_TRUE(tree->ToggleLoop());
    EXPECT_TRUE(last->GetLoop());
    int image = -1, selected = -1;
    tree->GetItemImage(tree->ItemOf(last), image, selected);
    EXPECT_EQ(image, CPanelOvervwTree::ImageLoop);

    // Saves a picture of the panel for people to look at; nothing is checked from it.
    panels.GetOverview()->resize(220, 360);
    review::Save(review::Grab(*panels.GetOverview()), QStringLiteral("overview"), QStringLiteral("app"));
}

TEST_F(OverviewTest, DeletingThePlayingAlbumStopsThePreviewFirst)
{
    AddPictures(2);
    CAlbum* playing = GetCurrentAlbum();
    ASSERT_TRUE(tree->NewAlbum());
    Choose(playing);
    CPanelMain& main = *panels.GetMainPanel();
    // The timeline is shown first, so that the preview plays the slides of the current album.
    main.ShowTimeline();
    CPanelMainTL& timeline = *main.GetTimeline();
    timeline.OnPlay();
    ASSERT_TRUE(timeline.IsPlaying());
    {
        BoxAnswerer yes(IDYES);
        ASSERT_TRUE(tree->DeleteAlbum(playing));
    }
    // Stopping is not enough: the preview must also hold another album, and the timeline must have
    // moved to the new current one, here the first of the group.
    EXPECT_FALSE(timeline.Preview()->IsPlaying());
    EXPECT_NE(timeline.Preview()->GetAlbum(), playing);
    EXPECT_FALSE(timeline.IsPlaying());
    EXPECT_EQ(GetCurrentAlbum(), Project().GetGroup(0)->GetAlbum(0));
    EXPECT_EQ(timeline.Slides().GetAlbum(), GetCurrentAlbum());
    // Lets timers and events left over from playing run while the window still exists, so that a
    // late one using the deleted album would show up here.
    QTest::qWait(100);
}

TEST_F(OverviewTest, ARenameLeftAsItWasChangesNothing)
{
    CAlbum* album = Project().GetGroup(0)->GetAlbum(0);
    const QString name = album->GetName();
    Choose(album);
    // The rename editor is found through the keyboard focus, and one of the endings moves that
    // focus, so the window has to be active.
    panels.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panels));
    // Each entry ends the editing in its own way; the text typed before Escape must be thrown
    // away.
    const std::pair<const char*, std::function<void(QLineEdit*)>> ends[] = {
        {"Escape after typing",
         [](QLineEdit* editor) {
             QTest::keyClicks(editor, QStringLiteral("Beach"));
             QTest::keyClick(editor, Qt::Key_Escape);
         }},
        {"Return on the same name", [](QLineEdit* editor) { QTest::keyClick(editor, Qt::Key_Return); }},
        {"the focus moves on", [this](QLineEdit*) { tree->setFocus(); List().GetListWindow()->setFocus(); }},
    };
    for (const auto& [what, end] : ends) {
        SCOPED_TRACE(what);
        // Reset in each round, so that a change made by one ending is not blamed on the next.
        document.SetModifiedFlag(false);
        const int steps = document.GetUndoCount();
        tree->editItem(tree->ItemOf(album));
        // The guarded pointer turns null when Qt deletes the editor, so the wait below can accept
        // an editor that is either hidden or gone.
        QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_FALSE(editor.isNull());
        end(editor);
        EXPECT_TRUE(testsupport::WaitFor([&] { return editor.isNull() || !editor->isVisible(); }, 2000));
        EXPECT_EQ(Project().GetGroup(0)->GetAlbum(0)->GetName(), name);
        EXPECT_FALSE(document.IsModified());
        EXPECT_EQ(document.GetUndoCount(), steps);
    }
}

// A press on an album and a quick sweep (too soon for a drag) to another place: what the
// tree shows selected is what the window shows, when the button comes up and on the way.
TEST_F(OverviewTest, AQuickSweepLeavesTheAlbumShownSelectedCurrent)
{
    // Two groups of two albums: G1 (a, b), G2 (c, d).
    ASSERT_TRUE(tree->NewAlbum());
    // The new group comes with one album, c, and is current, so the album added next becomes d in
    // the same group.
    ASSERT_TRUE(tree->NewGroup());
    ASSERT_TRUE(tree->NewAlbum());
    CAlbumGrp* g1 = Project().GetGroup(0);
    CAlbumGrp* g2 = Project().GetGroup(1);
    CAlbum* a = g1->GetAlbum(0);
    CAlbum* b = g1->GetAlbum(1);
    CAlbum* c = g2->GetAlbum(0);
    CAlbum* d = g2->GetAlbum(1);
    // The album the selected item stands for: its own, or a group's current one.
    auto shown = [this]() -> const CAlbum* {
        // Anything but a single selected item gives null, which then fails the comparison with the
        // current album.
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        if (selected.size() != 1)
            return nullptr;
        if (const CAlbum* album = tree->AlbumOf(selected[0]))
            return album;
        const CAlbumGrp* group = tree->GroupOf(selected[0]);
        // A negative index, meaning no current album, falls back to the first: -1 becomes 0.
        return group ? group->GetAlbum(std::max(0, group->GetCurrentAlbumIndex())) : nullptr;
    };
    // Four pixels above the bottom edge: a viewport 300 high gives y 296.
    const QPoint below(20, tree->viewport()->height() - 4);
    const struct {
        const char* name;
        CAlbum* pressed;
        // Functions instead of points, so that each place is worked out when the mouse gets there,
        // after any change of layout made by the earlier moves.
        std::vector<std::function<QPoint()>> way; // the last point is where the button comes up
        const CAlbum* ends;                       // the album current at the end
    } sweeps[] = {
        {"over the group to an album of another group", c,
         {[&] { return tree->visualItemRect(tree->ItemOf(g2)).center(); },
          [&] { return tree->visualItemRect(tree->ItemOf(b)).center(); }},
         b},
        {"to the next album of the group", a, {[&] { return tree->visualItemRect(tree->ItemOf(b)).center(); }}, b},
        {"across both groups", a,
         {[&] { return tree->visualItemRect(tree->ItemOf(b)).center(); },
          [&] { return tree->visualItemRect(tree->ItemOf(g2)).center(); },
          [&] { return tree->visualItemRect(tree->ItemOf(d)).center(); }},
         d},
        {"off the items", c, {[&] { return below; }}, c},
    };
    // Items in a closed group have no visible rectangle to aim at, so both groups are opened
    // first.
    tree->Expand(tree->ItemOf(g1), CTreeCtrl::ExpandIt);
    tree->Expand(tree->ItemOf(g2), CTreeCtrl::ExpandIt);
    // The album d is the lowest item, so a point outside it near the bottom edge is off the items.
    ASSERT_FALSE(tree->visualItemRect(tree->ItemOf(d)).contains(below));
    for (const auto& sweep : sweeps) {
        SCOPED_TRACE(sweep.name);
        // Starts from an album other than the pressed one, so that the press has something to
        // change.
        Choose(d == sweep.pressed ? a : d);
        QWidget* viewport = tree->viewport();
        const QPoint start = tree->visualItemRect(tree->ItemOf(sweep.pressed)).center();
        listtest::Press(viewport, start);
        // The press alone makes the album current, without waiting for the release.
        EXPECT_EQ(GetCurrentAlbum(), sweep.pressed);
        QPoint at = start;
        for (const auto& point : sweep.way) {
            at = point();
            listtest::MoveHeld(viewport, at);
            EXPECT_FALSE(tree->IsDragging());
            // Over a group the selected item has no album of its own, so the group's current album
            // is compared.
            EXPECT_EQ(shown(), GetCurrentAlbum());
        }
        listtest::Release(viewport, at);
        EXPECT_EQ(GetCurrentAlbum(), sweep.ends);
        EXPECT_EQ(shown(), sweep.ends);
        // The tree's own idea of the selection must agree with the widget's; with nothing selected
        // the right side is null.
        EXPECT_EQ(tree->GetSelectedItem(), tree->selectedItems().value(0));
        EXPECT_TRUE(tree->GetItemState(tree->ItemOf(sweep.ends), CTreeCtrl::StateBold));
        EXPECT_EQ(List().GetAlbum(), sweep.ends);
    }
}
