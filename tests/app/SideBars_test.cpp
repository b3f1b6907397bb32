// The side-bar band in the main window: files added from the import bar's browser become
// slides of the album the main panel shows; the bar menu commands follow the bars there are.
#include "AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMenu.h"
#include "app/PanelMgr.h"
#include "app/ShellServices.h"
#include "app/SideBars.h"
#include "bars/BarMgr.h"
#include "bars/BarEffects.h"
#include "bars/BarMusic.h"
#include "bars/CtrlShell.h"
#include "core/Album.h"
#include "dialogs/DlgPreview.h"
#include "controls/CtrlBtnHover.h"
#include "controls/CtrlCanvasWithGuide.h"
#include "controls/CtrlMenu.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "util/AppContext.h"
#include "util/UiText.h"
#include "tests/controls/ReviewPictures.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QPainter>
#include <QTimer>
#include <QListView>
#include <QToolBar>
#include <QTreeView>
#include <QWidgetAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using apptest::MakePicture;
using apptest::ScriptedFileDialog;
using apptest::TestOptions;

namespace {

bool Enabled(CMainView& view, int id)
{
    CCmdUI ui(id);
    return view.OnCmdMsg(id, &ui) && ui.IsEnabled();
}

} // namespace

TEST(SideBars, FilesFromTheBrowserBecomeSlidesOfTheShownAlbum)
{
    InstallSideBars();
    QTemporaryDir dir;
    const QStringList pictures{MakePicture(dir, "beach.png", QColor(0x3a, 0x8f, 0xd0)),
                               MakePicture(dir, "forest.png", QColor(0x3b, 0x9a, 0x4b)),
                               MakePicture(dir, "sunset.jpg", QColor(0xe0, 0x70, 0x30))};
    MakePicture(dir, "zebra.png", Qt::gray);
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    {
        auto app = std::make_unique<CKestrovaApp>(TestOptions(dialog));
        ASSERT_TRUE(app->InitInstance({}));
        CMainFrame* frame = app->GetMainFrame();
        frame->resize(1100, 760);
        CMainView* view = app->GetMainView();
        auto* band = dynamic_cast<CBarMgr*>(view->GetBarMgr());
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->geometry().bottom(), view->height() - 1);

        // The bar menu commands: every bar is there.
        for (int id : {32780, 32781, 32803, 32793, 32786})
            EXPECT_TRUE(Enabled(*view, id)) << id;

        CCtrlShell& shell = band->ImportBar().Shell();
        shell.ShowFolder(dir.path());
        // The browser's own tool bar buttons stay usable through the frame's command updates
        // (up too, away from the top of the tree).
        frame->UpdateCommandStates();
        const QList<QToolBar*> bars = shell.File().findChildren<QToolBar*>();
        ASSERT_EQ(bars.size(), 1);
        int buttons = 0;
        for (QAction* action : bars[0]->actions())
            if (!action->isSeparator() && !qobject_cast<QWidgetAction*>(action)) {
                ++buttons;
                EXPECT_TRUE(action->isEnabled()) << action->toolTip().toStdString();
            }
        EXPECT_EQ(buttons, 4);
        CCtrlShellFile& files = shell.File();
        ASSERT_EQ(files.Entries().size(), 4u);
        files.SelectRows({0, 1, 2});
        EXPECT_EQ(files.AddToSlides(), 3);

        CPanelMainThumb* list = view->GetPanelMgr()->GetMainPanel()->GetThumbView();
        CAlbum* album = list->Slides().GetAlbum();
        ASSERT_NE(album, nullptr);
        ASSERT_EQ(album->GetSlideCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(album->GetSlide(i)->GetFilePath(), pictures[i]);
        EXPECT_EQ(list->GetItemCount(), 3);
        // One change of the document: one undo takes all three out.
        frame->Execute(ID_EDIT_UNDO);
        EXPECT_EQ(list->Slides().GetAlbum()->GetSlideCount(), 0);
        frame->Execute(ID_EDIT_REDO);
        album = list->Slides().GetAlbum(); // undo and redo bring the album back anew
        ASSERT_NE(album, nullptr);
        EXPECT_EQ(album->GetSlideCount(), 3);

        // The menu command shows the music bar.
        frame->Execute(32781);
        EXPECT_EQ(band->CurrentBar(), static_cast<QWidget*>(&band->MusicBar()));
        frame->Execute(32803);
        EXPECT_EQ(band->CurrentBar(), static_cast<QWidget*>(&band->EffectsBar()));
        // The album plays in the menu preview, as a copy in a project of its own.
        bool previewed = false;
        QTimer::singleShot(300, [&] {
            auto* preview = qobject_cast<CDlgPreview*>(QApplication::activeModalWidget());
            if (preview) {
                previewed = true;
                // No menu pages: the preview offers to play all, which is the copy alone.
                review::Save(review::Grab(*preview), "album_preview", "app");
                preview->Navigate(CDlgPreview::kPlayAll, 0);
                CAlbum* playing = preview->GetPlayingAlbum();
                EXPECT_NE(playing, nullptr);
                if (playing) {
                    EXPECT_NE(playing, album);
                    EXPECT_EQ(playing->GetSlideCount(), 3);
                }
                EXPECT_EQ(preview->Queue().size(), 1u);
                preview->reject();
            }
        });
        band->Button(CBarMgr::kCmdPreview).click();
        EXPECT_TRUE(previewed);
        EXPECT_EQ(album->GetSlideCount(), 3);
        frame->Execute(32780);
        EXPECT_EQ(band->CurrentBar(), static_cast<QWidget*>(&band->ImportBar()));
        ASSERT_TRUE(apptest::WaitFor([&] {
            QApplication::processEvents();
            for (int i = 0; i < list->GetItemCount(); ++i)
                if (list->CListCtrl::GetItemImage(i) < kFirstThumbImage)
                    return false;
            return true;
        }));
        review::Save(review::Grab(*frame), "main_window_band", "app");
        app->GetDocument()->SetModifiedFlag(false);
    }
    GetShellServices() = CShellServices();
}

