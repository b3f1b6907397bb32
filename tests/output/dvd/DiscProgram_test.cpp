// The disc program as a player runs it: folders written from real projects, played with
// libdvdnav from first play through menus, buttons and titles.
#include "tests/output/dvd/ProjectDisc.h"

#include "output/dvd/DvdCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace discfolder;
using Strings = std::vector<std::string>;

namespace {

// Two groups: albums of 2, 1, 0 and 3 slides, then one of 1 slide. Titles: 1 (2
// chapters), 2, 3 (3 chapters), 4; project-wide album indices 0 to 4.
Shape TwoGroups(bool loopFirst = false) { return Shape{{{2, 1, 0, 3}, {1}}, {loopFirst, false}, 3}; }

// Base for the tests below. Make has to run before the helpers, since nav and viewer are null
// until it fills them.
class DiscProgramTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to write a disc
    // without the clip.
    void SetUp() override { ASSERT_FALSE(Clip(kTitleSeconds).isEmpty()) << "the DVD encoder made no clip"; }

    // Works in a fixed order: the navigation is built from the shape, the folder is written from
    // that navigation, and the viewer then opens the folder. pageLoops is indexed by page, so
    // {true} marks page 0 only.
    void Make(const Shape& shape, std::vector<bool> pageLoops = {}, bool realMenus = false)
    {
        disc.realMenus = realMenus;
        nav = std::make_unique<CMenuNavigation>(maker.Make(shape));
        ASSERT_TRUE(disc.Write(*nav, pageLoops)) << disc.error.toStdString();
        viewer = std::make_unique<Viewer>(disc.videoTs);
        ASSERT_NE(viewer->Nav(), nullptr);
    }

    // The first page holding a button with this action and target, and the button.
    bool FindButton(int action, int target, int* page, CMenuNavigation::Button* button) const
    {
        // Searches pages in order, then buttons in order, and stops at the first match. When
        // nothing matches, page and button keep what the caller put in them, so the result has to
        // be checked first.
        for (int k = 0; k < nav->GetPageCount(); ++k) {
            for (const auto& b : nav->GetButtons(k)) {
                // Play-all concerns the whole project, so its target is not compared; for other
                // actions both action and target must match.
                if (b.action == action && (action == MenuActionPlayAll || b.target == target)) {
                    *page = k;
                    *button = b;
                    return true;
                }
            }
        }
        return false;
    }

    // From the first menu to `page`, as a page button would, and waits there.
    void ShowPage(int page)
    {
        // The disc has to come to rest on its first menu before a command is pressed. Page 0 is
        // that menu, so nothing more is needed for it.
        ASSERT_EQ(viewer->Play(), Viewer::Ending::kStill);
        if (page == 0)
            return;
        // Pages count from 0 and menu program chains from 1, so page 1 is reached with
        // LinkPgcn(2).
        ASSERT_TRUE(viewer->Press(dvd::cmd::LinkPgcn(uint16_t(page + 1))));
        ASSERT_EQ(viewer->Play(), Viewer::Ending::kStill);
        ASSERT_EQ(viewer->trace.back(), "page " + std::to_string(page));
    }

    ProjectMaker maker;
    std::unique_ptr<CMenuNavigation> nav;
    DiscDir disc;
    // Declared last and therefore destroyed first, so the viewer is gone before the disc whose
    // folder it plays. Tests also replace it to start again from first play.
    std::unique_ptr<Viewer> viewer;
};

TEST_F(DiscProgramTest, FirstPlayShowsTheFirstPageAndTitlesCountTheirChapters)
{
    Make(TwoGroups());
    // With a single page, "page 0" would be the only menu that could show, and the check of the
    // trace would prove little.
    ASSERT_GT(nav->GetPageCount(), 1);
    EXPECT_EQ(viewer->Play(), Viewer::Ending::kStill);
    EXPECT_EQ(viewer->trace, Strings{"page 0"});
    int32_t titles = 0;
    ASSERT_EQ(dvdnav_get_number_of_titles(viewer->Nav(), &titles), DVDNAV_STATUS_OK);
    EXPECT_EQ(titles, 4);
    // Five albums give four titles: the album without slides gets none, so the counts 2, 1, 0, 3
    // and 1 leave 2, 1, 3 and 1.
    const int chapters[] = {2, 1, 3, 1};
    for (int t = 0; t < 4; ++t) {
        int32_t parts = 0;
        ASSERT_EQ(dvdnav_get_number_of_parts(viewer->Nav(), t + 1, &parts), DVDNAV_STATUS_OK);
        EXPECT_EQ(parts, chapters[t]) << "title " << t + 1;
    }
    EXPECT_EQ(viewer->log.lines, Strings{});
}

