// The web bar and the web road over the test uploaders, a stand-in web panel and an
// in-memory secret store: the checks before anything starts, the jobs they make, and the
// road end to end through the job progress dialog.
#include "bars/BarWeb.h"

#include "controls/CtrlLabel.h"
#include "controls/CtrlMenu.h"
#include "controls/CtrlTabPanel.h"
#include "controls/FileDialogs.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/BurnInfo.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "dialogs/DlgPref.h"
#include "output/AviEngine.h"
#include "output/UploadEngine.h"
#include "output/UploadMgr.h"
#include "output/WebEngine.h"
#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"
#include "tests/controls/FileDialogAnswer.h"
#include "tests/controls/LayoutChecks.h"
#include "tests/controls/QStringPrint.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/AppContext.h"
#include "util/PathUtil.h"
#include "util/ServiceLogin.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The web panel as the bar sees it.
class FakePanel : public QWidget, public IWebLoginPanel {
public:
    // Either pointer may be null, which lets a caller ask for the service name alone.
    QString GetLogin(QString* u, QString* p) const override
    {
        if (u)
            *u = user;
        if (p)
            *p = password;
        return service;
    }
    // Stores the login through the program's own function, so the test can look for the password
    // in the secret store afterwards.
    void SaveLogin() override { SaveServiceLogin(service, user, password); }
    void EnableControls(bool enable) override { enabled = enable; }

    QString service = QStringLiteral("PhotoShare");
    QString user = QStringLiteral("anna");
    // An unusual text on purpose: a later test searches the written files for it, and a common
    // word could turn up there by chance.
    QString password = QStringLiteral("pw-7Hq2");
    bool enabled = false;
};

// The bar with its boxes, video choice and page opening answered by the test.
class TestBar : public CBarWeb {
public:
    using CBarWeb::CBarWeb;