TEST(SideBars, EditKeysFollowTheFocusFromTheSlideListToTheFileBrowser)
{
    InstallSideBars();
    QTemporaryDir dir;
    const QStringList pictures{MakePicture(dir, "beach.png", QColor(0x3a, 0x8f, 0xd0)),
                               MakePicture(dir, "forest.png", QColor(0x3b, 0x9a, 0x4b))};
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    frame->resize(1100, 760);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    CMainView* view = app.GetMainView();
    CPanelMainThumb* list = view->GetPanelMgr()->GetMainPanel()->GetThumbView();
    list->DropFiles(pictures);
    auto* band = dynamic_cast<CBarMgr*>(view->GetBarMgr());
    ASSERT_NE(band, nullptr);
    CCtrlShellFile& files = band->ImportBar().Shell().File();
    band->ImportBar().Shell().ShowFolder(dir.path());
    ASSERT_EQ(files.Entries().size(), 2u);

    // Copy and Select All are offered while the slide list has the focus and a slide selected.
    list->setFocus(Qt::MouseFocusReason);
    list->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
    QTest::qWait(20);
    frame->UpdateCommandStates();
    for (QAction* action : frame->actions()) {
        const int id = CCtrlMenu::CommandOf(action);
        if (id == ID_EDIT_COPY || id == ID_EDIT_SELECT_ALL) {
            ASSERT_TRUE(action->isEnabled()) << id;
        }
    }

    // The user clicks into the import bar's file browser and uses the edit keys there.
    QWidget* pane = files.IsTileView() ? static_cast<QWidget*>(files.TileView()) : files.DetailsView();
    pane->setFocus(Qt::MouseFocusReason);
    QTest::qWait(20);
    QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(files.SelectedRows().size(), 2u) << "Select All reaches the browser";
    QApplication::clipboard()->clear();
    QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
    QTest::qWait(20);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->urls().size(), 2) << "Copy reaches the browser";
    EXPECT_FALSE(copied->hasFormat(QStringLiteral("QLRY_ALBUMITEMS")));
}

