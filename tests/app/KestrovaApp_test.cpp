/*
 * Runs the application object inside the test process, from parsing the command line through
 * start, open, save and close to a second start that reads what the first one stored. Most tests
 * build a CKestrovaApp from TestOptions, call InitInstance with the arguments, send menu commands
 * through the main frame, and then read the document, the window title and the recorded dialogs.
 * File dialogs take their answers from a record shared with the test, and message boxes from a
 * BoxAnswerer, which must exist before the step that raises the box. Settings outlive an
 * application object, so a test that depends on one writes it first.
 */
#include "app/KestrovaApp.h"

#include "AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/PanelMgr.h"
#include "app/StartupSteps.h"
#include "core/Album.h"
#include "core/BurnInfo.h"
#include "output/Ipc.h"
#include "tests/output/ChildProcess.h"
#include "util/Folders.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using apptest::BoxAnswerer;
using apptest::ScriptedFileDialog;
using apptest::TestOptions;

TEST(KestrovaApp, CommandLine)
{
    struct Case {
        QStringList arguments;
        CCommandLineInfo2::ShellCommand command;
        QString fileName;
        bool burn;
        QString folder;
        QStringList unknown = {};
    };
    // Without -burn the first name is the project to open; with it that name is the output folder,
    // whichever of the two comes first, and the command stays FileNew. Later names are dropped
    // (a.ovt wins over b.ovt), empty arguments are skipped, a lone "-" is a name, and so is a
    // second "--".
    const Case cases[] = {
        {{}, CCommandLineInfo2::FileNew, {}, false, {}},
        {{"/home/a/show.ovt"}, CCommandLineInfo2::FileOpen, "/home/a/show.ovt", false, {}},
        {{"-burn"}, CCommandLineInfo2::FileNew, {}, true, {}},
        {{"-burn", "/data/out"}, CCommandLineInfo2::FileNew, {}, true, "/data/out"},
        {{"/data/out", "-burn"}, CCommandLineInfo2::FileNew, {}, true, "/data/out"},
        // Not the flag: an unknown flag, and the folder is a project to open.
        {{"-BURN", "x"}, CCommandLineInfo2::FileOpen, "x", false, {}, {"-BURN"}},
        {{"--burn", "x"}, CCommandLineInfo2::FileOpen, "x", false, {}, {"--burn"}},
        {{"-verbose", "a.ovt", "b.ovt"}, CCommandLineInfo2::FileOpen, "a.ovt", false, {}, {"-verbose"}},
        // "--" ends the flags: what follows is a name, however it begins.
        {{"-notes.ovt"}, CCommandLineInfo2::FileNew, {}, false, {}, {"-notes.ovt"}},
        {{"--", "-notes.ovt"}, CCommandLineInfo2::FileOpen, "-notes.ovt", false, {}},
        {{"-x", "--", "--", "-y"}, CCommandLineInfo2::FileOpen, "--", false, {}, {"-x"}},
        {{"--", "-burn"}, CCommandLineInfo2::FileOpen, "-burn", false, {}},
        {{"-burn", "--", "-out"}, CCommandLineInfo2::FileNew, {}, true, "-out"},
        {{"-", "x"}, CCommandLineInfo2::FileOpen, "-", false, {}},
        {{"", "--", "", "x"}, CCommandLineInfo2::FileOpen, "x", false, {}},
    };
    for (const Case& c : cases) {
        const CCommandLineInfo2 info = CCommandLineInfo2::Parse(c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(info.shellCommand, c.command) << name;
        EXPECT_EQ(info.fileName, c.fileName) << name;
        EXPECT_EQ(info.burn, c.burn) << name;
        EXPECT_EQ(info.burnFolder, c.folder) << name;
        EXPECT_EQ(info.unknownFlags, c.unknown) << name;
    }
}

TEST(KestrovaApp, FileFiltersFromTheTemplateStrings)
{
    // The pattern "*.*" comes out as "*", which also matches names without a dot, and the default
    // extension loses its leading dot: ".ovt" gives "ovt".
    const CFileFilters projects =
        CFileFilters::Build({{QStringLiteral("Quillary Projects (*.ovt)"), QStringLiteral(".ovt")}},
                            QStringLiteral("All Files (*.*)"));
    EXPECT_EQ(projects.filters, (QStringList{"Quillary Projects (*.ovt)", "All Files (*)"}));
    EXPECT_EQ(projects.defaultExt, "ovt");
    EXPECT_EQ(projects.selected, 0);

    // An empty template adds no filter but still counts as the first, so the default extension
    // stays empty instead of becoming "jpg". A text without a pattern gets one from its
    // extensions: ".jpg;.png" becomes "(*.jpg *.png)".
    const CFileFilters several = CFileFilters::Build(
        {{QString(), QString()}, {QStringLiteral("Pictures"), QStringLiteral(".jpg;.png")}}, QStringLiteral("All"));
    EXPECT_EQ(several.filters, (QStringList{"Pictures (*.jpg *.png)", "All (*)"}));
    EXPECT_TRUE(several.defaultExt.isEmpty()); // only the first template gives it

    // The program's own strings.
    const CFileFilters own = CFileFilters::Build({CDocTemplateStrings::Load()}, LoadUiText(0xF002));
    EXPECT_EQ(own.defaultExt, "ovt");
    ASSERT_EQ(own.filters.size(), 2);
    EXPECT_TRUE(own.filters[0].endsWith("(*.ovt)"));
}

namespace {

// A saved project with one album named "Garden" in a temporary folder.
QString WriteProject(const QTemporaryDir& dir)
{
    // The project is written through a document of its own, so the application under test first
    // meets it as a file on disk.
    CMainDoc document(false);
    document.OnNewDocument();
    document.GetProject().GetAlbum(0)->SetName(QStringLiteral("Garden"));
    const QString path = dir.filePath(QStringLiteral("garden.ovt"));
    // EXPECT and not ASSERT, because ASSERT works only in functions that return void; after a
    // failed save the path is still returned.
    EXPECT_TRUE(document.OnSaveDocument(path));
    return path;
}

QString CurrentAlbumName(CKestrovaApp& app)
{
    // With no album the result is an empty name, so a comparison fails cleanly instead of
    // following a null pointer.
    CAlbum* album = app.GetDocument()->GetProject().GetAlbum(0);
    return album ? album->GetName() : QString();
}

} // namespace

TEST(KestrovaApp, FrameChannelsLeftByAKilledRunGoAtTheStart)
{
    // A run killed during an external encode leaves its frame channel's shared objects.
    const std::string name = testsupport::UniqueName("left-by-a-killed-run.ovs");
    // Matches the unique name anywhere in an entry, so a prefix or suffix added to it does not
    // hide an object, and objects of other programs are left out of the count.
    const auto objects = [&] {
        return QDir(QStringLiteral("/dev/shm"))
            .entryList(QDir::Files | QDir::System | QDir::Hidden)
            .filter(QString::fromStdString(name));
    };
    // The child reports over this pipe that its channel is open; without that the parent could
    // count the objects before they exist.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    testsupport::ChildProcess killed([&] {
        CIPC channel;
        if (channel.Open(name.c_str(), 16, true) != 1)
            return 1;
        [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
        // The child must never return from here: leaving normally would destroy the channel, and
        // the test needs one whose owner had no chance to tidy up.
        for (;;)
            ::pause();
    });
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // Counted while their server lives: once it is dead any other program's start may sweep them.
    ASSERT_EQ(objects().size(), 2);
    ::kill(killed.Pid(), SIGKILL);
    // Also makes sure the child is really gone before the application starts; -1 tells an end by
    // signal from an exit code.
    EXPECT_EQ(killed.Wait(), -1);

    // The record is shared between the test and the application's file dialogs: the test queues
    // answers in it and reads back the calls.
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(objects(), QStringList());
}

