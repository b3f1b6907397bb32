/*
 * Drives the menu page editor with simulated clicks, drags and keys, then reads the result back
 * from the project's menu, the undo history, the dialogs or grabbed pixels. Most tests share a
 * fixture that writes pictures to a temporary folder, fills a new document with them, makes it the
 * application's project and only then builds the panel over its menu pages. The tests that open
 * project files set up their own document and panel. Canvas objects wrap the page's items, so an
 * object found before a reload of the pages must be looked up again after it.
 */
#include "app/PanelMenu.h"
#include "AppTestSupport.h"
#include "app/PanelMenuObj.h"
#include "bars/BarMenu.h"
#include "editors/CtrlTxtEdit.h"
#include "controls/CtrlCanvasWithGuide.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlMenu.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "core/AppModelHooks.h"
#include "core/ControlServices.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "media/ClipPlacement.h"
#include "media/PLBitmap.h"
#include "render/PosterLoader.h"
#include "render/RenderModelBuilder.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/core/MenuTitleProject.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/support/TestSupport.h"
#include "util/AppContext.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using apptest::BoxAnswerer;

namespace {

// A user's click on a button of a dialog that is shown.
void Click(CCtrlBtnMac* button)
{
    // The point lies just inside the top left corner, so the click does not depend on the button's
    // size.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
}

// Expects a dialog that already has its object, since pages are switched right away. The parameter
// type is wider than what is accepted: the cast below is unchecked, so only a CPanelMenuObjEdit
// may be passed. A failed ASSERT leaves just this helper, and the calling test goes on.
void ShowDialog(QDialog& dialog, int page)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    static_cast<CPanelMenuObjEdit&>(dialog).TabPanel()->SetActivePage(page);
}

// Installs the hooks in its constructor, so that a base class or a local variable of this type
// puts them in place before any document declared after it is built.
struct WithModelHooks {
    WithModelHooks() { InstallAppModelHooks(); }
};

// Answers the file dialogs of the side bars and dialogs from a script; records the calls.
class ScriptedBrowse : public ISideBarServices {
public:
    // Both pointers are borrowed and must outlive this object. Reading the answer through a
    // pointer lets a test change it between two clicks, after the object has been handed over.
    explicit ScriptedBrowse(QStringList* answer, int* calls) : m_answer(answer), m_calls(calls) {}
    QStringList BrowseFiles(const QString&, const QStringList&, const QStringList&) override
    {
        // Counted even when the answer is empty, so a test can tell a cancelled file dialog from
        // one that was never asked for.
        ++*m_calls;
        return *m_answer;
    }

private:
    QStringList* m_answer;
    int* m_calls;
};

// A project of three groups (two albums of two pictures each) with main and chapter pages.
class MenuPanelTest : public ::testing::Test, private WithModelHooks {
protected:
    // The order matters: the project has its groups, albums and slides before the menu items are
    // bound to them, and the menu has its pages before the panel is built and loads them.
    void SetUp() override
    {
        // With 0 the canvas takes the 4:3 shape that the expected rectangles and the drag
        // distances in the tests are worked out for.
        WriteSettingInt(QStringLiteral("AspRatio"), 0);
        document.OnNewDocument();
        GetAppContext().SetProject(&project());
        for (int g = 0; g < 3; ++g) {
            // A new document already has its first group, so only groups 1 and 2 are added.
            CAlbumGrp* group = g == 0 ? project().GetGroup(0) : project().AddNewGroup();
            // One call is enough for two albums because a group starts with one; the loop below
            // fills albums 0 and 1.
            group->AddNewAlbum();
            for (int a = 0; a < 2; ++a) {
                for (int s = 0; s < 2; ++s) {
                    // The name tells the place: g2a0s1.png is the second slide of the first album
                    // in the third group. Tests use these names to pick a picture from a group
                    // other than the one they look at.
                    const QString path = dir.filePath(QStringLiteral("g%1a%2s%3.png").arg(g).arg(a).arg(s));
                    modeltest::WritePicture(path, 64, 48);
                    CSlide slide;
                    slide.AddItem(CAlbumItem(path));
                    group->GetAlbum(a)->AddSlide(slide);
                }
            }
        }
        menu().SetFlags(3);
        menu().RebindMenuItems(3);
        // Must come before a test opens a file dialog, which would otherwise wait for a user.
        SetSideBarServices(std::make_unique<ScriptedBrowse>(&browseAnswer, &browseCalls));
        panel = std::make_unique<CPanelMenu>();
        panel->resize(800, 600);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    void TearDown() override
    {
        // The panel goes first, while the project and the services it works with are still there.
        // The scripted services are taken out next, because they point at browseAnswer and
        // browseCalls, which end with the fixture.
        panel.reset();
        SetSideBarServices(nullptr);
    }
    CProject& project() { return document.GetProject(); }
    CProjMenu& menu() { return *project().GetMenu(); }
    CCtrlCanvasWithGuide& canvas() { return *panel->Canvas(); }
    std::vector<CPanelMenuObj*> Objects()
    {
        // The unchecked cast below relies on the panel's canvas holding CPanelMenuObj objects and
        // nothing else. The canvas's order is kept, and the pointers are good only until the page
        // is loaded again.
        std::vector<CPanelMenuObj*> objects;
        for (CCtrlCanvasObj* o : canvas().Objects())
            objects.push_back(static_cast<CPanelMenuObj*>(o));
        return objects;
    }
    // Gives null when the current page has no such item; tests that go on to use the object mostly
    // assert on it first.
    CPanelMenuObj* FirstOfKind(int kind)
    {
        for (CPanelMenuObj* o : Objects())
            if (o->GetItem()->GetKind() == kind)
                return o;
        return nullptr;
    }
    // Client centre of an object on the canvas.
    QPoint Centre(const CCtrlCanvasObj* o)
    {
        // Items are kept in design units, so the rectangle is scaled by the canvas's own factors
        // across and down before it can serve as a mouse position.
        return o->GetScaledRect(canvas().GetScale(true), canvas().GetScale(false)).ToQRect().center();
    }
    // Runs an action that opens a modal dialog; the callback sees the dialog, then it closes.
    template <class Dialog>
    bool WithDialog(const std::function<void()>& open, const std::function<void(Dialog&)>& look)
    {
        // Stays false when open() returns without the dialog having come up, which is how a test
        // proves that no dialog was opened.
        bool seen = false;
        QTimer timer;
        timer.setInterval(5);
        // A modal dialog keeps open() from returning, so the look at it has to come from a timer
        // that fires inside the dialog's own event loop. It polls every 5 ms until the active
        // modal widget is of the wanted type.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                // Stopped before the callback runs: a callback that handles events, such as one
                // sending keys, would otherwise let the timer enter here a second time for the
                // same dialog.
                timer.stop();
                seen = true;
                look(*dialog);
                dialog->accept();
            }
        });
        timer.start();
        open();
        return seen;
    }
    // Takes a snapshot of face and size for the items that share a kind group with the given one,
    // leaving that one out. Two snapshots can be compared as whole maps, as long as the page keeps
    // its items in between, because the keys are their addresses.
    std::map<CProjMenuPageItem*, std::pair<QString, std::uint32_t>> GroupFonts(CProjMenuPageItem* except)
    {
        std::map<CProjMenuPageItem*, std::pair<QString, std::uint32_t>> fonts;
        for (const auto& item : except->GetPage()->GetItems())
            if (item.get() != except && except->IsSameKindGroup(*item))
                fonts[item.get()] = {item->GetLabel().GetFace(), item->GetLabel().GetSize()};
        return fonts;
    }

    // Declared before the document and the panel, so the folder with the pictures is removed only
    // after both are gone.
    QTemporaryDir dir;
    CMainDoc document{true};
    std::unique_ptr<CPanelMenu> panel;
    // Empty at first, which the dialogs take as a cancelled choice.
    QStringList browseAnswer;
    int browseCalls = 0;
};

} // namespace

