// A DVD menu button's own label, given as a person gives it in the running program: typed
// over the label in the button's properties in the menu page editor and the dialog closed
// at once. The group's button on the main page and the album's button on the chapter page
// keep their texts through Random Transitions, Shuffle Slides, albums added and removed,
// undo and redo, saving and opening again, and the menus of the disc made from the window
// show them.
#include "AppTestSupport.h"
#include "MenuCanvas.h"
#include "app/MakeDvdWindow.h"
#include "app/PanelMenu.h"
#include "app/PanelMenuObj.h"
#include "app/PanelMgr.h"
#include "controls/CtrlCanvasWithGuide.h"
#include "controls/CtrlPrevNext.h"
#include "core/Album.h"
#include "core/EffectMgr.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "dialogs/DlgMakeDvd.h"
#include "dialogs/DlgSelectSet.h"
#include "editors/CtrlTxtEdit.h"
#include "output/dvd/MenuVob.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/output/Probe.h"
#include "tests/output/dvd/DiscFolder.h"
#include "tests/output/dvd/MakerProject.h"
#include "util/AppContext.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

using apptest::BoxAnswerer;
using apptest::WaitFor;

namespace {

constexpr int kCmdImportBar = 32780;
constexpr int kCmdMenuBar = 32793;
constexpr int kCmdShuffle = 32794;
constexpr int kCmdRandomTransitions = 32874;
constexpr int kCmdNewAlbum = 32796;
constexpr int kCmdDeleteAlbum = 32940;

const QString kGroupLabel = QStringLiteral("Bonus Pics");
const QString kAlbumLabel = QStringLiteral("Day One Pics");

// Answers the question which album to show first, that opening a project of several albums
// asks: the first.
class FirstAlbumChosen {
public:
    FirstAlbumChosen()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (auto* choice = qobject_cast<CDlgSelectSet*>(QApplication::activeModalWidget()))
                choice->accept();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// How the person leaves the button's dialog right after typing.
enum class Leave { kOk, kCloseWindow };

class MenuLabels : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        // Group 1 of two albums (so a chapter page lists them), Group 2 of one; short slides.
        project = dir.filePath(QStringLiteral("labels.ovt"));
        ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(project, makertest::Shape{{{3, 2}, {2}}}));
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        frame->resize(1600, 1000);
        // Random Transitions draws from more than Cross Fade, so that it changes slides.
        static const int loaded = GetAppContext().GetEffectMgr()->LoadChosenEffectFile(
            QStringLiteral(QUILLARY_TEST_PICKER_DIR "/picker_set/picker.so"), kEffectTransition);
        ASSERT_EQ(loaded, 3);
        ASSERT_NO_FATAL_FAILURE(Open(project));
    }
    CPanelMenu& MenuPanel() { return *app->GetMainView()->GetPanelMgr()->GetMenuPanel(); }
    CProject& Project() { return *GetAppContext().GetProject(); }

    // File > Open; the first album is shown first.
    void Open(const QString& path)
    {
        fileDialog->answers.push_back(path);
        const FirstAlbumChosen chooser;
        ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("File"), ID_FILE_OPEN));
        ASSERT_EQ(app->GetDocument()->GetPathName(), path);
    }

    // The menu page editor from View > Menu Bar, its page navigator at the page (0 the main
    // page, 1 the first chapter page).
    void ShowPage(int page)
    {
        ASSERT_NO_FATAL_FAILURE(Choose(kCmdMenuBar));
        ASSERT_TRUE(MenuPanel().isVisible());
        CCtrlPrevNext& navigator = *MenuPanel().Navigator();
        while (navigator.GetCurSel() > page)
            QTest::mouseClick(navigator.PreviousButton(), Qt::LeftButton, {}, QPoint(4, 4));
        while (navigator.GetCurSel() < page && navigator.NextButton()->isEnabled())
            QTest::mouseClick(navigator.NextButton(), Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_EQ(navigator.GetCurSel(), page);
    }

    // Double-clicks the page's first link button, types the text (when given) over its label
    // and leaves the dialog at once.
    void TypeLabel(const std::optional<QString>& text, Leave leave)
    {
        CCtrlCanvasWithGuide& canvas = *MenuPanel().Canvas();
        const QPoint at = apptest::FirstLinkButtonCentre(canvas);
        ASSERT_NE(at, QPoint(-1, -1));
        dlgtest::ModalAnswer<CPanelMenuObjEdit> answer([&](CPanelMenuObjEdit& dialog) {
            dialog.TabPanel()->SetActivePage(0);
            QPlainTextEdit* edit = dialog.TextTab()->Editor()->Edit();
            edit->setFocus();
            if (text) {
                edit->selectAll();
                QTest::keyClicks(edit, *text);
            }
            if (leave == Leave::kOk)
                QTest::mouseClick(dialog.OkButton(), Qt::LeftButton, {}, QPoint(4, 4));
            else
                dialog.close();
        });
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, at);
        QTest::mouseDClick(&canvas, Qt::LeftButton, {}, at);
        ASSERT_TRUE(answer.used);
        QApplication::processEvents();
    }

    // Both labels typed: the group's on the main page, the album's on the chapter page.
    void TypeBothLabels()
    {
        ASSERT_NO_FATAL_FAILURE(ShowPage(0));
        ASSERT_NO_FATAL_FAILURE(TypeLabel(kGroupLabel, Leave::kOk));
        ASSERT_NO_FATAL_FAILURE(ShowPage(1));
        ASSERT_NO_FATAL_FAILURE(TypeLabel(kAlbumLabel, Leave::kCloseWindow));
    }

    // The group's and the album's buttons show their own labels, which are the group's and
    // the album's menu titles, and the menu editor's canvas shows the page's one.
    void ExpectLabels(const std::string& after)
    {
        SCOPED_TRACE("after " + after);
        CProjMenu& menu = *Project().GetMenu();
        ASSERT_NE(menu.GetPage(CProjMenuPage::MainPage, 0), nullptr);
        ASSERT_NE(menu.GetPage(CProjMenuPage::ChapterPage, 0), nullptr);
        const CProjMenuPageItem* groupButton = menu.GetPage(CProjMenuPage::MainPage, 0)->GetItem(MenuItemLink, 0);
        const CProjMenuPageItem* albumButton = menu.GetPage(CProjMenuPage::ChapterPage, 0)->GetItem(MenuItemLink, 0);
        EXPECT_EQ(groupButton->GetLabel().GetText(), kGroupLabel);
        EXPECT_EQ(albumButton->GetLabel().GetText(), kAlbumLabel);
        int own = 0;
        EXPECT_EQ(Project().GetGroup(0)->GetMenuTitle(&own), kGroupLabel);
        EXPECT_EQ(own, 1);
        EXPECT_EQ(Project().GetGroup(0)->GetAlbum(0)->GetMenuTitle(&own), kAlbumLabel);
        EXPECT_EQ(own, 1);
        // The editor shows the page as it is now: its canvas holds the group's button.
        ASSERT_NO_FATAL_FAILURE(ShowPage(0));
        bool shown = false;
        for (CCtrlCanvasObj* o : MenuPanel().Canvas()->Objects())
            shown = shown || static_cast<CPanelMenuObj*>(o)->GetItem() == groupButton;
        EXPECT_TRUE(shown);
    }

    // An album command from the main menu, with the slide list shown as a person has it.
    void AlbumCommand(int command)
    {
        ASSERT_NO_FATAL_FAILURE(Choose(kCmdImportBar));
        BoxAnswerer box(IDOK); // the count of changed transitions
        ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Album"), command));
    }

    QTemporaryDir dir;
    QString project;
};

