/*
 * Checks how a project's menu turns button actions into something to play or show. A fixture
 * builds one project of six albums with bound menu pages, and each test makes a CMenuNavigation
 * from it. Follow gives a Step that holds either a queue of albums or a page number, while the
 * NextAfter methods walk the same titles one by one, so the tests can hold one against the other.
 * Changes to loop flags, hidden items or menu flags are made in the project first, and a new
 * navigation is then built to see them.
 */
#include "core/MenuNavigation.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "core/Slide.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>

namespace {

// Two groups: the first of four albums (the third empty), the second of two (its first
// empty); main and chapter pages bound to them.
class MenuNavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallAppModelHooks();
        doc = std::make_unique<CMainDoc>(true);
        ASSERT_TRUE(doc->OnNewDocument());
        // Starts at 1 because the new project's first group already has an album; three more make
        // the four. Project-wide, indexes 0 to 3 are then the first group and 4 and 5 the second.
        for (int a = 1; a < 4; ++a)
            project().GetGroup(0)->AddNewAlbum();
        project().AddNewGroup();
        project().GetGroup(1)->AddNewAlbum();
        // Albums 2 and 4 stay without slides, so the playable titles are albums 0, 1, 3 and 5.
        for (int a = 0; a < project().GetAlbumCount(); ++a)
            if (a != 2 && a != 4)
                AddSlide(project().GetAlbum(a));
        menu().SetFlags(3);
        // Pages are bound once the albums and slides are in place, so they match the final set of
        // albums.
        menu().RebindMenuItems(3);
    }
    void AddSlide(CAlbum* album)
    {
        const QString path = dir.filePath(QStringLiteral("p.png"));
        QImage(16, 16, QImage::Format_RGB32).save(path);
        CSlide slide;
        slide.AddItem(CAlbumItem(path));
        album->AddSlide(slide);
    }
    CProject& project() { return doc->GetProject(); }
    CProjMenu& menu() { return *project().GetMenu(); }
    // Turns album pointers into project-wide indexes, so that queues and chains compare with plain
    // lists of numbers and a failure prints them readably.
    std::vector<int> Albums(const std::vector<CAlbum*>& albums)
    {
        std::vector<int> indexes;
        for (CAlbum* album : albums)
            indexes.push_back(project().IndexOfAlbum(album));
        return indexes;
    }

    // Declared before the document, so it is destroyed after it: the picture outlives the slides
    // that name it.
    QTemporaryDir dir;
    std::unique_ptr<CMainDoc> doc;
};

} // namespace

// The disc chains titles with NextAfter...; the preview plays Follow's queue. Walking the
// chain from the chosen album must give the queue, and a looping group must come back.
TEST_F(MenuNavigationTest, TheDiscChainPlaysWhatThePreviewQueues)
{
    struct Case {
        bool loop;
        int album;
        std::vector<int> queue;
    };
    // With looping on, album 1 gives 1, 3, 0: the empty 2 is passed over and the queue wraps round
    // to what came before. Album 5 plays alone, as its only neighbour is empty.
    const Case cases[] = {
        {false, 0, {0, 1, 3}}, {false, 1, {1, 3}}, {true, 1, {1, 3, 0}}, {true, 3, {3, 0, 1}}, {false, 5, {5}},
        {true, 2, {}}, // an empty album is no title: its link does nothing
    };
    for (const Case& c : cases) {
        project().GetGroup(0)->SetLoop(c.loop);
        const CMenuNavigation nav(project());
        EXPECT_EQ(Albums(nav.GetTitles()), (std::vector<int>{0, 1, 3, 5}));
        const CMenuNavigation::Step step = nav.Follow(MenuActionPlayAlbum, c.album);
        EXPECT_EQ(Albums(step.queue), c.queue) << c.album << (c.loop ? " looping" : "");
        if (c.queue.empty()) {
            EXPECT_EQ(step.kind, CMenuNavigation::Step::kNothing);
            continue;
        }
        EXPECT_EQ(step.kind, CMenuNavigation::Step::kPlayAlbums);
        // Only the first group, albums 0 to 3, has its loop flag set here.
        EXPECT_EQ(step.loop, c.loop && c.album < 4);
        std::vector<CAlbum*> chain;
        int title = nav.GetTitleIndex(project().GetAlbum(c.album));
        // A looping chain never turns negative, so the walk stops after two rounds: 1, 3, 0 gives
        // six steps. In a group that does not loop, the spare steps would show a chain that runs
        // on too long.
        for (size_t guard = 0; title >= 0 && guard < 2 * c.queue.size(); ++guard) {
            chain.push_back(nav.GetTitles()[size_t(title)]);
            title = nav.NextAfterGroupAlbum(title);
        }
        std::vector<int> expected = c.queue;
        if (step.loop) // around once more
            expected.insert(expected.end(), c.queue.begin(), c.queue.end());
        EXPECT_EQ(Albums(chain), expected) << c.album;
    }
}

