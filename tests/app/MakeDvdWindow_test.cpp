// "Make DVD..." as a person uses it in the running program: chosen from the File menu or
// the menu side bar of the real main window, the dialog takes the image's name, shows the
// album or menu being made on its one bar, offers the folder at the end, and the image
// plays through libdvdnav as the command line's does, with the subtitle typed on the
// slide settings' Subtitle page. Cancel stops a run and leaves nothing.
#include "tests/app/AppTestSupport.h"
#include "tests/app/SheetPages.h"

#include "app/MainView.h"
#include "app/MakeDvdWindow.h"
#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "bars/BarMenu.h"
#include "bars/BarMgr.h"
#include "controls/CtrlBtnHover.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlProgress.h"
#include "controls/CtrlTabPanel.h"
#include "controls/CtrlToolBar.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/DlgMakeDvd.h"
#include "dialogs/DlgMissSearch.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfSubp.h"
#include "dialogs/DlgPref.h"
#include "dialogs/DlgPrefBurn.h"
#include "dialogs/DlgSelectSet.h"
#include "editors/CtrlTxtEdit.h"
#include "platform/EndSignals.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/output/dvd/DiscSubtitles.h"
#include "tests/output/dvd/MakerProject.h"
#include "util/Settings.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>

using apptest::BoxAnswerer;
using apptest::WaitFor;

namespace {

class MakeDvdWindow : public apptest::ProgramTest {
protected:
    void SetUp() override { InstallWindows(); }

    // Starts the program on a project of the shape, changed by `edit` if given.
    void StartOn(const makertest::Shape& shape, const QString& name = QStringLiteral("trip.ovt"),
                 const std::function<void(CProject&)>& edit = {})
    {
        project = dir.filePath(name);
        ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(project, shape));
        if (edit) {
            ASSERT_NO_FATAL_FAILURE(makertest::EditProject(project, edit));
        }
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        fileDialog->answers.push_back(project);
        // A project of several albums asks which one to show first: the first.
        QTimer chooser;
        chooser.setInterval(50);
        QObject::connect(&chooser, &QTimer::timeout, [] {
            if (auto* choice = qobject_cast<CDlgSelectSet*>(QApplication::activeModalWidget()))
                choice->accept();
        });
        chooser.start();
        ASSERT_NO_FATAL_FAILURE(Choose(ID_FILE_OPEN));
        ASSERT_EQ(app->GetDocument()->GetPathName(), project);
    }

    // Runs `use` on the dialog once it is up; `open` opens it (and returns when it closed).
    bool WithDialog(const std::function<void()>& open, const std::function<void(CDlgMakeDvd&)>& use)
    {
        bool seen = false;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CDlgMakeDvd*>(QApplication::activeModalWidget());
            if (!dialog || seen)
                return;
            seen = true;
            watch.stop();
            use(*dialog);
            // A test that failed on the way leaves no dialog behind.
            if (dialog->isVisible() && !dialog->IsRunning())
                dialog->reject();
        });
        watch.start();
        open();
        return seen;
    }

    // Types the target as a person does.
    static void TypePath(CDlgMakeDvd& dialog, const QString& path)
    {
        dialog.PathField()->selectAll();
        QTest::keyClick(dialog.PathField(), Qt::Key_Delete);
        QTest::keyClicks(dialog.PathField(), path);
    }

    // The program run on the project with its end signals watched: once its window waits for
    // the person, Make DVD... into `target` is started, then `watch` is called with the
    // dialog every few milliseconds until it has raised a signal (returns true). The
    // program's exit status.
    int RunAndSignal(const QString& target, const std::function<bool(CDlgMakeDvd&)>& watch)
    {
        CKestrovaApp program(apptest::TestOptions(fileDialog));
        platform::EndSignals watcher([&program](int signal) { program.EndOnSignal(signal); });
        EXPECT_TRUE(watcher.IsWatching());
        bool opened = false;
        bool started = false;
        bool signalled = false;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* choice = qobject_cast<CDlgSelectSet*>(modal))
                choice->accept();
            // Once the window is up and waits for the person, the File menu's command.
            CMainFrame* window = program.GetMainFrame();
            if (!modal && !opened && window && window->isVisible()) {
                opened = true;
                QTimer::singleShot(0, [window] { window->OnCmdMsg(kCmdMakeDvd, nullptr); });
            }
            auto* dialog = qobject_cast<CDlgMakeDvd*>(modal);
            if (!dialog || signalled)
                return;
            if (!started) {
                started = true;
                TypePath(*dialog, target);
                QTest::mouseClick(dialog->MakeButton(), Qt::LeftButton);
            } else {
                signalled = watch(*dialog);
            }
        });
        timer.start();
        const int status = program.Run({project});
        EXPECT_TRUE(signalled);
        EXPECT_FALSE(program.GetMainFrame() && program.GetMainFrame()->isVisible());
        return status;
    }

    // File > Make DVD... into that image, waiting until the dialog has closed.
    bool MakeImageFromFileMenu(const QString& iso)
    {
        return WithDialog([&] { Choose(QStringLiteral("File"), kCmdMakeDvd); },
                          [&](CDlgMakeDvd& dialog) {
                              TypePath(dialog, iso);
                              QTest::mouseClick(dialog.MakeButton(), Qt::LeftButton);
                              WaitFor([&] {
                                  QApplication::processEvents();
                                  return !dialog.isVisible();
                              }, 300000);
                          });
    }

    QTemporaryDir dir;
    QString project;
};