TEST(KestrovaApp, StartsWithANewProject)
{
    WriteSettingInt(QStringLiteral("CheckUpdate"), 1);
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    int updateChecks = 0;
    CKestrovaApp app(TestOptions(dialog, &updateChecks));
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // A project without a file has a fixed text in the title where a saved one shows its file
    // name.
    EXPECT_EQ(frame->windowTitle(), LoadUiText(10265) + QStringLiteral(" - ") + LoadUiText(0xE000));
    EXPECT_EQ(app.GetDocument()->GetProject().GetAlbumCount(), 1);
    EXPECT_TRUE(app.GetDocument()->IsUnchanged());
    EXPECT_EQ(updateChecks, 1);
    EXPECT_GE(frame->menuBar()->actions().size(), 6);
    EXPECT_EQ(GetSettingString(QStringLiteral("BaseDir")), GetExeFolder());

    // With the check switched off, no check starts.
    WriteSettingInt(QStringLiteral("CheckUpdate"), 0);
    // The first object stays in scope until the test ends, so it is shut down by hand before the
    // second one starts.
    app.ExitInstance();
    CKestrovaApp second(TestOptions(dialog, &updateChecks));
    ASSERT_TRUE(second.InitInstance({}));
    // Both applications count into the same variable, so a remaining 1 means that the second start
    // added nothing.
    EXPECT_EQ(updateChecks, 1);
}

