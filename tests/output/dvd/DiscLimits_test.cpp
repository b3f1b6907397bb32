// What a DVD can hold, met by `quillary --make-dvd` on real project files: a project with
// more than a DVD holds (titles, buttons of a page, menu pages) is refused before any work
// with one line in its own terms and nothing left; a menu of more pages than one program
// chain's commands tell apart still comes back to the page an album was chosen from; an
// album with more slides than a title holds chapters is made, its chapters spread evenly
// over its slides, each on its slide's first frame, and the command line says so.
#include "tests/output/dvd/DiscFolder.h"
#include "tests/output/dvd/MakerProject.h"

#include "core/ProjMenu.h"
#include "util/Settings.h"

#include <dvdread/nav_read.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

using discfolder::Viewer;
using makertest::Entries;

namespace {

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The program's own lines on stderr.
int Lines(const QString& errors)
{
    return int(errors.count(QStringLiteral("quillary: ")));
}

// Opens the project file, changes it as a file made elsewhere may hold it, and saves it.
void Edit(const QString& path, const std::function<void(CProject&)>& change)
{
    CMainDoc document(false);
    ASSERT_TRUE(document.OnOpenDocument(path));
    change(document.GetProject());
    ASSERT_TRUE(document.OnSaveDocument(path));
}

// Menu page `index` gets `count` buttons that play the first album.
void AddButtons(CProject& project, int index, int count)
{
    CProjMenuPage* page = project.GetMenu()->GetPageAt(index);
    ASSERT_NE(page, nullptr);
    page->SetItemCount(MenuItemLink, count);
    for (int b = 0; b < count; ++b) {
        CProjMenuPageItem* item = page->GetItem(MenuItemLink, b);
        item->SetHidden(false);
        item->SetRect(MenuRect{20 + (b % 8) * 95, 20 + (b / 8) * 60, 100 + (b % 8) * 95, 70 + (b / 8) * 60});
        item->SetAction(MenuActionPlayAlbum, 0, 0);
    }
}

class DiscLimits : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QFileInfo(QString::fromStdString(makertest::Program())).isExecutable()); }

    void Write(const makertest::Shape& shape)
    {
        project = projects.filePath(QStringLiteral("show.ovt"));
        ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(project, shape));
    }

    // Runs --make-dvd into `target`; its exit status, and its stderr in `errors`.
    int MakeDvd(const QString& target)
    {
        makertest::Run run({"--make-dvd", Native(target), Native(project)}, logs.filePath(QStringLiteral("err.txt")));
        const int status = run.Wait(std::chrono::minutes(10));
        errors = run.Errors();
        return status;
    }

    QTemporaryDir projects;
    QTemporaryDir out;
    QTemporaryDir logs;
    QString project;
    QString errors;
};

struct RefusalCase {
    const char* name;
    makertest::Shape shape;
    std::function<void(CProject&)> change; // may be empty
    const char* said;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    {"MoreAlbumsThanTitles",
     {{std::vector<int>(120, 1)}, 0.2, 0.0, false},
     {},
     "The DVD can hold 99 titles; this project has 120 albums with slides."},
    {"MoreButtonsThanAPageHolds",
     {{{1}, {1}}, 0.2, 0.0, true},
     // 40 links beside the page's button that plays all albums
     [](CProject& project) { AddButtons(project, 0, 40); },
     "Menu page 1 has 41 buttons; a DVD menu page can hold 36."},
    {"ManyPagesWithMoreButtons",
     {{{1}}, 0.2, 0.0, true},
     [](CProject& project) {
         for (int k = 1; k < 5; ++k)
             project.GetMenu()->AddPage(CProjMenuPage::MainPage, 0);
         for (int k = 0; k < 5; ++k)
             AddButtons(project, k, 40);
     },
     "2 more menu pages have more buttons than a DVD menu page can hold."},
    {"MorePagesThanTheMenusNumber",
     {{{1}}, 0.2, 0.0, true},
     [](CProject& project) {
         for (int k = 0; k < 32800; ++k)
             project.GetMenu()->AddPage(CProjMenuPage::MainPage, 0);
     },
     "menu pages; this project has 32801."},
};