namespace {

// What the menu preview showed when the user opened it with the band's button, and the
// album that played after a click on the first link button (or anywhere without a menu).
struct PreviewSeen {
    bool opened = false;
    bool noMenuText = false;
    int buttons = 0;
    CAlbum* played = nullptr;
};

PreviewSeen OpenMenuPreview(CBarMgr& band, const char* shotName)
{
    PreviewSeen seen;
    QTimer::singleShot(300, [&] {
        auto* preview = qobject_cast<CDlgPreview*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        seen.opened = true;
        CCtrlCanvas& canvas = *preview->Canvas();
        seen.noMenuText = canvas.IsTextShown();
        seen.buttons = static_cast<int>(canvas.Objects().size());
        QPoint click(canvas.width() / 2, canvas.height() / 2);
        if (CProjMenuPage* page = GetAppContext().GetProject()->GetMenu()->GetPageAt(preview->GetCurrentPage()))
            if (const CProjMenuPageItem* link = page->GetItem(MenuItemLink, 0)) {
                const MenuRect r = link->GetRect(canvas.width(), canvas.height());
                click = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            }
        review::Save(review::Grab(*preview), shotName, "app");
        // The pointer comes over the button (sent to the canvas: the main window lies under
        // the pointer's screen position too), then clicks it.
        QMouseEvent move(QEvent::MouseMove, click, canvas.mapToGlobal(click), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&canvas, &move);
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, click);
        apptest::WaitFor([&] {
            QApplication::processEvents();
            return preview->IsPlayingAlbums();
        });
        seen.played = preview->GetPlayingAlbum();
        preview->reject();
    });
    band.Button(CBarMgr::kCmdPreview).click();
    return seen;
}

} // namespace

TEST(SideBars, MenuPreviewShowsTheDesignedMenuWhileTheMenuIsOn)
{
    InstallSideBars();
    QTemporaryDir dir;
    const QStringList pictures{MakePicture(dir, "beach.png", QColor(0x3a, 0x8f, 0xd0)),
                               MakePicture(dir, "forest.jpg", QColor(0x3b, 0x9a, 0x4b))};
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    {
        CKestrovaApp app(TestOptions(dialog));
        ASSERT_TRUE(app.InitInstance({}));
        app.GetMainFrame()->resize(1100, 760);
        CMainView* view = app.GetMainView();
        CPanelMainThumb* list = view->GetPanelMgr()->GetMainPanel()->GetThumbView();
        list->DropFiles(pictures);
        CAlbum* album = list->Slides().GetAlbum();
        ASSERT_NE(album, nullptr);
        auto& band = *dynamic_cast<CBarMgr*>(view->GetBarMgr());
        app.GetMainFrame()->Execute(32793); // View > Menu Bar
        CPanelMenu& editor = *view->GetPanelMgr()->GetMenuPanel();

        // A new project has no menu: the editor says so, and the preview plays a copy of the
        // current album.
        EXPECT_TRUE(editor.Canvas()->IsTextShown());
        EXPECT_EQ(editor.Canvas()->GetText(), LoadUiText(10422));
        EXPECT_TRUE(editor.Canvas()->GetText().contains(LoadUiText(10244)))
            << "it names the button that turns the pages on";
        PreviewSeen off = OpenMenuPreview(band, "menu_preview_menu_off");
        ASSERT_TRUE(off.opened);
        EXPECT_TRUE(off.noMenuText);
        ASSERT_NE(off.played, nullptr);
        EXPECT_NE(off.played, album);

        // The user turns main and chapter pages on: the preview shows the page the editor
        // shows, and its button plays the project's own album.
        editor.OnCommand(CPanelMenu::kCmdAllPages);
        const CProjMenuPage* page = GetAppContext().GetProject()->GetMenu()->GetPageAt(0);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(editor.Canvas()->IsTextShown());
        PreviewSeen on = OpenMenuPreview(band, "menu_preview_menu_on");
        ASSERT_TRUE(on.opened);
        EXPECT_FALSE(on.noMenuText);
        EXPECT_EQ(on.buttons, static_cast<int>(page->GetItems().size()));
        EXPECT_EQ(on.played, album);

        // Switched off again, editor and preview agree that there is no menu.
        editor.OnCommand(CPanelMenu::kCmdNoMenu);
        EXPECT_TRUE(editor.Canvas()->IsTextShown());
        EXPECT_TRUE(OpenMenuPreview(band, "menu_preview_menu_off_again").noMenuText);
        app.GetDocument()->SetModifiedFlag(false);
    }
    GetShellServices() = CShellServices();
}