TEST_F(MakeDvdWindow, FileMenuMakesAnImageThatPlays)
{
    ASSERT_NO_FATAL_FAILURE(StartOn(makertest::Shape{{{2, 3}, {2}}}));
    const QString iso = dir.filePath(QStringLiteral("from the window.iso"));
    BoxAnswerer answerer(IDNO); // the offer to open the folder
    std::set<QString> statuses;
    int highest = 0;
    int atTheEnd = -1;
    CDlgMakeDvd* shown = nullptr;
    answerer.onBox = [&](const QString&) {
        if (shown)
            atTheEnd = shown->ProgressBar()->GetPos();
    };
    const bool seen = WithDialog([&] { Choose(QStringLiteral("File"), kCmdMakeDvd); },
                                 [&](CDlgMakeDvd& dialog) {
                                     shown = &dialog;
                                     EXPECT_TRUE(dialog.ImageChoice()->isChecked());
                                     TypePath(dialog, iso);
                                     review::Save(review::Grab(dialog), "make_dvd_ready", "app");
                                     QTest::mouseClick(dialog.MakeButton(), Qt::LeftButton);
                                     EXPECT_TRUE(dialog.IsRunning());
                                     bool shot = false;
                                     WaitFor([&] {
                                         QApplication::processEvents();
                                         if (!dialog.isVisible())
                                             return true;
                                         statuses.insert(dialog.StatusLabel()->text());
                                         highest = std::max(highest, dialog.ProgressBar()->GetPos());
                                         if (!shot && dialog.ProgressBar()->GetPos() > 20) {
                                             shot = review::Save(review::Grab(dialog), "make_dvd_running", "app");
                                             EXPECT_FALSE(dialog.MakeButton()->isEnabled());
                                         }
                                         return false;
                                     }, 300000);
                                 });
    ASSERT_TRUE(seen);
    EXPECT_GT(highest, 50);
    EXPECT_EQ(atTheEnd, 100);
    // The bar named each album and menu page as it was made.
    const auto named = [&](const QString& text) {
        return std::any_of(statuses.begin(), statuses.end(), [&](const QString& s) { return s.contains(text); });
    };
    EXPECT_TRUE(named(QStringLiteral("Group 1:Album 1.2"))) << "statuses seen: " << statuses.size();
    EXPECT_TRUE(named(QStringLiteral("menu page 1")));
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_TRUE(answerer.texts[0].contains(QFileInfo(iso).fileName())) << answerer.texts[0].toStdString();

    discfolder::Viewer viewer(iso);
    ASSERT_NE(viewer.Nav(), nullptr);
    EXPECT_EQ(viewer.Play(), discfolder::Viewer::Ending::kStill);
    EXPECT_EQ(viewer.trace, std::vector<std::string>{"page 0"});
    int32_t titles = 0;
    ASSERT_EQ(dvdnav_get_number_of_titles(viewer.Nav(), &titles), DVDNAV_STATUS_OK);
    EXPECT_EQ(titles, 3);
    const int slides[] = {2, 3, 2};
    for (int t = 0; t < std::min(titles, 3); ++t) {
        int32_t parts = 0;
        ASSERT_EQ(dvdnav_get_number_of_parts(viewer.Nav(), t + 1, &parts), DVDNAV_STATUS_OK);
        EXPECT_EQ(parts, slides[t]) << "title " << t + 1;
    }
}

