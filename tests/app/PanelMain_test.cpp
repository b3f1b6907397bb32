/*
 * Runs the main slide panel as the view of a real document, drives it by command numbers, mouse
 * clicks and dialogs, and compares the album, the undo count and the messages with what is
 * expected. The fixture passes the document's updates to the panel, so a commit in the list
 * returns as a hint. Dialogs come from global shell services, which tests fill with fakes or real
 * factories and TearDown empties. A modal dialog blocks the call that opens it, so the code that
 * operates it is set up beforehand and runs inside the dialog's event loop. Tests that change
 * stored settings put them back.
 */
#include "app/PanelMain.h"

#include "AppTestSupport.h"
#include "FakeSlideList.h"
#include "app/MainView.h"
#include "app/PanelMainThumb.h"
#include "app/ShellServices.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlListHeader.h"
#include "dialogs/DialogRegistration.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPage.h"
#include "dialogs/DlgColorPicker.h"
#include "dialogs/DlgPicConfCrop.h"
#include "dialogs/DlgPicConfPageBkg.h"
#include "dialogs/DlgPicConfPanZoom.h"
#include "editors/CtrlPanZoom.h"
#include "editors/CtrlSlidePreview.h"
#include "controls/CtrlCommand.h"
#include "dialogs/DlgPicConfTrn.h"
#include "controls/CtrlSlider.h"
#include "dialogs/DlgMultiPic.h"
#include "dialogs/DlgMultiPicPic.h"
#include "dialogs/DlgPicConfGen.h"
#include "dialogs/DlgTmpl.h"
#include <QPlainTextEdit>
#include <QAction>
#include "core/TextCaption.h"
#include "core/Slide.h"
#include "editors/CtrlTxtEdit.h"
#include "dialogs/DlgPicConfTxt.h"
#include "editors/CtrlPicView.h"
#include "controls/CtrlEditMasked.h"
#include "controls/OwnerDrawButton.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/Settings.h"
#include "dialogs/DlgRenderVid.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlTabPanel.h"
#include "core/Album.h"
#include "core/AppModelHooks.h"
#include "core/ClipShow.h"
#include "core/WindowServices.h"
#include "core/ControlServices.h"
#include "core/MainDoc.h"
#include "platform/Random.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/output/Probe.h"
#include "util/UiText.h"

#include <QApplication>
#include <QFile>
#include <QDialog>
#include <QSet>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using apptest::BoxAnswerer;

namespace {

// The model's hooks, installed before the panel exists (the panel reads the effects then).
struct WithModelHooks {
    // The fixture has this as a base class, and bases are built before members, so the hooks
    // precede both `document` and `panel`.
    WithModelHooks() { InstallAppModelHooks(); }
};

// A document whose one view is the main slide panel.
class PanelTest : public ::testing::Test, private WithModelHooks, public IDocumentView {
protected:
    // OnNewDocument makes the project whose first album becomes the current one; the reload at the
    // end then fills the list from it. The view is added before any slide, so later commits reach
    // the panel through OnDocumentUpdate.
    void SetUp() override
    {
        document.OnNewDocument();
        CProject& project = document.GetProject();
        project.SetCurrentAlbum(project.GetAlbum(0));
        document.AddView(this);
        panel.resize(900, 500);
        panel.show();
        panel.OnUpdate(kHintReload, nullptr);
    }
    // The document drops the view while the panel still exists. Resetting the services destroys
    // the dialog factories a test installed, whose callbacks may point into this fixture.
    void TearDown() override
    {
        document.RemoveView(this);
        GetShellServices() = CShellServices();
    }
    void OnDocumentUpdate(IDocumentView*, int hint, void* hintObject) override { panel.OnUpdate(hint, hintObject); }

    CPanelMainThumb& List() { return *panel.GetThumbView(); }
    CPanelMainList& Slides() { return List().Slides(); }
    // Needs a list that shows an album. With a project that has none, GetAlbum() is null, and such
    // a test has to ask for the pointer itself.
    CAlbum& Album() { return *Slides().GetAlbum(); }
    // The files are named 0.png, 1.png and so on, so in a list that was empty the name tells the
    // original place. One Commit follows the loop, which puts all of them into the album in one
    // go.
    void AddPictures(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("%1.png").arg(i));
            modeltest::WritePicture(path, 40, 30);
            Slides().AddFile(path, -1, false);
        }
        Slides().Commit();
    }
    // Item -1 stands for all items: the first call clears their selected state, and the loop then
    // sets the ones given. An empty list therefore deselects everything.
    void Select(std::initializer_list<int> items)
    {
        List().SetItemState(-1, 0, CListCtrl::StateSelected);
        for (int i : items)
            List().SetItemState(i, CListCtrl::StateSelected, CListCtrl::StateSelected);
    }
    // With a CCmdUI the panel is asked about the command instead of running it. A command that
    // nothing handles also gives false.
    bool Enabled(int id)
    {
        CCmdUI ui(id);
        return panel.OnCmdMsg(id, &ui) && ui.IsEnabled();
    }

    QTemporaryDir dir;
    CMainDoc document{true};
    CPanelMain panel{nullptr};
};

// A dialog that applies an edit and finishes at once.
class FinishingDialog : public QDialog {
public:
    // The timer of 0 ms fires when the dialog's event loop runs, so the dialog can be built and
    // returned first. The edit comes before done(), so its changes are in the slide when the
    // caller gets the result. With `this` as its context, the timer is dropped if the dialog is
    // destroyed earlier.
    explicit FinishingDialog(std::function<void()> edit, int result = kWizardFinished)
    {
        QTimer::singleShot(0, this, [this, edit, result] {
            if (edit)
                edit();
            done(result);
        });
    }
};

// Hands out dialogs that run a test's callback on the slide and finish. The callbacks are looked
// up when the dialog runs, so a test may set them after installing the factory. Factory and slide
// are held by pointer and reference and must outlive the dialog.
class FakeSlideDialogs : public ISlideDialogs {
public:
    std::function<void(CSlide&)> editSettings;
    std::function<void(CSlide&)> buildMulti;
    int settingsRuns = 0;

    std::unique_ptr<QDialog> CreateSlideSettings(QWidget*, CSlide& slide) override
    {
        ++settingsRuns;
        return std::make_unique<FinishingDialog>([this, &slide] {
            if (editSettings)
                editSettings(slide);
        });
    }
    bool HasMultiPicture() const override { return true; }
    std::unique_ptr<QDialog> CreateMultiPicture(CSlide& slide, bool) override
    {
        return std::make_unique<FinishingDialog>([this, &slide] {
            if (buildMulti)
                buildMulti(slide);
        });
    }
};

} // namespace

TEST(PanelMainRules, SelectedRunMustBeContiguous)
{
    apptest::FakeSlideList list;
    for (int i = 0; i < 6; ++i)
        list.items.push_back({});
    struct Case {
        std::initializer_list<int> selected;
        int first;
        int count;
    };
    // A run is given by its first item and its length: items 2, 3 and 4 give 2 and 3. Below, 2, 3,
    // 5 and 0, 2 have a gap, and an empty selection has no first item, so none of them is a run.
    const Case accepted[] = {{{2, 3, 4}, 2, 3}, {{0}, 0, 1}, {{4, 5}, 4, 2}};
    for (const Case& c : accepted) {
        list.Select(c.selected);
        const auto run = GetSelectedRun(list);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->first, c.first);
        EXPECT_EQ(run->count, c.count);
    }
    for (auto rejected : {std::initializer_list<int>{2, 3, 5}, std::initializer_list<int>{}, {0, 2}}) {
        list.Select(rejected);
        EXPECT_FALSE(GetSelectedRun(list));
    }
}

TEST(PanelMainRules, WhatMakesASlideLookDifferent)
{
    CSlide picture;
    picture.AddItem(CImage(QStringLiteral("/p/a.jpg")));
    CSlide same;
    same.AddItem(CImage(QStringLiteral("\\P\\A.JPG"))); // case and slashes do not count
    EXPECT_FALSE(SlideLooksDifferent(picture, same));

    // Two slides without pictures look alike until one has a sound, since a thumbnail also carries
    // a mark for it.
    CSlide empty, emptyWithSound;
    emptyWithSound.m_sound.SetPath(QStringLiteral("/m/song.mp3"), false);
    EXPECT_TRUE(SlideLooksDifferent(picture, empty));
    EXPECT_FALSE(SlideLooksDifferent(empty, CSlide()));
    EXPECT_TRUE(SlideLooksDifferent(empty, emptyWithSound));

    // Makes a slide with the same picture as `picture` and one change. The slide is local, so a
    // clone is returned; the temporary pointer keeps it alive until the comparison in the same
    // expression is done.
    auto variant = [](const std::function<void(CSlide&)>& change) {
        CSlide slide;
        slide.AddItem(CImage(QStringLiteral("/p/a.jpg")));
        change(slide);
        return slide.Clone();
    };
    EXPECT_TRUE(SlideLooksDifferent(picture, *variant([](CSlide& s) { s.GetItem(0)->m_rotation = 1; })));
    EXPECT_TRUE(SlideLooksDifferent(picture, *variant([](CSlide& s) { s.GetItem(0)->m_flipV = 1; })));
    EXPECT_TRUE(SlideLooksDifferent(picture, *variant([](CSlide& s) { s.AddCaption(CTextCaption()); })));
    EXPECT_TRUE(SlideLooksDifferent(picture, *variant([](CSlide& s) { s.GetItem(0)->SetPath("/p/b.jpg"); })));
    EXPECT_FALSE(SlideLooksDifferent(picture, *variant([](CSlide& s) { s.SetDisplayDuration(9); })));
}

