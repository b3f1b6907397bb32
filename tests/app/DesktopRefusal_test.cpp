// On a desktop that starts no browser and no viewer, every place of the main window that
// hands an address or a file on tells the person, naming what it could not open; on a
// desktop that takes them, nothing is said. The desktop is a stand-in for its opener on
// PATH, run as the real one is and answering by its exit status.
#include "AppTestSupport.h"
#include "app/PanelMain.h"
#include "app/PanelMgr.h"
#include "app/PanelWeb.h"
#include "bars/CtrlShell.h"
#include "bars/BarMgr.h"
#include "bars/BarWeb.h"
#include "controls/OwnerDrawButton.h"
#include "controls/CtrlBtnHover.h"
#include "controls/CtrlLabel.h"
#include "dialogs/DlgAbout.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "tests/controls/OpenerStandIn.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/UiText.h"
#include "util/WebLink.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QFile>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using desktoptest::OpenerStandIn;

constexpr int kCmdHelp = 32778;
constexpr int kCmdLinkHome = 32775;
constexpr int kCmdLinkSupport = 32772;
constexpr int kCmdLinkProduct = 32773;
constexpr int kCmdAbout = 57664;
constexpr int kCmdWebLink = 33058;
constexpr unsigned kTextAddressRefused = 10762;
constexpr unsigned kTextFileRefused = 10763;

// Answers Yes to the program's questions and OK to what it tells, keeping each text.
class Answerer {
public:
    Answerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<CCtrlMsgBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts.push_back(box->text());
            for (int wanted : {int(IDYES), int(IDOK)})
                for (CCtrlBtnMac* button : box->Buttons())
                    if (button->GetDlgCtrlID() == wanted) {
                        button->click();
                        return;
                    }
        });
        m_timer.start(5);
    }
    std::vector<QString> texts;

private:
    QTimer m_timer;
};