TEST(KestrovaApp, TheUpdateCheckEndsWithTheApplicationEvenWhenTheStartFails)
{
    // A start-up step that refuses: the program ends at once.
    class RefusedStart : public CKestrovaApp {
    public:
        using CKestrovaApp::CKestrovaApp;
        // The operand order matters: the real steps run first and only their result is thrown
        // away. With false in front they would be skipped, and there would be no started check
        // left to end.
        bool PrepareStartup() override { return CKestrovaApp::PrepareStartup() && false; }
    };
    WriteSettingInt(QStringLiteral("CheckUpdate"), 1);
    for (const bool refused : {true, false}) {
        auto dialog = std::make_shared<ScriptedFileDialog::Record>();
        int started = 0;
        int stopped = 0;
        CKestrovaApp::Options options = TestOptions(dialog, &started);
        // The counter is captured by reference and is declared before the application, so it is
        // still alive when the application's destructor calls this.
        options.stopUpdateCheck = [&stopped] { ++stopped; };
        if (refused) {
            RefusedStart app(std::move(options));
            EXPECT_EQ(app.Run({}), CKestrovaApp::kStartFailed);
            EXPECT_EQ(app.GetMainFrame(), nullptr);
            // Read while the object still exists, so it is Run itself that ended the check, not
            // the destructor.
            EXPECT_EQ(stopped, 1) << "the exit steps did not run";
        } else {
            // Started, then gone without its exit steps (an exception on the way out).
            CKestrovaApp app(std::move(options));
            ASSERT_TRUE(app.InitInstance({}));
            // A successful start leaves the check running; the count may rise only when the object
            // goes at the closing brace.
            EXPECT_EQ(stopped, 0);
        }
        EXPECT_EQ(started, 1);
        // Read after the object is destroyed. In the refused case it was 1 already, so this also
        // shows that the destructor does not stop the check a second time.
        EXPECT_EQ(stopped, 1);
    }
}

TEST(KestrovaApp, OpensTheProjectGivenOnTheCommandLine)
{
    QTemporaryDir dir;
    const QString path = WriteProject(dir);
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({path}));
    EXPECT_EQ(app.GetDocument()->GetPathName(), path);
    EXPECT_EQ(CurrentAlbumName(app), "Garden");
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), QStringLiteral("garden.ovt - ") + LoadUiText(0xE000));
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(app.GetRecentFileList().GetPaths().value(0), path);
}

TEST(KestrovaApp, AProjectThatCannotBeOpenedLeavesANewOneAndSaysSo)
{
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("junk.ovt")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a project");
    junk.close();
    // A file that is not there is named; one that is there and cannot be read is not.
    const std::pair<QStringList, QString> cases[] = {
        {{dir.filePath(QStringLiteral("missing.ovt"))}, FormatUiText(0xF104, dir.filePath(QStringLiteral("missing.ovt")))},
        {{junk.fileName()}, LoadUiText(0xF101)},
        {{QStringLiteral("-BURN"), dir.filePath(QStringLiteral("x"))}, FormatUiText(0xF104, dir.filePath(QStringLiteral("x")))},
    };
    for (const auto& [arguments, text] : cases) {
        // Created before the application because the message comes up inside InitInstance, and an
        // unanswered modal box would hold the test there.
        BoxAnswerer boxes(IDOK);
        auto dialog = std::make_shared<ScriptedFileDialog::Record>();
        CKestrovaApp app(TestOptions(dialog));
        ASSERT_TRUE(app.InitInstance(arguments));
        EXPECT_TRUE(app.GetDocument()->GetPathName().isEmpty());
        EXPECT_EQ(app.GetDocument()->GetProject().GetAlbumCount(), 1);
        // Exactly one box, also for -BURN: the unknown flag brings no message of its own, only the
        // file it left to be opened does. ASSERT guards the index below.
        ASSERT_EQ(boxes.texts.size(), 1u) << arguments.join(' ').toStdString();
        EXPECT_EQ(boxes.texts[0], text);
    }
}