TEST(PanelMainRules, ShuffleOrderIsAPermutation)
{
    // A fixed seed makes each run shuffle alike. After sorting, place i must hold i, which fails
    // for a number that is missing or there twice. Sizes 0 and 1 have nothing to shuffle and must
    // still work.
    platform::SeedRand(7);
    for (int n : {0, 1, 2, 5, 40}) {
        std::vector<int> order = ShuffleOrder(n);
        std::sort(order.begin(), order.end());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(order[std::size_t(i)], i);
    }
}

TEST_F(PanelTest, CaptionCountsTheAlbumsSlides)
{
    AddPictures(3);
    EXPECT_EQ(panel.GetCaption(), FormatUiText(10329, "3"));
    // The panel has entered itself in the application's table of windows, with routing switched on
    // for its slot.
    EXPECT_EQ(GetAppContext().GetWindow(CAppContext::kSlotPanelMain), &panel);
    EXPECT_EQ(GetAppContext().GetRouteFlag(CAppContext::kSlotPanelMain), 1);
}

TEST_F(PanelTest, ShuffleMovesOnlyTheSelectedSlides)
{
    AddPictures(6);
    const QStringList before = [&] {
        QStringList paths;
        for (const auto& slide : Album().GetSlides())
            paths << slide->GetFilePath();
        return paths;
    }();
    Select({1, 3, 4});
    // Five rounds, because a single shuffle might leave things in place by chance. The selection
    // must stay on places 1, 3 and 4 between rounds; if it drifted, one of the others would move.
    for (int attempt = 0; attempt < 5; ++attempt)
        panel.OnCmdMsg(32794, nullptr);
    QStringList after;
    for (const auto& slide : Album().GetSlides())
        after << slide->GetFilePath();
    for (int unmoved : {0, 2, 5})
        EXPECT_EQ(after[unmoved], before[unmoved]);
    QStringList moved{after[1], after[3], after[4]};
    QStringList original{before[1], before[3], before[4]};
    // The new order is random, so both sides are sorted and the test checks that the three places
    // still hold the same three files.
    moved.sort();
    original.sort();
    EXPECT_EQ(moved, original);
}

TEST_F(PanelTest, RandomMotionFallsBackToEverySlide)
{
    AddPictures(2);
    Slides().AddEmptySlide(-1, true);
    // New pictures already have keyframes, so these are taken out to make the counts below prove
    // that the command added some. The empty slide has no main item and is passed over.
    for (int i = 0; i < 3; ++i)
        if (CAlbumItem* item = Slides().GetItemSlide(i, false)->GetMainItem())
            item->RemoveKeyframesFrom(0);
    // Only the empty slide selected: the pictures get their motion anyway.
    Select({2});
    {
        BoxAnswerer box(IDOK);
        panel.OnCmdMsg(32873, nullptr);
        ASSERT_EQ(box.texts.size(), 1u);
        // The message counts the two pictures that got a motion, not the selected empty slide.
        EXPECT_EQ(box.texts[0], FormatUiText(10484, "2"));
    }
    EXPECT_GE(Album().GetSlide(0)->GetMainItem()->GetKeyframeCount(), 2);
    EXPECT_GE(Album().GetSlide(1)->GetMainItem()->GetKeyframeCount(), 2);

    // A selected picture is something to work on, so now the selection holds and the count is 1.
    Select({0});
    BoxAnswerer box(IDOK);
    panel.OnCmdMsg(33064, nullptr);
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_EQ(box.texts[0], FormatUiText(10484, "1"));
}

TEST_F(PanelTest, RandomTransitionsForTheSelectionOrAll)
{
    AddPictures(4);
    // A transition that is not installed: every slide drawn gets another one.
    const QString gone = QStringLiteral("Gone Transition");
    // Gives each slide of the list, not of the album, a name that cannot be drawn, so a slide
    // still carrying it was left out by the command.
    const auto setAll = [&] {
        for (int i = 0; i < Slides().GetCount(); ++i)
            Slides().GetItemSlide(i, false)->SetEffect(gone);
    };
    setAll();
    // With nothing selected the command takes the whole list, hence 4; with two selected it takes
    // just those, and slide 2 keeps the old name.
    Select({});
    BoxAnswerer box(IDOK);
    panel.OnCmdMsg(32874, nullptr);
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_EQ(box.texts[0], FormatUiText(10463, "4"));
    setAll();
    Select({0, 1});
    panel.OnCmdMsg(32874, nullptr);
    ASSERT_EQ(box.texts.size(), 2u);
    EXPECT_EQ(box.texts[1], FormatUiText(10463, "2"));
    EXPECT_NE(Slides().GetItemSlide(1, false)->GetEffect(), gone);
    EXPECT_EQ(Slides().GetItemSlide(2, false)->GetEffect(), gone);
}

TEST_F(PanelTest, ViewsSwitchAndShowTheirCheck)
{
    AddPictures(2);
    // Asks for the command's state without running it; the check mark tells which view is current.
    auto checked = [this](int id) {
        CCmdUI ui(id);
        panel.OnCmdMsg(id, &ui);
        return ui.IsChecked();
    };
    EXPECT_TRUE(checked(32856));
    EXPECT_FALSE(checked(32854));
    Select({1});
    panel.OnCmdMsg(32854, nullptr);
    EXPECT_EQ(List().GetView(), CListCtrl::ViewReport);
    EXPECT_TRUE(checked(32854));
    EXPECT_TRUE(Slides().IsSelected(1));
    // The first column takes what the others leave.
    int others = 0;
    for (int c = 1; c < List().GetColumnCount(); ++c)
        others += List().GetColumnWidth(c);
    EXPECT_EQ(List().GetColumnWidth(0), List().viewport()->width() - others);
    // To the timeline and back to the icons: the selection carries over item by item.
    EXPECT_TRUE(Enabled(32857));
    panel.OnCmdMsg(32857, nullptr);
    EXPECT_TRUE(checked(32857));
    EXPECT_FALSE(checked(32854));
    EXPECT_TRUE(panel.GetCurrentList()->IsSelected(1));
    EXPECT_FALSE(panel.GetCurrentList()->IsSelected(0));
    // Added in the timeline to the item 1 that came over from the report, so that both must be
    // selected back in the icon view.
    panel.GetCurrentList()->SetSelected(0, true);
    panel.OnCmdMsg(32856, nullptr);
    EXPECT_TRUE(checked(32856));
    EXPECT_EQ(panel.GetCurrentList(), &Slides());
    EXPECT_TRUE(Slides().IsSelected(0));
    EXPECT_TRUE(Slides().IsSelected(1));
}

TEST_F(PanelTest, ALongAlbumKeepsItsOrderSelectionAndScrollPlace)
{
    AddPictures(300);
    CPanelMainThumb& list = List();
    // The names follow the order of adding, in which 10.png comes after 9.png; sorted as text it
    // would stand before 2.png. ASSERT ends the test at the first wrong item instead of reporting
    // hundreds.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(list.GetItemText(i, CPanelMainThumb::ColName), QStringLiteral("%1.png").arg(i));
    // At the end of the list the last slides are in view and a click takes the one under it.
    QScrollBar& bar = *list.verticalScrollBar();
    bar.setValue(bar.maximum());
    QRect last;
    list.GetItemRect(299, last);
    EXPECT_TRUE(list.viewport()->rect().contains(last));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, last.center());
    QRect earlier;
    list.GetItemRect(290, earlier);
    // Shift extends the selection from the item clicked before, 299, back to 290, which makes ten
    // items.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, earlier.center());
    auto selected = [](CPanelMainList& slides) {
        std::vector<int> items;
        for (int i = 0; i < slides.GetCount(); ++i)
            if (slides.IsSelected(i))
                items.push_back(i);
        return items;
    };
    const std::vector<int> run{290, 291, 292, 293, 294, 295, 296, 297, 298, 299};
    EXPECT_EQ(selected(Slides()), run);
    // Slides changed in place keep the selection and the place scrolled to.
    const int scrolled = bar.value();
    EXPECT_GT(scrolled, 0);
    // This hint says that slides changed without moving. The check above that the list is scrolled
    // at all keeps the comparison of positions from passing at 0.
    panel.OnUpdate(kHintSlidesInPlace, nullptr);
    EXPECT_EQ(selected(Slides()), run);
    EXPECT_EQ(bar.value(), scrolled);
    // The timeline takes the same selection.
    panel.ShowTimeline();
    ASSERT_EQ(panel.GetCurrentList()->GetCount(), 300);
    EXPECT_EQ(selected(*panel.GetCurrentList()), run);
}