// The rows follow from 30 pixels kept free above and 40 below. At 800x600 that leaves 530 high, so
// 4:3 gives 706 wide with 47 on either side. Wide is limited by the width instead: 800x450,
// centred in the 530, starts at 30 + 40 = 70. At 400x800 the 300 high canvas starts at 30 + (730 -
// 300) / 2 = 245. A height of 70 leaves nothing, and the result is an empty rectangle.
TEST(PanelMenuLayout, CanvasKeepsTheTelevisionAspect)
{
    struct Case {
        int w, h;
        bool wide;
        QRect expected;
    };
    const std::vector<Case> cases{
        {800, 600, false, QRect(47, 30, 706, 530)},
        {800, 600, true, QRect(0, 70, 800, 450)},
        {400, 800, false, QRect(0, 245, 400, 300)},
        {800, 70, false, QRect()}, // no room below the caption and above the buttons
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuCanvasRect(c.w, c.h, c.wide), c.expected) << c.w << "x" << c.h << (c.wide ? " wide" : "");
}

// Projects whose first button claims a rectangle far beyond the page (with its stand-in
// picture, with a picture file that is missing, and across every number) open in the editor:
// the button is read inside the page and its picture is made at most the page's size.
TEST(MenuPanelFiles, ButtonsFarOutsideThePageOpenInsideIt)
{
    // Installed before the first document is made, as the fixture does through its base class.
    WithModelHooks hooks;
    WriteSettingInt(QStringLiteral("AspRatio"), 0);
    for (const char* name : {"menu_huge_button", "menu_huge_missing_picture", "menu_overflowing_button"}) {
        SCOPED_TRACE(name);
        CMainDoc document(false);
        ASSERT_TRUE(document.OnOpenDocument(
            testsupport::DataPath(QStringLiteral("projects/%1.ovt").arg(QLatin1String(name)))));
        GetAppContext().SetProject(&document.GetProject());
        {
            // The inner block ends the panel before the application lets go of the project and
            // before the document itself ends with this round of the loop.
            CPanelMenu panel;
            panel.resize(800, 600);
            panel.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
            const CCtrlCanvasWithGuide& canvas = *panel.Canvas();
            const CProjMenuPage* page = document.GetProject().GetMenu()->GetCurrentPage();
            ASSERT_NE(page, nullptr);
            const CProjMenuPageItem* button = page->GetItem(MenuItemLink, 0);
            ASSERT_TRUE(button->HasPicture());
            // The button's picture is not ready as soon as the panel shows. Waiting until it is
            // current for the canvas's scales keeps the size checks below from reading no picture
            // or an older one.
            ASSERT_TRUE(testsupport::WaitFor(
                [&] { return button->IsPictureCurrent(canvas.GetScale(true), canvas.GetScale(false)); }));
            // The claimed rectangle is cut down to the whole page, which also bounds the memory
            // its picture can take.
            EXPECT_EQ(button->GetRect(), (MenuRect{0, 0, kMenuDesignWidth, kMenuDesignHeight}));
            ASSERT_NE(button->GetCachedPicture(), nullptr);
            EXPECT_LE(button->GetCachedPicture()->GetWidth(), kMenuDesignWidth);
            EXPECT_LE(button->GetCachedPicture()->GetHeight(), kMenuDesignHeight);
            review::Save(review::Grab(panel), QStringLiteral("menu_far_button_%1").arg(QLatin1String(name)),
                         QStringLiteral("app"));
        }
        // The document is destroyed at the end of this round, so the application must not keep
        // pointing at its project.
        GetAppContext().SetProject(nullptr);
    }
}