TEST(KestrovaApp, BurnStartSetsTheOutputFolder)
{
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({QStringLiteral("-burn"), QStringLiteral("/data/out")}));
    // The folder after the flag must not be taken for a project to open.
    EXPECT_TRUE(app.GetDocument()->GetPathName().isEmpty());
    QCoreApplication::processEvents(); // the folder arrives posted
    // The folder is stored with a closing slash: "/data/out" becomes "/data/out/".
    EXPECT_EQ(app.GetDocument()->GetProject().GetBurnInfo()->GetOutputFolder(), "/data/out/");
}

TEST(KestrovaApp, OpenDialogStartsInTheRememberedProjectsFolder)
{
    QTemporaryDir dir;
    const QString path = WriteProject(dir);
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({}));
    CProject& project = app.GetDocument()->GetProject();
    // Changes the project, so that a later open has to ask about saving. It also makes the group
    // count 2, which shows below that the cancelled open kept this project.
    project.AddNewGroup(QStringLiteral("Kept"));

    // Cancelled: nothing changes.
    app.GetMainFrame()->Execute(ID_FILE_OPEN);
    // No answer was queued, and the scripted dialog then acts as cancelled.
    ASSERT_EQ(dialog->calls.size(), 1u);
    EXPECT_TRUE(dialog->calls[0].open);
    EXPECT_EQ(dialog->calls[0].title, LoadUiText(0xF000));
    EXPECT_EQ(project.GetGroupCount(), 2);

    // Chosen (without saving the changed project): opened, and its folder remembered.
    dialog->answers.push_back(path);
    {
        // Answering No drops the added group; the scope ends the answerer before the last open,
        // where no question is expected.
        BoxAnswerer boxes(IDNO);
        app.GetMainFrame()->Execute(ID_FILE_OPEN);
        EXPECT_EQ(boxes.texts.size(), 1u); // the save question
    }
    EXPECT_EQ(CurrentAlbumName(app), "Garden");
    // No answer is left, so this third dialog is cancelled as well; it is opened just to see the
    // folder it starts in.
    app.GetMainFrame()->Execute(ID_FILE_OPEN);
    ASSERT_EQ(dialog->calls.size(), 3u);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog->calls[2].startFolder).canonicalPath(), QDir(dir.path()).canonicalPath());

}

TEST(KestrovaApp, AFileThatCannotBeOpenedKeepsTheOpenProject)
{
    QTemporaryDir dir;
    const QString path = WriteProject(dir);
    // A damaged project: a real one cut short, and a file that is no project at all.
    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    // Half of a real project begins correctly and fails partway through loading, while "junk" is
    // wrong from its first bytes.
    const std::pair<const char*, QByteArray> damaged[] = {{"cut.ovt", bytes.left(bytes.size() / 2)},
                                                          {"junk.ovt", "junk"}};
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({path}));
    // Both files are tried on the same running application, so the second round also shows that
    // the first failure left it usable.
    for (const auto& [name, content] : damaged) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        dialog->answers.push_back(file.fileName());
        BoxAnswerer boxes(IDOK);
        app.GetMainFrame()->Execute(ID_FILE_OPEN);
        // One box means just the error: the open project is unmodified, so no save question comes
        // before it.
        ASSERT_EQ(boxes.texts.size(), 1u) << name;
        EXPECT_EQ(boxes.texts[0], LoadUiText(0xF101));
        EXPECT_EQ(app.GetDocument()->GetPathName(), path) << name;
        EXPECT_EQ(CurrentAlbumName(app), "Garden") << name;
        EXPECT_FALSE(app.GetDocument()->IsModified()) << name;
        // The slide list shows the album put back, not the one that went.
        CPanelMainList* list = app.GetMainView()->GetPanelMgr()->GetMainPanel()->GetCurrentList();
        ASSERT_NE(list, nullptr);
        // Compared by address, because an equal name would not show whether the list still holds
        // an album object from before the failed open.
        EXPECT_EQ(list->GetAlbum(), app.GetDocument()->GetProject().GetAlbum(0)) << name;
    }
}

