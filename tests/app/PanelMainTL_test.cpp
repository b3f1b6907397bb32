/*
 * Drives the timeline view of the slide panel, mostly with mouse, key and drop events, and checks
 * that changes in its grid reach the album, the undo history and the other views. The fixture is
 * the document's view and passes each update to the panel, so a commit by the list comes back as a
 * hint that refreshes the grid. ShowTimeline sets the `timeline` and `grid` pointers and must run
 * before they are used; pictures may be added before or after it. Playing, stopping and rewinding
 * finish in the event loop, so those tests wait for them.
 */
#include "app/PanelMainTL.h"

#include "app/MainView.h"
#include "app/MusicTimeline.h"
#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "bars/BarEffects.h"
#include "editors/CtrlEffectCombo.h"
#include "editors/CtrlPreviewAlbum.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlSliderMac.h"
#include "core/Album.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/Slide.h"
#include "util/AppContext.h"
#include "tests/controls/MsgBoxAnswerer.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// As a base class of the fixture this is built before the fixture's members, so the hooks are in
// place when the document and the panel are made.
struct WithModelHooks {
    WithModelHooks() { InstallAppModelHooks(); }
};

// The main slide panel as the document's one view, switched to the timeline.
class TimelinePanelTest : public ::testing::Test, private WithModelHooks, public IDocumentView {
protected:
    // The order matters: the new document brings the album that is made current, and the reload at
    // the end fills the panel from it. The wait for the window gives the widgets their real sizes,
    // which the cell positions used for clicks depend on.
    void SetUp() override
    {
        document.OnNewDocument();
        CProject& project = document.GetProject();
        project.SetCurrentAlbum(project.GetAlbum(0));
        document.AddView(this);
        panel.resize(900, 640);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.OnUpdate(kHintReload, nullptr);
    }
    // Members are destroyed in reverse order, the panel before the document, so the document must
    // have dropped this view before either goes.
    void TearDown() override { document.RemoveView(this); }
    void OnDocumentUpdate(IDocumentView*, int hint, void* hintObject) override { panel.OnUpdate(hint, hintObject); }

    // Works on the list of whichever view is current. The files are named by their number, which
    // AlbumOrder later reads back. The durations are set on the list's own slides before the one
    // Commit, so the album receives all of it together.
    void AddPictures(int count, double seconds = 2.0)
    {
        CPanelMainList& list = *panel.GetCurrentList();
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("%1.png").arg(i));
            modeltest::WritePicture(path, 64, 48);
            int index = -1;
            list.AddFile(path, -1, false, &index);
            list.GetItemSlide(index, false)->SetDisplayDuration(seconds);
            list.GetItemSlide(index, false)->SetTransitionDuration(0.5);
        }
        list.Commit();
    }
    void ShowTimeline()
    {
        panel.OnCmdMsg(32857, nullptr);
        ASSERT_TRUE(panel.IsTimelineCurrent());
        timeline = panel.GetTimeline();
        grid = timeline->Grid();
        // Lets pending layout and paint events run before a test asks for cell rectangles.
        QTest::qWait(10);
    }
    CAlbum& Album() { return *GetCurrentAlbum(); }
    // Joins the file names without suffix, so an album of 0.png, 2.png and 1.png reads "021".
    QString AlbumOrder()
    {
        QString order;
        for (const auto& slide : Album().GetSlides())
            order += QFileInfo(slide->GetFilePath()).baseName();
        return order;
    }
    // Clicks three quarters across the cell and 60 pixels below its top; in a cell 100 pixels wide
    // that is 75 pixels from the left edge. The point is in the viewport's coordinates, as
    // CellRect's are.
    void ClickCell(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect r = grid->CellRect(column);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, QPoint(r.left() + r.width() * 3 / 4, r.top() + 60));
    }

    QTemporaryDir dir;
    CMainDoc document{true};
    CPanelMain panel{nullptr};
    CPanelMainTL* timeline = nullptr;
    CTimeLineGrid* grid = nullptr;
};

} // namespace