TEST_F(PanelTest, CommandsOfMissingDialogsAreDisabled)
{
    AddPictures(1);
    // These commands open dialogs that come from the shell services. The test installs none, so
    // they are greyed, while those below work without.
    for (int id : {32855, 32832, 33057, 32977})
        EXPECT_FALSE(Enabled(id)) << id;
    for (int id : {32849, 32846, 32794, 32874, 32873, 33064, 32784, 32856, 32854, 32833, 32964})
        EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(PanelTest, SlideSettingsRefreshThumbnailsOfSlidesThatLookDifferent)
{
    AddPictures(3);
    auto dialogs = std::make_unique<FakeSlideDialogs>();
    // The services own the factory from the next line on. This pointer stays good until TearDown
    // replaces them.
    FakeSlideDialogs* fake = dialogs.get();
    GetShellServices().slideDialogs = std::move(dialogs);
    Slides().RefreshThumbnails(true, true);
    ASSERT_TRUE(apptest::WaitFor([&] { return List().CListCtrl::GetItemImage(2) >= kFirstThumbImage; }));
    // The sheet is opened for slide 0, but the callback ignores its argument and changes two
    // others, as a sheet does when the user walks on. The panel has to find the changed slides by
    // comparing, not by the index it opened.
    fake->editSettings = [this](CSlide&) {
        // The sheet turns the second slide and changes the third's duration.
        Slides().GetItemSlide(1, false)->GetMainItem()->m_rotation = 1;
        Slides().GetItemSlide(2, false)->SetDisplayDuration(7.5);
    };
    Slides().StopThumbnails();
    panel.OpenSlideSettings(-3); // an activation below 0 counts as 0
    EXPECT_EQ(fake->settingsRuns, 1);
    // The flag marks the slide that the sheet was opened on, so it shows that -3 was taken as 0.
    EXPECT_TRUE(Slides().GetItemSlide(0, false)->GetActivatedFlag());
    EXPECT_FALSE(Slides().GetItemSlide(1, false)->GetActivatedFlag());
    EXPECT_EQ(Album().GetSlide(1)->GetMainItem()->m_rotation, 1);
    double display = 0.0;
    Album().GetSlide(2)->GetDurations(&display, nullptr, nullptr);
    EXPECT_EQ(display, 7.5);
    // The turned slide waits for a new thumbnail; the other keeps its own.
    EXPECT_TRUE(List().CListCtrl::GetItemImage(1) == kImagePending ||
                List().CListCtrl::GetItemImage(1) >= kFirstThumbImage);
    EXPECT_GE(List().CListCtrl::GetItemImage(2), kFirstThumbImage);
    ASSERT_TRUE(apptest::WaitFor([&] { return List().CListCtrl::GetItemImage(1) >= kFirstThumbImage; }));
}

// The real sheet writes into the slides and closes with 1 (it has no cancel): what it wrote
// reaches the album as one undo step; a sheet closed untouched leaves no step.
TEST_F(PanelTest, SlideSettingsSheetEditsAreKeptAsOneUndoStep)
{
    AddPictures(3);
    GetShellServices().slideDialogs = CreateSlideDialogs();
    EXPECT_TRUE(Enabled(32855));
    EXPECT_TRUE(Enabled(32832)); // the multi-picture wizard
    const int steps = document.GetUndoCount();
    // Queues the handling of the sheet and has to be called before OpenSlideSettings, which does
    // not return until the sheet is closed.
    auto turnAndClose = [](bool edit) {
        QTimer::singleShot(0, [edit] {
            auto* sheet = qobject_cast<CDlgPicConf*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            if (edit) {
                CDlgPicConfPage* main = sheet->GetMainPage();
                for (int i = 0; i < static_cast<int>(main->GetSubPages().size()); ++i)
                    if (auto* trn = dynamic_cast<CDlgPicConfPage_Trn*>(main->GetSubPages()[std::size_t(i)])) {
                        main->GetTabPanel()->SetActivePage(i);
                        main->OnTabChanged(false);
                        // Setting the index from code does not make Qt emit `activated`, the
                        // signal for a user's choice, so the next line emits it.
                        trn->RotationBox()->setCurrentIndex(1);
                        emit trn->RotationBox()->activated(1);
                        // The next slide too, after walking there.
                        QTest::mouseClick(sheet->GetButton(CDlgWizard::kIdNext), Qt::LeftButton);
                        // The box's index is not the number of quarter turns: entry 3 gives a
                        // rotation of 2, while entry 1 gives 1, as the checks below show.
                        trn->RotationBox()->setCurrentIndex(3);
                        emit trn->RotationBox()->activated(3);
                    }
            }
            QTest::keyClick(sheet, Qt::Key_Escape);
        });
    };
    turnAndClose(false);
    panel.OpenSlideSettings(0);
    // The sheet returns the same result with or without edits, so the panel has to tell by the
    // slides' content that there is nothing to commit.
    EXPECT_EQ(document.GetUndoCount(), steps);

    turnAndClose(true);
    panel.OpenSlideSettings(0);
    EXPECT_EQ(Album().GetSlide(0)->GetMainItem()->m_rotation, 1);
    EXPECT_EQ(Album().GetSlide(1)->GetMainItem()->m_rotation, 2);
    EXPECT_EQ(document.GetUndoCount(), steps + 1);
    EXPECT_TRUE(document.IsModified());
    document.OnEditUndo();
    EXPECT_EQ(Album().GetSlide(0)->GetMainItem()->m_rotation, 0);
    EXPECT_EQ(Album().GetSlide(1)->GetMainItem()->m_rotation, 0);
}

// A background colour picked in the colour dialog and a crop held to 16:9, both made in the
// real sheet, reach the album as one undo step.
TEST_F(PanelTest, SheetBackgroundColourAndCropAreOneUndoStep)
{
    WriteSettingInt(QStringLiteral("AspRatio"), 1);
    AddPictures(3);
    GetShellServices().slideDialogs = CreateSlideDialogs();
    const int steps = document.GetUndoCount();
    const std::uint32_t colourBefore = Album().GetSlide(0)->m_bkColor;
    // An ASSERT inside the queued function ends that function and not the test. The flag, set near
    // its end, lets the test stop if it did not get that far.
    bool ran = false;
    QTimer::singleShot(0, [&ran] {
        auto* sheet = qobject_cast<CDlgPicConf*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        CDlgPicConfPage* main = sheet->GetMainPage();
        CDlgPicConfPage_Bkg* bkg = nullptr;
        CDlgPicConfPage_Trn* trn = nullptr;
        int bkgTab = -1;
        int trnTab = -1;
        // Tabs are chosen by number, so the loop notes the number of each page along with its
        // pointer.
        for (int i = 0; i < static_cast<int>(main->GetSubPages().size()); ++i) {
            CDlgPicConfPage_subpg* page = main->GetSubPages()[std::size_t(i)];
            if (auto* b = dynamic_cast<CDlgPicConfPage_Bkg*>(page)) {
                bkg = b;
                bkgTab = i;
            } else if (auto* t = dynamic_cast<CDlgPicConfPage_Trn*>(page)) {
                trn = t;
                trnTab = i;
            }
        }
        ASSERT_NE(bkg, nullptr);
        ASSERT_NE(trn, nullptr);
        main->GetTabPanel()->SetActivePage(bkgTab);
        main->OnTabChanged(false);
        QApplication::processEvents();
        {
            // Must exist before the click on the swatch, because that click returns after the
            // colour dialog has closed. `used` then tells that the dialog came up at all.
            dlgtest::ModalAnswer<CDlgColorPicker> answer([](CDlgColorPicker& dlg) {
                dlg.HexField()->setFocus();
                // Selects the whole field so that the typed digits replace the old colour.
                dlg.HexField()->SetSel(0, -1);
                QTest::keyClicks(dlg.HexField(), QStringLiteral("336699"));
                review::Save(review::Grab(dlg), QStringLiteral("sheet-colour-picker"), QStringLiteral("app"));
                QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
            });
            QTest::mouseClick(bkg->Panel()->Swatch(), Qt::LeftButton);
            EXPECT_TRUE(answer.used);
        }
        QApplication::processEvents();
        review::Save(review::Grab(*sheet), QStringLiteral("sheet-background"), QStringLiteral("app"));

        // Transform's crop button leads to the crop page; the aspect box holds 16:9.
        main->GetTabPanel()->SetActivePage(trnTab);
        main->OnTabChanged(false);
        QApplication::processEvents();
        QTest::mouseClick(trn->CropButton(), Qt::LeftButton);
        auto* crop = dynamic_cast<CDlgPicConfCrop*>(sheet->GetActivePage());
        ASSERT_NE(crop, nullptr);
        // The view fits its picture some time after the page is shown, and the crop is made on the
        // fitted picture, so the click on the aspect box waits for it.
        ASSERT_TRUE(apptest::WaitFor([crop] { return crop->View()->FittedSize() == crop->View()->size(); }));
        QTest::mouseClick(crop->AspectBox(), Qt::LeftButton);
        review::Save(review::Grab(*sheet), QStringLiteral("sheet-crop"), QStringLiteral("app"));
        QTest::mouseClick(crop->OkButton(), Qt::LeftButton);
        EXPECT_EQ(sheet->GetActivePage(), main);
        ran = true;
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    panel.OpenSlideSettings(0);
    ASSERT_TRUE(ran);
    CSlide* slide = Album().GetSlide(0);
    EXPECT_EQ(slide->m_bkMode, 0);
    // The stored number has red in its lowest byte: the typed 336699 is red 33, green 66, blue 99,
    // which is kept as 0x00996633.
    EXPECT_EQ(slide->m_bkColor, 0x00996633u);
    double crop[4];
    slide->GetMainItem()->GetCrop(&crop[0], &crop[1], &crop[2], &crop[3]);
    EXPECT_NEAR(crop[2], 1.0, 0.01);
    // The pictures are 40 x 30. At full width 16:9 needs 40 * 9 / 16 = 22.5 rows, and 22.5 / 30 is
    // 0.75.
    EXPECT_NEAR(crop[3], 0.75, 0.01); // 16:9 out of 4:3
    EXPECT_EQ(document.GetUndoCount(), steps + 1);
    EXPECT_TRUE(document.IsModified());
    document.OnEditUndo();
    // Undo may put other slide objects into the album, so the pointer is fetched again instead of
    // being used further.
    slide = Album().GetSlide(0);
    EXPECT_EQ(slide->m_bkColor, colourBefore);
    slide->GetMainItem()->GetCrop(&crop[0], &crop[1], &crop[2], &crop[3]);
    EXPECT_EQ(crop[3], 1.0);
    WriteSettingInt(QStringLiteral("AspRatio"), 0);
}

// A person's round: double-click the first slide, walk to the second, add a keyframe and move
// it, turn the picture, apply everything to the whole project, close, and undo it all in one
// step.
TEST_F(PanelTest, SlideSettingsRoundFromDoubleClickToUndo)
{
    AddPictures(3);
    GetShellServices().slideDialogs = CreateSlideDialogs();
    const int steps = document.GetUndoCount();
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<CDlgPicConf*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        CDlgPicConfPage* main = sheet->GetMainPage();
        EXPECT_EQ(main->GetSlide(), Slides().GetItemSlide(0, false));
        QTest::mouseClick(sheet->GetButton(CDlgWizard::kIdNext), Qt::LeftButton);
        CSlide* slide = main->GetSlide();
        ASSERT_EQ(slide, Slides().GetItemSlide(1, false));
        // The argument is a null pointer that just carries the wanted type. The first page of that
        // type is brought to the front and returned; if there is none, the null comes back and the
        // caller's ASSERT stops.
        auto show = [&](auto* wanted) {
            const auto& pages = main->GetSubPages();
            for (int i = 0; i < static_cast<int>(pages.size()); ++i)
                if (auto* page = dynamic_cast<std::remove_pointer_t<decltype(wanted)>*>(pages[std::size_t(i)])) {
                    main->GetTabPanel()->SetActivePage(i);
                    main->OnTabChanged(false);
                    return page;
                }
            return wanted;
        };
        // A keyframe added halfway, then moved to 0.3 by its marker.
        auto* pz = show(static_cast<CDlgPicConfPage_PanZoom*>(nullptr));
        ASSERT_NE(pz, nullptr);
        pz->Editor()->OnCommand(CCtrlPanZoom::kCmdInsert);
        // A new picture has two keyframes, as the last check of the test shows, so the insertion
        // makes three.
        ASSERT_EQ(slide->GetMainItem()->GetKeyframeCount(), 3);
        // Stands for dropping the marker of keyframe 1. The position is in thousandths, so 300
        // becomes the time 0.3. The message is posted, not sent, and takes effect in
        // processEvents.
        platform::PostMessage(main, CDlgPicConfPage::kMsgMarkerDropped, 1, 300);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(slide->GetMainItem()->GetKeyframe(1)->time, 0.3);
        // Turned a quarter clockwise.
        auto* trn = show(static_cast<CDlgPicConfPage_Trn*>(nullptr));
        ASSERT_NE(trn, nullptr);
        trn->RotationBox()->setCurrentIndex(1);
        emit trn->RotationBox()->activated(1);
        EXPECT_EQ(slide->GetMainItem()->m_rotation, 1);
        // Everything to every slide of the project (here: the album's).
        controls::SendCommand(main, CDlgPicConfPage::kApplyAllProject);
        // The sheet works on the list's slides, so the change shows there while it is still open;
        // the album is compared after it has closed.
        for (int i = 0; i < 3; ++i) {
            const CAlbumItem* item = Slides().GetItemSlide(i, false)->GetMainItem();
            EXPECT_EQ(item->m_rotation, 1) << i;
            EXPECT_EQ(item->GetKeyframeCount(), 3) << i;
        }
        ran = true;
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    QRect first;
    ASSERT_TRUE(List().GetItemRect(0, first));
    // Opens the sheet the way a user does. The call returns when the sheet has closed, so the
    // timer above had to be set first.
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(ran);
    for (int i = 0; i < 3; ++i) {
        const CAlbumItem* item = Album().GetSlide(i)->GetMainItem();
        EXPECT_EQ(item->m_rotation, 1) << i;
        ASSERT_EQ(item->GetKeyframeCount(), 3) << i;
        EXPECT_DOUBLE_EQ(item->GetKeyframe(1)->time, 0.3) << i;
    }
    // Walking, inserting, moving, turning and applying to the project all happen in one opening of
    // the sheet, and the panel commits once when it closes.
    EXPECT_EQ(document.GetUndoCount(), steps + 1);
    document.OnEditUndo();
    for (int i = 0; i < 3; ++i) {
        const CAlbumItem* item = Album().GetSlide(i)->GetMainItem();
        EXPECT_EQ(item->m_rotation, 0) << i;
        EXPECT_EQ(item->GetKeyframeCount(), 2) << i;
    }
}

// Captions made in the real sheet: one typed and styled, moved by dragging it in the preview,
// a second one, the two reordered; the album takes them as one undo step.
TEST_F(PanelTest, SheetCaptionsTypedStyledDraggedAndReorderedAreOneUndoStep)
{
    AddPictures(2);
    GetShellServices().slideDialogs = CreateSlideDialogs();
    const int steps = document.GetUndoCount();
    bool ran = false;
    QTimer::singleShot(0, [&ran] {
        auto* sheet = qobject_cast<CDlgPicConf*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        CDlgPicConfPage* main = sheet->GetMainPage();
        CDlgPicConfPage_Txt* txt = nullptr;
        // Stops at the first caption page; the same assignment makes it the condition and the
        // result.
        for (int i = 0; i < static_cast<int>(main->GetSubPages().size()) && !txt; ++i)
            if ((txt = dynamic_cast<CDlgPicConfPage_Txt*>(main->GetSubPages()[std::size_t(i)]))) {
                main->GetTabPanel()->SetActivePage(i);
                main->OnTabChanged(false);
            }
        ASSERT_NE(txt, nullptr);
        QApplication::processEvents();
        QTest::mouseClick(txt->AddButton(), Qt::LeftButton);
        // The button is a switch: one click starts editing the caption, and the next, further
        // down, ends it and keeps the style.
        QTest::mouseClick(txt->EditButton(), Qt::LeftButton);
        ASSERT_TRUE(txt->IsEditMode());
        QPlainTextEdit* edit = txt->Editor()->Edit();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Hello"));
        txt->Editor()->Action(CCtrlTxtEdit::kCmdBold)->trigger();
        // Dragged 30 pixels right and 20 up in the preview.
        CCtrlSlidePreview* preview = main->GetPreview();
        // A drag needs a move between press and release, so there is one halfway. From (100, 100)
        // to (130, 80) is 30 pixels right and 20 up.
        QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(preview, QPoint(115, 90));
        QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(130, 80));
        QApplication::processEvents();
        review::Save(review::Grab(*sheet), QStringLiteral("sheet-caption-edit"), QStringLiteral("app"));
        QTest::mouseClick(txt->EditButton(), Qt::LeftButton); // done: the style is remembered
        EXPECT_FALSE(txt->IsEditMode());

        QTest::mouseClick(txt->AddButton(), Qt::LeftButton);
        QTest::mouseClick(txt->EditButton(), Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("World"));
        QTest::mouseClick(txt->EditButton(), Qt::LeftButton);
        review::Save(review::Grab(*sheet), QStringLiteral("sheet-captions"), QStringLiteral("app"));

        // The list's rows reordered by a drag: the second row first.
        CDlgPicConfPage_Txt::CCaptList* list = txt->List();
        // The item data ties a row to its caption, so it has to travel with the row's texts. All
        // of it is read before DeleteItem, and the row is then built again at the top.
        const quintptr moved = list->GetItemData(1);
        const QStringList texts = {list->GetItemText(1, 0), list->GetItemText(1, 1), list->GetItemText(1, 2),
                                   list->GetItemText(1, 3), list->GetItemText(1, 4)};
        list->DeleteItem(1);
        list->InsertItem(0, texts[0]);
        for (int c = 1; c < 5; ++c)
            list->SetItemText(0, c, texts[c]);
        list->SetItemData(0, moved);
        // The message the list sends after a drag of rows. On it the page takes the order of the
        // captions from the rows.
        platform::PostMessage(txt, CCtrlList::kItemsMovedMessage, 0, 0);
        QApplication::processEvents();
        ran = true;
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    panel.OpenSlideSettings(0);
    ASSERT_TRUE(ran);
    CSlide* slide = Album().GetSlide(0);
    ASSERT_EQ(slide->GetCaptionCount(), 2);
    EXPECT_EQ(slide->GetCaption(0)->GetStyledText().GetText(), QStringLiteral("World"));
    const CTextCaption* hello = slide->GetCaption(1);
    EXPECT_EQ(hello->GetStyledText().GetText(), QStringLiteral("Hello"));
    EXPECT_TRUE(hello->GetStyledText().GetStyle() & SsBold);
    // "World" was never made bold here: it took the style kept when the editing of "Hello" ended.
    EXPECT_TRUE(slide->GetCaption(0)->GetStyledText().GetStyle() & SsBold); // the remembered style
    double x = 0.0, y = 0.0;
    hello->GetPosition(&x, &y);
    EXPECT_GT(x, 0.05);
    // Caption positions grow upwards while pixels grow downwards, so the drag to a smaller pixel y
    // gives a larger value.
    EXPECT_GT(y, 0.03); // upwards
    EXPECT_EQ(document.GetUndoCount(), steps + 1);
    EXPECT_TRUE(document.IsModified());
    document.OnEditUndo();
    EXPECT_EQ(Album().GetSlide(0)->GetCaptionCount(), 0);
    WriteSettingString(QStringLiteral("TextStlye"), QString());
}

TEST_F(PanelTest, MultiPictureSlideTakesThePlaceOfItsPictures)
{
    AddPictures(4);
    auto dialogs = std::make_unique<FakeSlideDialogs>();
    // Runs while the fake wizard is up, when its slide already holds both selected pictures.
    // Naming a rendered video gives the panel a finished slide.
    dialogs->buildMulti = [this](CSlide& slide) {
        EXPECT_EQ(slide.CountItems(), 2);
        slide.SetRenderedVideo(dir.filePath("multi.avi"));
    };
    GetShellServices().slideDialogs = std::move(dialogs);
    Select({1, 2});
    BoxAnswerer box(IDOK);
    // -1 would remain if no box came up. The callback reads the album at the moment of the
    // message, which proves the order: 4 slides less the 2 selected plus the new one makes 3.
    int slidesWhenTold = -1;
    box.onBox = [&](const QString&) { slidesWhenTold = Album().GetSlideCount(); };
    panel.OnCmdMsg(32832, nullptr);
    EXPECT_EQ(slidesWhenTold, 3); // the success is told once the slide is in
    ASSERT_EQ(Album().GetSlideCount(), 3);
    EXPECT_EQ(Album().GetSlide(0)->GetFilePath(), dir.filePath("0.png"));
    EXPECT_EQ(Album().GetSlide(1)->CountItems(), 2);
    EXPECT_EQ(Album().GetSlide(1)->GetMainItem()->m_fitMode, 1);
    EXPECT_EQ(Album().GetSlide(2)->GetFilePath(), dir.filePath("3.png"));
    EXPECT_EQ(box.texts.size(), 1u);
}

namespace {

// The clip-show dialogs with a chosen package and the real wizard.
struct ChosenClipShowDialogs : IClipShowDialogs {
    QString path;
    QString ChooseClipShow(QWidget*, const QString&) override { return path; }
    std::unique_ptr<QDialog> CreateTemplateWizard(QWidget* parent, CProjTmpl& clipShow) override
    {
        return CreateClipShowDialogs()->CreateTemplateWizard(parent, clipShow);
    }
};

// How a wizard is left without finishing: its Cancel button, or Escape where the focus is.
using Close = std::function<void(CDlgWizard&)>;
const std::pair<const char*, Close> kCloses[] = {
    {"Cancel", [](CDlgWizard& wizard) { wizard.GetButton(CDlgWizard::kIdCancel)->click(); }},
    {"Escape",
     [](CDlgWizard& wizard) {
         // Escape goes to the focused control when it belongs to the wizard, as a real key press
         // would, so a control that handles the key itself gets it first. Without such a focus the
         // wizard takes it directly.
         QWidget* focus = QApplication::focusWidget();
         QTest::keyClick(focus && wizard.isAncestorOf(focus) ? focus : &wizard, Qt::Key_Escape);
     }},
};

// In the multi-picture wizard: no effect, the first picture brightened, then closed.
void EditMultiPictureAndClose(CDlgMultiPic& wizard, const Close& close)
{
    CDlgMultiPicEff* page = wizard.GetEffectPage();
    // The last entry of the box stands for no effect, which the check for an empty effect name
    // confirms.
    const int custom = page->EffectBox()->count() - 1;
    page->EffectBox()->setCurrentIndex(custom);
    emit page->EffectBox()->activated(custom);
    for (CDlgPicConfPage_subpg* sub : page->GetSubPages())
        if (auto* pictures = dynamic_cast<CDlgMultiPicEff_Pic*>(sub)) {
            pictures->ListPanel()->SelectOnly(0);
            // The panel with the picture's controls has to be shown for the selected item before
            // its slider is moved. The slider counts in hundredths, so 50 becomes a brightness of
            // 0.5.
            pictures->ShowItemPanel();
            pictures->ItemPanel()->Brightness()->setValue(50);
            // The wizard's slide holds the edits until it closes.
            ASSERT_NE(sub->GetSlide(), nullptr);
            EXPECT_TRUE(sub->GetSlide()->GetMultiEffect().isEmpty());
            EXPECT_DOUBLE_EQ(sub->GetSlide()->GetItem(0)->m_brightness, 0.5);
        }
    close(wizard);
}

} // namespace

// Both wizards, edited and then left by Cancel or Escape: the album stays as it was, the saved
// document unmodified, with no step to undo.
TEST_F(PanelTest, CancelledWizardsLeaveTheAlbumAsItWasWithNothingToUndo)
{
    AddPictures(3);
    // A slide of two pictures, which becomes item 3. The slide settings row opens this one,
    // because its multi-picture button works on such a slide.
    auto pair = std::make_unique<CSlide>();
    pair->SetDisplayDuration(3.0);
    pair->AddItem(CImage(dir.filePath("0.png")));
    pair->AddItem(CImage(dir.filePath("1.png")));
    Slides().AddSlide(std::move(pair), -1, false);
    Slides().Commit();
    // Stands for a document just saved; without it the flag would be set already and the check
    // after each run could not pass.
    document.SetModifiedFlag(false);
    GetShellServices().slideDialogs = CreateSlideDialogs();
    WriteSettingInt(QStringLiteral("DiscardMultiPic"), 0); // Cancel needs no answer

    const struct Row {
        const char* wizard;
        std::function<void(const Close&)> run;
    } rows[] = {
        {"multi-picture, new slide",
         [this](const Close& close) {
             Select({0, 1});
             dlgtest::ModalAnswer<CDlgMultiPic> answer([&](CDlgMultiPic& w) { EditMultiPictureAndClose(w, close); });
             panel.OnCmdMsg(32832, nullptr);
             EXPECT_TRUE(answer.used);
         }},
        {"multi-picture, from the slide settings",
         [this](const Close& close) {
             // Two dialogs are nested here: the sheet's button opens the wizard. Both answers are
             // set up before the sheet, since neither opening call returns before its dialog has
             // closed.
             dlgtest::ModalAnswer<CDlgMultiPic> wizard([&](CDlgMultiPic& w) { EditMultiPictureAndClose(w, close); });
             dlgtest::ModalAnswer<CDlgPicConf> sheet([](CDlgPicConf& s) {
                 for (CDlgPicConfPage_subpg* sub : s.GetMainPage()->GetSubPages())
                     if (auto* general = dynamic_cast<CDlgPicConfPage_Gen*>(sub)) {
                         ASSERT_TRUE(general->MultiPictureButton()->isEnabled());
                         general->MultiPictureButton()->click();
                     }
                 // Closes the sheet after the wizard was left. The sheet has no cancel, so this
                 // shows that the wizard's edits stayed out of the slide it was opened for.
                 QTest::keyClick(&s, Qt::Key_Escape);
             });
             panel.OpenSlideSettings(3);
             EXPECT_TRUE(sheet.used);
             EXPECT_TRUE(wizard.used);
         }},
        {"clip show",
         [this](const Close& close) {
             CSlide first;
             first.AddItem(CImage(dir.filePath("2.png")));
             auto dialogs = std::make_unique<ChosenClipShowDialogs>();
             dialogs->path = dir.filePath(QStringLiteral("show.ovk"));
             // The package is made from a one-picture slide and the album's pair, so the real
             // wizard has something to load and to replace.
             ASSERT_TRUE(CProjTmpl::WriteClipShow({&first, Album().GetSlide(3)}, dialogs->path));
             GetShellServices().clipShowDialogs = std::move(dialogs);
             dlgtest::ModalAnswer<CDlgTmpl> answer([&](CDlgTmpl& w) {
                 CDlgTmplMainPic* page = w.GetMainPage()->PicturePage();
                 page->List()->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
                 // Takes the place of the file dialog: it names one file and returns 1 for a
                 // choice made, so OnReplace does not stop to ask.
                 page->SetChooser([this](QStringList& files) {
                     files << dir.filePath("0.png");
                     return 1;
                 });
                 page->OnReplace();
                 close(w);
             });
             panel.OnCmdMsg(33057, nullptr);
             EXPECT_TRUE(answer.used);
         }},
    };
    for (const Row& r : rows)
        for (const auto& [how, close] : kCloses) {
            SCOPED_TRACE(std::string(r.wizard) + ", " + how);
            // The stored bytes of the whole album are compared, which also finds a changed
            // brightness or path that the slide count would not show. It is taken anew for each of
            // the six runs.
            const QByteArray before = modeltest::StoreObject(&Album());
            const int steps = document.GetUndoCount();
            r.run(close);
            EXPECT_EQ(modeltest::StoreObject(&Album()), before);
            EXPECT_EQ(Album().GetSlideCount(), 4);
            EXPECT_EQ(document.GetUndoCount(), steps);
            EXPECT_FALSE(document.IsModified());
        }
    DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("DiscardMultiPic"));
}

TEST_F(PanelTest, ClipShowNeedsARunOfPictures)
{
    AddPictures(4);
    const QString video = dir.filePath("clip.avi");
    // Without the tool that writes videos the list stays at four items, and the check with a video
    // further down is left out.
    if (modeltest::WriteVideo(video, 1.0, false))
        Slides().AddFile(video, -1, true);
    // Answers the question for a file name with an empty one, as a cancelled dialog does, and
    // counts how often it was asked.
    struct SaveServices : IControlServices {
        int asked = 0;
        QString AskSaveFileOfType(const QString&, const QString&, const QString&, unsigned) override
        {
            ++asked;
            return QString();
        }
    };
    auto services = std::make_unique<SaveServices>();
    SaveServices* save = services.get();
    SetControlServices(std::move(services));
    BoxAnswerer box(IDOK);
    Select({0, 2});
    panel.OnCmdMsg(33056, nullptr);
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_EQ(box.texts[0], LoadUiText(10506));
    if (List().GetItemCount() == 5) {
        // Neighbours, but one of them is a video: this gives another message than the gap between
        // 0 and 2, and still no question for a file.
        Select({3, 4});
        panel.OnCmdMsg(33056, nullptr);
        ASSERT_EQ(box.texts.size(), 2u);
        EXPECT_EQ(box.texts[1], LoadUiText(10508));
    }
    EXPECT_EQ(save->asked, 0);
    Select({1, 2});
    panel.OnCmdMsg(33056, nullptr);
    EXPECT_EQ(save->asked, 1); // the file is asked for; cancelled, nothing written
    // The services are global, so the test's own are taken out; `save` is not valid after this.
    SetControlServices(nullptr);
}

TEST_F(PanelTest, ReviewPictureOfThePanel)
{
    AddPictures(5);
    // One slide with two pictures and one with a caption, so that the saved images show more than
    // plain slides.
    Slides().GetItemSlide(2, false)->AddItem(CImage(dir.filePath("1.png")));
    Slides().GetItemSlide(3, false)->AddCaption(CTextCaption());
    Slides().Commit();
    Slides().RefreshThumbnails(true, true);
    ASSERT_TRUE(apptest::WaitFor([&] { return List().CListCtrl::GetItemImage(4) >= kFirstThumbImage; }));
    Select({1});
    EXPECT_TRUE(review::Save(review::Grab(panel), QStringLiteral("slide_panel_icons"), QStringLiteral("app")));
    panel.OnCmdMsg(32854, nullptr);
    EXPECT_TRUE(review::Save(review::Grab(panel), QStringLiteral("slide_panel_report"), QStringLiteral("app")));
    panel.resize(260, 300); // too narrow for the tool bar: the chevron shows
    EXPECT_TRUE(review::Save(review::Grab(panel), QStringLiteral("slide_panel_narrow"), QStringLiteral("app")));
}

TEST_F(PanelTest, TheListForgetsAnAlbumThatIsGone)
{
    AddPictures(3);
    // A damaged project: the document cannot read it and puts its own project back, made
    // anew; the list shows the album that is there now.
    const QString damaged = dir.filePath("damaged.ovt");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // No project starts like this, so opening fails and the document has to fall back on its own
    // project.
    file.write(QByteArray(512, '\x5a'));
    file.close();
    EXPECT_FALSE(document.OnOpenDocument(damaged));
    ASSERT_NE(GetCurrentAlbum(), nullptr);
    // The old album object may be gone by now, so the list must hold the pointer of the present
    // one. Deleting a slide below shows that edits reach it.
    EXPECT_EQ(Slides().GetAlbum(), GetCurrentAlbum());
    ASSERT_EQ(List().GetItemCount(), 3);
    Select({0});
    List().DeleteSelected();
    EXPECT_EQ(GetCurrentAlbum()->GetSlideCount(), 2);

    // A project without albums: nothing is shown and the edits of the list go nowhere.
    document.GetProject().Clear();
    document.UpdateAllViews(nullptr, kHintReload);
    EXPECT_EQ(Slides().GetAlbum(), nullptr);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(panel.GetCaption(), QString());
    // From here on the calls have no album to work on. They must do nothing, and the test ends
    // with the project still without one.
    Slides().AddEmptySlide(-1, true);
    Select({0});
    List().DeleteSelected();
    List().SortByColumn(CPanelMainThumb::ColName);
    EXPECT_EQ(GetCurrentAlbum(), nullptr);
}

// ---- The thumbnail and report view ----

namespace {

// A slide without a file gives an empty string, so empty slides keep their place in the
// comparison.
QStringList AlbumNames(CAlbum& album)
{
    QStringList names;
    for (const auto& slide : album.GetSlides())
        names << QFileInfo(slide->GetFilePath()).fileName();
    return names;
}

} // namespace

TEST_F(PanelTest, SortingByNameTwiceReversesAndTheAlbumFollows)
{
    for (const char* name : {"b.png", "c.png", "a.png"})
        modeltest::WritePicture(dir.filePath(name), 8, 8);
    List().DropFiles({dir.filePath("b.png"), dir.filePath("c.png"), dir.filePath("a.png")});
    // Makes the order b, empty, c, a, which is sorted in neither direction, so each of the two
    // sorts has to move something.
    Slides().AddEmptySlide(1, true);
    List().SortByColumn(CPanelMainThumb::ColName);
    // Slides without a file come first.
    EXPECT_EQ(AlbumNames(Album()), (QStringList{"", "a.png", "b.png", "c.png"}));
    List().SortByColumn(CPanelMainThumb::ColName);
    EXPECT_EQ(AlbumNames(Album()), (QStringList{"c.png", "b.png", "a.png", ""}));
    // Transition and duration do not sort.
    List().SortByColumn(CPanelMainThumb::ColEffect);
    List().SortByColumn(CPanelMainThumb::ColDuration);
    EXPECT_EQ(AlbumNames(Album()), (QStringList{"c.png", "b.png", "a.png", ""}));
}

TEST_F(PanelTest, ReportColumnsHoldTheirTextsAndTheSortArrowGoesWithTheSort)
{
    AddPictures(3);
    panel.OnCmdMsg(32854, nullptr);
    QCoreApplication::processEvents();
    const QFontMetrics cells = List().fontMetrics();
    auto* header = static_cast<CCtrlListHeader*>(List().GetHeaderCtrl());
    const QFontMetrics headings(header->font());
    int others = 0;
    // The name column is left out of the loop: it takes the rest of the width, whereas the others
    // must fit their longest cell and their heading. `others` adds them up for that check.
    for (int c = CPanelMainThumb::ColSize; c < CPanelMainThumb::ColCount; ++c) {
        const int room = List().GetColumnWidth(c) - 8; // the cell's margins
        for (int i = 0; i < List().GetItemCount(); ++i)
            EXPECT_GE(room, cells.horizontalAdvance(List().GetItemText(i, c))) << c;
        HeaderItem heading;
        header->GetItem(c, heading);
        EXPECT_GE(room, headings.horizontalAdvance(heading.text)) << c;
        others += List().GetColumnWidth(c);
    }
    EXPECT_EQ(List().GetColumnWidth(CPanelMainThumb::ColName), List().viewport()->width() - others);

    // The arrow shows the sort while the list is in its order, and goes when it is undone.
    List().SortByColumn(CPanelMainThumb::ColName);
    List().SortByColumn(CPanelMainThumb::ColName);
    bool ascending = true;
    // `ascending` starts as true, so the false below comes from the header: the second sort by the
    // same column turned the order round.
    EXPECT_EQ(header->GetSortColumn(&ascending), CPanelMainThumb::ColName);
    EXPECT_FALSE(ascending);
    EXPECT_EQ(AlbumNames(Album()), (QStringList{"2.png", "1.png", "0.png"}));
    document.OnEditUndo();
    EXPECT_EQ(AlbumNames(Album()), (QStringList{"0.png", "1.png", "2.png"}));
    // -1 means no arrow. Undo brought the old order back, so the list no longer counts as sorted,
    // and the next sort starts ascending instead of reversing again. Adding a slide has the same
    // effect.
    EXPECT_EQ(header->GetSortColumn(), -1);
    List().SortByColumn(CPanelMainThumb::ColName); // a new sort starts ascending
    EXPECT_EQ(header->GetSortColumn(&ascending), CPanelMainThumb::ColName);
    EXPECT_TRUE(ascending);
    Slides().AddEmptySlide(-1, true);
    EXPECT_EQ(header->GetSortColumn(), -1);
}

TEST_F(PanelTest, SortingManyItemsWithMissingValuesIsConsistent)
{
    // Mixes slides without a file with slides whose files do not exist and share 17 names, so the
    // sort meets many equal and missing values. An inconsistent comparison could then lose or
    // repeat items.
    for (int i = 0; i < 200; ++i) {
        if (i % 3 == 0) {
            Slides().AddEmptySlide(-1, false);
            continue;
        }
        CSlide slide;
        slide.AddItem(CImage(dir.filePath(QStringLiteral("gone/%1.jpg").arg(i % 17))));
        Slides().AddSlide(slide.Clone(), -1, false);
    }
    Slides().Commit();
    for (int column : {0, 1, 2, 3, 0})
        List().SortByColumn(column);
    EXPECT_EQ(Album().GetSlideCount(), 200);
    QStringList names = AlbumNames(Album());
    // Empty slides are the numbers divisible by 3 from 0 to 198, which makes 198 / 3 + 1 = 67.
    EXPECT_EQ(names.count(QString()), 67);
}

TEST_F(PanelTest, EditedDurationsAndEffects)
{
    AddPictures(1);
    panel.OnCmdMsg(32854, nullptr);
    auto duration = [this] {
        double seconds = 0.0;
        Album().GetSlide(0)->GetDurations(&seconds, nullptr, nullptr);
        return seconds;
    };
    struct Case {
        const char* text;
        int key;
        double expected;
    };
    // Each row starts from the result of the one before. Key 13 is Return, 27 is Escape, and 0
    // means that the editor was left without either. 3.25 is taken; 0, -1 and text are refused;
    // 9.00 is dropped by Escape; 2.50 is kept when the editor is just left.
    const Case cases[] = {{"3.25", 13, 3.25}, {"0", 13, 3.25}, {"-1", 13, 3.25}, {"abc", 13, 3.25},
                          {"9.00", 27, 3.25}, {"2.50", 0, 2.5}};
    for (const Case& c : cases) {
        List().OnEndLabelEdit(0, CPanelMainThumb::ColDuration, QString::fromLatin1(c.text), c.key);
        EXPECT_DOUBLE_EQ(duration(), c.expected) << c.text;
    }
    // The text is read and shown by the default locale, so with German a comma is the decimal
    // sign. The setting holds for the whole process and is put back below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    List().OnEndLabelEdit(0, CPanelMainThumb::ColDuration, QStringLiteral("4,75"), 13);
    EXPECT_DOUBLE_EQ(duration(), 4.75);
    EXPECT_EQ(List().CListCtrl::GetItemText(0, CPanelMainThumb::ColDuration), QStringLiteral("4,75"));
    QLocale::setDefault(QLocale::c());

    const QStringList effects = List().GetEffectDisplayNames();
    ASSERT_FALSE(effects.isEmpty());
    List().OnEndLabelEdit(0, CPanelMainThumb::ColEffect, effects.back(), 0);
    EXPECT_EQ(List().CListCtrl::GetItemText(0, CPanelMainThumb::ColEffect), effects.back());
    const QString chosen = Album().GetSlide(0)->GetEffect();
    // A name that is not among the effects leaves the slide with the one chosen before.
    List().OnEndLabelEdit(0, CPanelMainThumb::ColEffect, QStringLiteral("No Such Effect"), 0);
    EXPECT_EQ(Album().GetSlide(0)->GetEffect(), chosen);
}

TEST_F(PanelTest, VideoDurationsAreNotEditedAndTheFirstClickSelects)
{
    AddPictures(1);
    const QString video = dir.filePath("clip.avi");
    const bool haveVideo = modeltest::WriteVideo(video, 1.0, false) && Slides().AddFile(video, -1, true);
    panel.OnCmdMsg(32854, nullptr);
    EXPECT_TRUE(List().EditCellAt(0, CPanelMainThumb::ColEffect));
    QCoreApplication::processEvents();
    // Taking the focus from the cell's editor closes it, so that the searches for a line edit
    // below do not find this one.
    List().setFocus();
    QCoreApplication::processEvents();
    if (haveVideo) {
        EXPECT_FALSE(List().EditCellAt(1, CPanelMainThumb::ColDuration));
    }
    EXPECT_FALSE(List().EditCellAt(0, CPanelMainThumb::ColName));

    // A click on the duration of a row that is not focused selects it; a second one edits.
    List().SetItemState(-1, 0, CListCtrl::StateSelected | CListCtrl::StateFocused);
    QRect cell;
    ASSERT_TRUE(List().GetSubItemRect(0, CPanelMainThumb::ColDuration, cell));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(Slides().IsSelected(0));
    EXPECT_EQ(List().viewport()->findChild<QLineEdit*>(), nullptr);
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_NE(List().findChild<QLineEdit*>(), nullptr);
}

TEST_F(PanelTest, DroppedFilesAndFolders)
{
    modeltest::WritePicture(dir.filePath("top.png"), 8, 8);
    QDir(dir.path()).mkpath("Party");
    modeltest::WritePicture(dir.filePath("Party/p1.png"), 8, 8);
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    QFile broken(dir.filePath("Party/broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The suffix makes it a slide of the folder's album; the content fails later, when it is read,
    // so the file ends in the report as unreadable.
    broken.write("\xff\xd8\xff\xe0 not the rest of a picture");
    broken.close();
    // Dropping the folder changes the current album, so the first one is remembered to check what
    // went where: the loose picture stays in it.
    CAlbum* first = &Album();
    BoxAnswerer box(IDOK);
    List().DropFiles({dir.filePath("top.png"), dir.filePath("notes.txt"), dir.filePath("Party")});
    EXPECT_EQ(AlbumNames(*first), QStringList{"top.png"});
    // The folder made a group of its own, which is now shown.
    EXPECT_EQ(Album().GetGroup()->GetName(), "Party");
    EXPECT_EQ(AlbumNames(Album()), (QStringList{"broken.jpg", "p1.png"}));
    QString path;
    EXPECT_TRUE(List().GetItemPath(1, path));
    EXPECT_EQ(path, dir.filePath("Party/p1.png"));
    // One message for what could not be read and what was not taken.
    ASSERT_TRUE(apptest::WaitFor([&] { return !box.texts.empty(); }));
    SlideFileReport expected;
    expected.unreadable = QStringList{dir.filePath("Party/broken.jpg")};
    expected.refused = QStringList{dir.filePath("notes.txt")};
    EXPECT_EQ(box.texts.front(), SlideFileReportText(expected));
}

// ---- The export road ----

TEST_F(PanelTest, ExportHandsTheAlbumToTheVideoWizard)
{
    {
        // An album without slides: a warning and no wizard.
        BoxAnswerer box(IDOK);
        panel.OnCmdMsg(32964, nullptr);
        ASSERT_EQ(box.texts.size(), 1u);
        EXPECT_EQ(box.texts[0], LoadUiText(10154));
    }
    // An exporter command without such an exporter does nothing and is greyed.
    EXPECT_FALSE(Enabled(32977 + 9));
    // Returns true although the command is greyed: the panel takes the whole range of exporter
    // commands for itself and does nothing for a number without an exporter.
    EXPECT_TRUE(panel.OnCmdMsg(32977 + 9, nullptr));

    AddPictures(2);
    QString pageText;
    bool seen = false;
    // The command does not return while the wizard is open, so a timer looks for it every 5 ms
    // from inside the wizard's loop. The text is read before reject(), which ends the wizard.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* wizard = qobject_cast<CDlgRenderVid*>(QApplication::activeModalWidget())) {
            seen = true;
            pageText = wizard->GetOutputPage()->GetPageTextLabel()->GetText();
            static_cast<QDialog*>(wizard)->reject();
        }
    });
    watch.start(5);
    panel.OnCmdMsg(32964, nullptr);
    EXPECT_TRUE(seen);
    EXPECT_EQ(pageText, LoadUiText(10317));
    EXPECT_EQ(Album().GetSlideCount(), 2); // a cancelled wizard changes nothing
}

namespace {

// While alive, finishes every video wizard that comes up with the output path given.
class WizardFinisher {
public:
    explicit WizardFinisher(QString path) : m_path(std::move(path))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* wizard = qobject_cast<CDlgRenderVid*>(QApplication::activeModalWidget());
            // The timer keeps firing while the wizard is up. A wizard that is rendering or was
            // started before is left alone, so Finish is pressed once for each, even if it stays
            // open for a moment after rendering.
            if (!wizard || wizard->IsRendering() || m_started.contains(wizard))
                return;
            m_started.insert(wizard);
            wizard->SetOutputPath(m_path);
            wizard->GetButton(CDlgWizard::kIdFinish)->click();
        });
        m_timer.start(5);
    }

private:
    QString m_path;
    QSet<QObject*> m_started;
    QTimer m_timer;
};

} // namespace

