// Projects opened in the running main window while another one is open, through the File
// menu as a person does: with missing media, with several albums, from the recent list, a
// file that is no project or is damaged, and with a cell editor of the timeline or the detail
// list open. While the load's windows are up the main window goes on painting and asking its
// command states; afterwards it shows the project that is open, all of its parts agreeing.
#include "AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainTL.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "app/PanelOvervw.h"
#include "app/ProgramWindows.h"
#include "app/ShellServices.h"
#include "app/TimeLineGrid.h"
#include "controls/CtrlMenu.h"
#include "controls/FileDialogs.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/Slide.h"
#include "dialogs/DlgMissSearch.h"
#include "dialogs/DlgSelectSet.h"
#include "editors/CtrlPreviewAlbum.h"
#include "platform/SecretStore.h"
#include "platform/SecretStore.h"
#include "tests/controls/FileDialogAnswer.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/AppContext.h"
#include "util/UiText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

namespace {

using apptest::BoxAnswerer;
using dlgtest::ModalAnswer;

constexpr int kCmdThumbnails = 32856;
constexpr int kCmdDetails = 32854;
constexpr int kCmdTimeline = 32857;
constexpr unsigned kTextFailedToOpen = 0xF101;

class ProjectOpen : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        platform::SetCurrentSecretStore(std::make_shared<platform::MemorySecretStore>());
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        QApplication::setActiveWindow(frame);
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        panels = app->GetMainView()->GetPanelMgr();
        tree = panels->GetOverview()->Tree();
        QDir().mkpath(dir.filePath("photos"));
        QDir().mkpath(dir.filePath("moved"));
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        platform::SetCurrentSecretStore(nullptr);
    }

    QString Photo(const QString& name)
    {
        const QString path = dir.filePath(QStringLiteral("photos/") + name);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(modeltest::WritePicture(path, 64, 48));
        }
        return path;
    }
    // A new project built in the window, one album per list of photos, saved as the name.
    QString Build(const QString& name, const std::vector<QStringList>& albums)
    {
        EXPECT_TRUE(app->OnFileNew());
        for (std::size_t i = 0; i < albums.size(); ++i) {
            if (i > 0) {
                EXPECT_TRUE(tree->NewAlbum());
            }
            QStringList photos;
            for (const QString& photo : albums[i])
                photos << Photo(photo);
            panels->GetMainPanel()->GetThumbView()->DropFiles(photos);
        }
        const QString path = dir.filePath(name);
        fileDialog->answers.push_back(path);
        Choose(QStringLiteral("File"), ID_FILE_SAVE_AS);
        EXPECT_TRUE(QFile::exists(path));
        return path;
    }
    // Opens the project as a start for a case, the first album chosen when it asks.
    void Open(const QString& path)
    {
        app->GetDocument()->SetModifiedFlag(false);
        ModalAnswer<CDlgSelectSet> first([](CDlgSelectSet& list) { list.GetOkButton()->click(); });
        ASSERT_TRUE(app->OpenDocumentFile(path));
        frame->Execute(kCmdThumbnails);
        QApplication::setActiveWindow(frame);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    // The albums the slide views hold (the thumbnails, the timeline and its preview).
    std::vector<const CAlbum*> HeldAlbums() const
    {
        const CPanelMain* main = panels->GetMainPanel();
        return {main->GetThumbView()->Slides().GetAlbum(), main->GetTimeline()->Slides().GetAlbum(),
                main->GetTimeline()->Preview()->GetAlbum()};
    }
    // What the window shows while a load's window is up, as it paints and asks its command
    // states meanwhile: the groups of the overview, whether any command of the main menu is
    // enabled, whether a slide view holds an album.
    struct Seen {
        int groups = -1;
        bool commands = false;
        bool albums = false;
        bool operator==(const Seen&) const = default;
        friend void PrintTo(const Seen& seen, std::ostream* out)
        {
            *out << seen.groups << " groups, commands " << seen.commands << ", albums " << seen.albums;
        }
    };
    Seen WhileUp()
    {
        frame->UpdateCommandStates();
        frame->grab();
        QApplication::processEvents();
        Seen seen;
        seen.groups = tree->RootItem() ? tree->RootItem()->childCount() : -1;
        std::vector<QMenu*> menus;
        for (QAction* top : frame->menuBar()->actions())
            menus.push_back(top->menu());
        while (!menus.empty()) {
            QMenu* menu = menus.back();
            menus.pop_back();
            for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
                if (action->menu())
                    menus.push_back(action->menu());
                else if (CCtrlMenu::CommandOf(action) != 0 && action->isEnabled())
                    seen.commands = true;
            }
        }
        for (const CAlbum* album : HeldAlbums())
            seen.albums = seen.albums || album;
        return seen;
    }
    // "group: album(first photo, ...) | ..." of the open project.
    QString Shape() const
    {
        const CProject& project = app->GetDocument()->GetProject();
        QStringList groups;
        for (int g = 0; g < project.GetGroupCount(); ++g) {
            const CAlbumGrp* group = project.GetGroup(g);
            QStringList albums;
            for (int a = 0; a < group->GetAlbumCount(); ++a) {
                QStringList slides;
                for (const auto& slide : group->GetAlbum(a)->GetSlides())
                    slides << QDir(dir.path()).relativeFilePath(slide->GetFilePath());
                albums << group->GetAlbum(a)->GetName() + QLatin1Char('(') + slides.join(QStringLiteral(", ")) +
                              QLatin1Char(')');
            }
            groups << group->GetName() + QStringLiteral(": ") + albums.join(QLatin1Char(' '));
        }
        return groups.join(QStringLiteral(" | "));
    }
    // The overview, the slide list and the project name the same album, the one shown
    // selected; the list shows its slides.
    void ExpectWindowAgrees()
    {
        const CAlbum* current = GetCurrentAlbum();
        ASSERT_NE(current, nullptr);
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(tree->AlbumOf(selected[0]), current);
        EXPECT_EQ(tree->RootItem()->childCount(), app->GetDocument()->GetProject().GetGroupCount());
        CPanelMainList* list = panels->GetMainPanel()->GetCurrentList();
        EXPECT_EQ(list->GetAlbum(), current);
        EXPECT_EQ(list->GetCount(), current->GetSlideCount());
        EXPECT_TRUE(frame->windowTitle().startsWith(app->GetDocument()->GetTitle()));
    }

    QTemporaryDir dir;
    CPanelMgr* panels = nullptr;
    CPanelOvervwTree* tree = nullptr;
};

} // namespace