// One button press and the places it must lead through. target is a project-wide album index and
// is ignored for play-all; ending is kEnough where the group loops and no still would ever come.
struct ButtonCase {
    const char* name;
    bool loopFirstGroup;
    int action;
    int target;
    Strings places;  // after the press; "back" stands for the page the button is on
    Viewer::Ending ending;
};

// Album indices and title numbers drift apart after the empty album 2: album 1 is title 2, but
// album 3 is title 3 and album 4 is title 4. In the looping case title 3 is followed by title 1,
// and title 4 stays out because it belongs to the other group.
const ButtonCase kButtonCases[] = {
    {"AlbumPlaysOnToTheEndOfItsGroup", false, MenuActionPlayAlbum, 1,
     {"title 2.1", "title 3.1", "title 3.2", "title 3.3", "back"}, Viewer::Ending::kStill},
    {"LastAlbumOfAGroupReturnsAtOnce", false, MenuActionPlayAlbum, 3,
     {"title 3.1", "title 3.2", "title 3.3", "back"}, Viewer::Ending::kStill},
    {"AlbumOfAnotherGroup", false, MenuActionPlayAlbum, 4, {"title 4.1", "back"}, Viewer::Ending::kStill},
    {"PlayAllPlaysEveryAlbumOnce", false, MenuActionPlayAll, 0,
     {"title 1.1", "title 1.2", "title 2.1", "title 3.1", "title 3.2", "title 3.3", "title 4.1", "back"},
     Viewer::Ending::kStill},
    {"PlayAllIgnoresTheGroupsLoop", true, MenuActionPlayAll, 0,
     {"title 1.1", "title 1.2", "title 2.1", "title 3.1", "title 3.2", "title 3.3", "title 4.1", "back"},
     Viewer::Ending::kStill},
    {"LoopingGroupStartsOver", true, MenuActionPlayAlbum, 3,
     {"title 3.1", "title 3.2", "title 3.3", "title 1.1", "title 1.2", "title 2.1", "title 3.1", "title 3.2"},
     Viewer::Ending::kEnough},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class ButtonTest : public DiscProgramTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonTest, TitlesChainAndComeBackToTheButtonsPage)
{
    const ButtonCase& c = GetParam();
    Make(TwoGroups(c.loopFirstGroup));
    int page = -1;
    CMenuNavigation::Button button;
    ASSERT_TRUE(FindButton(c.action, c.target, &page, &button));
    ShowPage(page);
    // Drops the places passed on the way to the page, so that the trace holds only what the press
    // causes.
    viewer->trace.clear();
    ASSERT_TRUE(viewer->Press(dvd::ButtonCommand(*nav, page, button)));
    // Room for one place more than expected: a still must come instead.
    const size_t room = c.places.size() + (c.ending == Viewer::Ending::kEnough ? 0 : 1);
    // Five expected places give a limit of six, so a disc that plays on ends with kEnough and
    // fails. The looping case has eight places and a limit of exactly eight, which is what stops
    // it.
    EXPECT_EQ(viewer->Play(room), c.ending);
    Strings expected = c.places;
    // The page is known only once FindButton has run, so the table's "back" is replaced here by
    // its real name.
    for (auto& p : expected) {
        if (p == "back")
            p = "page " + std::to_string(page);
    }
    EXPECT_EQ(viewer->trace, expected);
}