// A project whose title has 200,000 lines at 7,500 points with a wide outline opens in the
// editor: the title's block is higher than an int holds and only its part on the page is
// drawn.
TEST(MenuPanelFiles, ATitleOfManyLinesOpens)
{
    WithModelHooks hooks;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("title.ovt"));
    // Full blocks, so that the part on the page is ink whichever lines it is.
    ASSERT_TRUE(menutest::WriteTitleProject(path, 200000, QChar(0x2588), 0x0000C0));
    CMainDoc document(true);
    ASSERT_TRUE(document.OnOpenDocument(path));
    const CProjMenuPage* page = document.GetProject().GetMenu()->GetPage(CProjMenuPage::MainPage, 0);
    ASSERT_NE(page, nullptr);
    // Makes sure that the file really brought in all the lines; with a shorter title the test
    // would pass without reaching the large heights.
    ASSERT_EQ(page->GetItem(MenuItemTitle, 0)->GetLabel().GetLineCount(), 200000);
    CPanelMenu panel;
    panel.resize(800, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QImage shown = review::Grab(panel);
    review::Save(shown, QStringLiteral("menu_title_of_many_lines"), QStringLiteral("app"));
    // Some of the title's red shows on the page.
    int red = 0;
    // Only exact matches count, so blended edge pixels do not. The colour was written as 0x0000C0,
    // with red in the low byte, which is the same red as qRgb(0xC0, 0, 0).
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            red += shown.pixel(x, y) == qRgb(0xC0, 0, 0);
    EXPECT_GT(red, 0);
}