class DesktopRefusal : public apptest::ProgramTest {
protected:
    // The program runs from a folder of its own that holds a help file beside what the
    // build put in the program folder.
    static void SetUpTestSuite()
    {
        programFolder = new QTemporaryDir;
        const QDir built(QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")));
        for (const QString& name : built.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (name != QLatin1String("upload"))
                QFile::link(built.filePath(name), programFolder->filePath(name));
        // An upload service whose web page the web panel links to.
        QDir(programFolder->path()).mkpath(QStringLiteral("upload"));
        ASSERT_TRUE(QFile::copy(built.filePath(QStringLiteral("../testplugins/test_uploader_first.so")),
                                programFolder->filePath(QStringLiteral("upload/first.so"))));
        QDir(programFolder->path()).mkpath(QStringLiteral("help"));
        QFile help(programFolder->filePath(LoadUiText(10156)));
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
        help.write("<html><body>Help</body></html>");
        platform::SetProgramDirForTests(programFolder->path());
    }
    static void TearDownTestSuite()
    {
        platform::SetProgramDirForTests(QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")));
        delete programFolder;
    }
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        band = dynamic_cast<CBarMgr*>(app->GetMainView()->GetBarMgr());
        ASSERT_NE(band, nullptr);
        QFile video(media.filePath(kVideoName));
        ASSERT_TRUE(video.open(QIODevice::WriteOnly));
        video.write("not much of a video");
    }
    // Ends the program as a person does, its window closed.
    void EndProgram()
    {
        ProgramTest::TearDown();
        frame = nullptr;
    }

    void ShowBar(int command)
    {
        QTest::mouseClick(&band->Button(command), Qt::LeftButton);
        QApplication::processEvents();
    }
    void ClickToolButton(QToolBar* bar, int command)
    {
        for (QAction* action : bar->actions())
            if (action->data().toInt() == command) {
                auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
                ASSERT_NE(button, nullptr);
                ASSERT_TRUE(button->isVisible() && button->isEnabled());
                QTest::mouseClick(button, Qt::LeftButton);
                QApplication::processEvents();
                return;
            }
        FAIL() << "no button " << command;
    }
    static void ClickLabel(CCtrlLabel* label)
    {
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(label->isVisible());
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
        QApplication::processEvents();
    }
    template <typename T>
    static CCtrlLabel* LinkLabel(T* parent, const QString& text)
    {
        for (CCtrlLabel* label : parent->template findChildren<CCtrlLabel*>())
            if (label->IsLinkMode() && label->GetText() == text)
                return label;
        return nullptr;
    }

    // The places a person reaches, each with what it hands to the desktop.
    struct Place {
        const char* name;
        std::function<void()> reach;
        QUrl target;
    };
    std::vector<Place> Places()
    {
        const QString help = QDir::cleanPath(programFolder->filePath(LoadUiText(10156)));
        return {
            {"Help > Home Page", [this] { Choose(QStringLiteral("Help"), kCmdLinkHome); }, QUrl(LoadUiText(10390))},
            {"Help > Support", [this] { Choose(QStringLiteral("Help"), kCmdLinkSupport); }, QUrl(LoadUiText(10388))},
            {"Help > Product Page", [this] { Choose(QStringLiteral("Help"), kCmdLinkProduct); },
             MakeWebPageUrl(LoadUiText(10387))},
            {"Help > Help", [this] { Choose(QStringLiteral("Help"), kCmdHelp); }, QUrl::fromLocalFile(help)},
            {"the main panel's web link",
             [this] { ClickToolButton(app->GetMainView()->GetPanelMgr()->GetMainPanel()->GetToolBar(), kCmdWebLink); },
             QUrl(LoadUiText(10511))},
            {"the side bar's web link", [this] { ClickLabel(LinkLabel(band, LoadUiText(10540))); },
             MakeWebPageUrl(LoadUiText(10539))},
            {"a link of the About box",
             [this] {
                 dlgtest::ModalAnswer<CDlgAbout> about([this](CDlgAbout& box) {
                     CCtrlLabel* link = nullptr;
                     for (CCtrlLabel* label : box.findChildren<CCtrlLabel*>())
                         if (label->IsLinkMode() && !link)
                             link = label;
                     ClickLabel(link);
                     if (link)
                         aboutLink = QUrl(link->GetLink().isEmpty() ? link->GetText() : link->GetLink());
                     box.reject();
                 });
                 Choose(QStringLiteral("Help"), kCmdAbout);
             },
             QUrl()},
            {"the web side bar's codecs page",
             [this] {
                 ShowBar(CBarMgr::kCmdWeb);
                 CCtrlBtnMac* codecs = nullptr;
                 for (CCtrlBtnMac* button : band->WebBar().findChildren<CCtrlBtnMac*>())
                     if (button->GetDlgCtrlID() == CBarWeb::kIdCodecs)
                         codecs = button;
                 ASSERT_NE(codecs, nullptr);
                 ASSERT_TRUE(codecs->isVisible());
                 QTest::mouseClick(codecs, Qt::LeftButton);
                 QApplication::processEvents();
             },
             MakeWebPageUrl(LoadUiText(10539))},
            {"the web panel's service page",
             [this] {
                 ShowBar(CBarMgr::kCmdWeb);
                 auto* web = qobject_cast<CPanelWeb*>(app->GetMainView()->GetPanelMgr()->GetCurrentPanel());
                 ASSERT_NE(web, nullptr);
                 ClickLabel(web->GetLinkLabel());
             },
             QUrl(QStringLiteral("https://photos.example/"))},
            {"a video opened from the import bar's browser",
             [this] {
                 ShowBar(CBarMgr::kCmdImport);
                 CCtrlShell& shell = band->ImportBar().Shell();
                 shell.ShowFolder(media.path());
                 CCtrlShellFile& files = shell.File();
                 int row = -1;
                 for (std::size_t i = 0; i < files.Entries().size(); ++i)
                     if (files.Entries()[i].name == kVideoName)
                         row = int(i);
                 ASSERT_GE(row, 0);
                 QAbstractItemView* view = nullptr;
                 for (QAbstractItemView* candidate : files.findChildren<QAbstractItemView*>())
                     if (candidate->isVisible() && !qobject_cast<QHeaderView*>(candidate))
                         view = candidate;
                 ASSERT_NE(view, nullptr);
                 const QModelIndex item = view->model()->index(row, 0);
                 view->scrollTo(item);
                 const QPoint at = view->visualRect(item).center();
                 QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                 QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
                 QApplication::processEvents();
             },
             QUrl::fromLocalFile(media.filePath(kVideoName))},
        };
    }

    // The place, reached with the stand-in's answer: the one run the opener had, once the
    // program has reaped it, with the link as its one argument; what was told by then.
    void Reach(const Place& place, const OpenerStandIn& opener, bool told, const Answerer& boxes)
    {
        ASSERT_NO_FATAL_FAILURE(place.reach());
        const QUrl target = place.target.isEmpty() ? aboutLink : place.target;
        ASSERT_FALSE(target.isEmpty());
        OpenerStandIn::Run run;
        ASSERT_TRUE(opener.WaitForOneRunEnded(&run));
        EXPECT_EQ(run.arguments, QList<QByteArray>{target.toEncoded()});
        EXPECT_EQ(QUrl::fromEncoded(run.arguments.value(0)), target);
        if (told)
            ASSERT_TRUE(testsupport::WaitFor([&] { return !boxes.texts.empty(); }, 15000));
        else
            QTest::qWait(50);
    }
    // The text that tells the target was not opened, with the address or path as a person
    // would type it.
    static QString Refusal(const QUrl& target)
    {
        return target.isLocalFile() ? FormatUiText(kTextFileRefused, QDir::toNativeSeparators(target.toLocalFile()))
                                    : FormatUiText(kTextAddressRefused, target.toString());
    }

    static inline QTemporaryDir* programFolder = nullptr;
    QUrl aboutLink;
    // A folder holding a video clip under a name with a space, a quote and a line break.
    static inline const QString kVideoName = QStringLiteral("-holiday \"2\"\nclip.mpg");
    QTemporaryDir media;
    CBarMgr* band = nullptr;
};

} // namespace

TEST_F(DesktopRefusal, EveryPlaceNamesWhatTheDesktopRefused)
{
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        OpenerStandIn opener("exit 3"); // "no method available"
        Answerer boxes;
        ASSERT_NO_FATAL_FAILURE(Reach(place, opener, true, boxes));
        const QUrl target = place.target.isEmpty() ? aboutLink : place.target;
        EXPECT_EQ(boxes.texts.back(), Refusal(target));
        // The address as a person would type it, or the path, is in the text.
        const QString named = target.isLocalFile() ? target.toLocalFile() : target.toString();
        EXPECT_FALSE(named.isEmpty());
        EXPECT_TRUE(boxes.texts.back().contains(named)) << boxes.texts.back().toStdString();
    }
}

