/*
 * Checks that the menu bar and the project's menu pages follow each other. The fixture writes two
 * template pictures, then builds a document with two albums and puts a scripted file dialog in
 * place of the real one. Each test sets the menu's flags first and builds the bar after that.
 * Choices made in the bar are read back from the pages, and changes made straight to a page are
 * read back from the bar after Refresh.
 */
#include "bars/BarMenu.h"
#include "editors/CtrlAudioSel.h"
#include "editors/CtrlPicList.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlEdit.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/ControlServices.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/Slide.h"
#include "tests/editors/ScriptedBrowse.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/support/TestSupport.h"
#include "util/AppContext.h"
#include "util/Folders.h"
#include "util/UiText.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Two template pictures beside the program while the test runs.
class Templates {
public:
    // Writes into the program's real templates folder, so an object of this class must exist
    // before the bar that lists the folder is built.
    Templates()
    {
        EXPECT_TRUE(GetProgramFolder(kProgramTemplates, m_folder));
        QDir().mkpath(m_folder);
        const QColor colours[] = {QColor(200, 60, 40), QColor(40, 160, 80)};
        for (int i = 0; i < 2; ++i) {
            QImage image(160, 120, QImage::Format_RGB32);
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x)
                    image.setPixelColor(x, y, colours[i].lighter(100 + x / 2));
            // Named per process: the tests of this file run side by side in one folder.
            const QString path = QDir(m_folder).filePath(
                QStringLiteral("zz-bar-test-%1-%2.jpg").arg(QCoreApplication::applicationPid()).arg(i));
            EXPECT_TRUE(image.save(path));
            paths << path;
        }
    }
    // Deletes the files by the paths it made itself and leaves the folder, which other test
    // processes may be using.
    ~Templates()
    {
        for (const QString& path : paths)
            QFile::remove(path);
    }
    QStringList paths;

private:
    QString m_folder;
};

class BarMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallAppModelHooks();
        templates = std::make_unique<Templates>();
        doc = std::make_unique<CMainDoc>(true);
        ASSERT_TRUE(doc->OnNewDocument());
        CProject& project = doc->GetProject();
        CAlbumGrp* group = project.GetGroup(0);
        group->AddNewAlbum();
        for (int a = 0; a < 2; ++a) {
            CSlide slide;
            slide.AddItem(CAlbumItem(templates->paths[0]));
            group->GetAlbum(a)->AddSlide(slide);
        }
        auto browse = std::make_unique<ScriptedBrowse>();
        // The raw pointer is taken before the object is moved into the side bar services, which
        // own it from then on. Tests may use it until TearDown sets the services to null.
        this->browse = browse.get();
        SetSideBarServices(std::move(browse));
    }
    void TearDown() override
    {
        // The bar goes first, while the services and the document it works on still exist. The
        // template files are removed last, with the fixture itself.
        bar.reset();
        SetSideBarServices(nullptr);
        doc.reset();
    }
    CProjMenu& menu() { return *doc->GetProject().GetMenu(); }
    // Called by each test after it has set the menu's flags, so that the bar starts from them. The
    // assert ends only this helper and not the calling test.
    void MakeBar()
    {
        bar = std::make_unique<CBarMenu>();
        bar->resize(620, 200);
        bar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    }
    // The folder may hold other templates, so the row of a test picture has to be searched for; -1
    // means it isn't listed.
    int TemplateIndex(const QString& path)
    {
        for (int i = 0; i < bar->Backgrounds()->GetItemCount(); ++i)
            if (*bar->Backgrounds()->GetItemPath(i) == path)
                return i;
        return -1;
    }
    std::vector<int> SelectedTemplates()
    {
        std::vector<int> selected;
        for (int i = 0; i < bar->Backgrounds()->GetItemCount(); ++i)
            if (bar->Backgrounds()->GetItemState(i, CListCtrl::StateSelected))
                selected.push_back(i);
        return selected;
    }

    std::unique_ptr<Templates> templates;
    std::unique_ptr<CMainDoc> doc;
    std::unique_ptr<CBarMenu> bar;
    ScriptedBrowse* browse = nullptr;
};

} // namespace

TEST_F(BarMenuTest, WithoutMenuPagesEverythingIsDisabled)
{
    menu().SetFlags(0);
    MakeBar();
    EXPECT_FALSE(bar->Backgrounds()->isEnabled());
    EXPECT_FALSE(bar->Layouts()->isEnabled());
    EXPECT_FALSE(bar->MusicSelector()->isEnabled());
    EXPECT_TRUE(bar->BackgroundEdit()->text().isEmpty());
    EXPECT_EQ(GetAppContext().GetWindow(CAppContext::kSlotBarMenu), bar.get());
}