TEST_F(MenuPanelTest, ShowsThePagesOfTheMenuAtTheDesignScale)
{
    EXPECT_EQ(canvas().geometry(), QRect(47, 30, 706, 530));
    // The width was rounded down from 706.67, so the two factors differ slightly: 0.8825 across
    // and about 0.8833 down. This is why scales are always asked for per direction.
    EXPECT_DOUBLE_EQ(canvas().GetScale(true), 706 / 800.0);
    EXPECT_DOUBLE_EQ(canvas().GetScale(false), 530 / 600.0);
    EXPECT_EQ(canvas().GetSnapDistance(), 2) << "snapping starts on";

    const int mains = menu().GetPageCount(CProjMenu::HasMainPages);
    const int chapters = menu().GetPageCount(CProjMenu::HasChapterPages);
    ASSERT_GE(mains, 1);
    // One chapter page for each of the fixture's three groups.
    ASSERT_EQ(chapters, 3);
    auto* navigator = panel->Navigator();
    // The navigator runs through both kinds in one list, main pages first. Its index is therefore
    // the global page index, and chapter page 0 sits at position mains, though its label starts
    // again at 1.
    ASSERT_EQ(navigator->GetItemCount(), mains + chapters);
    EXPECT_EQ(navigator->GetCurSel(), 0);
    EXPECT_EQ(navigator->Label()->GetText(), FormatUiText(10415, QStringLiteral("1")));
    EXPECT_EQ(menu().GetCurrentPageIndex(), 0);
    EXPECT_EQ(Objects().size(), menu().GetCurrentPage()->GetItems().size());
    EXPECT_TRUE(panel->PageButton()->isEnabled());

    // stepping to the first chapter page loads its objects
    for (int i = 0; i < mains; ++i)
        QTest::mouseClick(navigator->NextButton(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(menu().GetCurrentPageIndex(), mains);
    EXPECT_EQ(navigator->Label()->GetText(), FormatUiText(10427, QStringLiteral("1")));
    EXPECT_EQ(Objects().front()->GetItem()->GetPage(), menu().GetPage(CProjMenuPage::ChapterPage, 0));

    // the menu side bar follows the page the navigator shows
    {
        // The bar is built before the background is set, so it has to read the page again to show
        // the path. Stepping away and back gives it the page change to react to. The path need not
        // exist, as only the text is compared.
        CBarMenu bar;
        menu().GetCurrentPage()->SetBackground(QStringLiteral("/pictures/chapter.png"));
        QTest::mouseClick(navigator->PreviousButton(), Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseClick(navigator->NextButton(), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(bar.BackgroundEdit()->text(), QStringLiteral("/pictures/chapter.png"));
    }

    // a view update keeps the page; when it is gone the first page is shown
    panel->OnUpdate(8454, nullptr);
    EXPECT_EQ(navigator->GetCurSel(), mains);
    // Drops the chapter pages, and with them the one on show, so the selection falls back to page
    // 0 instead of pointing past the end of the list.
    panel->OnCommand(CPanelMenu::kCmdMainPages);
    EXPECT_EQ(navigator->GetItemCount(), mains);
    EXPECT_EQ(navigator->GetCurSel(), 0);

    // no menu: the canvas text, nothing to navigate, no page commands
    panel->OnCommand(CPanelMenu::kCmdNoMenu);
    // Without a menu, the navigator and the menu itself both use -1 for no current page.
    EXPECT_EQ(menu().GetFlags(), 0);
    EXPECT_TRUE(canvas().Objects().empty());
    EXPECT_TRUE(canvas().IsTextShown());
    EXPECT_FALSE(navigator->isEnabled());
    EXPECT_EQ(navigator->GetCurSel(), -1);
    EXPECT_FALSE(panel->PageButton()->isEnabled());
    EXPECT_EQ(menu().GetCurrentPageIndex(), -1);
}

TEST_F(MenuPanelTest, MovesAndResizesGoIntoTheItemsInDesignUnits)
{
    CPanelMenuObj* title = FirstOfKind(MenuItemTitle);
    ASSERT_NE(title, nullptr);
    // A copy by value, so it keeps the old position while the item moves.
    const MenuRect before = title->GetItem()->GetRect();
    const QPoint from = Centre(title);
    // Cleared right before the gesture, so that a set flag afterwards can only come from the move.
    document.SetModifiedFlag(false);
    QTest::mousePress(&canvas(), Qt::LeftButton, {}, from);
    QTest::mouseMove(&canvas(), from + QPoint(0, 53)); // 60 design units down at 530/600
    QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, from + QPoint(0, 53));
    EXPECT_TRUE(document.IsModified()) << "a finished move is a change of the project";
    const MenuRect after = title->GetItem()->GetRect();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top + 60);
    EXPECT_EQ(after.Height(), before.Height());

    // Delete does not take a button off the page: the disc would keep it
    const auto count = canvas().Objects().size();
    canvas().setFocus();
    QTest::keyClick(&canvas(), Qt::Key_Delete);
    EXPECT_EQ(canvas().Objects().size(), count);

    // at half scale three pixels are six design units
    canvas().SetScale(0.5, 0.5);
    canvas().Select(title, false);
    canvas().MoveSelection({3, 0}, true);
    // The first drag went straight down, so the left edge was still at before.left when this move
    // of 3 / 0.5 = 6 units began.
    EXPECT_EQ(title->GetItem()->GetRect().left, before.left + 6);
}

TEST_F(MenuPanelTest, OnlyAFinishedMoveThatMovedSomethingIsAChangeAndItIsOneStep)
{
    CPanelMenuObj* title = FirstOfKind(MenuItemTitle);
    ASSERT_NE(title, nullptr);
    // Worked out once for several gestures. That holds because the gestures that use it leave the
    // title where it was; the resize comes after them.
    const QPoint centre = Centre(title);
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(canvas().IsSelected(title));
    // The handle on the right edge, in the canvas's pixels.
    const auto handle = [&] {
        QPoint point;
        title->GetHandlePoint(4, point);
        return QPoint(RoundToInt(point.x() * canvas().GetScale(true)),
                      RoundToInt(point.y() * canvas().GetScale(false)));
    };
    // Each step is an offset from the point of the press, not from the step before: 6, 12, 18 ends
    // 18 pixels to the right, and 12, 0 comes back to the start. An empty list is a press and
    // release on one spot.
    const auto drag = [&](QPoint from, std::initializer_list<QPoint> steps) {
        QTest::mousePress(&canvas(), Qt::LeftButton, {}, from);
        QPoint at = from;
        for (QPoint step : steps)
            QTest::mouseMove(&canvas(), at = from + step);
        QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, at);
    };
    struct Gesture {
        const char* name;
        std::function<void()> act;
        bool change;
    };
    const Gesture gestures[] = {
        {"a click on a handle", [&] { drag(handle(), {}); }, false},
        {"OK in the item's dialog without an edit",
         [&] {
             const auto open = [&] { QTest::mouseDClick(&canvas(), Qt::LeftButton, {}, centre); };
             // An empty callback is enough for OK, because WithDialog accepts the dialog itself
             // afterwards.
             EXPECT_TRUE(WithDialog<CPanelMenuObjEdit>(open, [](CPanelMenuObjEdit&) {}));
         },
         false},
        {"Escape in the item's dialog without an edit",
         [&] {
             const auto open = [&] { QTest::mouseDClick(&canvas(), Qt::LeftButton, {}, centre); };
             const auto escape = [](CPanelMenuObjEdit& d) { QTest::keyClick(&d, Qt::Key_Escape); };
             EXPECT_TRUE(WithDialog<CPanelMenuObjEdit>(open, escape));
         },
         false},
        {"a move that ends where it started", [&] { drag(centre, {QPoint(12, 0), QPoint(0, 0)}); }, false},
        {"a handle dragged in three steps",
         [&] { drag(handle(), {QPoint(6, 0), QPoint(12, 0), QPoint(18, 0)}); }, true},
        // Last: the page's objects are made anew under the drag.
        {"a handle dragged while the page is loaded anew",
         [&] {
             const QPoint from = handle();
             QTest::mousePress(&canvas(), Qt::LeftButton, {}, from);
             // Loads the page between press and release, so the rest of the drag meets objects
             // that were never pressed and must change nothing. The pointer in title is no longer
             // good after this, so no gesture may follow.
             panel->ReloadPages();
             QTest::mouseMove(&canvas(), from + QPoint(12, 0));
             QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, from + QPoint(12, 0));
         },
         false},
    };
    document.ClearAll(); // a short history: every step shows
    // Records the present state as the starting point, so that the first gesture is not charged
    // with changes made before it.
    document.Checkpoint();
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        canvas().Select(title, false);
        document.SetModifiedFlag(false);
        // Counted per gesture, so the three mouse moves of the resize must add exactly one step,
        // and the gestures without a change none.
        const int steps = document.GetUndoCount();
        gesture.act();
        EXPECT_EQ(document.IsModified(), gesture.change);
        EXPECT_EQ(document.GetUndoCount(), steps + (gesture.change ? 1 : 0));
    }
}

