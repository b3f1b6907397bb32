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
#include "bars/BarWeb.h"
#include "bars/CtrlShell.h"
#include "core/Album.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/DlgEffCustom.h"
#include "editors/CtrlEffectCombo.h"
#include "dialogs/DlgPreview.h"
#include "controls/CtrlBtnHover.h"
#include "controls/CtrlLabel.h"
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
#include <QComboBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QTest>
#include <QPainter>
#include <QTimer>
#include <QListView>
#include <QScrollArea>
#include <QToolBar>
#include <QTreeView>
#include <QWidgetAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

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

// The import bar's browser judges a link by what it leads to: the type filter passes or
// hides it by its target, and it shows its target's size; links that lead nowhere stay
// listed, greyed. Real links on the disk, named as people name files.
TEST(SideBars, TheBrowserJudgesALinkByWhatItLeadsTo)
{
    InstallSideBars();
    QTemporaryDir dir;
    QDir root(dir.path());
    ASSERT_TRUE(root.mkdir("shown") && root.mkdir("elsewhere"));
    const QString shown = root.filePath("shown");
    const QString elsewhere = root.filePath("elsewhere");
    auto sized = [](const QString& path, qint64 bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(bytes)) << path.toStdString();
        return path;
    };
    const QString picture = apptest::MakePicture(dir, "elsewhere/-beach 'day' \"one\".png", Qt::blue);
    const QString tune = sized(elsewhere + "/-our \"song\".mp3", 2500000);
    const QString clip = sized(elsewhere + "/big 'clip'.mov", 3000000);
    const struct Link {
        const char* name;
        QString target;
    } links[] = {
        {"-holiday \"pic\"", picture},                  // no extension of its own: a picture
        {"song 'link'.jpg", tune},                      // named like a picture: a sound
        {"-tune link", tune},                           // a sound
        {"clip link.mov", clip},                        // a video, 3 MB
        {"folder link", elsewhere},                     // a folder
        {"-gone 'x'.mp3", elsewhere + "/nothing.mp3"}, // leads nowhere
    };
    for (const Link& link : links)
        ASSERT_TRUE(QFile::link(link.target, shown + "/" + QString::fromUtf8(link.name))) << link.name;
    ASSERT_TRUE(QFile::link(shown + "/loop b", shown + "/loop a"));
    ASSERT_TRUE(QFile::link(shown + "/loop a", shown + "/loop b"));

    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    frame->resize(1100, 760);
    frame->show();
    auto* band = dynamic_cast<CBarMgr*>(app.GetMainView()->GetBarMgr());
    ASSERT_NE(band, nullptr);
    CCtrlShell& shell = band->ImportBar().Shell();
    CCtrlShellFile& files = shell.File();
    shell.ShowFolder(shown);
    QApplication::processEvents();

    // What the details list shows: each row's name and size, greyed rows marked.
    QTreeView* details = files.DetailsView();
    ASSERT_TRUE(details->isVisible());
    auto rows = [&] {
        std::map<std::string, std::string> seen;
        const QAbstractItemModel* model = details->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const bool grey = model->index(row, 0).data(Qt::ForegroundRole).isValid();
            seen[model->index(row, 0).data().toString().toStdString()] =
                model->index(row, 1).data().toString().toStdString() + (grey ? " grey" : "");
        }
        return seen;
    };
    const std::string pictureSize = shell::SizeText(QFileInfo(picture).size()).toStdString();
    // Pictures and videos, as the browser starts.
    ASSERT_EQ(files.GetFilterIndex(), 1);
    const std::map<std::string, std::string> media{
        {"-holiday \"pic\"", pictureSize},
        {"clip link.mov", "3 MB"},
        {"folder link", ""},
        {"-gone 'x'.mp3", " grey"},
        {"loop a", " grey"},
        {"loop b", " grey"},
    };
    EXPECT_EQ(rows(), media);
    review::Save(review::Grab(shell), "browser_links_media", "app");

    // Every item: the sound links too, at the sound's size.
    const QList<QComboBox*> types = files.findChildren<QComboBox*>();
    ASSERT_EQ(types.size(), 1);
    QTest::keyClick(types[0], Qt::Key_Up); // from "Pictures and videos" to every item
    QApplication::processEvents();
    ASSERT_EQ(files.GetFilterIndex(), 0);
    std::map<std::string, std::string> every = media;
    every["song 'link'.jpg"] = "3 MB";
    every["-tune link"] = "3 MB";
    EXPECT_EQ(rows(), every);
    // Of the sound's type, whatever their own names say.
    const QString sound = QMimeDatabase().mimeTypeForFile(tune, QMimeDatabase::MatchExtension).comment();
    for (int row = 0; row < details->model()->rowCount(); ++row) {
        const QString name = details->model()->index(row, 0).data().toString();
        if (name == "song 'link'.jpg" || name == "-tune link") {
            EXPECT_EQ(details->model()->index(row, 2).data().toString().toStdString(), sound.toStdString())
                << name.toStdString();
        }
    }
    review::Save(review::Grab(shell), "browser_links_every", "app");

    // The picture link gets its picture's thumbnail among the tiles.
    QTest::keyClick(types[0], Qt::Key_Down);
    ASSERT_EQ(files.GetFilterIndex(), 1);
    const QList<QToolBar*> bars = files.findChildren<QToolBar*>();
    ASSERT_EQ(bars.size(), 1);
    QTest::mouseClick(bars[0]->widgetForAction(files.CommandButton(CCtrlShellFile::kCmdToggleView)), Qt::LeftButton);
    ASSERT_TRUE(files.IsTileView());
    int row = -1;
    for (size_t i = 0; i < files.Entries().size(); ++i)
        if (files.Entries()[i].name == "-holiday \"pic\"")
            row = int(i);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(apptest::WaitFor([&] {
        QApplication::processEvents();
        return files.TileImage(row) > 2; // past the three placeholders
    })) << files.TileImage(row);
    review::Save(review::Grab(shell), "browser_links_tiles", "app");
    app.GetDocument()->SetModifiedFlag(false);
    GetShellServices() = CShellServices();
}