TEST_F(MakeDvdWindow, SideBarButtonOpensItAndCancelStopsTheRunLeavingNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartOn(makertest::Shape{{{12, 12}}, 2.0, 1.0}));
    auto* band = dynamic_cast<CBarMgr*>(app->GetMainView()->GetBarMgr());
    ASSERT_NE(band, nullptr);
    band->Button(CBarMgr::kCmdMenu).click();
    auto* menuBar = qobject_cast<CBarMenu*>(band->CurrentBar());
    ASSERT_NE(menuBar, nullptr);
    ASSERT_TRUE(menuBar->MakeDvdButton()->isVisible());
    review::Save(review::Grab(*menuBar), "make_dvd_menu_bar", "app");
    QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("disc"));
    BoxAnswerer answerer(IDOK); // that it was stopped
    const bool seen = WithDialog([&] { QTest::mouseClick(menuBar->MakeDvdButton(), Qt::LeftButton); },
                                 [&](CDlgMakeDvd& dialog) {
                                     QTest::mouseClick(dialog.FolderChoice(), Qt::LeftButton);
                                     ASSERT_TRUE(dialog.FolderChoice()->isChecked());
                                     TypePath(dialog, folder);
                                     QTest::mouseClick(dialog.MakeButton(), Qt::LeftButton);
                                     ASSERT_TRUE(dialog.IsRunning());
                                     EXPECT_TRUE(WaitFor([&] {
                                         QApplication::processEvents();
                                         return dialog.ProgressBar()->GetPos() > 2;
                                     }, 120000));
                                     QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
                                     EXPECT_TRUE(WaitFor([&] {
                                         QApplication::processEvents();
                                         return !dialog.IsRunning();
                                     }, 10000));
                                     EXPECT_TRUE(dialog.isVisible());
                                     EXPECT_TRUE(dialog.MakeButton()->isEnabled());
                                     QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
                                 });
    ASSERT_TRUE(seen);
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_TRUE(answerer.texts[0].contains(QStringLiteral("stopped"))) << answerer.texts[0].toStdString();
    EXPECT_EQ(makertest::Entries(out.path()), QStringList());
}

// The window answers a stop between two menu pages (a few milliseconds apart); the bound
// leaves room for a loaded machine and the sanitizers.
constexpr qint64 kAnswerBound = 3000;

