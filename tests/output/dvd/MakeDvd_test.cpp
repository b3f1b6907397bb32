// The DVD made from a project by the built program, `quillary --make-dvd OUT PROJECT`, played
// with libdvdnav as a viewer plays it: the first menu, each button (selected and activated
// on the menu's own highlight information) to its page or its albums, an album followed by
// the next of its group, the end back at the menu it was chosen from, a chapter at each
// slide.
#include "tests/output/dvd/DiscFolder.h"
#include "tests/output/dvd/MakerProject.h"

#include "core/MenuNavigation.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

using discfolder::Viewer;
using Strings = std::vector<std::string>;

namespace {

// Two groups, three albums: a group of two albums (2 and 3 slides), one of one (2 slides).
const makertest::Shape kShape{{{2, 3}, {2}}};
constexpr double kSlideSeconds = 1.5; // display + transition

// What the viewer does on a menu: activate a button through the menu's own highlight.
bool Activate(Viewer& viewer, int button)
{
    pci_t* pci = dvdnav_get_current_nav_pci(viewer.Nav());
    if (!pci || pci->hli.hl_gi.btn_ns < button)
        return false;
    return dvdnav_button_select_and_activate(viewer.Nav(), pci, button) == DVDNAV_STATUS_OK;
}

class MadeDisc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString project = s_dir->filePath(QStringLiteral("trip.ovt"));
        ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(project, kShape));
        s_iso = s_dir->filePath(QStringLiteral("trip.iso"));
        makertest::Run run({"--make-dvd", QFile::encodeName(s_iso).toStdString(), QFile::encodeName(project).toStdString()},
                           s_dir->filePath(QStringLiteral("stderr.txt")));
        s_status = run.Wait();
        s_errors = run.Errors();
        // The navigation the disc was made from, read back from the same file.
        s_document = new CMainDoc(false);
        ASSERT_TRUE(s_document->OnOpenDocument(project));
        s_nav = new CMenuNavigation(s_document->GetProject());
    }
    static void TearDownTestSuite()
    {
        delete s_nav;
        delete s_document;
        delete s_dir;
    }
    void SetUp() override
    {
        ASSERT_EQ(s_status, 0) << s_errors.toStdString();
        ASSERT_TRUE(QFileInfo(s_iso).isFile());
    }

    // A viewer at the page, reached from the first menu through page buttons.
    std::unique_ptr<Viewer> ViewerAt(int page)
    {
        auto viewer = std::make_unique<Viewer>(s_iso);
        EXPECT_NE(viewer->Nav(), nullptr);
        if (!viewer->Nav())
            return nullptr;
        EXPECT_EQ(viewer->Play(), Viewer::Ending::kStill);
        for (int button : PathTo(page)) {
            EXPECT_TRUE(Activate(*viewer, button));
            EXPECT_EQ(viewer->Play(), Viewer::Ending::kStill);
        }
        EXPECT_EQ(viewer->trace.empty() ? std::string() : viewer->trace.back(), "page " + std::to_string(page));
        viewer->trace.clear();
        return viewer;
    }

    // The buttons (numbered from 1) that lead from the first page to the page.
    static std::vector<int> PathTo(int page)
    {
        std::map<int, std::vector<int>> paths{{0, {}}};
        std::deque<int> open{0};
        while (!open.empty()) {
            const int k = open.front();
            open.pop_front();
            const auto buttons = s_nav->GetButtons(k);
            for (size_t b = 0; b < buttons.size(); ++b) {
                const auto step = s_nav->Follow(buttons[b].action, buttons[b].target);
                if (step.kind == CMenuNavigation::Step::kShowPage && !paths.count(step.page)) {
                    paths[step.page] = paths[k];
                    paths[step.page].push_back(int(b) + 1);
                    open.push_back(step.page);
                }
            }
        }
        return paths.count(page) ? paths[page] : std::vector<int>{-1};
    }

    static QTemporaryDir* s_dir;
    static QString s_iso;
    static int s_status;
    static QString s_errors;
    static CMainDoc* s_document;
    static CMenuNavigation* s_nav;
};