TEST_F(PanelTest, ExportWritesTheAlbumsVideo)
{
    AddPictures(2);
    for (const auto& slide : Album().GetSlides()) {
        slide->SetDisplayDuration(0.5);
        slide->SetTransitionDuration(0.2);
    }
    // The durations were set on the album's slides directly. The list has copies of its own, so it
    // is loaded again to hold the same values.
    Slides().OnUpdate(kHintReload, nullptr);
    const QString path = dir.filePath("album.mpg");
    WizardFinisher finisher(path);
    BoxAnswerer dontWatch(IDNO); // the offer to watch the video
    panel.OnCmdMsg(32964, nullptr);
    EXPECT_EQ(dontWatch.texts.size(), 1u);

    // The album's frames, every one of them, in an MPEG stream that FFmpeg reads back.
    const probe::Result file = probe::Open(path.toStdString());
    ASSERT_TRUE(file.ok);
    const probe::Stream* video = file.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "mpeg2video");
    EXPECT_EQ(video->width, 720); // the default format: DVD, NTSC
    EXPECT_EQ(video->height, 480);
    // One packet is one frame, at 30000 / 1001 frames a second. A length of 1.4 s, for example,
    // gives 41.96 and so 42 frames.
    EXPECT_EQ(video->packets, std::lround(Album().GetDuration() * 30000.0 / 1001.0));
}