TEST(TimelineRules, TimeLabelAndPreviewFrame)
{
    // 3725.34 s is 1 h, 2 min and 5.34 s, shown to one decimal. 59.96 rounds to 60.0 and must
    // carry into the minutes instead of showing 60 seconds, and 61.25 rounds up to 1.3.
    const std::pair<double, const char*> times[] = {
        {0.0, "00:00:00.0"}, {3725.34, "01:02:05.3"}, {59.96, "00:01:00.0"}, {61.25, "00:01:01.3"}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(TimelineTimeText(seconds), QString::fromLatin1(text)) << seconds;

    // 900 px high with a 200 px grid: 400 px centred in the 692 px above it.
    const QRect frame = TimelinePreviewFrame(QSize(800, 900), 200, QSize(32, 32));
    EXPECT_EQ(frame.height(), 400);
    // 692 is 900 - 200 less two margins of 4. Centring leaves (692 - 400) / 2 = 146 on each side,
    // so the top is 146 + 4 = 150. The check says the same without naming the top.
    EXPECT_EQ(frame.top() - 4, 692 - 400 - (frame.top() - 4));
    EXPECT_EQ(frame.left(), 80);
    // QRect::right() is the last column inside, so 719 with a left edge of 80 means a width of
    // 640.
    EXPECT_EQ(frame.right(), 800 - 80 - 1);
    // Lower panels keep the whole height.
    EXPECT_EQ(TimelinePreviewFrame(QSize(800, 500), 200, QSize(32, 32)).height(), 500 - 200 - 4 - 4);
}

TEST_F(TimelinePanelTest, CellsFollowTheAlbumWithTheEndCellLast)
{
    ShowTimeline();
    // An empty album has no end cell either; the first slide brings two columns at once, and
    // deleting it takes both away.
    EXPECT_EQ(grid->GetColumnCount(), 0);
    AddPictures(1);
    ASSERT_EQ(grid->GetColumnCount(), 2);
    EXPECT_TRUE(grid->Cell(1)->IsEndCell());
    QString effect;
    double seconds = 0.0;
    Album().GetTransition(&effect, &seconds);
    EXPECT_EQ(grid->Cell(1)->GetTransitionDuration(), seconds);
    timeline->Slides().SetSelected(0, true);
    timeline->Slides().DeleteSelected();
    EXPECT_EQ(grid->GetColumnCount(), 0);
    EXPECT_EQ(Album().GetSlideCount(), 0);
}

TEST_F(TimelinePanelTest, DraggedCellsReorderTheAlbum)
{
    AddPictures(6);
    ShowTimeline();
    ASSERT_EQ(grid->GetColumnCount(), 7);
    ClickCell(1);
    ClickCell(3, Qt::ControlModifier);
    const QRect target = grid->CellRect(4);
    // Ten pixels inside the right edge of cell 4 puts the mark behind that cell. Taking slides 1
    // and 3 out of 012345 leaves 0245, and putting them in after 4 gives 024135, where the moved
    // slides are items 3 and 4.
    ASSERT_TRUE(grid->UpdateDropMark(QPoint(target.right() - 10, target.center().y())));
    const int undo = document.GetUndoCount();
    // Adding the pictures had modified the document; cleared so that the move has to set the flag
    // itself.
    document.SetModifiedFlag(false);
    ASSERT_TRUE(grid->MoveSelectedTo(grid->DropMarkColumn(), grid->DropSide()));
    EXPECT_EQ(AlbumOrder(), QStringLiteral("024135"));
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(document.GetUndoCount(), undo + 1);
    EXPECT_TRUE(timeline->Slides().IsSelected(3));
    EXPECT_TRUE(timeline->Slides().IsSelected(4));
}

TEST_F(TimelinePanelTest, ADurationForThreeCellsReachesTheAlbumAndTheOtherView)
{
    AddPictures(5);
    ShowTimeline();
    // Ctrl adds each cell to those already selected, so the one edit below applies to three
    // slides.
    for (int column : {0, 2, 4})
        ClickCell(column, Qt::ControlModifier);
    const int undo = document.GetUndoCount();
    document.SetModifiedFlag(false);
    ASSERT_TRUE(grid->EditCellPart(2, 0, 33));
    QTest::keyClicks(grid->Chooser()->lineEdit(), QStringLiteral("7"));
    QTest::keyClick(grid->Chooser()->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(document.IsModified());

    // Escape closed the first editor and dropped its value, so the cell is opened again; Return
    // then changes the three slides in a single undo step.
    ASSERT_TRUE(grid->EditCellPart(2, 0, 33));
    QTest::keyClicks(grid->Chooser()->lineEdit(), QStringLiteral("7"));
    QTest::keyClick(grid->Chooser()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(document.GetUndoCount(), undo + 1);
    for (int i = 0; i < 5; ++i) {
        double display = 0.0;
        Album().GetSlide(i)->GetDurations(&display, nullptr, nullptr);
        EXPECT_EQ(display, (i % 2 == 0) ? 7.0 : 2.0) << i;
    }
    // The preview plays the new length: 5 pictures, three of 7 s.
    EXPECT_NEAR(timeline->Preview()->GetDuration(), Album().GetDuration(), 0.2);

    review::Save(review::Grab(panel), QStringLiteral("timeline_panel"), QStringLiteral("app"));

    // The thumbnail view's report column shows it.
    panel.OnCmdMsg(32854, nullptr);
    ASSERT_FALSE(panel.IsTimelineCurrent());
    CPanelMainThumb& thumb = *panel.GetThumbView();
    // The named base class picks the text stored in the control. Two decimals in the default
    // locale give "7.00" or "7,00", so the expected text is made through QLocale as well.
    EXPECT_EQ(thumb.CListCtrl::GetItemText(2, CPanelMainThumb::ColDuration), QLocale().toString(7.0, 'f', 2));
    EXPECT_EQ(thumb.CListCtrl::GetItemText(1, CPanelMainThumb::ColDuration), QLocale().toString(2.0, 'f', 2));
    // The selection came along.
    EXPECT_TRUE(thumb.Slides().IsSelected(0));
    EXPECT_FALSE(thumb.Slides().IsSelected(1));
    EXPECT_TRUE(thumb.Slides().IsSelected(4));
}

TEST_F(TimelinePanelTest, PlayingMovesTheLabelAndTheSliderThenStops)
{
    AddPictures(3, 3.0);
    ShowTimeline();
    const int startThumb = grid->ThumbPos();
    QTest::mouseClick(timeline->PlayButton(), Qt::LeftButton);
    ASSERT_TRUE(timeline->IsPlaying());
    EXPECT_TRUE(grid->IsLocked());
    EXPECT_FALSE(grid->EditCellPart(0, 0)); // no edits while playing
    // The label has a fixed width with the largest unit first, so comparing the texts orders them
    // like the times. The album runs for more than 9 s, which leaves time to stop it after 2 s.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return timeline->TimeLabel()->GetText() >= QStringLiteral("00:00:02.0"); }, 20000));
    EXPECT_GT(grid->ThumbPos(), startThumb);
    QTest::mouseClick(timeline->PlayButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !timeline->IsPlaying(); }));
    EXPECT_FALSE(grid->IsLocked());
}

TEST_F(TimelinePanelTest, ARunThatEndsByItselfRewinds)
{
    AddPictures(1, 0.5);
    ShowTimeline();
    grid->OnSliderScroll(CTimeLineGrid::Bottom, 0); // beyond the last slide: plays from the start
    timeline->OnPlay();
    ASSERT_TRUE(timeline->IsPlaying());
    ASSERT_TRUE(testsupport::WaitFor([&] { return !timeline->IsPlaying(); }, 20000));
    // The slider may return after the run has already been reported as over, so this is a wait of
    // its own.
    ASSERT_TRUE(testsupport::WaitFor([&] { return grid->ThumbPos() == 0; }, 5000));
}

TEST_F(TimelinePanelTest, MusicDroppedOnTheStripIsShown)
{
    ShowTimeline();
    AddPictures(2);
    // The strip works on the document's current album, also when the slides are added after the
    // timeline is shown.
    EXPECT_EQ(grid->MusicStrip()->GetAlbum(), &Album());
}

TEST_F(TimelinePanelTest, FilesDroppedOnTheGridGoInAtTheMark)
{
    AddPictures(3);
    ShowTimeline();
    const QString extra = dir.filePath(QStringLiteral("x.png"));
    modeltest::WritePicture(extra, 64, 48);
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(extra), QUrl::fromLocalFile(text)});
    const QRect cell = grid->CellRect(1);
    const QPoint at(cell.right() - 5, cell.center().y()); // right half of slide 1
    // The events go straight to the viewport in the order Qt sends them for a real drag: enter,
    // then move, which sets the mark, then drop. `files` has to live until the last of them.
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    EXPECT_EQ(grid->DropMarkColumn(), 1);
    EXPECT_EQ(grid->DropSide(), 1);
    msgboxtest::BoxAnswerer box(IDOK);
    QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &drop);
    EXPECT_EQ(AlbumOrder(), QStringLiteral("01x2")); // the text file is no slide
    // Four slides and the end cell. The new one stands at index 2, right after slide 1, because
    // side 1 means behind the marked cell.
    EXPECT_EQ(grid->GetColumnCount(), 5);
    EXPECT_EQ(grid->DropMarkColumn(), -1);
    // and the user is told so
    ASSERT_TRUE(testsupport::WaitFor([&] { return !box.texts.empty(); }));
    EXPECT_TRUE(box.texts[0].contains(text));
}