QTemporaryDir* MadeDisc::s_dir = nullptr;
QString MadeDisc::s_iso;
int MadeDisc::s_status = -1;
QString MadeDisc::s_errors;
CMainDoc* MadeDisc::s_document = nullptr;
CMenuNavigation* MadeDisc::s_nav = nullptr;

TEST_F(MadeDisc, FirstPlayShowsTheFirstMenuAndEachAlbumIsATitleWithAChapterAtEachSlide)
{
    EXPECT_EQ(s_errors, QString());
    Viewer viewer(s_iso);
    ASSERT_NE(viewer.Nav(), nullptr);
    EXPECT_EQ(viewer.Play(), Viewer::Ending::kStill);
    EXPECT_EQ(viewer.trace, Strings{"page 0"});
    int32_t titles = 0;
    ASSERT_EQ(dvdnav_get_number_of_titles(viewer.Nav(), &titles), DVDNAV_STATUS_OK);
    const std::vector<int> slides = {2, 3, 2};
    ASSERT_EQ(titles, int(slides.size()));
    for (int t = 0; t < titles; ++t) {
        SCOPED_TRACE("title " + std::to_string(t + 1));
        uint64_t* times = nullptr;
        uint64_t duration = 0;
        const uint32_t chapters = dvdnav_describe_title_chapters(viewer.Nav(), t + 1, &times, &duration);
        ASSERT_EQ(int(chapters), slides[size_t(t)]);
        // dvdnav gives each chapter's end; the next one starts there, at the next slide.
        for (uint32_t c = 0; c + 1 < chapters; ++c)
            EXPECT_NEAR(double(times[c]) / 90000.0, kSlideSeconds * (c + 1), 0.6) << "chapter " << c + 1;
        EXPECT_NEAR(double(duration) / 90000.0, s_nav->GetTitles()[size_t(t)]->GetDuration(), 0.6);
        free(times);
    }
    EXPECT_EQ(viewer.log.lines, Strings{});
}

// Every button of every page, activated on the page's highlight, leads where the menu
// preview's navigation leads: to its page, or through its albums chapter by chapter and
// back to the page it is on.
TEST_F(MadeDisc, EveryButtonLeadsWhereTheMenuPreviewLeads)
{
    ASSERT_GT(s_nav->GetPageCount(), 1);
    int albumButtons = 0;
    for (int page = 0; page < s_nav->GetPageCount(); ++page) {
        const auto buttons = s_nav->GetButtons(page);
        for (size_t b = 0; b < buttons.size(); ++b) {
            SCOPED_TRACE("page " + std::to_string(page) + " button " + std::to_string(b + 1));
            std::unique_ptr<Viewer> viewer = ViewerAt(page);
            ASSERT_TRUE(viewer);
            pci_t* pci = dvdnav_get_current_nav_pci(viewer->Nav());
            ASSERT_NE(pci, nullptr);
            EXPECT_EQ(pci->hli.hl_gi.btn_ns, int(buttons.size()));
            ASSERT_TRUE(Activate(*viewer, int(b) + 1));
            const auto step = s_nav->Follow(buttons[b].action, buttons[b].target);
            Strings expected;
            if (step.kind == CMenuNavigation::Step::kShowPage) {
                expected.push_back("page " + std::to_string(step.page));
            } else if (step.kind == CMenuNavigation::Step::kPlayAlbums) {
                ++albumButtons;
                for (const CAlbum* album : step.queue) {
                    const int t = s_nav->GetTitleIndex(album);
                    for (int c = 1; c <= album->GetSlideCount(); ++c)
                        expected.push_back("title " + std::to_string(t + 1) + "." + std::to_string(c));
                }
                expected.push_back("page " + std::to_string(page));
            }
            EXPECT_EQ(viewer->Play(expected.size() + 1), Viewer::Ending::kStill);
            EXPECT_EQ(viewer->trace, expected);
        }
    }
    // The pages hold album buttons, and one plays on into the next album of its group.
    EXPECT_GT(albumButtons, 0);
}

} // namespace