TEST_F(MenuPanelTest, UnifyingPagesWarnsOnceWhenTheLinkCountsDiffer)
{
    // one main page per group is not given; make the chapter pages differ instead
    ASSERT_EQ(menu().GetPageCount(CProjMenu::HasChapterPages), 3);
    CProjMenuPage* first = menu().GetPage(CProjMenuPage::ChapterPage, 0);
    CProjMenuPage* second = menu().GetPage(CProjMenuPage::ChapterPage, 1);
    first->SetBackground(dir.filePath(QStringLiteral("g0a0s0.png")));
    // Turns an index among the chapter pages into one over all pages. The menu and the navigator
    // are set to the same page, whose look the other chapter pages then take over.
    menu().SetCurrentPageIndex(menu().ToGlobalPageIndex(CProjMenuPage::ChapterPage, 0));
    panel->Navigator()->SetCurSel(menu().GetCurrentPageIndex());

    {
        // equal link counts: the look is copied without a word
        BoxAnswerer boxes(IDOK);
        EXPECT_FALSE(panel->UnifyPages(CProjMenuPage::ChapterPage, true, CPanelMenu::ReloadOnDifference));
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(second->GetBackground(), first->GetBackground());
    }
    {
        // Two more links on one page make the counts differ. Now one warning is due, and the true
        // result says that the pages were rebuilt.
        second->SetItemCount(MenuItemLink, second->CountItems(MenuItemLink) + 2);
        BoxAnswerer boxes(IDOK);
        EXPECT_TRUE(panel->UnifyPages(CProjMenuPage::ChapterPage, true, CPanelMenu::ReloadOnDifference));
        EXPECT_EQ(boxes.texts, (std::vector<QString>{LoadUiText(10072)}));
        // Fetched again because the rebuild replaces pages, so the pointer in second must not be
        // used any more. The two extra links are gone from the new page.
        CProjMenuPage* rebuilt = menu().GetPage(CProjMenuPage::ChapterPage, 1);
        EXPECT_EQ(rebuilt->CountItems(MenuItemLink), first->CountItems(MenuItemLink)) << "pages rebuilt";
    }
}

TEST_F(MenuPanelTest, PagesAlikeCopiesTheLookAfterEveryFinishedEdit)
{
    CProjMenuPage* current = menu().GetCurrentPage();
    const QString background = dir.filePath(QStringLiteral("g1a0s1.png"));
    current->SetBackground(background);
    // Switched off first, so that the command has to switch it on.
    menu().SetOptionFlag(false);
    {
        // Answers a warning about differing link counts, should the command ask, so that the test
        // does not hang on a box.
        BoxAnswerer boxes(IDOK);
        panel->OnCommand(CPanelMenu::kCmdPagesAlike);
    }
    EXPECT_TRUE(menu().GetOptionFlag());
    for (int i = 0; i < menu().GetPageCount(CProjMenu::HasChapterPages); ++i)
        EXPECT_EQ(menu().GetPage(CProjMenuPage::ChapterPage, i)->GetBackground(), background);

    // a finished move copies again
    const QString other = dir.filePath(QStringLiteral("g2a0s0.png"));
    // Setting the background here only changes the current page; the short drag below is the
    // finished edit that carries it over to the chapter pages.
    menu().GetCurrentPage()->SetBackground(other);
    CPanelMenuObj* title = FirstOfKind(MenuItemTitle);
    const QPoint from = Centre(title);
    QTest::mousePress(&canvas(), Qt::LeftButton, {}, from);
    QTest::mouseMove(&canvas(), from + QPoint(5, 0));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, from + QPoint(5, 0));
    EXPECT_EQ(menu().GetPage(CProjMenuPage::ChapterPage, 2)->GetBackground(), other);
}

TEST_F(MenuPanelTest, MenuCommandsAreCheckedAndGreyedByTheMenuState)
{
    // Loads the menu afresh for every question, so no check mark is left over from the one before,
    // and lets the panel adjust it before reading. FindItem also names the owning menu, because
    // the command may sit in a submenu. The result is enabled first, then checked.
    const auto state = [&](int menuId, int command) {
        CCtrlMenu menu;
        EXPECT_TRUE(menu.LoadMenuId(menuId));
        CCtrlMenu* popup = menu.PopupAt(0);
        panel->OnModifyMenu(menuId, popup);
        const auto [owner, position] = popup->FindItem(command);
        const QAction* action = owner->Menu()->actions().at(position);
        return std::make_pair(action->isEnabled(), action->isChecked());
    };
    using S = std::pair<bool, bool>;
    menu().SetOptionFlag(false);
    EXPECT_EQ(state(151, 32808), S(true, false));
    EXPECT_EQ(state(151, 32809), S(true, false));
    EXPECT_EQ(state(151, 32810), S(true, false));
    EXPECT_EQ(state(152, 32814), S(true, true));
    EXPECT_EQ(state(152, 32813), S(true, false));
    EXPECT_EQ(state(152, 32815), S(true, true));
    menu().SetOptionFlag(true);
    EXPECT_EQ(state(151, 32808), S(false, false));
    EXPECT_EQ(state(151, 32810), S(true, true));
    // With main pages only, 32811 and 32809 are greyed, and the check mark that 32814 had with
    // both kinds of pages is now on 32813.
    panel->OnCommand(CPanelMenu::kCmdMainPages);
    menu().SetOptionFlag(false);
    EXPECT_EQ(state(151, 32811), S(false, false));
    EXPECT_EQ(state(151, 32809), S(false, false));
    EXPECT_EQ(state(152, 32813), S(true, true));
    // The command toggles: snapping starts at distance 2, goes to 0, and the mark of 32815 goes
    // with it.
    panel->OnCommand(CPanelMenu::kCmdSnap);
    EXPECT_EQ(canvas().GetSnapDistance(), 0);
    EXPECT_EQ(state(152, 32815), S(true, false));
}