    std::vector<QString> asked;
    // A box beyond the prepared answers gets No, so an unexpected question cannot block the run;
    // it still shows up in the list of asked texts.
    std::vector<int> answers; // taken in order; IDNO when none is left
    QStringList offered;
    QString choice;
    std::vector<QString> opened;

protected:
    // Records the text before answering, so that the order of boxes can be compared even when no
    // answer was prepared.
    int Ask(const QString& text, const QString&, unsigned) override
    {
        asked.push_back(text);
        if (answers.empty())
            return IDNO;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    // An empty choice, the default, stands for a cancelled dialog.
    QString ChooseVideo(const QStringList& names) override
    {
        offered = names;
        return choice;
    }
    void OpenPage(const QString& address) override { opened.push_back(address); }
};

// Builds the surroundings a web bar needs: an uploader plugin in a folder of its own, a secret
// store in memory, a document with a current album, and a web panel registered in the application
// context. Tests create their bars after this, and the bars go before the fixture's members do.
class BarWebTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The plugin is copied into a temporary folder so that the manager finds this one uploader
        // library and nothing else that lies beside the built plugins.
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) +
                                    QStringLiteral("/../testplugins/test_uploader_first.so"),
                                plugins.filePath(QStringLiteral("first.so"))));
        uploaders = std::make_unique<CUploadMgr>(plugins.path());
        // The secret store is replaced before any login is saved, which keeps test passwords out
        // of the user's real store.
        platform::SetCurrentSecretStore(store);
        // With this set, rendering picks MPEG without asking, so the result does not depend on the
        // codecs installed on the machine.
        WriteSettingInt(QStringLiteral("UseMpegOnly"), 1);
        document = std::make_unique<CMainDoc>(true);
        document->OnNewDocument();
        CProject& project = document->GetProject();
        ASSERT_NE(project.GetAlbum(0), nullptr);
        project.SetCurrentAlbum(project.GetAlbum(0));
        // The trailing separator lets the tests form file paths by plain joining, as in output +
        // "Video.mpg".
        output = EnsureTrailingBackslash(work.filePath(QStringLiteral("out")));
        // The bar reaches the panel through this slot, so it is filled before a test makes a bar.
        GetAppContext().SetWindow(CAppContext::kSlotPanelWeb, &panel, 0);
        Fresh();
    }
    // Two slides of 1.2 s with 0.4 s transitions (longer than ClipHost's 2 seconds), no
    // output folder on disk, the panel's first service with a login.
    void Fresh()
    {
        // Also called between the cases of a table test, so it resets whatever a case may have
        // changed: the slides, the output folder and the panel's login.
        CAlbum* album = document->GetProject().GetAlbum(0);
        album->RemoveAllSlides();
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        const QString path = work.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(picture.save(path));
        for (int i = 0; i < 2; ++i) {
            CSlide slide;
            slide.SetTransitionDuration(0.4);
            // Two slides of 1.2 s make 2.4 s, and even with one overlap of 0.4 s taken off 2.0 s
            // would be left, so the album's exact length rests on how it counts its transitions.
            slide.SetDisplayDuration(1.2);
            slide.AddItem(CImage(path));
            album->AddSlide(slide);
        }
        QDir(output).removeRecursively();
        // A case may have put a plain file where the folder belongs, and removing a directory does
        // not clear that. The path is cleaned first because a file cannot be addressed with a
        // trailing slash.
        QFile::remove(QDir::cleanPath(output));
        Output()->SetOutputFolder(output);
        panel.service = QStringLiteral("PhotoShare");
        panel.user = QStringLiteral("anna");
        panel.password = QStringLiteral("pw-7Hq2");
    }
    void TearDown() override
    {
        // The slot is emptied first, so that nothing reaches the panel through the context while
        // the document is taken down.
        GetAppContext().SetWindow(CAppContext::kSlotPanelWeb, nullptr, 0);
        document.reset();
        platform::SetCurrentSecretStore(nullptr);
        // An empty function takes away any replacement for the file dialog that a test left
        // behind.
        controls::SetFileDialogExec({});
    }
    CBurnInfo* Output() { return document->GetProject().GetBurnInfo(); }
    std::unique_ptr<TestBar> MakeBar(int mode)
    {
        auto bar = std::make_unique<TestBar>(nullptr, uploaders.get());
        // The mode constants count up in step with the radio button ids, so the id is the first id
        // plus the mode.
        bar->OnMode(CBarWeb::kIdRenderOnly + mode);
        return bar;
    }
    // Makes the web video alone where no uploader is installed (the web panel then names no
    // service): the one box says that it is made. The bar, for further checks.
    std::unique_ptr<TestBar> RenderWithoutUploaders()
    {
        // The manager scans an empty folder, which gives the state of an installation without
        // uploaders.
        noUploaders = std::make_unique<CUploadMgr>(noPlugins.path());
        panel.service.clear();
        auto bar = std::make_unique<TestBar>(nullptr, noUploaders.get());
        bar->OnMode(CBarWeb::kIdRenderOnly);
        // Answers the closing message; without it the box would be recorded but answered with No.
        bar->answers = {IDOK};
        bar->OnGo();
        // Comparing the whole list also proves that no other box appeared, such as a complaint
        // about the missing service.
        EXPECT_EQ(bar->asked, std::vector<QString>{LoadUiText(10027)});
        return bar;
    }
    void PutFile(const QString& name, int size)
    {
        // Fresh leaves no output folder on disk, so it has to be made before a file can be put in
        // it.
        QDir().mkpath(output);
        QFile file(output + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'v'));
    }
    // Asks the uploader library itself what it was last given, and through the pointer how many
    // calls it has had.
    std::string LastUpload(int* calls) const
    {
        // RTLD_NOLOAD yields a handle only if the library is already loaded. The answer therefore
        // comes from the same copy that did the upload, not from a new one with empty state.
        void* handle =
            ::dlopen(QFile::encodeName(plugins.filePath(QStringLiteral("first.so"))).constData(), RTLD_NOW | RTLD_NOLOAD);
        auto last = reinterpret_cast<const char* (*)(int*)>(::dlsym(handle, "GetLastUpload"));
        // The text is copied into a string before the handle is given back, as the pointer leads
        // into the library's memory.
        std::string text = last(calls);
        ::dlclose(handle);
        return text;
    }

    // Declared ahead of the upload manager so that it is destroyed after it; the plugin file stays
    // on disk as long as the manager exists.
    QTemporaryDir plugins;
    QTemporaryDir work;
    QString output;
    std::unique_ptr<CUploadMgr> uploaders;
    QTemporaryDir noPlugins;
    std::unique_ptr<CUploadMgr> noUploaders;
    // Shared with the platform layer, which lets a test look into the very store the program
    // writes to.
    std::shared_ptr<platform::MemorySecretStore> store = std::make_shared<platform::MemorySecretStore>();
    std::unique_ptr<CMainDoc> document;
    FakePanel panel;
};