TEST_F(PanelTest, ARenderedRunBecomesOneVideoSlideWithItsCaptions)
{
    AddPictures(4);
    for (int i = 0; i < 4; ++i) {
        CSlide* slide = Slides().GetItemSlide(i, false);
        slide->SetDisplayDuration(0.5);
        slide->SetTransitionDuration(0.2);
    }
    CTextCaption caption;
    // Starts 0.1 s into its slide and lasts 0.3 s. The slide is the second of the run, so in the
    // joined video the caption has to start later.
    caption.SetTimes(0.1, 0.3);
    Slides().GetItemSlide(2, false)->AddCaption(caption);
    Slides().Commit();

    // A video that cannot become a slide leaves the run as it was, and says so.
    Select({1, 2});
    {
        // The block ends this finisher before the next one is made; with both alive, either could
        // give the second wizard its path.
        WizardFinisher finisher(dir.filePath("run.m2v"));
        BoxAnswerer boxes(IDNO);
        panel.OnCmdMsg(32833, nullptr);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], FormatUiText(10581, QDir::toNativeSeparators(dir.filePath("run.m2v"))));
    }
    EXPECT_EQ(Album().GetSlideCount(), 4);

    // Selected again, so that this attempt does not depend on what the refused one left selected.
    Select({1, 2});
    WizardFinisher finisher(dir.filePath("run.mpg"));
    BoxAnswerer boxes(IDOK);
    int slidesWhenTold = -1;
    boxes.onBox = [&](const QString&) { slidesWhenTold = Album().GetSlideCount(); };
    panel.OnCmdMsg(32833, nullptr);
    EXPECT_EQ(slidesWhenTold, 3); // the success is told once the run was replaced
    ASSERT_EQ(Album().GetSlideCount(), 3);
    EXPECT_EQ(Album().GetSlide(0)->GetFilePath(), dir.filePath("0.png"));
    EXPECT_EQ(Album().GetSlide(1)->GetFilePath(), dir.filePath("run.mpg"));
    EXPECT_EQ(Album().GetSlide(2)->GetFilePath(), dir.filePath("3.png"));
    ASSERT_EQ(Album().GetSlide(1)->GetCaptionCount(), 1);
    double start = 0.0, duration = 0.0;
    Album().GetSlide(1)->GetCaption(0)->GetTimes(&start, &duration);
    // The slide before it in the run shows for 0.5 s and has a transition of 0.2 s, so 0.1 becomes
    // 0.8 in the video. The length stays 0.3.
    EXPECT_NEAR(start, 0.1 + 0.5 + 0.2, 1e-9); // after the run's first slide
    EXPECT_NEAR(duration, 0.3, 1e-9);
    EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(PanelTest, RenderingARunNeedsNeighbouringSlides)
{
    AddPictures(4);
    // Slide 2 lies between them unselected, so there is no run to replace: one message comes and
    // the album keeps its four slides.
    Select({1, 3});
    BoxAnswerer box(IDOK);
    panel.OnCmdMsg(32833, nullptr);
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_EQ(box.texts[0], LoadUiText(10301));
    EXPECT_EQ(Album().GetSlideCount(), 4);
}