TEST_F(MenuPanelTest, LinksWithoutTargetShowThePlaceholderAndOpenNoDialog)
{
    CPanelMenuObj* link = FirstOfKind(MenuItemLink);
    ASSERT_NE(link, nullptr);
    for (int index : {-1, 99}) { // no album, and an album that was deleted
        link->GetItem()->SetLinkIndex(index);
        // Should a dialog open after all, WithDialog closes it and returns true, so the test fails
        // instead of hanging.
        EXPECT_FALSE(WithDialog<CPanelMenuObjEdit>([&] { EXPECT_FALSE(link->Activate()); }, [](auto&) {}));
        const QImage shot = review::Grab(canvas());
        const QRect r = link->GetScaledRect(canvas().GetScale(true), canvas().GetScale(false)).ToQRect();
        // Looks for a single middle grey pixel with equal red and blue inside the link, and stops
        // at the first. The margin of 3 pixels keeps the frame out of the search.
        bool grey = false;
        for (int y = r.top() + 3; y < r.bottom() - 3 && !grey; ++y)
            for (int x = r.left() + 3; x < r.right() - 3 && !grey; ++x)
                grey = qGray(shot.pixel(x, y)) > 100 && qGray(shot.pixel(x, y)) < 160 &&
                       qRed(shot.pixel(x, y)) == qBlue(shot.pixel(x, y));
        EXPECT_TRUE(grey) << "link " << index;
    }
}

TEST_F(MenuPanelTest, EditTabsFollowTheItemKind)
{
    struct Case {
        int kind;
        bool pictureTab;
        bool numberingShown;
        unsigned numberingText;
    };
    const std::vector<Case> cases{
        {MenuItemTitle, false, true, 10421},  {MenuItemLink, true, true, 10423},   {MenuItemPrev, false, false, 0},
        {MenuItemNext, false, false, 0},      {MenuItemBack, false, false, 0},     {MenuItemPlayAll, false, true, 10423},
    };
    for (const Case& c : cases) {
        // The item belongs to no page's list; it only refers to the current page. Item, object and
        // dialog are declared in this order so that the dialog ends first and nothing it points to
        // is gone before it.
        CProjMenuPageItem item(menu().GetCurrentPage(), c.kind);
        item.SetLinkIndex(c.kind == MenuItemLink ? 0 : -1);
        CPanelMenuObj object(&canvas(), &item);
        CPanelMenuObjEdit dialog;
        dialog.SetObject(&object);
        EXPECT_EQ(!dialog.TabPanel()->IsPageHidden(1), c.pictureTab) << c.kind;
        // Asks isHidden and not isVisible, because the dialog is never shown here and isVisible
        // would be false for every control in it.
        EXPECT_EQ(!dialog.TextTab()->NumberingBox()->isHidden(), c.numberingShown) << c.kind;
        if (c.numberingShown) {
            EXPECT_EQ(dialog.TextTab()->NumberingBox()->text(), LoadUiText(c.numberingText)) << c.kind;
        }
    }
}

TEST_F(MenuPanelTest, ApplyToGroupCopiesTheLookAndUncheckingRestoresIt)
{
    CPanelMenuObj* link = FirstOfKind(MenuItemLink);
    CProjMenuPageItem* item = link->GetItem();
    // The look of the other links before any edit, against which the restored state is compared.
    // It must not be empty, or the loops below would check nothing.
    const auto original = GroupFonts(item);
    ASSERT_FALSE(original.empty());

    CPanelMenuObjEdit dialog;
    dialog.SetObject(link);
    ShowDialog(dialog, 0);
    auto* tab = dialog.TextTab();
    Click(tab->GroupBox()); // check: the group takes the look
    item->GetLabel().SetFace(QStringLiteral("Courier"));
    item->GetLabel().SetSize(33);
    // The label was changed directly and not through the editor's controls, so the tab has to be
    // told before it passes the look on to the group.
    tab->OnLabelEdited();
    for (const auto& [other, font] : GroupFonts(item))
        EXPECT_EQ(font, std::make_pair(QStringLiteral("Courier"), std::uint32_t(33)));
    Click(tab->GroupBox()); // uncheck: restored
    // Only the other links go back; the item being edited keeps its own new font, which the
    // snapshot leaves out.
    EXPECT_EQ(GroupFonts(item), original);
    item->GetLabel().SetSize(40);
    // No edit is reported after the size was set to 40, so the check itself has to copy the look
    // that holds at that moment.
    Click(tab->GroupBox()); // check again: copies the current look
    for (const auto& [other, font] : GroupFonts(item))
        EXPECT_EQ(font.second, 40u);

    // the label typed in the editor becomes the linked group's menu title
    tab->Editor()->Edit()->setPlainText(QStringLiteral("Holidays"));
    MenuLinkTarget target;
    ASSERT_TRUE(FindMenuLinkTarget(&project(), *item, target));
    // The typed text reaches the group some time after the edit, so the title is waited for and
    // not read at once.
    EXPECT_TRUE(testsupport::WaitFor([&] { return target.group->GetMenuTitle() == QStringLiteral("Holidays"); }, 5000));
    EXPECT_EQ(item->GetLabel().GetText(), QStringLiteral("Holidays"));
    review::Save(review::Grab(dialog), QStringLiteral("menu-button-text-tab"), QStringLiteral("app"));

    // numbering goes to the item (and the group while B is checked)
    const int numbered = item->GetLabelLayout() & 1;
    EXPECT_EQ(tab->NumberingBox()->GetCheck(), numbered);
    Click(tab->NumberingBox());
    EXPECT_EQ(item->GetLabelLayout() & 1, 1 - numbered);
    // The group box is checked again since its third click, so the new numbering has to reach
    // every link on the page.
    for (const auto& other : item->GetPage()->GetItems())
        if (other->GetKind() == MenuItemLink) {
            EXPECT_EQ(other->GetLabelLayout() & 1, 1 - numbered);
        }
}