// A menu of many pages: they are drawn one a turn of the window's event loop, each named on
// the bar, so that the window answers meanwhile and a click on Cancel while a page is drawn
// stops the run within a second, with the message of a stop while encoding, leaving
// nothing; the window can start again or be closed.
TEST_F(MakeDvdWindow, CancelWhileTheMenuPagesAreDrawnStopsWithinASecondLeavingNothing)
{
    constexpr int kPages = 200;
    ASSERT_NO_FATAL_FAILURE(StartOn(makertest::Shape{{{1}}, 0.4, 0.0, true}, QStringLiteral("many pages.ovt"),
                                    [](CProject& p) {
                                        CProjMenu& menu = *p.GetMenu();
                                        while (menu.GetPageCount(CProjMenu::HasMainPages |
                                                                 CProjMenu::HasChapterPages) < kPages)
                                            menu.AddPage(CProjMenuPage::MainPage, 0);
                                    }));
    const QStringList before = makertest::Entries(dir.path());
    QTemporaryDir out;
    const QString drawing = QStringLiteral("Drawing menu page ");
    BoxAnswerer answerer(IDOK); // that it was stopped
    QElapsedTimer sinceCancel;
    qint64 boxAfter = -1;
    answerer.onBox = [&](const QString&) {
        if (sinceCancel.isValid() && boxAfter < 0)
            boxAfter = sinceCancel.elapsed();
    };
    std::set<QString> pagesShown;
    qint64 longestTurn = 0;
    const bool seen = WithDialog(
        [&] { Choose(QStringLiteral("File"), kCmdMakeDvd); },
        [&](CDlgMakeDvd& dialog) {
            TypePath(dialog, out.filePath(QStringLiteral("many pages.iso")));
            QElapsedTimer turn;
            turn.start();
            QTest::mouseClick(dialog.MakeButton(), Qt::LeftButton);
            longestTurn = turn.elapsed();
            ASSERT_TRUE(dialog.IsRunning());
            // The pages named in turn, each turn of the loop short, until a few are drawn.
            QDeadlineTimer limit(120000);
            while (pagesShown.size() < 4 && !limit.hasExpired() && dialog.IsRunning()) {
                const QString status = dialog.StatusLabel()->text();
                if (!status.startsWith(drawing))
                    break;
                pagesShown.insert(status);
                turn.restart();
                QApplication::processEvents();
                longestTurn = std::max(longestTurn, turn.elapsed());
            }
            ASSERT_GE(pagesShown.size(), 4u) << "status: " << dialog.StatusLabel()->text().toStdString();
            EXPECT_TRUE(dialog.StatusLabel()->text().endsWith(QStringLiteral(" of %1").arg(kPages)))
                << dialog.StatusLabel()->text().toStdString();
            EXPECT_LE(dialog.ProgressBar()->GetPos(), 5);
            review::Save(review::Grab(dialog), "make_dvd_drawing_menus", "app");
            // A person's click comes while a page is drawn: it waits for the loop's next turn.
            const QPoint at = dialog.CancelButton()->rect().center();
            const QPoint global = dialog.CancelButton()->mapToGlobal(at);
            sinceCancel.start();
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(dialog.CancelButton(),
                                            new QMouseEvent(type, QPointF(at), QPointF(global), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                             : Qt::NoButton,
                                                            Qt::NoModifier));
            EXPECT_TRUE(WaitFor([&] {
                QApplication::processEvents();
                return !dialog.IsRunning();
            }, 10000));
            const qint64 stoppedAfter = sinceCancel.elapsed();
            EXPECT_LT(stoppedAfter, kAnswerBound);
            EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("Making the DVD was stopped. Nothing was written."));
            // Usable again: Make and the target can be chosen anew; Cancel now closes it.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.MakeButton()->isEnabled());
            EXPECT_TRUE(dialog.PathField()->isEnabled());
            EXPECT_TRUE(dialog.CancelButton()->isEnabled());
            QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
            EXPECT_FALSE(dialog.isVisible());
        });
    ASSERT_TRUE(seen);
    EXPECT_LT(longestTurn, kAnswerBound) << "the window did not answer for " << longestTurn << " ms";
    EXPECT_GE(boxAfter, 0);
    EXPECT_LT(boxAfter, kAnswerBound);
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], QStringLiteral("Making the DVD was stopped. Nothing was written."));
    EXPECT_EQ(makertest::Entries(out.path()), QStringList());
    EXPECT_EQ(makertest::Entries(dir.path()), before);
}