namespace {

// The clip-show dialogs stand-in: a chosen path and a wizard that finishes at once.
struct FakeClipShowDialogs : IClipShowDialogs {
    QString path;
    int wizards = 0;
    QString ChooseClipShow(QWidget*, const QString&) override { return path; }
    std::unique_ptr<QDialog> CreateTemplateWizard(QWidget*, CProjTmpl&) override
    {
        ++wizards;
        auto wizard = std::make_unique<QDialog>();
        // Ends the wizard once its event loop runs. The lambda takes the plain pointer because the
        // unique_ptr is moved out on return, and the wizard as context cancels the timer if it is
        // deleted first.
        QTimer::singleShot(0, wizard.get(), [w = wizard.get()] { w->done(kWizardFinished); });
        return wizard;
    }
};

} // namespace

TEST_F(PanelTest, ClipShowSlidesLandAsOneStepAndADamagedOneIsRefused)
{
    AddPictures(2);
    auto dialogs = std::make_unique<FakeClipShowDialogs>();
    FakeClipShowDialogs* fake = dialogs.get();
    GetShellServices().clipShowDialogs = std::move(dialogs);
    EXPECT_TRUE(Enabled(33057));

    // Not a package: a message, no wizard, the album as it was.
    fake->path = dir.filePath("broken.ovk");
    QFile broken(fake->path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("PK\x03\x04 this is no clip show");
    broken.close();
    // Taken before the damaged package and used for both halves: the refused one must leave this
    // count, and the good one must raise it by exactly one.
    const int steps = document.GetUndoCount();
    {
        BoxAnswerer box(IDOK);
        panel.OnCmdMsg(33057, nullptr);
        ASSERT_EQ(box.texts.size(), 1u);
        // The text must name the file, so the user knows which one was refused.
        EXPECT_TRUE(box.texts[0].contains(QStringLiteral("broken.ovk")));
    }
    EXPECT_EQ(fake->wizards, 0);
    EXPECT_EQ(Album().GetSlideCount(), 2);
    EXPECT_EQ(document.GetUndoCount(), steps);

    // A clip show of two slides: both land before the selected slide, as one step to undo.
    CSlide first;
    first.AddItem(CImage(dir.filePath("0.png")));
    CSlide second;
    second.AddItem(CImage(dir.filePath("1.png")));
    fake->path = dir.filePath("two.ovk");
    ASSERT_TRUE(CProjTmpl::WriteClipShow({&first, &second}, fake->path));
    panel.OnCmdMsg(33057, nullptr);
    EXPECT_EQ(fake->wizards, 1);
    // The two slides of the package join the two pictures; nothing selected is replaced, unlike
    // with a multi-picture slide.
    EXPECT_EQ(Album().GetSlideCount(), 4);
    EXPECT_EQ(document.GetUndoCount(), steps + 1);
    GetShellServices().clipShowDialogs.reset();
}