TEST_F(ProjectOpen, AnotherProjectOpensOverTheOpenOneThroughEveryDoor)
{
    const QString current = Build("current.ovt", {{"a.png", "b.png"}, {"c.png"}});
    const QString currentShape = Shape();
    const QString albums = Build("albums.ovt", {{"d.png"}, {"e.png", "f.png"}});
    const QString albumsShape = Shape();
    const QString missing = Build("missing.ovt", {{"g.png", "gone.png"}});
    const QString missingShape = Shape();
    const QString foundShape = QString(missingShape).replace(QStringLiteral("photos/gone"), "moved/gone");
    ASSERT_TRUE(QFile::rename(Photo("gone.png"), dir.filePath("moved/gone.png")));
    const QString notProject = dir.filePath("notes.ovt");
    {
        QFile file(notProject);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Shopping: bread, milk, photos to print.\n");
    }
    const QString damaged = dir.filePath("damaged.ovt");
    {
        QFile whole(albums);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile half(damaged);
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write(whole.read(whole.size() / 2));
    }

    // How the project is opened, what the load asks and how it is answered, and what is open
    // afterwards.
    enum Door { Menu, Recent, Shortcut };
    const struct Case {
        const char* name;
        Door door;
        QString path;
        std::function<void()> before; // what the person was doing in the window
        std::function<void(CDlgMissSearch&)> search;
        std::function<void(CDlgSelectSet&)> choice;
        QString opened;  // the project open afterwards
        QString shape;   // and its groups, albums and photos
        int album;       // the album current afterwards, in project order
        bool modified;   // what the open project then is
        bool failureBox; // the load fails with a message
    } cases[] = {
        {"missing media found in another folder", Menu, missing, {},
         [&](CDlgMissSearch& search) {
             search.GetTree()->setCurrentItem(
                 search.GetTree()->findItems(QStringLiteral("photos"), Qt::MatchRecursive).value(0));
             {
                 filedialogtest::FileDialogAnswer folder(dir.filePath("moved"));
                 search.GetSearchButton()->click();
             }
             search.GetOkButton()->click();
         },
         {}, missing, foundShape, 0, true, false},
        {"missing media not searched for", Menu, missing, {},
         [](CDlgMissSearch& search) { search.GetCancelButton()->click(); }, {}, missing,
         missingShape, 0, true, false},
        {"several albums, the second chosen", Menu, albums, {}, {},
         [](CDlgSelectSet& list) {
             QListWidget* items = list.GetList();
             QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualItemRect(items->item(1)).center());
             list.GetOkButton()->click();
         },
         albums, albumsShape, 1, false, false},
        {"from the recent list, the open project unchanged", Recent, missing, {},
         [](CDlgMissSearch& search) { search.GetCancelButton()->click(); }, {}, missing,
         missingShape, 0, true, false},
        {"a file that is no project", Menu, notProject, {}, {}, {}, current, currentShape, 0, false, true},
        {"a damaged project", Menu, damaged, {}, {}, {}, current, currentShape, 0, false, true},
        {"a timeline chooser open", Shortcut, missing,
         [&] {
             frame->Execute(kCmdTimeline);
             CTimeLineGrid* grid = panels->GetMainPanel()->GetTimeline()->Grid();
             ASSERT_TRUE(grid->EditCellPart(0, 0));
             ASSERT_NE(grid->Chooser(), nullptr);
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
         },
         [](CDlgMissSearch& search) { search.GetCancelButton()->click(); }, {}, missing,
         missingShape, 0, true, false},
        {"a detail list editor open", Shortcut, missing,
         [&] {
             frame->Execute(kCmdDetails);
             CPanelMainThumb* list = panels->GetMainPanel()->GetThumbView();
             ASSERT_TRUE(list->EditCellAt(0, CPanelMainThumb::ColDuration));
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
         },
         [](CDlgMissSearch& search) { search.GetCancelButton()->click(); }, {}, missing,
         missingShape, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(current);
        ASSERT_EQ(Shape(), currentShape);
        if (c.before)
            c.before();
        // What the window shows while each window of the load is up.
        std::vector<Seen> shown;
        std::optional<ModalAnswer<CDlgMissSearch>> search;
        if (c.search)
            search.emplace([&](CDlgMissSearch& dialog) {
                shown.push_back(WhileUp());
                c.search(dialog);
            });
        std::optional<ModalAnswer<CDlgSelectSet>> choice;
        if (c.choice)
            choice.emplace([&](CDlgSelectSet& dialog) {
                shown.push_back(WhileUp());
                c.choice(dialog);
            });
        BoxAnswerer box(IDOK);
        box.onBox = [&](const QString&) { shown.push_back(WhileUp()); };
        fileDialog->answers.push_back(c.door == Recent ? QString() : c.path);
        if (c.door == Menu)
            Choose(QStringLiteral("File"), ID_FILE_OPEN);
        else if (c.door == Recent)
            Choose(QStringLiteral("File"), ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, QFileInfo(c.path).fileName());
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
        fileDialog->answers.clear();

        EXPECT_EQ(search.has_value() && search->used, bool(c.search));
        EXPECT_EQ(choice.has_value() && choice->used, bool(c.choice));
        if (c.failureBox) {
            // The box is up over the project that stays open, whole.
            EXPECT_EQ(box.texts, std::vector<QString>{LoadUiText(kTextFailedToOpen)});
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].groups, 1);
            EXPECT_TRUE(shown[0].commands);
            EXPECT_TRUE(shown[0].albums);
        } else {
            EXPECT_TRUE(box.texts.empty());
            // Meanwhile the window holds nothing of either project and runs no command.
            EXPECT_FALSE(shown.empty());
            for (const Seen& seen : shown)
                EXPECT_EQ(seen, (Seen{0, false, false}));
        }
        EXPECT_EQ(app->GetDocument()->GetPathName(), QFileInfo(c.opened).absoluteFilePath());
        EXPECT_EQ(Shape(), c.shape);
        EXPECT_EQ(GetCurrentAlbum(), app->GetDocument()->GetProject().GetAlbum(c.album));
        EXPECT_EQ(app->GetDocument()->IsModified(), c.modified);
        EXPECT_EQ(panels->GetMainPanel()->GetTimeline()->Grid()->Chooser(), nullptr);
        // A view not shown too holds the album or none, never one that has gone.
        for (const CAlbum* album : HeldAlbums())
            EXPECT_TRUE(!album || album == GetCurrentAlbum());
        frame->Execute(kCmdThumbnails);
        ExpectWindowAgrees();
        frame->UpdateCommandStates();
    }
}