TEST_F(MenuPanelTest, PictureTabChoosesTheTargetsPicture)
{
    CPanelMenuObj* link = FirstOfKind(MenuItemLink);
    CProjMenuPageItem* item = link->GetItem();
    MenuLinkTarget target;
    ASSERT_TRUE(FindMenuLinkTarget(&project(), *item, target));
    ASSERT_NE(target.group, nullptr) << "a main page links to a group";

    CPanelMenuObjEdit dialog;
    dialog.SetObject(link);
    ShowDialog(dialog, 1);
    auto* tab = dialog.PictureTab();
    EXPECT_EQ(tab->AutomaticRadio()->GetCheck(), 1);
    EXPECT_FALSE(tab->PathEdit()->isEnabled());

    // own picture with an empty path: the file dialog; cancelled, back to automatic
    Click(tab->OwnRadio());
    // The scripted answer is still empty here, which counts as a cancelled choice: the dialog was
    // asked once and the radio buttons returned to automatic.
    EXPECT_EQ(browseCalls, 1);
    EXPECT_EQ(tab->AutomaticRadio()->GetCheck(), 1);
    EXPECT_EQ(tab->OwnRadio()->GetCheck(), 0);
    EXPECT_FALSE(tab->PathEdit()->isEnabled());

    const QString own = dir.filePath(QStringLiteral("g2a0s1.png"));
    // A picture from the third group, so it cannot be mistaken for the one chosen automatically
    // for this link.
    browseAnswer = {own};
    Click(tab->OwnRadio());
    // One choice has to arrive in three places: the linked group, the item on the page and the
    // path shown in the tab.
    EXPECT_EQ(target.group->GetMenuPicture(), own);
    EXPECT_EQ(item->GetPicture(), own);
    EXPECT_EQ(tab->PathEdit()->text(), own);
    // automatic: the first slide's picture, as that slide shows it
    target.group->GetAlbum(0)->GetSlide(0)->GetMainItem()->m_rotation = 1;
    Click(tab->AutomaticRadio());
    EXPECT_NE(target.group->GetMenuPicture(), own);
    EXPECT_EQ(item->GetPicture(), target.group->GetMenuPicture());
    // The turn was given to the slide just before the click, so a value of 1 shows that the button
    // takes over the slide's view along with its file.
    EXPECT_EQ(item->GetPictureView().quarterTurns, 1);

    review::Save(review::Grab(dialog), QStringLiteral("menu-button-picture-tab"), QStringLiteral("app"));

    // the caption position, for one button and then for all
    tab->ShapeCombo()->setCurrentIndex(0);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand to make the tab act on it.
    emit tab->ShapeCombo()->activated(0);
    EXPECT_EQ(item->GetShape(), 0);
    Click(tab->AllLinksBox());
    for (const auto& other : item->GetPage()->GetItems())
        if (other->GetKind() == MenuItemLink) {
            EXPECT_EQ(other->GetShape(), 0);
        }
}

// The first slide's picture shows on its button as the slide plays it, turned, mirrored and
// cropped as the slide's frame source shows it; the file stays the button's picture.
TEST_F(MenuPanelTest, ButtonsShowTheFirstSlideAsItPlays)
{
    // Four quadrants, so that every turn and mirror looks different, wider than high.
    const QString path = dir.filePath(QStringLiteral("quadrants.png"));
    {
        QImage quadrants(120, 80, QImage::Format_RGB32);
        QPainter p(&quadrants);
        p.fillRect(0, 0, 60, 40, Qt::red);
        p.fillRect(60, 0, 60, 40, Qt::green);
        p.fillRect(0, 40, 60, 40, Qt::blue);
        p.fillRect(60, 40, 60, 40, Qt::yellow);
        // Painting must be finished before the image is saved.
        p.end();
        ASSERT_TRUE(quadrants.save(path));
    }
    CAlbumItem* shown = project().GetGroup(0)->GetAlbum(0)->GetSlide(0)->GetMainItem();
    shown->SetPath(path);
    struct Case {
        int rotation;
        bool flipH;
        bool flipV;
        double crop[4]; // centre offset x, y, width, height
        const char* review;
    };
    const Case cases[] = {
        {1, false, false, {0, 0, 1, 1}, "menu-button-turned"},
        {3, false, false, {0, 0, 1, 1}, nullptr},
        {0, true, false, {0, 0, 1, 1}, nullptr},
        {0, false, true, {0, 0, 1, 1}, nullptr},
        {0, false, false, {-0.25, 0, 0.5, 1}, nullptr},
        {1, true, false, {0.25, -0.25, 0.5, 0.5}, "menu-button-turned-mirrored-cropped"},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.rotation) + (c.flipH ? " H" : "") + (c.flipV ? " V" : "") + " crop " +
                                 std::to_string(c.crop[2]);
        shown->m_rotation = c.rotation;
        shown->m_flipH = c.flipH ? 1 : 0;
        shown->m_flipV = c.flipV ? 1 : 0;
        shown->SetCrop(c.crop[0], c.crop[1], c.crop[2], c.crop[3]);
        // The links take picture and view from the slide when they are bound, so the binding is
        // repeated after each change to the slide.
        menu().RebindMenuItems(3);
        CProjMenuPageItem* button = menu().GetPage(CProjMenuPage::MainPage, 0)->GetItem(MenuItemLink, 0);
        ASSERT_EQ(button->GetPicture(), path) << name;
        // Makes the picture at full scale at once, so the cached one can be read on the next line
        // without waiting for the canvas.
        button->LoadPicture(1, 1);
        const PLAnyBmp* cached = button->GetCachedPicture();
        ASSERT_NE(cached, nullptr) << name;
        // Wraps the cached pixels without copying them, so this image is good only while the
        // button keeps that picture. It is not used after the pages are reloaded below.
        const QImage made(cached->GetLine(0), cached->GetWidth(), cached->GetHeight(), cached->GetStride(),
                          QImage::Format_RGB32);

        // The slide's own frame source, stretched to the button picture's size.
        CPosterLoader loader(made.width(), made.height(), 1.0);
        // The crop gives a centre offset and a size, while the loader wants edges from 0 to 1. For
        // -0.25, 0, 0.5, 1 the left edge is 0.5 - 0.25 - 0.25 = 0 and the right one 0.5, with the
        // full height: the red and blue half of the picture.
        const double* k = c.crop;
        ASSERT_TRUE(loader.Load(path, 0.5 + k[0] - k[2] / 2, 0.5 + k[1] - k[3] / 2, 0.5 + k[0] + k[2] / 2,
                                0.5 + k[1] + k[3] / 2, CRenderModelBuilder::OrientationCode(c.rotation, c.flipH, c.flipV),
                                kFitStretch, 0, 0))
            << name;
        // Must stay alive as long as played is read, because that image also only wraps its
        // pixels.
        const std::unique_ptr<PLAnyBmp> poster = loader.GetPoster(0.0);
        ASSERT_NE(poster, nullptr) << name;
        const QImage played(poster->GetLine(0), poster->GetWidth(), poster->GetHeight(), poster->GetStride(),
                            QImage::Format_RGB32);
        ASSERT_EQ(played.size(), made.size()) << name;
        // Upright when the part shown is, once turned.
        const bool tall = (c.rotation & 1) ? 120 * c.crop[2] > 80 * c.crop[3] : 120 * c.crop[2] < 80 * c.crop[3];
        // The last case shows a 60x40 part of the 120x80 picture, which is upright after a quarter
        // turn. Half the width without a turn, 60x80, is upright as well, while the mirrored full
        // pictures stay wide.
        EXPECT_EQ(made.width() < made.height(), tall) << name;
        // One point well inside each quarter, away from the seams, where scaling may blend two
        // colours.
        for (const double fx : {0.2, 0.8}) {
            for (const double fy : {0.2, 0.8}) {
                const QPoint at(int(fx * made.width()), int(fy * made.height()));
                EXPECT_EQ(made.pixelColor(at).name(), played.pixelColor(at).name()) << name << " at " << fx << "," << fy;
            }
        }
        if (c.review) {
            panel->ReloadPages();
            // Looked up after the reload, which makes the canvas objects anew. The picture is then
            // waited for, so that the saved image shows the finished button.
            CProjMenuPageItem* onCanvas = FirstOfKind(MenuItemLink)->GetItem();
            ASSERT_TRUE(testsupport::WaitFor(
                [&] { return onCanvas->IsPictureCurrent(canvas().GetScale(true), canvas().GetScale(false)); }));
            review::Save(review::Grab(*panel), QString::fromLatin1(c.review), QStringLiteral("app"));
        }
    }
}