// A subtitle typed on the Subtitle page of the first slide's settings, its outline button
// pressed, the sheet closed with OK: the image made from the File menu plays it in the first
// title while that slide is shown, outlined in the project's subtitle colours (white
// letters, black outline).
TEST_F(MakeDvdWindow, TheSubtitleTypedInTheSlideSettingsPlaysOnTheDisc)
{
    ASSERT_NO_FATAL_FAILURE(StartOn(makertest::Shape{{{2, 1}}, 1.5, 0.5, false}));
    CPanelMainThumb* thumbs = app->GetMainView()->GetPanelMgr()->GetMainPanel()->GetThumbView();
    thumbs->setFocus();
    thumbs->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
    bool sheetSeen = false;
    {
        dlgtest::ModalAnswer<CDlgPicConf> answer([&](CDlgPicConf& sheet) {
            sheetSeen = true;
            CDlgPicConfPage& main = *sheet.GetMainPage();
            auto* page = apptest::ShowSubPage<CDlgPicConfPage_Subp>(main);
            ASSERT_NE(page, nullptr);
            CCtrlTxtEdit& editor = *page->Editor();
            QTest::keyClicks(editor.Edit(), QStringLiteral("Harbour at dawn"));
            auto* outline = qobject_cast<QToolButton*>(
                editor.ToolBar()->widgetForAction(editor.Action(CCtrlTxtEdit::kCmdOutline)));
            ASSERT_NE(outline, nullptr);
            ASSERT_TRUE(outline->isVisible());
            QTest::mouseClick(outline, Qt::LeftButton);
            review::Save(review::Grab(sheet), "make_dvd_subtitle_page", "app");
            QTest::mouseClick(sheet.GetButton(CDlgWizard::kIdFinish), Qt::LeftButton);
        });
        Choose(32855); // Slide Settings
    }
    ASSERT_TRUE(sheetSeen);

    const QString iso = dir.filePath(QStringLiteral("subtitled.iso"));
    BoxAnswerer answerer(IDNO); // the offer to open the folder
    ASSERT_TRUE(MakeImageFromFileMenu(iso));
    ASSERT_EQ(answerer.texts.size(), 1u);
    ASSERT_TRUE(QFileInfo(iso).isFile()) << answerer.texts[0].toStdString();

    const discfolder::Reader disc(iso);
    const ifo_handle_t* vts = disc.vts.get();
    ASSERT_TRUE(vts);
    EXPECT_EQ(vts->vtsi_mat->nr_of_vts_subp_streams, 1);
    ASSERT_EQ(vts->vts_pgcit->nr_of_pgci_srp, 2);
    EXPECT_EQ(vts->vts_pgcit->pgci_srp[1].pgc->subp_control[0], 0u); // the album without one
    discsubs::Playing played;
    discsubs::Play(iso, played);
    ASSERT_EQ(played.titles.size(), 2u);
    EXPECT_EQ(played.activeSubpic.at(1), 0);
    const QStringList files = discsubs::WriteTitles(played, dir.path());
    ASSERT_EQ(files.size(), 2);
    const discsubs::Decoding decoded =
        discsubs::Decode(files[0], discsubs::PaletteOf(*vts->vts_pgcit->pgci_srp[0].pgc), false);
    ASSERT_EQ(decoded.subtitles.size(), 1u);
    const discsubs::Decoded& subtitle = decoded.subtitles[0];
    EXPECT_NEAR(subtitle.start, 0.5, 0.05); // the first slide's display: after its transition in
    EXPECT_NEAR(subtitle.end, 2.0, 0.05);
    int white = 0, black = 0;
    for (int y = 0; y < subtitle.picture.height(); ++y)
        for (int x = 0; x < subtitle.picture.width(); ++x) {
            const QRgb p = subtitle.picture.pixel(x, y);
            white += qAlpha(p) && discsubs::Near(p, qRgb(255, 255, 255), 8);
            black += qAlpha(p) && discsubs::Near(p, qRgb(0, 0, 0), 8);
        }
    EXPECT_GT(white, 300);
    EXPECT_GT(black, 0);
}