TEST_F(ProjectOpen, ARecentProjectThatIsGoneIsNamedAndLeavesTheList)
{
    const QString current = Build("current.ovt", {{"a.png"}});
    const QString currentShape = Shape();
    // What happened to the recent project since it was saved, what the box then says, and
    // whether the entry stays on the list.
    enum Fate { Deleted, Damaged };
    const struct Case {
        const char* name;
        QString file;
        Fate fate;
        bool named; // the box names the file as not found; else the damaged text
    } cases[] = {
        {"deleted", "holiday trip.ovt", Deleted, true},
        {"deleted, quotes and a backslash in its name", "it's \"ours\" \\ 2.ovt", Deleted, true},
        {"deleted, a leading dash", "-notes.ovt", Deleted, true},
        {"there but damaged", "damaged trip.ovt", Damaged, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Build(c.file, {{"b.png"}});
        if (c.fate == Deleted) {
            ASSERT_TRUE(QFile::remove(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(file.size() / 2));
        }
        Open(current);
        ASSERT_TRUE(app->GetRecentFileList().GetPaths().contains(path));

        BoxAnswerer box(IDOK);
        Choose(QStringLiteral("File"), ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, QFileInfo(path).fileName());
        const QString expected = c.named ? FormatUiText(0xF104, path) : LoadUiText(kTextFailedToOpen);
        ASSERT_EQ(box.texts.size(), 1u);
        EXPECT_EQ(box.texts[0].toStdString(), expected.toStdString());
        if (c.named) {
            EXPECT_TRUE(expected.contains(path));
        }
        EXPECT_EQ(app->GetRecentFileList().GetPaths().contains(path), !c.named);
        // The project that was open stays, whole.
        EXPECT_EQ(app->GetDocument()->GetPathName(), QFileInfo(current).absoluteFilePath());
        EXPECT_EQ(Shape(), currentShape);
        ExpectWindowAgrees();
    }
}