INSTANTIATE_TEST_SUITE_P(DiscProgram, ButtonTest, ::testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MenuKeyCase {
    const char* name;
    DVDMenuID_t menu;
    bool toButtonsPage; // else the first page
};

void PrintTo(const MenuKeyCase& c, std::ostream* os) { *os << c.name; }

// The same title is interrupted both times; only the key differs, and with it the page that must
// appear.
const MenuKeyCase kMenuKeys[] = {
    {"MenuKeyReturnsToTheButtonsPage", DVD_MENU_Root, true},
    {"TitleKeyShowsTheFirstPage", DVD_MENU_Title, false},
};

class MenuKeyTest : public DiscProgramTest, public ::testing::WithParamInterface<MenuKeyCase> {};

TEST_P(MenuKeyTest, DuringATitle)
{
    Make(TwoGroups());
    int page = -1;
    CMenuNavigation::Button button;
    ASSERT_TRUE(FindButton(MenuActionPlayAlbum, 3, &page, &button));
    // On page 0 both keys would lead to the same place, and the two cases could not be told apart.
    ASSERT_NE(page, 0);
    ShowPage(page);
    viewer->trace.clear();
    ASSERT_TRUE(viewer->Press(dvd::ButtonCommand(*nav, page, button)));
    // A limit of one place stops playback as title 3 begins, so the menu key arrives while the
    // title is still running.
    ASSERT_EQ(viewer->Play(1), Viewer::Ending::kEnough);
    ASSERT_EQ(viewer->trace, Strings{"title 3.1"});
    ASSERT_EQ(dvdnav_menu_call(viewer->Nav(), GetParam().menu), DVDNAV_STATUS_OK) << dvdnav_err_to_string(viewer->Nav());
    EXPECT_EQ(viewer->Play(), Viewer::Ending::kStill);
    EXPECT_EQ(viewer->trace.back(), "page " + std::to_string(GetParam().toButtonsPage ? page : 0));
    EXPECT_EQ(viewer->log.lines, Strings{});
}

INSTANTIATE_TEST_SUITE_P(DiscProgram, MenuKeyTest, ::testing::ValuesIn(kMenuKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// Every button of every page leads where the navigation says: its page, or its first title;
// pressed as a command, or as the button of the menu drawn from the page.
class EveryButtonTest : public DiscProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EveryButtonTest, LeadsWhereTheNavigationSays)
{
    const bool realMenus = GetParam();
    Make(TwoGroups(), {}, realMenus);
    int buttons = 0;
    for (int k = 0; k < nav->GetPageCount(); ++k) {
        const std::vector<CMenuNavigation::Button> pageButtons = nav->GetButtons(k);
        for (size_t i = 0; i < pageButtons.size(); ++i) {
            const CMenuNavigation::Button& b = pageButtons[i];
            // The navigation's own answer is the reference. A page step must show that page; an
            // album step must start at chapter 1 of the first queued album's title, with one added
            // because title indices count from 0. Other steps are passed over.
            const CMenuNavigation::Step step = nav->Follow(b.action, b.target);
            std::string expected;
            if (step.kind == CMenuNavigation::Step::kShowPage)
                expected = "page " + std::to_string(step.page);
            else if (step.kind == CMenuNavigation::Step::kPlayAlbums)
                expected = "title " + std::to_string(nav->GetTitleIndex(step.queue.front()) + 1) + ".1";
            else
                continue;
            SCOPED_TRACE("page " + std::to_string(k) + " button " + std::to_string(i + 1));
            // Each button gets a fresh viewer, so a press starts from first play and nothing left
            // by the previous one can influence it.
            viewer = std::make_unique<Viewer>(disc.videoTs);
            ShowPage(k);
            viewer->trace.clear();
            if (realMenus) {
                // Buttons on the drawn menu count from 1 in the order of the page's list, so index
                // 0 is button 1.
                ASSERT_TRUE(viewer->PressButton(int(i) + 1));
            } else {
                ASSERT_TRUE(viewer->Press(dvd::ButtonCommand(*nav, k, b)));
            }
            // Only the first place reached matters here; how titles go on from there is covered by
            // ButtonTest.
            viewer->Play(1);
            EXPECT_EQ(viewer->trace, Strings{expected});
            ++buttons;
        }
    }
    // Keeps the test from passing when the loops found no button to press.
    EXPECT_GT(buttons, 0);
}

INSTANTIATE_TEST_SUITE_P(DiscProgram, EveryButtonTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "MenuButtons" : "Commands"); });

TEST_F(DiscProgramTest, PageWithMusicLoopsAndStillPageWaits)
{
    Make(TwoGroups(), {true});
    // A looping page gives no still to stop at, so the limit of three places ends playback, and
    // the trace shows the page starting over.
    EXPECT_EQ(viewer->Play(3), Viewer::Ending::kEnough);
    EXPECT_EQ(viewer->trace, (Strings{"page 0", "page 0", "page 0"}));
    ASSERT_TRUE(viewer->Press(dvd::cmd::LinkPgcn(2)));
    EXPECT_EQ(viewer->Play(), Viewer::Ending::kStill);
    EXPECT_EQ(viewer->trace.back(), "page 1");
}

