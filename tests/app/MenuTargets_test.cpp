// Menu buttons whose numbers no dialog sets, read from a project file: albums and pages the
// project does not have, numbers past 16 bits, an action that does not exist. The file is
// opened in the real main window and each button clicked in Menu Preview as a person clicks
// it; the disc that `quillary --make-dvd` makes of the same file is played with libdvdnav
// and the same button pressed. Both lead where the menu's navigation says, and a number
// outside the project makes a button that does nothing.
#include "tests/app/AppTestSupport.h"

#include "app/MainView.h"
#include "bars/BarMgr.h"
#include "controls/CtrlBtnHover.h"
#include "core/MenuNavigation.h"
#include "dialogs/DlgPreview.h"
#include "dialogs/DlgSelectSet.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/output/dvd/DiscFolder.h"
#include "tests/output/dvd/MakerProject.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

struct TargetCase {
    const char* name;
    int action;
    int target;
    const char* place; // as the player notes it: "title t.1", "page k", or "nothing"
};

// Two groups: the first of two albums (its chapter page is page 1), the second of one.
const TargetCase kCases[] = {
    {"first album", MenuActionPlayAlbum, 0, "title 1.1"},
    {"album of the second group", MenuActionPlayAlbum, 2, "title 3.1"},
    {"album 65536, the first album in 16 bits", MenuActionPlayAlbum, 65536, "nothing"},
    {"album 65537, the second album in 16 bits", MenuActionPlayAlbum, 65537, "nothing"},
    {"album INT_MIN, the first album in 16 bits", MenuActionPlayAlbum, kMin, "nothing"},
    {"album INT_MAX", MenuActionPlayAlbum, kMax, "nothing"},
    {"album -1", MenuActionPlayAlbum, -1, "nothing"},
    {"first chapter page", MenuActionChapterPage, 0, "page 1"},
    {"chapter page 65536", MenuActionChapterPage, 65536, "nothing"},
    {"chapter page INT_MAX", MenuActionChapterPage, kMax, "nothing"},
    {"chapter page -1, the last main page counted globally", MenuActionChapterPage, -1, "nothing"},
    {"main page past the main pages, a chapter page counted globally", MenuActionMainPage, 1, "nothing"},
    {"main page 65536", MenuActionMainPage, 65536, "nothing"},
    {"no such action", MenuActionPlayAll + 5, 0, "nothing"},
    {"play all, whatever its target", MenuActionPlayAll, 65537, "title 1.1"},
};

// The project file: the menu's own items hidden, a button of every case on the main page in
// a grid of four columns, in the order of the cases (the disc numbers them so).
void WriteHostileProject(const QString& path)
{
    ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(path, makertest::Shape{{{1, 1}, {1}}, 1.0, 0.5, true}));
    makertest::EditProject(path, [](CProject& project) {
        CProjMenu& menu = *project.GetMenu();
        ASSERT_EQ(menu.GetPageCount(CProjMenu::HasMainPages), 1);
        ASSERT_EQ(menu.GetPageCount(CProjMenu::HasChapterPages), 1);
        CProjMenuPage& page = *menu.GetPage(CProjMenuPage::MainPage, 0);
        for (const auto& item : page.GetItems())
            item->SetHidden(true);
        const int links = page.CountItems(MenuItemLink);
        const int count = int(std::size(kCases));
        page.SetItemCount(MenuItemLink, links + count);
        for (int k = 0; k < count; ++k) {
            CProjMenuPageItem& item = *page.GetItem(MenuItemLink, links + k);
            item.SetHidden(false);
            item.SetRect({k % 4 * 200 + 20, k / 4 * 150 + 20, k % 4 * 200 + 180, k / 4 * 150 + 130});
            item.SetAction(kCases[k].action, kCases[k].target, 0);
            item.SetBuiltinPicture(kMenuButtonPicture);
            item.GetLabel() = CProjMenuPage::DefaultLabel(MenuItemLink, k + 1);
            item.GetLabel().SetText(QString::number(k + 1));
        }
    });
}