class DiscRefusals : public DiscLimits, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DiscRefusals, RefusedBeforeAnyWorkInOneLineNamingNoWorkFile)
{
    const RefusalCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Write(c.shape));
    if (c.change) {
        ASSERT_NO_FATAL_FAILURE(Edit(project, c.change));
    }
    const QStringList before = Entries(projects.path());
    const int status = MakeDvd(out.filePath(QStringLiteral("show.iso")));
    EXPECT_NE(status, 0) << errors.toStdString();
    EXPECT_NE(status, -1) << "ended by a signal or did not end";
    EXPECT_EQ(Lines(errors), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QString::fromUtf8(c.said))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral(".quillary-dvd"))) << errors.toStdString();
    EXPECT_EQ(Entries(out.path()), QStringList());
    EXPECT_EQ(Entries(projects.path()), before);
}

INSTANTIATE_TEST_SUITE_P(MakeDvd, DiscRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// More menu pages than one program chain's commands can tell apart: the album chosen on the
// last page returns to that page when it ends, as on the first.
TEST_F(DiscLimits, AMenuOfManyPagesReturnsToThePageTheAlbumWasChosenFrom)
{
    constexpr int kPages = 131;
    ASSERT_NO_FATAL_FAILURE(Write({{{1}}, 0.4, 0.0, true}));
    ASSERT_NO_FATAL_FAILURE(Edit(project, [](CProject& p) {
        CProjMenu& menu = *p.GetMenu();
        while (menu.GetPageCount(CProjMenu::HasMainPages | CProjMenu::HasChapterPages) < kPages)
            menu.AddPage(CProjMenuPage::MainPage, 0);
        // Each page: its first button leads to the next main page, its second plays the album.
        const int mains = menu.GetPageCount(CProjMenu::HasMainPages);
        for (int k = 0; k < mains; ++k) {
            CProjMenuPage& page = *menu.GetPage(CProjMenuPage::MainPage, k);
            page.DeleteItems();
            page.SetItemCount(MenuItemLink, 2);
            for (int b = 0; b < 2; ++b) {
                CProjMenuPageItem* item = page.GetItem(MenuItemLink, b);
                item->SetHidden(false);
                item->SetRect(MenuRect{100, 100 + 200 * b, 300, 200 + 200 * b});
                if (b == 0 && k + 1 < mains)
                    item->SetAction(MenuActionMainPage, k + 1, 0);
                else
                    item->SetAction(MenuActionPlayAlbum, 0, 0);
            }
        }
    }));
    CMainDoc document(false);
    ASSERT_TRUE(document.OnOpenDocument(project));
    const int mains = document.GetProject().GetMenu()->GetPageCount(CProjMenu::HasMainPages);
    ASSERT_GE(document.GetProject().GetMenu()->GetPageCount(CProjMenu::HasMainPages | CProjMenu::HasChapterPages),
              kPages);

    const QString folder = out.filePath(QStringLiteral("disc"));
    ASSERT_EQ(MakeDvd(folder), 0) << errors.toStdString();
    EXPECT_EQ(errors, QString());
    for (const int last : {0, mains - 1}) {
        SCOPED_TRACE("album chosen on page " + std::to_string(last));
        Viewer viewer(folder);
        ASSERT_NE(viewer.Nav(), nullptr);
        ASSERT_EQ(viewer.Play(), Viewer::Ending::kStill);
        for (int k = 0; k < last; ++k) {
            ASSERT_TRUE(viewer.PressButton(1)) << "on page " << k;
            ASSERT_EQ(viewer.Play(), Viewer::Ending::kStill) << "after page " << k;
        }
        ASSERT_EQ(viewer.trace.back(), "page " + std::to_string(last));
        viewer.trace.clear();
        ASSERT_TRUE(viewer.PressButton(2));
        EXPECT_EQ(viewer.Play(), Viewer::Ending::kStill);
        EXPECT_EQ(viewer.trace, (std::vector<std::string>{"title 1.1", "page " + std::to_string(last)}));
        EXPECT_EQ(viewer.log.lines, std::vector<std::string>{});
    }
}

// One album of many short slides (five pictures each, no transitions), four pictures taken
// in turn; menus off.
constexpr int kFramesPerSlide = 5;
constexpr double kSlideSeconds = kFramesPerSlide / 25.0;

void WriteBigAlbum(const QString& path, int slides)
{
    InstallAppModelHooks();
    const QDir folder = QFileInfo(path).absoluteDir();
    CMainDoc document(false);
    ASSERT_TRUE(document.OnNewDocument());
    CProject& project = document.GetProject();
    CAlbum* album = project.GetGroup(0)->GetAlbum(0);
    project.GetGroup(0)->SetName(QStringLiteral("Holiday"));
    QStringList pictures;
    for (int k = 0; k < 4; ++k)
        pictures.push_back(makertest::MakePicture(folder, QStringLiteral("p%1.png").arg(k),
                                                  QColor::fromHsv(k * 90, 200, 220), k));
    for (int s = 0; s < slides; ++s) {
        CSlide slide;
        slide.AddItem(CAlbumItem(pictures[s % 4]));
        slide.SetDisplayDuration(kSlideSeconds);
        slide.SetTransitionDuration(0.0);
        album->AddSlide(slide);
    }
    project.GetMenu()->SetFlags(0);
    ASSERT_TRUE(document.OnSaveDocument(path));
}

class BigAlbum : public DiscLimits, public ::testing::WithParamInterface<int> {};

TEST_P(BigAlbum, IsMadeWithItsChaptersSpreadEvenlyEachOnTheFirstFrameOfASlide)
{
    const int slides = GetParam();
    constexpr int kChapters = 99;
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("PAL"), 1));
    project = projects.filePath(QStringLiteral("holiday.ovt"));
    ASSERT_NO_FATAL_FAILURE(WriteBigAlbum(project, slides));
    const QString folder = out.filePath(QStringLiteral("disc"));
    ASSERT_EQ(MakeDvd(folder), 0) << errors.toStdString();
    // One line says so.
    EXPECT_EQ(Lines(errors), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("The album Holiday has %1 slides, more than the 99 chapters of a "
                                               "DVD title: a chapter starts every")
                                    .arg(slides)))
        << errors.toStdString();

    // The title at its length, with as many chapters as it holds.
    Viewer viewer(folder);
    ASSERT_NE(viewer.Nav(), nullptr);
    uint64_t* ends = nullptr;
    uint64_t duration = 0;
    const uint32_t chapters = dvdnav_describe_title_chapters(viewer.Nav(), 1, &ends, &duration);
    free(ends);
    ASSERT_EQ(chapters, uint32_t(kChapters));
    CMainDoc document(false);
    ASSERT_TRUE(document.OnOpenDocument(project));
    const double length = document.GetProject().GetAlbum(0)->GetDuration();
    EXPECT_GE(length, slides * kSlideSeconds);
    EXPECT_NEAR(double(duration) / 90000.0, length, 2.0 / 25);

    // Chapter c starts on the first frame of slide c x slides / 99.
    const discfolder::Reader disc(folder);
    const ifo_handle_t* vts = disc.vts.get();
    ASSERT_TRUE(vts && vts->vts_ptt_srpt && vts->vts_pgcit);
    const ttu_t& parts = vts->vts_ptt_srpt->title[0];
    ASSERT_EQ(parts.nr_of_ptts, kChapters);
    dvd_file_t* vobs = DVDOpenFile(disc.dvd.get(), 1, DVD_READ_TITLE_VOBS);
    ASSERT_NE(vobs, nullptr);
    uint32_t first = 0;
    int shortest = slides, longest = 0, previous = 0;
    for (int c = 0; c < kChapters; ++c) {
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[parts.ptt[c].pgcn - 1].pgc;
        const cell_playback_t& cell = pgc->cell_playback[pgc->program_map[parts.ptt[c].pgn - 1] - 1];
        uint8_t pack[DVD_VIDEO_LB_LEN];
        ASSERT_EQ(DVDReadBlocks(vobs, int(cell.first_sector), 1, pack), 1);
        ASSERT_EQ(Be32(pack + 38), 0x1BFu) << "chapter " << c + 1 << " starts on no navigation pack";
        pci_t pci;
        navRead_PCI(&pci, pack + 0x2D);
        if (c == 0)
            first = pci.pci_gi.vobu_s_ptm;
        const uint32_t frame = (pci.pci_gi.vobu_s_ptm - first) / 3600;
        EXPECT_EQ(frame % kFramesPerSlide, 0u) << "chapter " << c + 1 << " starts inside a slide";
        const int slide = int(frame / kFramesPerSlide);
        EXPECT_EQ(slide, int(int64_t(c) * slides / kChapters)) << "chapter " << c + 1;
        if (c > 0) {
            shortest = std::min(shortest, slide - previous);
            longest = std::max(longest, slide - previous);
        }
        previous = slide;
    }
    DVDCloseFile(vobs);
    EXPECT_LE(longest - shortest, 1) << "chapters spread unevenly";
    EXPECT_EQ(disc.log.lines, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(MakeDvd, BigAlbum, ::testing::Values(260, 1000),
                         [](const auto& info) { return std::to_string(info.param) + "Slides"; });

} // namespace