// The page's picture as a player shows it: the first frame of the menu, in RGB.
QImage FrameImage(const AVFrame& f)
{
    QImage out(f.width, f.height, QImage::Format_RGB32);
    const auto clamp = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const double Y = f.data[0][y * f.linesize[0] + x] - 16.0;
            const double U = f.data[1][(y / 2) * f.linesize[1] + x / 2] - 128.0;
            const double V = f.data[2][(y / 2) * f.linesize[2] + x / 2] - 128.0;
            out.setPixel(x, y, qRgb(clamp(1.164 * Y + 1.596 * V), clamp(1.164 * Y - 0.392 * U - 0.813 * V),
                                    clamp(1.164 * Y + 2.017 * U)));
        }
    return out;
}

// Plays on until the menu that shows waits for a button; the first frame of that menu, or
// a null picture.
QImage PlayToMenu(dvdnav_t* nav, const QString& scratch)
{
    QByteArray packs;
    uint8_t block[DVD_VIDEO_LB_LEN];
    bool waiting = false;
    for (int n = 0; n < 200000 && !waiting; ++n) {
        int32_t event = 0, len = 0;
        if (dvdnav_get_next_block(nav, block, &event, &len) != DVDNAV_STATUS_OK)
            return {};
        switch (event) {
        case DVDNAV_BLOCK_OK: packs.append(reinterpret_cast<const char*>(block), len); break;
        case DVDNAV_CELL_CHANGE: packs.clear(); break;
        case DVDNAV_STILL_FRAME:
            if (reinterpret_cast<const dvdnav_still_event_t*>(block)->length == 0xFF)
                waiting = true;
            else
                dvdnav_still_skip(nav);
            break;
        case DVDNAV_WAIT: dvdnav_wait_skip(nav); break;
        case DVDNAV_STOP: return {};
        default: break;
        }
    }
    QFile file(scratch);
    if (!waiting || !file.open(QIODevice::WriteOnly) || file.write(packs) != packs.size())
        return {};
    file.close();
    QImage first;
    probe::ForEachVideoFrame(scratch.toStdString(), [&](const AVFrame& f) {
        if (first.isNull())
            first = FrameImage(f);
    });
    return first;
}