// Where pressing button n (from 1) of the disc's first menu page leads.
std::string DiscPlace(const QString& iso, int n)
{
    discfolder::Viewer viewer(iso);
    if (!viewer.Nav() || viewer.Play() != discfolder::Viewer::Ending::kStill || viewer.trace.empty() ||
        viewer.trace.back() != "page 0")
        return "no menu";
    const size_t shown = viewer.trace.size();
    if (!viewer.PressButton(n))
        return "no button";
    viewer.Play(1);
    return viewer.trace.size() > shown ? viewer.trace.back() : "nothing";
}

// Where the click led in the preview, in the player's terms.
std::string PreviewPlace(const CDlgPreview& preview, const CProject& project)
{
    if (preview.IsPlayingAlbums()) {
        const int title = CMenuNavigation(project).GetTitleIndex(preview.GetPlayingAlbum());
        return "title " + std::to_string(title + 1) + ".1";
    }
    return preview.GetCurrentPage() != 0 ? "page " + std::to_string(preview.GetCurrentPage()) : "nothing";
}

class MenuTargets : public apptest::ProgramTest {
protected:
    // Opens the project from the File menu, the first album shown.
    void Open(const QString& path)
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        fileDialog->answers.push_back(path);
        dlgtest::ModalAnswer<CDlgSelectSet> first([](CDlgSelectSet& choice) { choice.accept(); });
        ASSERT_NO_FATAL_FAILURE(Choose(ID_FILE_OPEN));
        ASSERT_EQ(app->GetDocument()->GetPathName(), path);
    }

    // Menu Preview from the side bar; the pointer moved onto the k-th button of the page and
    // clicked there.
    std::string ClickInPreview(int k)
    {
        auto* bars = dynamic_cast<CBarMgr*>(app->GetMainView()->GetBarMgr());
        if (!bars)
            return "no side bar";
        std::string place = "no preview";
        dlgtest::ModalAnswer<CDlgPreview> answer([&](CDlgPreview& preview) {
            CCtrlCanvas& canvas = *preview.Canvas();
            std::vector<CCtrlCanvasObj*> buttons;
            for (CCtrlCanvasObj* o : canvas.Objects())
                if (!static_cast<CMenuObj*>(o)->GetItem()->IsHidden())
                    buttons.push_back(o);
            place = "no button";
            if (size_t(k) < buttons.size()) {
                const QPoint at =
                    buttons[size_t(k)]->GetScaledRect(canvas.GetScale(true), canvas.GetScale(false)).ToQRect().center();
                QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
                QApplication::sendEvent(&canvas, &move);
                QTest::mouseClick(&canvas, Qt::LeftButton, {}, at);
                QApplication::processEvents();
                place = PreviewPlace(preview, app->GetDocument()->GetProject());
            }
            preview.reject();
        });
        QTest::mouseClick(&bars->Button(CBarMgr::kCmdPreview), Qt::LeftButton);
        return place;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(MenuTargets, EveryButtonDoesInThePreviewWhatItDoesOnTheDisc)
{
    const QString project = dir.filePath(QStringLiteral("odd menu.ovt"));
    ASSERT_NO_FATAL_FAILURE(WriteHostileProject(project)); // before the program's windows ask anything
    const QString iso = dir.filePath(QStringLiteral("odd menu.iso"));
    makertest::Run run({"--make-dvd", QFile::encodeName(iso).toStdString(), QFile::encodeName(project).toStdString()},
                       dir.filePath(QStringLiteral("errors.txt")));
    ASSERT_EQ(run.Wait(), 0) << run.Errors().toStdString();

    ASSERT_NO_FATAL_FAILURE(Open(project));
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const TargetCase& c = kCases[k];
        SCOPED_TRACE(std::string("button ") + std::to_string(k + 1) + ": " + c.name);
        EXPECT_EQ(ClickInPreview(int(k)), c.place) << "in the preview";
        EXPECT_EQ(DiscPlace(iso, int(k) + 1), c.place) << "on the disc";
    }
}