TEST_F(MenuPanelTest, ADoubleClickOpensTheButtonDialogAndAMissingBackgroundKeepsThePageEditable)
{
    // Names a file that was never written, so reading the background fails while the page itself
    // stays in use.
    menu().GetCurrentPage()->SetBackground(dir.filePath(QStringLiteral("gone.jpg")));
    panel->ReloadPages();
    EXPECT_FALSE(canvas().HasPicture());
    EXPECT_FALSE(canvas().IsTextShown()) << "the no-menu text is not for a page";
    // Without a readable picture the page is drawn on black.
    EXPECT_EQ(review::Grab(canvas()).pixelColor(2, 2), QColor(Qt::black));

    CPanelMenuObj* title = FirstOfKind(MenuItemTitle);
    const QPoint at = Centre(title);
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at);
    const bool opened = WithDialog<CPanelMenuObjEdit>([&] { QTest::mouseDClick(&canvas(), Qt::LeftButton, {}, at); },
                                                      [](CPanelMenuObjEdit& d) {
                                                          EXPECT_EQ(d.windowTitle(), LoadUiText(10426));
                                                          EXPECT_EQ(d.size(), QSize(400, 300));
                                                      });
    EXPECT_TRUE(opened);
    // the picture that cannot be read now stays the page's, through a move of the title too
    document.SetModifiedFlag(false);
    QTest::mousePress(&canvas(), Qt::LeftButton, {}, at);
    QTest::mouseMove(&canvas(), at + QPoint(12, 0));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, at + QPoint(12, 0));
    // Proves that the drag counted as an edit; without that, an unchanged background would say
    // nothing about what an edit does to it.
    ASSERT_TRUE(document.IsModified());
    EXPECT_EQ(menu().GetCurrentPage()->GetBackground(), dir.filePath(QStringLiteral("gone.jpg")));

    // a page with its background, for looking at
    QImage background(400, 300, QImage::Format_RGB32);
    // A soft gradient that stays in range: red runs from 30 to 129 and blue from 90 to 189.
    for (int y = 0; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x)
            background.setPixelColor(x, y, QColor(30 + x / 4, 60, 90 + y / 3));
    const QString backgroundPath = dir.filePath(QStringLiteral("background.png"));
    ASSERT_TRUE(background.save(backgroundPath));
    menu().GetCurrentPage()->SetBackground(backgroundPath);
    panel->ReloadPages();
    EXPECT_TRUE(canvas().HasPicture());
    canvas().Select(FirstOfKind(MenuItemLink), false);
    // The canvas makes button pictures on its refresh timer, so a few periods have to pass before
    // the panel is grabbed.
    QTest::qWait(3 * CCtrlCanvas::kRefreshPeriodMs); // the button pictures are made
    review::Save(review::Grab(*panel), QStringLiteral("menu-page-editor"), QStringLiteral("app"));
}