int Luma(QRgb c)
{
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

// Mean luma difference of two pictures of one size inside the box.
double MeanDifference(const QImage& a, const QImage& b, const QRect& box)
{
    double sum = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            sum += std::abs(Luma(a.pixel(x, y)) - Luma(b.pixel(x, y)));
    return sum / std::max(1, box.width() * box.height());
}

// Where two pictures of one size differ clearly.
QRect DifferingBox(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(Luma(a.pixel(x, y)) - Luma(b.pixel(x, y))) > 60)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The main page and the first chapter page of the project saved at the path, drawn as Make
// DVD draws them at the size, after `change` renamed its groups and albums.
std::vector<QImage> DrawnPages(const QString& path, QSize size, const std::function<void(CProject&)>& change)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const FirstAlbumChosen chooser;
    const std::unique_ptr<CMainDoc> document = CMainDoc::LoadDocumentFromMemory(bytes.constData(), bytes.size());
    if (!document)
        return {};
    CProject& copy = document->GetProject();
    change(copy);
    copy.GetMenu()->RebindMenuItems(3);
    dvd::StreamAttributes attributes;
    attributes.width = size.width();
    attributes.height = size.height();
    attributes.pal = size.height() == 576;
    std::vector<QImage> pages;
    for (int kind : {CProjMenuPage::MainPage, CProjMenuPage::ChapterPage})
        pages.push_back(dvd::RenderMenuPage(*copy.GetMenu()->GetPage(kind, 0), {}, {}, attributes, 0, 0).frame);
    return pages;
}

} // namespace