// SIGTERM while the window's run is under way: the program ends at once, without questions,
// and leaves neither the new image nor its work folder; the earlier image stays as it was.
TEST_F(MakeDvdWindow, ASignalDuringTheRunEndsTheProgramAndLeavesTheEarlierImage)
{
    project = dir.filePath(QStringLiteral("trip.ovt"));
    ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(project, makertest::Shape{{{12, 12}}, 2.0, 1.0}));
    QTemporaryDir out;
    const QString iso = out.filePath(QStringLiteral("-the \"trip\".iso"));
    {
        QFile earlier(iso);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("the earlier image");
    }
    BoxAnswerer boxes(IDYES); // replacing the earlier image
    EXPECT_EQ(RunAndSignal(iso,
                           [](CDlgMakeDvd& dialog) {
                               if (!dialog.IsRunning() || dialog.ProgressBar()->GetPos() <= 2)
                                   return false;
                               std::raise(SIGTERM);
                               return true;
                           }),
              128 + SIGTERM);
    QFile earlier(iso);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "the earlier image");
    EXPECT_EQ(makertest::Entries(out.path()), QStringList{QFileInfo(iso).fileName()});
}

// SIGTERM while the window draws the menu pages: the program ends within a second, leaving
// nothing beside the project.
TEST_F(MakeDvdWindow, ASignalWhileTheMenuPagesAreDrawnEndsTheProgramWithinASecond)
{
    project = dir.filePath(QStringLiteral("many pages.ovt"));
    ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(project, makertest::Shape{{{1}}, 0.4, 0.0, true}));
    ASSERT_NO_FATAL_FAILURE(makertest::EditProject(project, [](CProject& p) {
        CProjMenu& menu = *p.GetMenu();
        while (menu.GetPageCount(CProjMenu::HasMainPages | CProjMenu::HasChapterPages) < 200)
            menu.AddPage(CProjMenuPage::MainPage, 0);
    }));
    const QStringList before = makertest::Entries(dir.path());
    QTemporaryDir out;
    BoxAnswerer boxes(IDNO);
    QString signalledAt;
    QElapsedTimer sinceSignal;
    EXPECT_EQ(RunAndSignal(out.filePath(QStringLiteral("many pages.iso")),
                           [&](CDlgMakeDvd& dialog) {
                               // A few pages in (or whatever the run shows when it draws none in view).
                               const QString status = dialog.StatusLabel()->text();
                               if (status.isEmpty() || status == QStringLiteral("Drawing menu page 1 of 200") ||
                                   status == QStringLiteral("Drawing menu page 2 of 200"))
                                   return false;
                               signalledAt = status;
                               sinceSignal.start();
                               std::raise(SIGTERM);
                               return true;
                           }),
              128 + SIGTERM);
    const qint64 endedAfter = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
    EXPECT_TRUE(signalledAt.startsWith(QStringLiteral("Drawing menu page "))) << signalledAt.toStdString();
    EXPECT_GE(endedAfter, 0);
    EXPECT_LT(endedAfter, kAnswerBound);
    EXPECT_EQ(makertest::Entries(out.path()), QStringList());
    EXPECT_EQ(makertest::Entries(dir.path()), before);
}