// Each case spoils one condition of a project that is otherwise ready, then expects that no job is
// made and that exactly the listed boxes appear.
TEST_F(BarWebTest, ChecksStopTheRoadBeforeAnyJobWithTheirOwnBox)
{
    struct Case {
        const char* name;
        int mode;
        std::function<void(BarWebTest&)> arrange;
        std::vector<unsigned> boxes; // texts of the boxes shown, in order
        std::vector<int> answers;
        // Guards the user's data: after a No, the file that was in the way must still be there.
        QString stays; // a file the answers keep, in the output folder (".": in its place)
    };
    const Case cases[] = {
        {"too long for the service", CBarWeb::kModeRender,
         [](BarWebTest& t) { t.panel.service = QStringLiteral("ClipHost"); }, {10529}, {}, {}},
        {"no password", CBarWeb::kModeRenderUpload, [](BarWebTest& t) { t.panel.password.clear(); }, {10531}, {}, {}},
        {"no user", CBarWeb::kModeUpload, [](BarWebTest& t) { t.panel.user.clear(); }, {10530}, {}, {}},
        {"no slides", CBarWeb::kModeRender,
         [](BarWebTest& t) { t.document->GetProject().GetAlbum(0)->RemoveAllSlides(); }, {10038}, {}, {}},
        {"empty output folder", CBarWeb::kModeUpload, [](BarWebTest& t) { QDir().mkpath(t.output); }, {10528}, {}, {}},
        {"missing output folder", CBarWeb::kModeUpload, [](BarWebTest&) {}, {10029}, {}, {}},
        {"a video larger than the service takes", CBarWeb::kModeUpload,
         [](BarWebTest& t) {
             // The size check is reached only with a file in the folder and a service that has a
             // limit; 2001 bytes are enough to go over the one of ClipHost.
             t.panel.service = QStringLiteral("ClipHost");
             t.PutFile(QStringLiteral("big.mpg"), 2001);
         },
         {10526}, {}, {}},
        {"an existing video kept", CBarWeb::kModeRender,
         [](BarWebTest& t) { t.PutFile(QStringLiteral("Video.mpg"), 10); }, {10066}, {IDNO},
         QStringLiteral("Video.mpg")},
        {"a file in place of the folder kept", CBarWeb::kModeRender,
         [](BarWebTest& t) {
             // Cleaning the path drops the trailing slash, so a plain file is created under the
             // very name the folder should have.
             QFile file(QDir::cleanPath(t.output));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         {10044}, {IDNO}, QStringLiteral(".")},
        {"no upload service to render for", CBarWeb::kModeRenderUpload,
         [](BarWebTest& t) { t.panel.service.clear(); }, {10881}, {}, {}},
        {"no upload service to upload to", CBarWeb::kModeUpload,
         [](BarWebTest& t) {
             t.panel.service.clear();
             // The video is there so that the missing service is the one thing left to complain
             // about; an empty folder would bring up a different box.
             t.PutFile(QStringLiteral("a.mpg"), 10);
         },
         {10881}, {}, {}},
        {"a service that is gone", CBarWeb::kModeRenderUpload,
         [](BarWebTest& t) { t.panel.service = QStringLiteral("Gone"); }, {10881}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets first, because the case before may have cleared the login, emptied the album or
        // put a file in place of the folder.
        Fresh();
        c.arrange(*this);
        auto bar = MakeBar(c.mode);
        bar->answers = c.answers;
        std::vector<std::unique_ptr<CAsyncThread>> jobs;
        EXPECT_FALSE(bar->PrepareJobs(jobs));
        EXPECT_TRUE(jobs.empty());
        // An assertion, not an expectation, since the loop below indexes both lists with the same
        // counter.
        ASSERT_EQ(bar->asked.size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            // The boxes have their placeholders filled in, so only the part before the first '%'
            // can be compared. A text such as "Replace %1?" would be checked as "Replace ".
            const QString expected = LoadUiText(c.boxes[i]).section(QLatin1Char('%'), 0, 0);
            EXPECT_TRUE(bar->asked[i].startsWith(expected)) << bar->asked[i].toStdString();
        }
        if (!c.stays.isEmpty()) {
            const QString kept = c.stays == QLatin1String(".") ? QDir::cleanPath(output) : output + c.stays;
            EXPECT_TRUE(QFileInfo(kept).isFile()) << kept.toStdString();
        }
    }
}

// Uses the job types to tell the modes apart, and the video file in the project's burn settings to
// tell which file the jobs will work on.
TEST_F(BarWebTest, PreparedJobsFollowTheModeAndTheOutputFolder)
{
    // Upload only with one video: no choice, the upload job gets it.
    PutFile(QStringLiteral("holiday.AVI"), 100);
    auto bar = MakeBar(CBarWeb::kModeUpload);
    std::vector<std::unique_ptr<CAsyncThread>> jobs;
    ASSERT_TRUE(bar->PrepareJobs(jobs));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(dynamic_cast<CUploadEngine*>(jobs[0].get()), nullptr);
    // An empty list shows that the choice was never put to the user, as a single video leaves
    // nothing to choose.
    EXPECT_TRUE(bar->offered.isEmpty());
    EXPECT_EQ(Output()->GetVideoFile(), output + QStringLiteral("holiday.AVI"));

    // Several: the choice offers MPEG files first; a cancelled choice makes no job.
    PutFile(QStringLiteral("a.mpg"), 100);
    // No choice has been set on the bar yet, so the dialog counts as cancelled and the preparation
    // fails.
    EXPECT_FALSE(bar->PrepareJobs(jobs));
    // The order is more than alphabetical luck in intent: MPEG files lead, and the upper-case AVI
    // follows under its name as it is on disk.
    EXPECT_EQ(bar->offered, (QStringList{QStringLiteral("a.mpg"), QStringLiteral("holiday.AVI")}));
    bar->choice = QStringLiteral("a.mpg");
    ASSERT_TRUE(bar->PrepareJobs(jobs));
    EXPECT_EQ(Output()->GetVideoFile(), output + QStringLiteral("a.mpg"));

    // Render and upload: MPEG without a question while "UseMpegOnly" is set.
    auto both = MakeBar(CBarWeb::kModeRenderUpload);
    ASSERT_TRUE(both->PrepareJobs(jobs));
    // The vector still held the upload job from the step before. A count of two therefore shows
    // that preparing replaces the old jobs and does not add to them.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_NE(dynamic_cast<CWebEngine*>(jobs[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<CUploadEngine*>(jobs[1].get()), nullptr);
    EXPECT_TRUE(both->asked.empty());
    // The name is the program's own for a rendered video. The two files already in the folder do
    // not clash with it, which is why no question about overwriting came up.
    EXPECT_EQ(Output()->GetVideoFile(), output + QStringLiteral("Video.mpg"));

    // Without it the web codecs make an AVI file; lacking them, the user hears of better
    // codecs and No keeps MPEG.
    WriteSettingInt(QStringLiteral("UseMpegOnly"), 0);
    // Whether suitable codecs exist depends on the machine, so the test asks first and then
    // expects the matching one of two outcomes.
    const bool codecs = SelectWebCodecs(nullptr, nullptr) != 0;
    auto asking = MakeBar(CBarWeb::kModeRender);
    // No answer was prepared, so a question about codecs is answered with No; the preparation must
    // still succeed and fall back to MPEG.
    ASSERT_TRUE(asking->PrepareJobs(jobs));
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_EQ(Output()->GetVideoFile(), output + (codecs ? QStringLiteral("Video.avi") : QStringLiteral("Video.mpg")));
    EXPECT_EQ(asking->asked, codecs ? std::vector<QString>{} : std::vector<QString>{LoadUiText(10537)});
}

// A web video goes into the folder chosen, whose name may hold a '\', and nowhere else.
TEST_F(BarWebTest, TheWebVideoIsMadeInTheChosenFolderAsItIsNamed)
{
    const QString chosen = work.filePath(QStringLiteral("my\\web"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    Output()->SetOutputFolder(chosen);
    const std::unique_ptr<TestBar> bar = RenderWithoutUploaders();
    EXPECT_EQ(Output()->GetVideoFile(), chosen + QStringLiteral("/Video.mpg"));
    EXPECT_GT(QFileInfo(chosen + QStringLiteral("/Video.mpg")).size(), 0);
    // A folder "my" would exist only if the name had been split at the backslash.
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("my"))));
}

TEST_F(BarWebTest, WithoutAnUploaderTheWebVideoIsStillMadeInTheChosenFolder)
{
    const std::unique_ptr<TestBar> bar = RenderWithoutUploaders();
    EXPECT_GT(QFileInfo(output + QStringLiteral("Video.mpg")).size(), 0);
    // The button is enabled again once the work has ended, so the user can start another run.
    EXPECT_TRUE(bar->GetGoButton()->isEnabled());
}

// Runs real jobs, not just their preparation: the album is rendered, the file is handed to the
// test uploader, and the one remaining question is whether to open the page.
TEST_F(BarWebTest, TheRoadRendersUploadsAndOffersOnlyTheWebPage)
{
    auto bar = MakeBar(CBarWeb::kModeRenderUpload);
    bar->answers = {IDYES}; // open the uploaded video's page
    bar->OnGo();
    ASSERT_EQ(bar->asked.size(), 1u);
    EXPECT_EQ(bar->asked[0], LoadUiText(10532));
    // The address comes from the uploader's answer, so this shows that it travelled through the
    // job back to the bar.
    EXPECT_EQ(bar->opened, (std::vector<QString>{QStringLiteral("https://photos.example/v/1")}));
    const QString video = output + QStringLiteral("Video.mpg");
    EXPECT_TRUE(QFileInfo(video).size() > 0);
    int calls = 0;
    // The uploader joins what it received with '|': its own name, the file, the user and the
    // password.
    EXPECT_EQ(LastUpload(&calls), "first|" + video.toStdString() + "|anna|pw-7Hq2");
    EXPECT_TRUE(bar->GetGoButton()->isEnabled());

    // The remembered password lives in the secret store only: no file the program wrote holds it.
    EXPECT_TRUE(store->Contains(QStringLiteral("PhotoShare")) || store->Count() == 1u);
    // The settings files lie outside the work folder and are added by hand; the iterator below
    // then collects everything written under the work folder, the video and its by-products
    // included.
    QStringList files{platform::SettingsStore::ProfilePath(), platform::SettingsStore::ForeignPath()};
    for (QDirIterator it(work.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    for (const QString& path : files) {
        QFile file(path);
        // A settings file that does not exist cannot hold the password, so a failed open is passed
        // over.
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains("pw-7Hq2")) << path.toStdString();
        }
    }

    // A failing or oddly answering uploader ends the road as failed, with the job's text first.
    for (const char* user : {"fail", "odd"}) {
        SCOPED_TRACE(user);
        panel.user = QString::fromLatin1(user);
        auto failing = MakeBar(CBarWeb::kModeUpload);
        QString shown;
        // Has to be set up before the road starts, because the error box is modal and the call
        // does not return until it is closed.
        dlgtest::ModalAnswer<CCtrlMsgBox> error([&](CCtrlMsgBox& box) {
            shown = box.text();
            box.Buttons().front()->click();
        });
        failing->OnGo();
        EXPECT_TRUE(error.used);
        EXPECT_FALSE(shown.isEmpty());
        // The detailed text appears in a message box of the job itself; the bar adds a single box
        // of its own afterwards and opens no page.
        ASSERT_EQ(failing->asked.size(), 1u);
        EXPECT_EQ(failing->asked[0], LoadUiText(10023));
        EXPECT_TRUE(failing->opened.empty());
    }
}

// Follows one bar through its mode buttons and its folder controls, checking that the project and
// the bar stay in step.
TEST_F(BarWebTest, ModesFolderAndReview)
{
    auto bar = MakeBar(CBarWeb::kModeRenderUpload);
    EXPECT_EQ(bar->GetRadio(1)->text(), LoadUiText(10045).arg(QStringLiteral("PhotoShare")));
    EXPECT_EQ(bar->GetFolderEdit()->text(), output);
    EXPECT_TRUE(bar->GetDefaultFolderButton()->isEnabled());
    // The bar enters itself into the context on creation; the test did nothing for it.
    EXPECT_EQ(GetAppContext().GetWindow(CAppContext::kSlotBarWeb), bar.get());
    EXPECT_EQ(GetAppContext().GetRouteFlag(CAppContext::kSlotBarWeb), 1);

    // The codec question never becomes a mode.
    bar->OnCodecsQuestion();
    // The codec question is the fourth button in the radio group but only gives information, so
    // the mode and the checked button must both stay as they were.
    EXPECT_EQ(bar->GetMode(), CBarWeb::kModeRenderUpload);
    EXPECT_EQ(bar->GetRadio(1)->GetCheck(), 1);
    EXPECT_EQ(bar->GetRadio(3)->GetCheck(), 0);
    EXPECT_TRUE(bar->opened.empty());
    bar->OnMode(CBarWeb::kIdUploadOnly);
    EXPECT_EQ(bar->GetFolderCaption()->GetText(), LoadUiText(10021));
    EXPECT_TRUE(panel.enabled);

    bar->resize(760, 190);
    bar->show();
    EXPECT_TRUE(review::Save(review::Grab(*bar), QStringLiteral("web-bar"), QStringLiteral("bars")));

    // Browse sets the project's folder (the project changes); the default button resets it.
    const QString chosen = work.filePath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    // Cleared just before browsing, so a set flag afterwards can only come from the change of
    // folder.
    document->SetModifiedFlag(false);
    {
        // The prepared answer holds for this block only, which lets the next block answer the same
        // dialog with another folder.
        filedialogtest::FileDialogAnswer answer(chosen);
        bar->OnBrowse();
    }
    EXPECT_EQ(Output()->GetOutputFolder(), EnsureTrailingBackslash(chosen));
    EXPECT_TRUE(document->IsModified());
    // A '\' in the chosen folder's name is part of it.
    const QString named = work.filePath(QStringLiteral("my\\videos"));
    QDir().mkpath(named);
    {
        filedialogtest::FileDialogAnswer answer(named);
        bar->OnBrowse();
    }
    // Only a separator is added at the end; the backslash inside the name must not turn into a
    // slash.
    EXPECT_EQ(Output()->GetOutputFolder(), named + QLatin1Char('/'));
    bar->OnDefaultFolder();
    // Receives whether the folder is the default one, which is how the reset can be checked
    // without knowing the default path.
    int isDefault = 0;
    Output()->GetOutputFolder(&isDefault);
    EXPECT_EQ(isDefault, 1);
    // With the default in force there is nothing to reset, so the button is disabled.
    EXPECT_FALSE(bar->GetDefaultFolderButton()->isEnabled());
}

// The folder caption of every mode shows on its one line, and the radios show their whole
// texts, in the bar of an 800 x 600 window and of a wide one.
TEST_F(BarWebTest, EveryCaptionShowsWholeInEveryMode)
{
    // A long name is the hard case, since the service name is part of a radio button's text.
    panel.service = QStringLiteral("A Rather Long Video Service");
    auto bar = MakeBar(CBarWeb::kModeRenderUpload);
    bar->UpdateServiceLabels();
    for (int width : {690, 1240}) {
        bar->resize(width, 190);
        bar->show();
        for (int mode : {CBarWeb::kIdRenderOnly, CBarWeb::kIdRenderUpload, CBarWeb::kIdUploadOnly}) {
            bar->OnMode(mode);
            // Comparing with an empty list, not just its size, makes a failure print which labels
            // were cut off.
            EXPECT_EQ(layoutcheck::ClippedLabels(*bar), QStringList()) << width << " " << mode;
            for (int i = 0; i < 4; ++i) {
                const CCtrlBtnMacRadio& radio = *bar->GetRadio(i);
                EXPECT_TRUE(radio.rect().contains(radio.CaptionRect())) << width << " " << radio.text().toStdString();
                // A caption may fit its button and the button still run under the Go button, so
                // the positions are checked as well.
                EXPECT_FALSE(radio.geometry().intersects(bar->GetGoButton()->geometry())) << i;
            }
        }
    }
    bar->OnMode(CBarWeb::kIdRenderUpload);
    bar->resize(690, 190);
    EXPECT_TRUE(review::Save(review::Grab(*bar), QStringLiteral("web-bar-800x600"), QStringLiteral("bars")));
}

// Takes the place of a slide view and keeps the hints in the order of arrival, so that a test can
// look at the last one.
class HintView : public IDocumentView {
public:
    void OnDocumentUpdate(IDocumentView*, int hint, void*) override { hints.push_back(hint); }
    std::vector<int> hints;
};

// Goes the way of a user, from the mouse click on the menu button through the popup menu to OK in
// the dialog.
TEST_F(BarWebTest, ThePreferencesOpenAtTheVideoPageAndOkRedrawsTheSlides)
{
    HintView view;
    document->AddView(&view);
    auto bar = MakeBar(CBarWeb::kModeRenderUpload);
    bar->resize(760, 190);
    bar->show();
    // Popups and simulated clicks need a window that is really on screen, so the test waits for
    // that and stops if it never happens.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    // The menu button is placed in the bar, clear of its other controls.
    CCtrlBtnMenu* button = bar->GetMenuButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), LoadUiText(10219));
    EXPECT_FALSE(button->text().isEmpty());
    EXPECT_TRUE(bar->rect().contains(button->geometry()));
    // Only direct children share the bar's coordinates; the geometry of deeper ones could not be
    // compared with the button's.
    for (QWidget* other : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != button && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(button->geometry())) << other->metaObject()->className();
        }
    }
    EXPECT_TRUE(review::Save(review::Grab(*bar), QStringLiteral("web-bar-menu"), QStringLiteral("bars")));

    // Its menu has the one command, which opens the preferences at their Video page.
    QStringList offered;
    // Queued before the click, because an open menu runs its own event loop: the timer fires
    // inside it, while the click has not returned yet.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // The commands are only collected here and compared after the click, when the menu has
        // closed.
        for (QAction* action : menu->actions())
            offered << QString::number(CCtrlMenu::CommandOf(action));
        // Making the first entry active and pressing Return runs it as a keyboard user would.
        menu->setActiveAction(menu->actions().value(0));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    int page = -1;
    // Also prepared ahead of the click. The page is read before OK is pressed, as the dialog is
    // gone afterwards.
    dlgtest::ModalAnswer<CDlgPref> answer([&](CDlgPref& dialog) {
        page = dialog.GetTabPanel()->GetActivePage();
        dialog.GetOkButton()->click();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(offered, QStringList{QString::number(CBarWeb::kCmdPreferences)});
    EXPECT_TRUE(answer.used);
    EXPECT_EQ(page, CDlgPref::kPageVideo);
    ASSERT_FALSE(view.hints.empty());
    // Only the last hint counts: other updates may come before it, but the redraw of the slides
    // must be the final word.
    EXPECT_EQ(view.hints.back(), kHintPrefSlides);
    // The view is a local object while the document belongs to the fixture and lives longer, so it
    // has to be taken off the list.
    document->RemoveView(&view);
}

} // namespace