TEST(KestrovaApp, SaveAsksForAFileAndTheRecentListOpensItAgain)
{
    QTemporaryDir dir;
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({}));
    app.GetDocument()->GetProject().GetAlbum(0)->SetName(QStringLiteral("Holiday"));
    app.GetDocument()->GetProject().NotifyChanged();
    const QString path = dir.filePath(QStringLiteral("holiday.ovt"));
    dialog->answers.push_back(path);
    // The project has no path yet, so a plain Save has to ask for one; the record marks the call
    // as a save by open being false.
    app.GetMainFrame()->Execute(ID_FILE_SAVE);
    ASSERT_EQ(dialog->calls.size(), 1u);
    EXPECT_FALSE(dialog->calls[0].open);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(app.GetDocument()->IsModified());
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), QStringLiteral("holiday.ovt - ") + LoadUiText(0xE000));
    EXPECT_EQ(app.GetRecentFileList().GetPaths().value(0), path);

    // The project was just saved, so New replaces it without a question and no BoxAnswerer is set
    // up here.
    app.GetMainFrame()->Execute(ID_FILE_NEW);
    EXPECT_NE(CurrentAlbumName(app), "Holiday");
    // The first recent entry is the file just saved, and it opens without a file dialog.
    app.GetMainFrame()->Execute(ID_FILE_MRU_FILE1);
    EXPECT_EQ(CurrentAlbumName(app), "Holiday");
    EXPECT_EQ(app.GetDocument()->GetPathName(), path);
    // Ends the first run before the next object is built, which then has to find the list in the
    // stored settings.
    app.ExitInstance();

    // The list outlives the program.
    CKestrovaApp next(TestOptions(dialog));
    ASSERT_TRUE(next.InitInstance({}));
    EXPECT_EQ(next.GetRecentFileList().GetPaths().value(0), path);
}

TEST(KestrovaApp, ClosingAChangedProjectAsksToSave)
{
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({}));
    app.GetDocument()->GetProject().AddNewGroup(QStringLiteral("Changed"));
    {
        BoxAnswerer cancel(IDCANCEL);
        // close() gives false when the window refuses to close, which is how Cancel reaches the
        // caller.
        EXPECT_FALSE(app.GetMainFrame()->close());
        EXPECT_EQ(cancel.texts.size(), 1u);
    }
    EXPECT_TRUE(app.GetMainFrame()->isVisible());
    // The Cancel answerer is gone by now, so this one alone replies; No closes the window and
    // discards the change.
    BoxAnswerer discard(IDNO);
    EXPECT_TRUE(app.GetMainFrame()->close());
}

#include "../controls/ReviewPictures.h"

TEST(KestrovaApp, ReviewPicturesOfTheWindowAndItsMenu)
{
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    // A fixed size keeps the saved pictures comparable from run to run.
    frame->resize(1000, 700);
    EXPECT_TRUE(review::Save(review::Grab(*frame), QStringLiteral("main_window"), QStringLiteral("app")));
    for (int i = 0; i < frame->GetMenu().ItemCount(); ++i) {
        CCtrlMenu* popup = frame->GetMenu().PopupAt(i);
        ASSERT_NE(popup, nullptr);
        // popup() returns at once, unlike exec(), so the open menu can be pictured from the same
        // loop.
        popup->Menu()->popup(QPoint(0, 0));
        EXPECT_TRUE(review::Save(review::Grab(*popup->Menu()), QStringLiteral("main_menu_%1").arg(i),
                                 QStringLiteral("app")));
        // Hidden before the next one opens, so that a single menu is up at a time.
        popup->Menu()->hide();
    }
}