TEST_F(DiscProgramTest, WithoutMenusEveryTitlePlaysOnceAndTheDiscEnds)
{
    // The first group is set to loop on purpose: without menus the disc must still play each title
    // once and stop, not circle in that group.
    Shape shape = TwoGroups(true);
    shape.menuFlags = 0;
    Make(shape);
    EXPECT_FALSE(QFile::exists(disc.videoTs + QStringLiteral("/VIDEO_TS.VOB")));
    EXPECT_EQ(viewer->Play(), Viewer::Ending::kStop);
    EXPECT_EQ(viewer->trace, (Strings{"title 1.1", "title 1.2", "title 2.1", "title 3.1", "title 3.2", "title 3.3",
                                      "title 4.1"}));
}

TEST_F(DiscProgramTest, AButtonThatLeadsNowhereDoesNothing)
{
    Make(TwoGroups());
    CMenuNavigation::Button button;
    button.action = MenuActionPlayAlbum;
    button.target = 2; // the album without slides
    EXPECT_EQ(dvd::ButtonCommand(*nav, 0, button), dvd::cmd::Nop());
    button.action = MenuActionChapterPage;
    // A page number beyond those of this small project, so there is no chapter page to link to.
    button.target = 99;
    EXPECT_EQ(dvd::ButtonCommand(*nav, 0, button), dvd::cmd::Nop());
}

} // namespace

namespace {

// More titles than one dispatch PGC tells apart: the request still reaches its title.
TEST_F(DiscProgramTest, AlbumsBeyondTheFirstSixtyTitlesAreReached)
{
    Make(Shape{{std::vector<int>(64, 1)}, {false}, 3});
    ASSERT_EQ(nav->GetTitles().size(), 64u);
    // With one slide in each album, album n is title n + 1. Albums 0 and 59 lie within the first
    // sixty titles, 60 is the first past them, and 62 leaves one more title to chain to.
    for (int album : {0, 59, 60, 62}) {
        SCOPED_TRACE("album " + std::to_string(album));
        int page = -1;
        CMenuNavigation::Button button;
        ASSERT_TRUE(FindButton(MenuActionPlayAlbum, album, &page, &button));
        viewer = std::make_unique<Viewer>(disc.videoTs);
        ShowPage(page);
        viewer->trace.clear();
        ASSERT_TRUE(viewer->Press(dvd::ButtonCommand(*nav, page, button)));
        // Only album 62 is followed to the end, through titles 63 and 64 and back to its page. For
        // the others the first title is enough, as the rest of the group would be a long run.
        const Strings rest = album == 62 ? Strings{"title 63.1", "title 64.1", "page " + std::to_string(page)}
                                         : Strings{"title " + std::to_string(album + 1) + ".1"};
        viewer->Play(rest.size());
        EXPECT_EQ(viewer->trace, rest);
    }
}

// A title holds at most 99 chapters: past that they spread over its cells.
TEST_F(DiscProgramTest, ChaptersBeyondWhatATitleHoldsSpreadOverItsCells)
{
    Make(TwoGroups());
    // Each pair holds a title's first cell and its number of cells: 0 + 150 = 150, 150 + 99 = 249,
    // 249 + 1 = 250. No disc is written; the program is built directly from these numbers.
    const dvd::DiscProgram program =
        dvd::BuildDiscProgram(*nav, {}, {{0, 150}, {150, 99}, {249, 1}, {250, 2}}, {Palette()}, Palette());
    const std::vector<int>& spread = program.titles[0].programs;
    ASSERT_EQ(spread.size(), 99u);
    EXPECT_EQ(spread.front(), 0);
    EXPECT_TRUE(std::is_sorted(spread.begin(), spread.end()));
    // Sorted and without equal neighbours means strictly rising, so no two chapters start on the
    // same cell.
    EXPECT_EQ(std::adjacent_find(spread.begin(), spread.end()), spread.end());
    // Spreading 99 chapters evenly over 150 cells puts the last at 98 x 150 / 99, rounded down to
    // 148.
    EXPECT_LE(spread.back(), 148);
    // Exactly 99 cells still get one chapter each. The last is 98 although the title begins at
    // cell 150, because programs count cells from the title's own start.
    EXPECT_EQ(program.titles[1].programs.back(), 98);
}

} // namespace