TEST_F(BarMenuTest, BackgroundsFromTemplatesAndFiles)
{
    menu().SetFlags(3);
    menu().SetCurrentPageIndex(0);
    MakeBar();
    const int first = TemplateIndex(templates->paths[0]);
    const int second = TemplateIndex(templates->paths[1]);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(bar->Layouts()->count(), 16);
    EXPECT_EQ(bar->LayoutPictures().GetImageCount(), 16);

    // a template on one page goes to every page while the pages look alike
    menu().SetOptionFlag(true);
    bar->ChooseTemplate(second);
    EXPECT_EQ(menu().GetCurrentPage()->GetBackground(), templates->paths[1]);
    for (int i = 0; i < menu().GetPageCount(CProjMenu::HasChapterPages); ++i)
        EXPECT_EQ(menu().GetPage(CProjMenuPage::ChapterPage, i)->GetBackground(), templates->paths[1]);
    // A template is shown as a UI text in brackets instead of its path, unlike a file of the
    // user's own, which is checked further down.
    EXPECT_EQ(bar->BackgroundEdit()->text(), QLatin1Char('(') + LoadUiText(10095) + QLatin1Char(')'));

    // the same file in other letter case still counts as the template
    menu().GetCurrentPage()->SetBackground(templates->paths[0].toUpper());
    bar->Refresh();
    EXPECT_EQ(SelectedTemplates(), std::vector<int>{first});

    // a cancelled dialog changes nothing; a chosen file is shown whole
    bar->BrowseBackground();
    EXPECT_EQ(browse->calls, 1);
    EXPECT_EQ(menu().GetCurrentPage()->GetBackground(), templates->paths[0].toUpper());
    // The file is never created: the path is just carried from the dialog to the page and the edit
    // field. Of the two paths in the answer, the first is the one used.
    const QString own = QDir::temp().filePath(QStringLiteral("own-background.png"));
    browse->answer = {own, QStringLiteral("/second/ignored.png")};
    bar->BrowseBackground();
    EXPECT_EQ(menu().GetCurrentPage()->GetBackground(), own);
    EXPECT_EQ(bar->BackgroundEdit()->text(), own);
    EXPECT_TRUE(bar->TemplateButton()->isEnabled());
    bar->Refresh();
    EXPECT_TRUE(SelectedTemplates().empty());

    // the template button returns to the selected template (the first without one)
    bar->UseSelectedTemplate();
    EXPECT_EQ(menu().GetCurrentPage()->GetBackground(), *bar->Backgrounds()->GetItemPath(0));
}

TEST_F(BarMenuTest, LayoutsAreAppliedAndAppliedAgain)
{
    menu().SetFlags(3);
    menu().SetCurrentPageIndex(0);
    menu().SetOptionFlag(false);
    MakeBar();
    CProjMenuPage* page = menu().GetCurrentPage();
    const int two = 1; // "2 - ..." grid
    bar->Layouts()->setCurrentIndex(two);
    EXPECT_EQ(page->GetLayoutName(), menu().GetLayout(two)->GetName());
    EXPECT_EQ(page->CountItems(MenuItemLink), 2);

    CProjMenuPageItem* title = page->GetItem(MenuItemTitle, 0);
    const MenuRect placed = title->GetRect();
    title->SetRect({0, 0, 50, 20});
    // The layout is already the chosen one, so choosing it again in the list would be no change.
    // The button is what applies it a second time.
    bar->ApplyLayoutButton()->click();
    EXPECT_EQ(title->GetRect(), placed) << "the items return to the layout's places";

    // the bar shows the page's layout when it is refreshed
    bar->Layouts()->blockSignals(true);
    bar->Layouts()->setCurrentIndex(5);
    bar->Layouts()->blockSignals(false);
    bar->Refresh();
    EXPECT_EQ(bar->Layouts()->currentIndex(), two);

    // music changes are announced as page changes
    doc->SetModifiedFlag(false);
    platform::PostMessage(bar.get(), CBarMenu::kMusicChanged, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(doc->IsModified());

    // for looking at: the thumbnails made
    testsupport::WaitFor([this] {
        for (int i = 0; i < bar->Backgrounds()->GetItemCount(); ++i)
            if (bar->Backgrounds()->GetItemImage(i) == CCtrlPicList::kImageLoading)
                return false;
        return true;
    });
    review::Save(review::Grab(*bar), QStringLiteral("menu-side-bar"), QStringLiteral("bars"));
}