TEST_F(MenuLabels, AButtonsOwnLabelStaysThroughAlbumCommandsUndoAndSaving)
{
    // The dialog opened and closed without an edit: the group keeps following its name.
    CMainDoc& document = *app->GetDocument();
    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    const int before = document.GetUndoCount();
    ASSERT_NO_FATAL_FAILURE(TypeLabel(std::nullopt, Leave::kOk));
    int own = 0;
    EXPECT_EQ(Project().GetGroup(0)->GetMenuTitle(&own), Project().GetGroup(0)->GetName());
    EXPECT_EQ(own, 0);
    EXPECT_EQ(document.GetUndoCount(), before);

    ASSERT_NO_FATAL_FAILURE(TypeBothLabels());
    ExpectLabels("typing the labels");
    QTest::qWait(3 * CCtrlCanvas::kRefreshPeriodMs); // the button pictures are made
    review::Save(review::Grab(*frame), QStringLiteral("menu-labels-typed"), QStringLiteral("app"));

    // The album's label is one step: undone, the album's name is back; redone, the label.
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Edit"), ID_EDIT_UNDO));
    const CProjMenuPage* chapterPage = Project().GetMenu()->GetPage(CProjMenuPage::ChapterPage, 0);
    ASSERT_NE(chapterPage, nullptr);
    EXPECT_EQ(chapterPage->GetItem(MenuItemLink, 0)->GetLabel().GetText(),
              Project().GetGroup(0)->GetAlbum(0)->GetName());
    EXPECT_EQ(Project().GetGroup(0)->GetMenuTitle(), kGroupLabel);
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Edit"), ID_EDIT_REDO));
    ExpectLabels("undo and redo of the label");

    const int steps = document.GetUndoCount();
    ASSERT_NO_FATAL_FAILURE(AlbumCommand(kCmdRandomTransitions));
    EXPECT_EQ(document.GetUndoCount(), steps + 1) << "Random Transitions changed no slide";
    ExpectLabels("Random Transitions");
    ASSERT_NO_FATAL_FAILURE(AlbumCommand(kCmdShuffle));
    ExpectLabels("Shuffle Slides");
    QTest::qWait(3 * CCtrlCanvas::kRefreshPeriodMs);
    review::Save(review::Grab(*frame), QStringLiteral("menu-labels-after-shuffle"), QStringLiteral("app"));

    // A third album in the group, then taken out again; the deletion undone and redone.
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Project"), kCmdNewAlbum));
    ASSERT_EQ(Project().GetGroup(0)->GetAlbumCount(), 3);
    ExpectLabels("New Album");
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Project"), kCmdDeleteAlbum));
    ASSERT_EQ(Project().GetGroup(0)->GetAlbumCount(), 2);
    ExpectLabels("Delete Album");
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Edit"), ID_EDIT_UNDO));
    ASSERT_EQ(Project().GetGroup(0)->GetAlbumCount(), 3);
    ExpectLabels("undo of Delete Album");
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("Edit"), ID_EDIT_REDO));
    ASSERT_EQ(Project().GetGroup(0)->GetAlbumCount(), 2);
    ExpectLabels("redo of Delete Album");

    // Saved, a new project, and opened again: the labels come back and stay.
    const QString saved = dir.filePath(QStringLiteral("labels kept.ovt"));
    fileDialog->answers.push_back(saved);
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("File"), ID_FILE_SAVE_AS));
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("File"), ID_FILE_NEW));
    EXPECT_NE(Project().GetGroup(0)->GetMenuTitle(), kGroupLabel);
    ASSERT_NO_FATAL_FAILURE(Open(saved));
    ExpectLabels("saving and opening");
    ASSERT_NO_FATAL_FAILURE(AlbumCommand(kCmdShuffle));
    ExpectLabels("Shuffle Slides in the opened project");
    ASSERT_NO_FATAL_FAILURE(ShowPage(1));
    QTest::qWait(3 * CCtrlCanvas::kRefreshPeriodMs);
    review::Save(review::Grab(*frame), QStringLiteral("menu-labels-chapter-page-reopened"), QStringLiteral("app"));
}