TEST_F(DesktopRefusal, ADesktopThatTakesThemSaysNothing)
{
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        OpenerStandIn opener("exit 0");
        Answerer boxes;
        ASSERT_NO_FATAL_FAILURE(Reach(place, opener, false, boxes));
        // Only the program's own question, where it asks one.
        for (const QString& text : boxes.texts)
            EXPECT_EQ(text, LoadUiText(10547));
    }
}

// Any failure of the opener is told once it comes; no opener at all is told at once.
TEST_F(DesktopRefusal, AnOpenerThatFailsOrIsMissingIsTold)
{
    const std::vector<Place> places = Places();
    const Place* const reached[] = {&places[0], &places[5]}; // Help > Home Page, the side bar's web link
    for (const Place* place : reached) {
        SCOPED_TRACE(place->name);
        {
            OpenerStandIn opener("exit 4"); // the opener failed
            Answerer boxes;
            ASSERT_NO_FATAL_FAILURE(Reach(*place, opener, true, boxes));
            EXPECT_EQ(boxes.texts, std::vector<QString>{Refusal(place->target)});
        }
        {
            OpenerStandIn none("");
            Answerer boxes;
            ASSERT_NO_FATAL_FAILURE(place->reach());
            EXPECT_EQ(boxes.texts, std::vector<QString>{Refusal(place->target)});
        }
    }
}

// An opener that stays (a browser in the foreground) took the address: the window goes on
// meanwhile, nothing is said, the program ends without waiting for it, and it is not left
// behind as a zombie once it ends.
TEST_F(DesktopRefusal, AnOpenerStillRunningTookTheAddress)
{
    OpenerStandIn opener("exec sleep 600");
    Answerer boxes;
    QElapsedTimer clicked;
    clicked.start();
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Help"), kCmdLinkHome));
    EXPECT_LT(clicked.elapsed(), 4000); // well within the time the opener has to answer
    ASSERT_TRUE(testsupport::WaitFor([&] { return opener.Runs().size() == 1; }, 10000));
    const OpenerStandIn::Run run = opener.Runs()[0];
    EXPECT_EQ(run.arguments, QList<QByteArray>{QUrl(LoadUiText(10390)).toEncoded()});

    // The window answers while the opener runs: the About box comes up and goes.
    bool aboutShown = false;
    {
        dlgtest::ModalAnswer<CDlgAbout> about([&](CDlgAbout& box) {
            aboutShown = OpenerStandIn::IsRunning(run.pid);
            box.reject();
        });
        ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Help"), kCmdAbout));
    }
    EXPECT_TRUE(aboutShown);

    // Past the time the opener has to answer, still running: taken, and nothing is told.
    QTest::qWait(int(platform::kOpenerAnswerTime.count()) + 500);
    EXPECT_TRUE(OpenerStandIn::IsRunning(run.pid));
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front().toStdString();

    // The program ends without waiting for it, and leaves it running.
    QElapsedTimer ending;
    ending.start();
    EndProgram();
    EXPECT_LT(ending.elapsed(), 5000);
    EXPECT_TRUE(OpenerStandIn::IsRunning(run.pid));

    // Its end (the browser closed) is not told, and it is reaped.
    ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return OpenerStandIn::IsGone(run.pid); }, 10000));
    QTest::qWait(50);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front().toStdString();
}