// The effects bar's Settings opens the chosen transition's settings with the bar's note
// under them, whole at the dialog's first size.
class SideBarsInProgram : public apptest::ProgramTest {
protected:
    void SetUp() override { InstallWindows(); }
};

TEST_F(SideBarsInProgram, TransitionSettingsShowTheirNoteWhole)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    auto* band = dynamic_cast<CBarMgr*>(app->GetMainView()->GetBarMgr());
    ASSERT_NE(band, nullptr);
    QTest::mouseClick(&band->Button(CBarMgr::kCmdEffects), Qt::LeftButton);
    CBarEffects& bar = band->EffectsBar();
    ASSERT_EQ(band->CurrentBar(), static_cast<QWidget*>(&bar));
    // The program's own transition, chosen at the start.
    ASSERT_EQ(bar.EffectBox()->currentText(), QStringLiteral("Cross Fade"));

    const QString note = LoadUiText(10170, UiTextParens);
    ASSERT_TRUE(note.endsWith(QStringLiteral("applied from the effects bar.)"))) << note.toStdString();
    bool seen = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* settings = qobject_cast<CDlgEffCustom*>(QApplication::activeModalWidget());
        if (!settings || seen)
            return;
        seen = true;
        QApplication::processEvents();
        review::Save(review::Grab(*settings), "transition_settings", "app");
        const CCtrlLabel* label = settings->NoteLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText(), note);
        EXPECT_TRUE(label->isVisible());
        // The text, broken as the label breaks it, fits the label; the label fits the
        // dialog, above the buttons.
        const QRect box = label->ClientRect();
        const QRect text = QFontMetrics(label->GetTextFont())
                               .boundingRect(QRect(box.topLeft(), QSize(box.width(), 10000)),
                                             CCtrlLabel::TextFlags(label->GetStyle(), note), note);
        EXPECT_LE(text.width(), box.width());
        EXPECT_LE(text.height(), box.height()) << "needs " << text.height() << " in " << box.height();
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        EXPECT_TRUE(settings->rect().contains(label->geometry()));
        for (const QWidget* button : std::initializer_list<const QWidget*>{
                 settings->OkButton(), settings->RandomButton(), settings->DefaultButton()})
            EXPECT_FALSE(button->geometry().intersects(label->geometry()));
        settings->reject();
    });
    watch.start();
    QTest::mouseClick(bar.SettingsButton(), Qt::LeftButton);
    EXPECT_TRUE(seen);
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

namespace {

// The controls a bar shows: its visible children, and within a scroll area those of the
// area's contents (they may lie beyond the area's view: it scrolls to them).
struct Shown {
    QWidget* widget;
    QRect rect; // in the coordinates of what holds it (the bar, or the scrolled contents)
    QRect room; // where it must lie whole
};

std::vector<Shown> ControlsOf(QWidget& bar)
{
    std::vector<Shown> shown;
    for (QWidget* child : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->isWindow())
            continue;
        if (auto* area = qobject_cast<QScrollArea*>(child); area && area->widget()) {
            QWidget* contents = area->widget();
            for (QWidget* inner : contents->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (inner->isVisible())
                    shown.push_back({inner, inner->geometry(), contents->rect()});
        }
        shown.push_back({child, child->geometry(), bar.rect()});
    }
    return shown;
}

QString NameOf(const QWidget* widget)
{
    const QVariant id = widget->property("controlId");
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
           (id.isValid() ? id.toString() : widget->objectName());
}

} // namespace