TEST_F(MenuNavigationTest, PlayAllAndPages)
{
    const CMenuNavigation nav(project());
    const CMenuNavigation::Step all = nav.Follow(MenuActionPlayAll, 0);
    EXPECT_EQ(all.kind, CMenuNavigation::Step::kPlayAlbums);
    EXPECT_TRUE(all.playAll);
    EXPECT_FALSE(all.loop);
    EXPECT_EQ(Albums(all.queue), (std::vector<int>{0, 1, 3, 5}));
    std::vector<int> chain;
    // The index counts titles, not albums: title 2 is album 3. The chain must cross from the first
    // group into the second, then turn negative after the last title.
    for (int t = 0; t >= 0; t = nav.NextAfterPlayAll(t))
        chain.push_back(project().IndexOfAlbum(nav.GetTitles()[size_t(t)]));
    EXPECT_EQ(chain, (std::vector<int>{0, 1, 3, 5}));

    ASSERT_GT(nav.GetPageCount(), 1);
    const int chapters = menu().ToGlobalPageIndex(CProjMenuPage::ChapterPage, 0);
    const CMenuNavigation::Step page = nav.Follow(MenuActionChapterPage, 0);
    EXPECT_EQ(page.kind, CMenuNavigation::Step::kShowPage);
    EXPECT_EQ(page.page, chapters);
    EXPECT_EQ(nav.Follow(MenuActionChapterPage, 999).kind, CMenuNavigation::Step::kNothing);
    EXPECT_EQ(nav.Follow(MenuActionNone, 0).kind, CMenuNavigation::Step::kNothing);
}

// A project file may hold any number as a button's action or target: what the project does
// not have leads nowhere, never to a page of the other kind or a neighbouring album.
TEST_F(MenuNavigationTest, NumbersOutsideTheProjectLeadNowhere)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const CMenuNavigation nav(project());
    const int mains = menu().GetPageCount(CProjMenu::HasMainPages);
    const int chapters = menu().GetPageCount(CProjMenu::HasChapterPages);
    const int albums = project().GetAlbumCount();
    ASSERT_GT(mains, 0);
    ASSERT_GT(chapters, 0);
    // The targets are picked to hit something real if handled carelessly. Cut to 16 bits, 65536
    // and 65537 would be albums 0 and 1. Chapter pages follow the main ones in the global
    // numbering, so main page mains + chapters - 1 would be the last chapter, and chapter -mains
    // would add up to global page 0.
    const std::pair<int, int> cases[] = {
        {MenuActionPlayAlbum, -1},        {MenuActionPlayAlbum, albums},     {MenuActionPlayAlbum, 65536},
        {MenuActionPlayAlbum, 65537},     {MenuActionPlayAlbum, kMax},       {MenuActionPlayAlbum, kMin},
        {MenuActionMainPage, -1},         {MenuActionMainPage, mains},       {MenuActionMainPage, mains + chapters - 1},
        {MenuActionMainPage, kMax},       {MenuActionMainPage, kMin},        {MenuActionChapterPage, -1},
        {MenuActionChapterPage, -mains},  {MenuActionChapterPage, chapters}, {MenuActionChapterPage, 65536},
        {MenuActionChapterPage, kMax},    {MenuActionChapterPage, kMin},     {MenuActionPlayAll + 1, 0},
        {-1, 0},                          {kMax, 0},                         {kMin, 1},
    };
    for (const auto& [action, target] : cases) {
        const CMenuNavigation::Step step = nav.Follow(action, target);
        EXPECT_EQ(step.kind, CMenuNavigation::Step::kNothing) << "action " << action << ", target " << target;
        EXPECT_TRUE(step.queue.empty());
        EXPECT_EQ(step.page, -1);
    }
    // The last page of each kind is still there.
    EXPECT_EQ(nav.Follow(MenuActionMainPage, mains - 1).page, mains - 1);
    EXPECT_EQ(nav.Follow(MenuActionChapterPage, chapters - 1).page, mains + chapters - 1);
}

TEST_F(MenuNavigationTest, HiddenItemsAndItemsWithoutLinksAreNoButtons)
{
    const CMenuNavigation before(project());
    const std::vector<CMenuNavigation::Button> buttons = before.GetButtons(0);
    ASSERT_GE(buttons.size(), 2u);
    for (const CMenuNavigation::Button& b : buttons) {
        EXPECT_NE(b.action, MenuActionNone);
        EXPECT_FALSE(b.item->IsHidden());
        EXPECT_EQ(b.rect, b.item->GetRect());
    }
    // The button only gives const access, but its item belongs to the project's menu, so hiding it
    // here is seen by the next navigation.
    const_cast<CProjMenuPageItem*>(buttons[0].item)->SetHidden(true);
    const std::vector<CMenuNavigation::Button> after = CMenuNavigation(project()).GetButtons(0);
    EXPECT_EQ(after.size(), buttons.size() - 1);
    for (const CMenuNavigation::Button& b : after)
        EXPECT_NE(b.item, buttons[0].item);

    // Without flags there are no pages or buttons, yet the four titles remain, since they come
    // from the albums and not from the menu.
    menu().SetFlags(0);
    const CMenuNavigation none(project());
    EXPECT_EQ(none.GetPageCount(), 0);
    EXPECT_EQ(none.GetPage(0), nullptr);
    EXPECT_TRUE(none.GetButtons(0).empty());
    EXPECT_EQ(none.GetTitles().size(), 4u);
}