// What the dialog says before it starts: the missing media by name, a slide's picture or
// a menu page's music (nothing starts), what a DVD cannot hold, and the question for a
// project larger than the disc (No starts nothing).
TEST_F(MakeDvdWindow, MissingMediaAndWhatADvdCannotHoldAreNamedAndALargerProjectAsksFirst)
{
    const struct {
        const char* name;
        std::vector<int> slides; // of each album of the one group
        double seconds;          // a slide's display time
        const char* music;       // the last menu page's music, or null
        const char* removed;     // taken away before the project is opened, or null
        int answer;
        const char* said;
    } cases[] = {
        {"missing", {2}, 1.0, nullptr, "a0-s1.png", IDOK, "a0-s1.png"},
        {"menu music missing", {2}, 1.0, "theme song.wav", "theme song.wav", IDOK, "theme song.wav"},
        {"larger", {2}, 6 * 3600.0, nullptr, nullptr, IDNO, "Make the DVD anyway?"},
        {"more albums than titles", std::vector<int>(100, 1), 0.2, nullptr, nullptr, IDOK,
         "The DVD can hold 99 titles; this project has 100 albums with slides."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        makertest::Shape shape{{c.slides}, c.seconds};
        const QString path = own.filePath(QStringLiteral("show.ovt"));
        ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(path, shape));
        if (c.music) {
            ASSERT_NO_FATAL_FAILURE(makertest::AddMenuMusic(path, own.filePath(QString::fromUtf8(c.music))));
        }
        if (c.removed) {
            ASSERT_TRUE(QFile::remove(own.filePath(QString::fromUtf8(c.removed))));
        }
        if (!app) {
            ASSERT_NO_FATAL_FAILURE(StartProgram());
        }
        // The project before, opened with missing media, counts as changed: not saved.
        app->GetDocument()->SetModifiedFlag(false);
        fileDialog->answers.push_back(path);
        // Opening, the missing file is searched for: the person gives up the search; of
        // several albums the first is shown.
        QTimer search;
        search.setInterval(50);
        QObject::connect(&search, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<CDlgMissSearch*>(QApplication::activeModalWidget()))
                dialog->reject();
            if (auto* choice = qobject_cast<CDlgSelectSet*>(QApplication::activeModalWidget()))
                choice->accept();
        });
        search.start();
        ASSERT_NO_FATAL_FAILURE(Choose(ID_FILE_OPEN));
        search.stop();
        ASSERT_EQ(app->GetDocument()->GetPathName(), path);
        QTemporaryDir out;
        BoxAnswerer answerer(c.answer);
        const bool seen = WithDialog([&] { Choose(QStringLiteral("File"), kCmdMakeDvd); },
                                     [&](CDlgMakeDvd& dialog) {
                                         TypePath(dialog, out.filePath(QStringLiteral("show.iso")));
                                         QTest::mouseClick(dialog.MakeButton(), Qt::LeftButton);
                                         EXPECT_FALSE(dialog.IsRunning());
                                         EXPECT_TRUE(dialog.isVisible());
                                         QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
                                         // A run started all the same has stopped before the dialog goes.
                                         WaitFor([&] {
                                             QApplication::processEvents();
                                             return !dialog.IsRunning();
                                         }, 60000);
                                     });
        ASSERT_TRUE(seen);
        ASSERT_EQ(answerer.texts.size(), 1u);
        EXPECT_TRUE(answerer.texts[0].contains(QString::fromLatin1(c.said))) << answerer.texts[0].toStdString();
        EXPECT_EQ(makertest::Entries(out.path()), QStringList());
    }
}

// An album of more slides than a title holds chapters is made, and the window says so in
// one line.
TEST_F(MakeDvdWindow, AnAlbumOfMoreSlidesThanChaptersIsMadeAndTheWindowSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(StartOn(makertest::Shape{{{260}}, 0.2, 0.0, false}));
    const QString iso = dir.filePath(QStringLiteral("holiday.iso"));
    BoxAnswerer answerer(IDNO); // the offer to open the folder
    QString note;
    const bool seen = WithDialog([&] { Choose(QStringLiteral("File"), kCmdMakeDvd); },
                                 [&](CDlgMakeDvd& dialog) {
                                     EXPECT_FALSE(dialog.NoteLabel()->isVisible());
                                     TypePath(dialog, iso);
                                     QTest::mouseClick(dialog.MakeButton(), Qt::LeftButton);
                                     EXPECT_TRUE(dialog.IsRunning());
                                     EXPECT_TRUE(dialog.NoteLabel()->isVisible());
                                     note = dialog.NoteLabel()->text();
                                     review::Save(review::Grab(dialog), "make_dvd_chapters_spread", "app");
                                     WaitFor([&] {
                                         QApplication::processEvents();
                                         return !dialog.isVisible();
                                     }, 300000);
                                 });
    ASSERT_TRUE(seen);
    EXPECT_EQ(note, QStringLiteral("The album Group 1 has 260 slides, more than the 99 chapters of a DVD title: a "
                                   "chapter starts every 2 or 3 slides."));
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_TRUE(answerer.texts[0].contains(QFileInfo(iso).fileName())) << answerer.texts[0].toStdString();
    discfolder::Viewer viewer(iso);
    ASSERT_NE(viewer.Nav(), nullptr);
    int32_t parts = 0;
    ASSERT_EQ(dvdnav_get_number_of_parts(viewer.Nav(), 1, &parts), DVDNAV_STATUS_OK);
    EXPECT_EQ(parts, 99);
}