// Every side bar at the size a first start gives the window and at the smallest size the
// window allows: its controls lie whole inside the bar (or inside a scroll area's contents),
// a step clear of the bar's edges and of the frames it draws, and apart from each other.
TEST(SideBars, EveryBarShowsItsControlsWholeAndClearOfItsFrames)
{
    InstallSideBars();
    QTemporaryDir dir;
    const QStringList pictures{MakePicture(dir, "beach.png", QColor(0x3a, 0x8f, 0xd0))};
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    CMainView* view = app.GetMainView();
    view->GetPanelMgr()->GetMainPanel()->GetThumbView()->DropFiles(pictures);
    auto& band = *dynamic_cast<CBarMgr*>(view->GetBarMgr());
    frame->show();
    // The smallest size the window allows: what it keeps when asked for less.
    frame->resize(1, 1);
    QApplication::processEvents();
    const QSize smallest = frame->size();

    const struct Size {
        const char* name;
        QSize size;
    } sizes[] = {
        {"first-start", DefaultFramePlacement(QRect(0, 0, 1600, 1000)).size()},
        {"smallest", smallest},
    };
    const struct Bar {
        const char* name;
        int command; // the View menu's
        std::function<std::vector<QRect>()> frames; // drawn by the bar itself
    } bars[] = {
        {"import", 32780, [] { return std::vector<QRect>(); }},
        {"music", 32781, [] { return std::vector<QRect>(); }},
        {"effects", 32803, [&] { return std::vector<QRect>{band.EffectsBar().GroupRect()}; }},
        {"menu", 32793, [] { return std::vector<QRect>(); }},
        {"web", 32786, [&] { return std::vector<QRect>{band.WebBar().FrameRect()}; }},
    };
    constexpr int kClear = 2; // pixels between a control and an edge or a frame
    for (const Size& size : sizes) {
        frame->resize(size.size);
        QApplication::processEvents();
        for (const Bar& bar : bars) {
            SCOPED_TRACE(std::string(bar.name) + " bar, " + size.name + " size " +
                         std::to_string(frame->width()) + "x" + std::to_string(frame->height()));
            frame->Execute(bar.command);
            QApplication::processEvents();
            QWidget* current = band.CurrentBar();
            ASSERT_NE(current, nullptr);
            ASSERT_TRUE(current->isVisible());
            // The bar itself lies in the window, the smallest one too.
            EXPECT_TRUE(frame->rect().contains(QRect(current->mapTo(frame, QPoint(0, 0)), current->size())));
            review::Save(review::Grab(*current), QStringLiteral("bar-%1-%2").arg(bar.name, size.name), "app");
            const std::vector<Shown> shown = ControlsOf(*current);
            const std::vector<QRect> frames = bar.frames();
            for (const Shown& s : shown) {
                const QString name = NameOf(s.widget);
                if (s.rect == current->rect())
                    continue; // a pane that is the bar's whole inside (the import bar's browser)
                EXPECT_TRUE(s.room.adjusted(kClear, kClear, -kClear, -kClear).contains(s.rect))
                    << name.toStdString() << " at " << s.rect.x() << "," << s.rect.y() << " " << s.rect.width() << "x"
                    << s.rect.height() << " in " << s.room.width() << "x" << s.room.height();
                // A label's text fits its box (wrapped where the label wraps).
                const auto* label = qobject_cast<const CCtrlLabel*>(s.widget);
                if (label && !label->GetText().isEmpty()) {
                    const QRect box = label->ClientRect();
                    const QRect text = QFontMetrics(label->GetTextFont())
                                           .boundingRect(QRect(box.topLeft(), QSize(box.width(), 10000)),
                                                         CCtrlLabel::TextFlags(label->GetStyle(), label->GetText()),
                                                         label->GetText());
                    EXPECT_TRUE(text.width() <= box.width() && text.height() <= box.height())
                        << name.toStdString() << " \"" << label->GetText().toStdString() << "\" needs " << text.width()
                        << "x" << text.height() << " in " << box.width() << "x" << box.height();
                }
                if (s.room != current->rect())
                    continue;
                for (const QRect& box : frames) {
                    const bool inside = box.adjusted(kClear + 1, kClear + 1, -kClear - 1, -kClear - 1).contains(s.rect);
                    const bool outside = !box.adjusted(-kClear, -kClear, kClear, kClear).intersects(s.rect);
                    EXPECT_TRUE(inside || outside) << name.toStdString() << " on a frame";
                }
            }
            for (std::size_t i = 0; i < shown.size(); ++i)
                for (std::size_t j = i + 1; j < shown.size(); ++j)
                    if (shown[i].room == shown[j].room &&
                        shown[i].widget->parentWidget() == shown[j].widget->parentWidget()) {
                        EXPECT_FALSE(shown[i].rect.intersects(shown[j].rect)) << NameOf(shown[i].widget).toStdString()
                                                                              << " over "
                                                                              << NameOf(shown[j].widget).toStdString();
                    }
        }
    }
    app.GetDocument()->SetModifiedFlag(false);
    GetShellServices() = CShellServices();
}