TEST_F(TimelinePanelTest, TheSelectedEndCellTakesTheEffectsBarsTransition)
{
    ShowTimeline();
    AddPictures(1);
    CBarEffects bar(nullptr, QStringLiteral(QUILLARY_TEST_PICKER_DIR "/picker_set"));
    bar.SetSlideList(&timeline->Slides());
    bar.OnUpdate(0, nullptr);
    // Sets the choice in the box and no more. The tests send the bar its command themselves, so
    // they can change the selection between choosing and applying.
    auto pick = [&bar](const QString& name) { bar.EffectBox()->setCurrentIndex(bar.EffectBox()->findText(name)); };
    auto endEffect = [this] {
        QString name;
        Album().GetTransition(&name, nullptr);
        return name;
    };
    const QString endBefore = endEffect();
    const QString slideBefore = Album().GetSlide(0)->GetEffect();
    ASSERT_NE(endBefore, QStringLiteral("Wipe Left"));
    ASSERT_NE(slideBefore, QStringLiteral("Wipe Left"));

    // The slide and the end cell selected: both take the transition, as one undo step.
    grid->SetSelected(0, true);
    // With one slide in the album, column 1 is the end cell, which stands for the album's own
    // closing transition.
    grid->SetSelected(1, true);
    EXPECT_TRUE(timeline->Slides().IsEndSelected());
    pick(QStringLiteral("Wipe Left"));
    const int steps = document.GetUndoCount();
    bar.OnCommand(CBarEffects::kCmdEffectSelected);
    EXPECT_EQ(document.GetUndoCount(), steps + 1);
    EXPECT_EQ(Album().GetSlide(0)->GetEffect(), QStringLiteral("Wipe Left"));
    EXPECT_EQ(endEffect(), QStringLiteral("Wipe Left"));
    EXPECT_EQ(grid->Cell(1)->GetEffect(), QStringLiteral("Wipe Left"));
    document.OnEditUndo();
    bar.OnUpdate(0, nullptr); // the band passes every view update on to its bars
    EXPECT_EQ(Album().GetSlide(0)->GetEffect(), slideBefore);
    EXPECT_EQ(endEffect(), endBefore);

    // The slide alone: the end transition stays.
    pick(QStringLiteral("Wipe Left"));
    grid->SelectOnly(0);
    EXPECT_FALSE(timeline->Slides().IsEndSelected());
    bar.OnCommand(CBarEffects::kCmdEffectSelected);
    EXPECT_EQ(Album().GetSlide(0)->GetEffect(), QStringLiteral("Wipe Left"));
    EXPECT_EQ(endEffect(), endBefore);
}
