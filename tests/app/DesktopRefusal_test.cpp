// On a desktop that starts no browser and no viewer, every place of the main window that
// hands an address or a file on tells the person, naming what it could not open; on a
// desktop that takes them, nothing is said.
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
#include "tests/dialogs/DialogTestSupport.h"
#include "util/UiText.h"
#include "util/WebLink.h"

#include <QAbstractItemView>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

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
        previous = platform::SetUrlOpener([this](const QUrl& url) {
            handed.push_back(url);
            return desktopTakes;
        });
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        band = dynamic_cast<CBarMgr*>(app->GetMainView()->GetBarMgr());
        ASSERT_NE(band, nullptr);
        QFile video(media.filePath(kVideoName));
        ASSERT_TRUE(video.open(QIODevice::WriteOnly));
        video.write("not much of a video");
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        platform::SetUrlOpener(previous);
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

    static inline QTemporaryDir* programFolder = nullptr;
    bool desktopTakes = false;
    std::vector<QUrl> handed;
    QUrl aboutLink;
    // A folder holding a video clip under a name with a space, a quote and a line break.
    static inline const QString kVideoName = QStringLiteral("-holiday \"2\"\nclip.mpg");
    QTemporaryDir media;
    CBarMgr* band = nullptr;
    platform::UrlOpener previous;
};

} // namespace

TEST_F(DesktopRefusal, EveryPlaceNamesWhatTheDesktopRefused)
{
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        handed.clear();
        Answerer boxes;
        ASSERT_NO_FATAL_FAILURE(place.reach());
        const QUrl target = place.target.isEmpty() ? aboutLink : place.target;
        ASSERT_FALSE(target.isEmpty());
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0], target);
        ASSERT_FALSE(boxes.texts.empty());
        const QString told = target.isLocalFile()
                                 ? FormatUiText(kTextFileRefused, QDir::toNativeSeparators(target.toLocalFile()))
                                 : FormatUiText(kTextAddressRefused, target.toString());
        EXPECT_EQ(boxes.texts.back(), told);
        // The address as a person would type it, or the path, is in the text.
        const QString named = target.isLocalFile() ? target.toLocalFile() : target.toString();
        EXPECT_FALSE(named.isEmpty());
        EXPECT_TRUE(boxes.texts.back().contains(named)) << boxes.texts.back().toStdString();
    }
}

TEST_F(DesktopRefusal, ADesktopThatTakesThemSaysNothing)
{
    desktopTakes = true;
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        handed.clear();
        Answerer boxes;
        ASSERT_NO_FATAL_FAILURE(place.reach());
        EXPECT_EQ(handed.size(), 1u);
        // Only the program's own question, where it asks one.
        for (const QString& text : boxes.texts)
            EXPECT_EQ(text, LoadUiText(10547));
    }
}