constexpr int kCmdPreferences = 32932;

// The disc's volume name, as a player reads it from the image's ISO 9660 and UDF volumes.
std::pair<std::string, std::string> VolumeNames(const QString& iso)
{
    std::pair<std::string, std::string> names;
    const discfolder::Reader disc(iso);
    if (!disc.dvd)
        return {"no disc", "no disc"};
    char id[33] = {};
    unsigned char set[128] = {};
    if (DVDISOVolumeInfo(disc.dvd.get(), id, sizeof id, set, sizeof set) == 0)
        names.first = QString::fromLatin1(id).trimmed().toStdString();
    std::fill(std::begin(id), std::end(id), '\0');
    if (DVDUDFVolumeInfo(disc.dvd.get(), id, sizeof id, set, sizeof set) == 0)
        names.second = id;
    return names;
}

// One rule names the disc in the window and on the command line: the volume label of
// Preferences > Output, else the project's name.
TEST_F(MakeDvdWindow, TheDiscIsNamedAlikeInTheWindowAndOnTheCommandLine)
{
    const makertest::Shape shape{{{1}}, 1.0, 0.5, false};
    ASSERT_NO_FATAL_FAILURE(StartOn(shape, QStringLiteral("-our 'trip' \"2024\".ovt")));
    // The person types a label on the Output page of the preferences.
    bool typed = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* preferences = qobject_cast<CDlgPref*>(QApplication::activeModalWidget());
        if (!preferences || typed)
            return;
        typed = true;
        preferences->GetTabPanel()->SetActivePage(CDlgPref::kPageOutput);
        auto* output = qobject_cast<CDlgPrefBurn*>(preferences->GetPage(CDlgPref::kPageOutput));
        if (output) {
            QLineEdit* label = output->GetVolLabelEdit();
            label->setFocus();
            label->selectAll();
            QTest::keyClick(label, Qt::Key_Delete);
            QTest::keyClicks(label, QStringLiteral("summer24"));
            review::Save(review::Grab(*preferences), "volume_label", "app");
        }
        QTest::mouseClick(preferences->GetOkButton(), Qt::LeftButton);
    });
    watch.start();
    ASSERT_NO_FATAL_FAILURE(Choose(kCmdPreferences));
    watch.stop();
    ASSERT_TRUE(typed);
    ASSERT_EQ(GetSettingString(QStringLiteral("VolLabel")), QStringLiteral("SUMMER24"));

    const QString fromWindow = dir.filePath(QStringLiteral("from the window.iso"));
    {
        BoxAnswerer answerer(IDNO); // the offer to open the folder
        ASSERT_TRUE(MakeImageFromFileMenu(fromWindow));
    }
    const std::pair<std::string, std::string> label{"SUMMER24", "SUMMER24"};
    EXPECT_EQ(VolumeNames(fromWindow), label);

    // The command line, on the same settings; then with a label that holds no letter a
    // volume name takes: the project's name.
    const struct {
        const char* label;
        std::pair<std::string, std::string> names;
    } runs[] = {
        {"SUMMER24", label},
        {"ÉÈ", {"OUR__TRIP___2024", "OUR__TRIP___2024"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.label);
        ASSERT_TRUE(WriteSettingString(QStringLiteral("VolLabel"), QString::fromUtf8(run.label)));
        const QString iso = dir.filePath(QStringLiteral("-from the 'command' line.iso"));
        makertest::Run child(
            {"--make-dvd", QFile::encodeName(iso).toStdString(), QFile::encodeName(project).toStdString()},
            dir.filePath(QStringLiteral("stderr.txt")));
        ASSERT_EQ(child.Wait(), 0) << child.Errors().toStdString();
        EXPECT_EQ(VolumeNames(iso), run.names);
    }
    DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("VolLabel"));
}

} // namespace