TEST_F(MenuLabels, TheDiscsMenusShowTheOwnLabels)
{
    ASSERT_NO_FATAL_FAILURE(TypeBothLabels());
    ASSERT_NO_FATAL_FAILURE(AlbumCommand(kCmdShuffle));
    ExpectLabels("Shuffle Slides");
    const QString saved = dir.filePath(QStringLiteral("for the disc.ovt"));
    fileDialog->answers.push_back(saved);
    ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("File"), ID_FILE_SAVE_AS));

    // File > Make DVD... into a folder.
    const QString folder = dir.filePath(QStringLiteral("disc"));
    BoxAnswerer answerer(IDNO); // the offer to open the folder
    bool made = false;
    {
        dlgtest::ModalAnswer<CDlgMakeDvd> answer([&](CDlgMakeDvd& dialog) {
            QTest::mouseClick(dialog.FolderChoice(), Qt::LeftButton);
            dialog.PathField()->selectAll();
            QTest::keyClick(dialog.PathField(), Qt::Key_Delete);
            QTest::keyClicks(dialog.PathField(), folder);
            QTest::mouseClick(dialog.MakeButton(), Qt::LeftButton);
            made = WaitFor([&] {
                QApplication::processEvents();
                return !dialog.isVisible();
            }, 300000);
        });
        ASSERT_NO_FATAL_FAILURE(Choose(QStringLiteral("File"), kCmdMakeDvd));
        ASSERT_TRUE(answer.used);
    }
    ASSERT_TRUE(made);
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")));

    // Played: the main menu, then the group's button leads to its chapter page.
    discfolder::Viewer viewer(folder);
    ASSERT_NE(viewer.Nav(), nullptr);
    const QImage mainMenu = PlayToMenu(viewer.Nav(), dir.filePath(QStringLiteral("main.mpg")));
    ASSERT_FALSE(mainMenu.isNull());
    ASSERT_TRUE(viewer.PressButton(1));
    const QImage chapterMenu = PlayToMenu(viewer.Nav(), dir.filePath(QStringLiteral("chapter.mpg")));
    ASSERT_FALSE(chapterMenu.isNull());
    review::Save(mainMenu, QStringLiteral("menu-labels-disc-main"), QStringLiteral("app"));
    review::Save(chapterMenu, QStringLiteral("menu-labels-disc-chapter"), QStringLiteral("app"));

    // The same pages drawn from the project with its group and album named as the labels,
    // and with the names they had: where the two differ, the disc shows the labels.
    const std::vector<QImage> named = DrawnPages(saved, mainMenu.size(), [](CProject& copy) {
        CAlbumGrp* group = copy.GetGroup(0);
        group->SetName(kGroupLabel);
        group->SetMenuTitle(nullptr);
        group->GetAlbum(0)->SetName(kAlbumLabel);
        group->GetAlbum(0)->SetMenuTitle(nullptr);
    });
    const std::vector<QImage> unnamed = DrawnPages(saved, mainMenu.size(), [](CProject& copy) {
        copy.GetGroup(0)->SetMenuTitle(nullptr);
        copy.GetGroup(0)->GetAlbum(0)->SetMenuTitle(nullptr);
    });
    ASSERT_EQ(named.size(), 2u);
    ASSERT_EQ(unnamed.size(), 2u);
    const QImage shown[] = {mainMenu, chapterMenu};
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page == 0 ? "main page" : "chapter page");
        const QRect box = DifferingBox(named[size_t(page)], unnamed[size_t(page)]);
        ASSERT_FALSE(box.isEmpty());
        const double toLabel = MeanDifference(shown[page], named[size_t(page)], box);
        const double toName = MeanDifference(shown[page], unnamed[size_t(page)], box);
        EXPECT_LT(toLabel, 12.0);
        EXPECT_LT(toLabel * 3, toName) << "from the labels " << toLabel << ", from the names " << toName;
    }
}
