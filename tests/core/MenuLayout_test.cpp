/*
 * Exercises menu layouts, the pages built from them and the drawing of page items, comparing each
 * with known rectangles, counts and pixels. A CProjMenu hands out layouts by index for an 800 by
 * 600 page, ApplyLayout carries one onto a CProjMenuPage, and RebuildMenuPages adds or deletes
 * pages as the groups and albums in a FakeMenuSource change. An item needs a link index before a
 * link is drawn, and LoadPicture must run for the scale that Draw will use, since the loaded
 * picture is only current for one scale. Pixel tests paint into in-memory images and ask
 * ComputeMenuItemGeometry where to look.
 */
#include "core/MenuItemDraw.h"
#include "core/MenuPageBuilder.h"
#include "core/ProjMenu.h"

#include "FakeMenuSource.h"
#include "media/PLBitmap.h"
#include "tests/controls/ReviewPictures.h"
#include "util/Settings.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One expected layout. The grid may hold more cells than there are buttons: 2.L puts two buttons
// on a grid of 3 columns by 2 rows.
struct LayoutRow {
    int buttons;
    int variant;
    const char* name;
    int columns;
    int rows;
    int cellWidth;
    int cellHeight;
    // Rectangle of button 0 on the 800 by 600 page, as left, top, right, bottom, with right and
    // bottom exclusive.
    MenuRect first;
};

// The order is the index order of GetLayout, and tests below pick layouts by that index: 1 is 2.C,
// 11 is 4.C, 12 is 6.C and 15 is 12.C. A row inserted in the middle shifts them all. Cell sizes
// are the 640 by 352 link area divided by the grid and truncated, so three columns give 213 and
// three rows give 117.
const LayoutRow kLayouts[] = {
    {1, 0, "1.C", 1, 1, 640, 352, {259, 194, 540, 405}},   {2, 0, "2.C", 2, 1, 320, 352, {144, 228, 336, 372}},
    {2, 1, "2.L", 3, 2, 213, 176, {123, 164, 250, 259}},   {2, 2, "2.R", 3, 2, 213, 176, {549, 164, 676, 259}},
    {2, 3, "2.NW", 2, 2, 320, 176, {170, 159, 310, 264}},  {2, 4, "2.NE", 2, 2, 320, 176, {490, 159, 630, 264}},
    {3, 0, "3.C", 3, 1, 213, 352, {123, 252, 250, 347}},   {3, 1, "3.L", 3, 3, 213, 117, {140, 147, 233, 217}},
    {3, 2, "3.R", 3, 3, 213, 117, {566, 147, 659, 217}},   {3, 3, "3.NW", 3, 3, 213, 117, {140, 147, 233, 217}},
    {3, 4, "3.NE", 3, 3, 213, 117, {566, 147, 659, 217}},  {4, 0, "4.C", 2, 2, 320, 176, {170, 159, 310, 264}},
    {6, 0, "6.C", 3, 2, 213, 176, {123, 164, 250, 259}},   {8, 0, "8.C", 4, 2, 160, 176, {112, 176, 208, 248}},
    {9, 0, "9.C", 3, 3, 213, 117, {140, 147, 233, 217}},   {12, 0, "12.C", 4, 3, 160, 117, {113, 147, 206, 217}},
};

// Right and bottom count as outside, so rectangles that only share an edge do not overlap: the
// title ends at 124 and the link area starts at 124, and neither covers the other.
bool Overlap(const MenuRect& a, const MenuRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Starts from -1 so that an action left unset by GetAction shows up as a mismatch. Tests that do
// not look at the target or the extra value leave those pointers null, and they are passed on as
// null.
int Action(const CProjMenuPageItem* item, int* target = nullptr, int* extra = nullptr)
{
    int action = -1;
    item->GetAction(&action, target, extra);
    return action;
}

// A menu over groups with these album counts, default four-button layout, both kinds.
struct MenuFixture {
    // Declared before the menu, so it is destroyed after it: the menu works on this object by
    // pointer, and tests change the groups here and then ask for a rebuild.
    FakeMenuSource source;
    CProjMenu menu;

    explicit MenuFixture(std::initializer_list<int> albums)
    {
        for (int n : albums)
            source.AddGroup(n);
        // The groups are all in place before the menu sees the source, so a test's first page
        // counts already reflect the whole list.
        menu.SetSource(&source);
    }
};

// Holds a setting at a value for one scope. The destructor also runs when a failed assertion
// leaves the test early, so the value does not leak into later tests. It deletes the key and does
// not put back a value that was there before.
class SettingGuard {
public:
    SettingGuard(const QString& key, int value) : m_key(key) { WriteSettingInt(key, value); }
    ~SettingGuard() { DeleteProfileValue(QStringLiteral("Settings"), m_key); }

private:
    // Kept because the destructor needs the key again to delete it.
    QString m_key;
};

} // namespace

TEST(MenuLayout, TheSixteenLayouts)
{
    CProjMenu menu;
    ASSERT_EQ(menu.GetLayoutCount(), 16);
    // Where buttons may go on the 800 by 600 page: below the title, which ends at 124, and above
    // the bottom row, which starts at 476.
    const MenuRect area{80, 124, 720, 476};
    // Rectangles shared by all sixteen layouts: the title first, then the four buttons of the
    // bottom row in order of item kind.
    const MenuRect fixed[] = {{80, 60, 720, 124},   {80, 476, 224, 540}, {240, 476, 384, 540},
                              {400, 476, 544, 540}, {560, 476, 720, 540}};
    for (int i = 0; i < 16; ++i) {
        const LayoutRow& row = kLayouts[i];
        SCOPED_TRACE(row.name);
        CProjMenuPageLayout& layout = *menu.GetLayout(i);
        EXPECT_EQ(layout.GetCount(MenuItemLink), row.buttons);
        EXPECT_EQ(layout.GetVariant(), row.variant);
        EXPECT_EQ(layout.GetName(), QString::fromLatin1(row.name));
        EXPECT_EQ(layout.GetColumns(), row.columns);
        EXPECT_EQ(layout.GetRows(), row.rows);
        EXPECT_EQ(layout.GetCellWidth(), row.cellWidth);
        EXPECT_EQ(layout.GetCellHeight(), row.cellHeight);
        // One rectangle per layout is pinned exactly; the remaining buttons are held by the
        // bounds, aspect and overlap checks further down.
        EXPECT_EQ(layout.GetRect(MenuItemLink, 0), row.first);
        EXPECT_TRUE(layout.GetDisplayName().startsWith(QStringLiteral("%1 - ").arg(row.buttons)));
        // Kind 1, the links, is left out because its count differs per layout. Skipping it also
        // shifts the table: kinds 2 to 5 use entries 1 to 4 of the fixed rectangles, while kind 0
        // uses entry 0.
        for (int kind : {0, 2, 3, 4, 5}) {
            EXPECT_EQ(layout.GetCount(kind), 1);
            EXPECT_EQ(layout.GetRect(kind, 0), fixed[kind == 0 ? 0 : kind - 1]);
        }
        // Buttons lie inside the link area, keep about 4:3 and never overlap.
        std::vector<MenuRect> buttons;
        for (int b = 0; b < row.buttons; ++b) {
            const MenuRect r = layout.GetRect(MenuItemLink, b);
            EXPECT_GE(r.left, area.left);
            EXPECT_GE(r.top, area.top);
            EXPECT_LE(r.right, area.right);
            EXPECT_LE(r.bottom, area.bottom);
            // Whole-pixel edges rule out an exact 4:3. The single button of 1.C is 281 by 211,
            // which compares 843 with 844, well within the tolerance of 4.
            EXPECT_NEAR(r.Width() * 3.0, r.Height() * 4.0, 4.0);
            for (const MenuRect& other : buttons)
                EXPECT_FALSE(Overlap(r, other)) << b;
            buttons.push_back(r);
        }
    }
    // The corner variants run diagonally. 2.NW starts at the top left, so its second button is at
    // the bottom right; 2.NE is the mirror image, with its second button at the bottom left.
    EXPECT_EQ(menu.GetLayout(4)->GetRect(MenuItemLink, 1), (MenuRect{490, 335, 630, 440}));
    EXPECT_EQ(menu.GetLayout(5)->GetRect(MenuItemLink, 1), (MenuRect{170, 335, 310, 440}));
}

TEST(MenuLayout, ScalesToTheOutputSize)
{
    CProjMenu menu;
    for (int i = 0; i < menu.GetLayoutCount(); ++i) {
        CProjMenuPageLayout& layout = *menu.GetLayout(i);
        layout.SetSize(400, 300);
        // Half the page size halves every edge: the title's 80, 60, 720, 124 becomes 40, 30, 360,
        // 62.
        EXPECT_EQ(layout.GetRect(MenuItemTitle, 0), (MenuRect{40, 30, 360, 62}));
        // The size is state kept by the layout object, so it goes back to 800 by 600, the size the
        // other expected rectangles are written for.
        layout.SetSize(800, 600);
    }
}

TEST(MenuLayout, FillButtonCellsPaintsTheButtonsOnly)
{
    CProjMenu menu;
    // Index 11 is 4.C, two columns by two rows, which is why the loop below asks for four button
    // rectangles.
    CProjMenuPageLayout& layout = *menu.GetLayout(11);
    layout.SetSize(24, 18);
    std::vector<std::uint32_t> pixels(24 * 18, 0xFF000000u);
    // The second argument is the length of a row in bytes, 24 pixels of 4 bytes each, not a count
    // of pixels.
    layout.FillButtonCells(reinterpret_cast<std::uint8_t*>(pixels.data()), 24 * 4, 0xFFFFFFFFu);
    int white = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 24; ++x) {
            // The expected colour comes from the layout's own rectangles at this small size, with
            // right and bottom exclusive, so the fill and GetRect have to agree on every one of
            // the 432 pixels.
            bool inside = false;
            for (int b = 0; b < 4; ++b) {
                const MenuRect r = layout.GetRect(MenuItemLink, b);
                inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            }
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * 24 + x)], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
            white += inside;
        }
    }
    // Guards against an empty pass: if all buttons shrank to nothing at 24 by 18, the comparison
    // above would hold without a single painted pixel.
    EXPECT_GT(white, 0);
    layout.SetSize(800, 600);
}

TEST(MenuPageBuilder, ApplyLayoutAndCopyLook)
{
    CProjMenu menu;
    CProjMenuPage page(CProjMenuPage::MainPage, 0);
    page.ApplyLayout(*menu.GetLayout(12), true);
    EXPECT_EQ(page.GetLayoutName(), QStringLiteral("6.C"));
    // Indexed by item kind. Only entry 1, the links, depends on the layout: 6.C gives six, and the
    // other kinds get one item each.
    const int expected[] = {1, 6, 1, 1, 1, 1};
    for (int kind = 0; kind < MenuItemKindCount; ++kind)
        EXPECT_EQ(page.CountItems(kind), expected[kind]) << kind;
    const CProjMenuPageItem* link = page.GetItem(MenuItemLink, 5);
    EXPECT_EQ(link->GetRect(), menu.GetLayout(12)->GetRect(MenuItemLink, 5));
    EXPECT_EQ(link->GetLabel().GetFace(), QStringLiteral("Arial"));
    EXPECT_EQ(link->GetLabel().GetSize(), 20u);
    EXPECT_EQ(link->GetLabel().GetStyle(), 290u);
    // The key joins the parts of the look into one string; it begins with the face, size and style
    // checked just above.
    EXPECT_EQ(link->GetLabel().GetStyleKey(), QStringLiteral("Arial,20,290,0,2,16777215,"));

    // A smaller layout keeps the first links' texts and takes the default look.
    page.GetItem(MenuItemLink, 0)->GetLabel().SetText(QStringLiteral("Mine"));
    // Changes both the text and the look of the same link, so the next ApplyLayout shows which of
    // the two survives: the text stays, while the face returns to Arial.
    page.GetItem(MenuItemLink, 0)->GetLabel().SetFace(QStringLiteral("Courier"));
    page.GetItem(MenuItemNext, 0)->GetLabel().SetText(QStringLiteral("Onward"));
    // Index 1 is 2.C, so the page drops from six links to two. Text survives on links only; the
    // label of the next button goes back to its default.
    page.ApplyLayout(*menu.GetLayout(1), true);
    EXPECT_EQ(page.CountItems(MenuItemLink), 2);
    EXPECT_EQ(page.GetItem(MenuItemLink, 0)->GetLabel().GetText(), QStringLiteral("Mine"));
    EXPECT_EQ(page.GetItem(MenuItemLink, 0)->GetLabel().GetFace(), QStringLiteral("Arial"));
    EXPECT_NE(page.GetItem(MenuItemNext, 0)->GetLabel().GetText(), QStringLiteral("Onward"));

    // Copying the look: rectangles, numbering, navigation labels; links keep their texts.
    page.GetItem(MenuItemNext, 0)->GetLabel().SetText(QStringLiteral("Onward"));
    page.GetItem(MenuItemLink, 1)->SetLabelLayout(0);
    page.SetBackground(QStringLiteral("/b/one.jpg"));
    CProjMenuPage other(CProjMenuPage::ChapterPage, 2);
    // Starts with twelve links so that the copy has to remove ten of them as well as move the two
    // that stay.
    other.ApplyLayout(*menu.GetLayout(15), true);
    other.GetItem(MenuItemLink, 1)->GetLabel().SetText(QStringLiteral("Kept"));
    // The page it is called on is the source and the argument is the one that changes. With 1
    // everything but the background is copied; with 2, further down, the background goes along
    // too.
    page.CopyLook(other, 1);
    EXPECT_TRUE(other.GetBackground().isEmpty());
    EXPECT_EQ(other.GetLayoutName(), QStringLiteral("2.C"));
    EXPECT_EQ(other.CountItems(MenuItemLink), 2);
    EXPECT_EQ(other.GetItem(MenuItemLink, 1)->GetRect(), page.GetItem(MenuItemLink, 1)->GetRect());
    EXPECT_EQ(other.GetItem(MenuItemLink, 1)->GetLabelLayout(), 0);
    EXPECT_EQ(other.GetItem(MenuItemLink, 1)->GetLabel().GetText(), QStringLiteral("Kept"));
    EXPECT_EQ(other.GetItem(MenuItemNext, 0)->GetLabel().GetText(), QStringLiteral("Onward"));
    page.CopyLook(other, 2);
    EXPECT_EQ(other.GetBackground(), QStringLiteral("/b/one.jpg"));
}

TEST(MenuPageBuilder, PagesFollowGroupsAndAlbums)
{
    // Link indices count albums across all groups. With 1, 2 and 5 albums the groups start at 0, 1
    // and 3, and the last album is 7.
    MenuFixture f({1, 2, 5});
    CProjMenu& menu = f.menu;
    // 3 asks for both kinds of page, 1 for main pages and 2 for chapter pages. The page counts
    // below are there straight after this call, with no rebuild requested by the test.
    menu.SetFlags(3);
    ASSERT_EQ(menu.GetPageCount(1), 1);
    // The one-album group needs no chapter page, the two-album group takes one and the five-album
    // group takes two, at four links per page.
    ASSERT_EQ(menu.GetPageCount(2), 3);
    const CProjMenuPage* main = menu.GetPage(1, 0);
    EXPECT_EQ(main->GetLayoutName(), QStringLiteral("4.C"));
    int groupOf[3] = {};
    for (int i = 0; i < 3; ++i)
        groupOf[i] = menu.GetPage(2, i)->GetGroup();
    EXPECT_EQ(groupOf[0], 1);
    EXPECT_EQ(groupOf[1], 2);
    EXPECT_EQ(groupOf[2], 2);

    // Main page links: a one-album group plays its album, the others open chapter pages.
    int target = -1;
    const CProjMenuPageItem* link0 = main->GetItem(MenuItemLink, 0);
    EXPECT_EQ(link0->GetLinkIndex(), 0);
    EXPECT_EQ(Action(link0, &target), MenuActionPlayAlbum);
    EXPECT_EQ(target, 0);
    EXPECT_EQ(link0->GetLabel().GetText(), QStringLiteral("G0 title"));
    EXPECT_EQ(link0->GetBuiltinPicture(), kMenuButtonPicture);
    EXPECT_EQ(Action(main->GetItem(MenuItemLink, 1), &target), MenuActionChapterPage);
    // For a chapter action the target is a position in the list of chapter pages, not a group
    // number: group 1 owns entry 0, and group 2 begins at entry 1.
    EXPECT_EQ(target, 0);
    EXPECT_EQ(main->GetItem(MenuItemLink, 1)->GetLinkIndex(), 1);
    EXPECT_EQ(Action(main->GetItem(MenuItemLink, 2), &target), MenuActionChapterPage);
    EXPECT_EQ(target, 1);
    EXPECT_EQ(main->GetItem(MenuItemLink, 2)->GetLinkIndex(), 3);
    // Three groups leave the fourth link slot empty. Such an item stays on the page but is hidden,
    // with link index -1.
    EXPECT_TRUE(main->GetItem(MenuItemLink, 3)->IsHidden());
    EXPECT_EQ(main->GetItem(MenuItemLink, 3)->GetLinkIndex(), -1);
    // With a single main page there is nowhere to go forward, backward or up, so all three
    // navigation buttons are hidden.
    EXPECT_TRUE(main->GetItem(MenuItemPrev, 0)->IsHidden());
    EXPECT_TRUE(main->GetItem(MenuItemNext, 0)->IsHidden());
    EXPECT_TRUE(main->GetItem(MenuItemBack, 0)->IsHidden());
    EXPECT_EQ(Action(main->GetItem(MenuItemPlayAll, 0)), MenuActionPlayAll);
    EXPECT_FALSE(main->GetItem(MenuItemTitle, 0)->GetLabel().GetText().isEmpty());

    // The third group's chapter pages: 4 + 1 albums, numbered 1/2 and 2/2.
    const CProjMenuPage* first = menu.GetPage(2, 1);
    const CProjMenuPage* second = menu.GetPage(2, 2);
    EXPECT_EQ(first->GetPageNumber(), 1);
    EXPECT_EQ(second->GetPageNumber(), 2);
    EXPECT_EQ(second->GetPageCount(), 2);
    EXPECT_TRUE(first->GetItem(MenuItemPrev, 0)->IsHidden());
    EXPECT_EQ(Action(first->GetItem(MenuItemNext, 0), &target), MenuActionChapterPage);
    EXPECT_EQ(target, 2);
    EXPECT_EQ(Action(second->GetItem(MenuItemPrev, 0), &target), MenuActionChapterPage);
    EXPECT_EQ(target, 1);
    EXPECT_TRUE(second->GetItem(MenuItemNext, 0)->IsHidden());
    // Group 2 starts at album 3 and its first page shows albums 3 to 6, so the second page opens
    // with 7, the group's fifth album, numbered A2.4 from zero.
    EXPECT_EQ(second->GetItem(MenuItemLink, 0)->GetLinkIndex(), 7);
    EXPECT_EQ(second->GetItem(MenuItemLink, 0)->GetLabel().GetText(), QStringLiteral("A2.4"));
    EXPECT_TRUE(second->GetItem(MenuItemLink, 1)->IsHidden());
    EXPECT_TRUE(second->GetItem(MenuItemPlayAll, 0)->IsHidden());
    int extra = -1;
    EXPECT_EQ(Action(second->GetItem(MenuItemBack, 0), &target, &extra), MenuActionMainPage);
    EXPECT_EQ(target, 0);
    // The target is main page 0 and the extra value is 2, which here is both the group's number
    // and the slot of its link on that page.
    EXPECT_EQ(extra, 2);
    EXPECT_EQ(first->GetItem(MenuItemLink, 3)->GetLinkIndex(), 6);
    EXPECT_EQ(Action(first->GetItem(MenuItemLink, 3), &target), MenuActionPlayAlbum);
    EXPECT_EQ(target, 6);
}

TEST(MenuPageBuilder, AddedGroupsAndAlbumsAddPagesAndRemovedOnesDeleteThem)
{
    // Four one-album groups exactly fill the 4.C main page, and none of them needs a chapter page.
    MenuFixture f({1, 1, 1, 1});
    CProjMenu& menu = f.menu;
    menu.SetFlags(3);
    ASSERT_EQ(menu.GetPageCount(1), 1);
    EXPECT_EQ(menu.GetPageCount(2), 0);
    // These two changes on the first page are markers: the page added below has to take over both
    // the background and the label text.
    menu.GetPage(1, 0)->SetBackground(QStringLiteral("/b/look.jpg"));
    menu.GetPage(1, 0)->GetItem(MenuItemNext, 0)->GetLabel().SetText(QStringLiteral(">>"));

    f.source.AddGroup(1);
    // The fifth group no longer fits on one page. RebuildMenuPages returns true when it changed
    // the pages, and the second call below returns false because nothing is left to do.
    EXPECT_TRUE(menu.RebuildMenuPages(3));
    ASSERT_EQ(menu.GetPageCount(1), 2);
    const CProjMenuPage* second = menu.GetPage(1, 1);
    EXPECT_EQ(second->GetBackground(), QStringLiteral("/b/look.jpg"));
    EXPECT_EQ(second->GetItem(MenuItemNext, 0)->GetLabel().GetText(), QStringLiteral(">>"));
    int target = -1;
    EXPECT_EQ(Action(second->GetItem(MenuItemPrev, 0), &target), MenuActionMainPage);
    EXPECT_EQ(target, 0);
    EXPECT_EQ(Action(menu.GetPage(1, 0)->GetItem(MenuItemNext, 0), &target), MenuActionMainPage);
    EXPECT_EQ(target, 1);
    // The first main page holds groups 0 to 3, so the second starts with group 4, whose only album
    // has index 4.
    EXPECT_EQ(second->GetItem(MenuItemLink, 0)->GetLinkIndex(), 4);
    EXPECT_FALSE(menu.RebuildMenuPages(3));

    // The first group gains albums after the others' pages exist; its pages come last in
    // the list, and navigation still follows the group's own pages.
    f.source.groups[0].albums.resize(6);
    f.source.AddGroup(0);
    f.source.groups[5].albums.resize(2);
    f.source.groups[1].albums.resize(5);
    EXPECT_TRUE(menu.RebuildMenuPages(3));
    // Selects a page, so that the rebuild which deletes pages has a selection to clear; afterwards
    // the index is -1.
    menu.SetCurrentPageIndex(1);
    // Back to one album, group 0 loses both its pages, and removing the last group drops its page
    // too. Only the two pages of group 1 remain, and they are numbered 1 and 2 within the group.
    f.source.groups[0].albums.resize(1);
    f.source.groups.pop_back();
    EXPECT_TRUE(menu.RebuildMenuPages(3));
    EXPECT_EQ(menu.GetCurrentPageIndex(), -1);
    ASSERT_EQ(menu.GetPageCount(2), 2);
    for (int i = 0; i < 2; ++i) {
        const CProjMenuPage* page = menu.GetPage(2, i);
        EXPECT_EQ(page->GetGroup(), 1);
        EXPECT_EQ(page->GetPageNumber(), i + 1);
        EXPECT_EQ(page->GetPageCount(), 2);
    }
    EXPECT_EQ(Action(menu.GetPage(2, 0)->GetItem(MenuItemNext, 0), &target), MenuActionChapterPage);
    EXPECT_EQ(target, 1);

    // Dropping a kind from the flags deletes its pages at once, without a rebuild call.
    menu.SetFlags(1);
    EXPECT_EQ(menu.GetPageCount(2), 0);
    // Without a source there is nothing to build from, so the rebuild reports no change.
    menu.SetSource(nullptr);
    EXPECT_FALSE(menu.RebuildMenuPages(3));
}

TEST(MenuPageBuilder, ChapterPagesOfOneGroupNavigateWhenInterleaved)
{
    // Two groups of five albums give two chapter pages each, listed as g0, g0, g1, g1.
    MenuFixture f({5, 5});
    CProjMenu& menu = f.menu;
    menu.SetFlags(2);
    // Raises group 0 from five albums to nine, so it needs a third page. That page is appended
    // behind group 1's pages and holds only the ninth album, A0.8.
    for (int a = 5; a < 9; ++a)
        f.source.groups[0].albums.push_back({QStringLiteral("A0.%1").arg(a), QString(), true});
    menu.RebuildMenuPages(2);
    ASSERT_EQ(menu.GetPageCount(2), 5);
    // List: g0, g0, g1, g1, g0.
    EXPECT_EQ(menu.GetPage(2, 4)->GetGroup(), 0);
    int target = -1;
    // Next and previous have to skip the other group: from entry 1 the next page of group 0 is
    // entry 4, and its previous button leads back to 1.
    EXPECT_EQ(Action(menu.GetPage(2, 1)->GetItem(MenuItemNext, 0), &target), MenuActionChapterPage);
    EXPECT_EQ(target, 4);
    EXPECT_EQ(Action(menu.GetPage(2, 4)->GetItem(MenuItemPrev, 0), &target), MenuActionChapterPage);
    EXPECT_EQ(target, 1);
    EXPECT_EQ(menu.GetPage(2, 4)->GetItem(MenuItemLink, 0)->GetLabel().GetText(), QStringLiteral("A0.8"));
    // No main pages: back to main has no action.
    EXPECT_EQ(Action(menu.GetPage(2, 0)->GetItem(MenuItemBack, 0)), MenuActionNone);
}

TEST(MenuPageBuilder, ResetGivesBothKinds)
{
    MenuFixture f({3});
    f.menu.Reset();
    EXPECT_EQ(f.menu.GetFlags(), 3);
    EXPECT_EQ(f.menu.GetPageCount(1), 1);
    EXPECT_EQ(f.menu.GetPageCount(2), 1);
    EXPECT_EQ(FormatMenuNumber(QStringLiteral("Album %d"), 3), QStringLiteral("Album 3"));
    // Only the first %s is replaced, and the inserted text is not formatted again: its %d and the
    // second %s both come out unchanged.
    EXPECT_EQ(FormatMenuText(QStringLiteral("Albums of %s (%s)"), QStringLiteral("%d")),
              QStringLiteral("Albums of %d (%s)"));
}

TEST(MenuItemDraw, FitPictureFollowsTheAspectSetting)
{
    struct Case {
        int aspect;
        int pw, ph, w, h;
        QSize fitted;
    };
    // With aspect 1 a 400 by 300 picture becomes a 150 by 150 square. With 0 the picture keeps its
    // own ratio: 100 by 400 in a box 150 high gives 150 * 100 / 400 = 37.5, cut to 37. A zero
    // picture or box width gives an empty QSize instead of a division by zero.
    const Case cases[] = {
        {1, 400, 300, 200, 150, {150, 150}}, {0, 400, 300, 200, 150, {200, 150}},
        {0, 100, 400, 200, 150, {37, 150}},  {0, 0, 300, 200, 150, {}},
        {0, 400, 300, 0, 150, {}},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the setting is written before the fit is computed and
        // deleted before the next case begins.
        SettingGuard guard(QStringLiteral("AspRatio"), c.aspect);
        EXPECT_EQ(FitMenuPicture(c.pw, c.ph, c.w, c.h), c.fitted) << c.pw << "x" << c.ph << " aspect " << c.aspect;
    }
}

TEST(MenuItemDraw, PicturesLoadFitAndScale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("pic.png"));
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(good));
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    {
        // Lives in its own block so that the file is closed, and its bytes written out, before the
        // item tries to load it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }

    CProjMenuPageItem item(nullptr, MenuItemLink);
    item.SetRect({100, 100, 300, 250});
    EXPECT_TRUE(item.IsPictureCurrent(1, 1)); // nothing to load
    item.SetPicture(good);
    EXPECT_FALSE(item.IsPictureCurrent(1, 1));
    item.LoadPicture(1, 1);
    ASSERT_NE(item.GetCachedPicture(), nullptr);
    // The 400 by 100 picture is limited by the width of the 200 by 150 box, so it becomes 200 by
    // 50 and not 200 by 150.
    EXPECT_EQ(item.GetCachedPicture()->GetWidth(), 200);
    EXPECT_EQ(item.GetCachedPicture()->GetHeight(), 50);
    EXPECT_TRUE(item.IsPictureCurrent(1, 1));
    // A picture loaded for full size does not count as current for another scale, so a caller has
    // to load again before drawing at half size. The scaled copy is then 100 by 25.
    EXPECT_FALSE(item.IsPictureCurrent(0.5, 0.5));
    item.LoadPicture(0.5, 0.5);
    ASSERT_NE(item.GetScaledPicture(), nullptr);
    EXPECT_EQ(item.GetScaledPicture()->GetWidth(), 100);
    EXPECT_EQ(item.GetScaledPicture()->GetHeight(), 25);
    EXPECT_TRUE(item.IsPictureCurrent(0.5, 0.5));

    // A new size reloads; the same size does not.
    item.SetRect({0, 0, 200, 150});
    // Only the position changed: the old rectangle, 100 to 300 by 100 to 250, was also 200 by 150,
    // so the loaded picture still fits.
    EXPECT_TRUE(item.IsPictureCurrent(1, 1));
    item.SetRect({0, 0, 100, 150});
    EXPECT_FALSE(item.IsPictureCurrent(1, 1));
    item.LoadPicture(1, 1);
    EXPECT_EQ(item.GetCachedPicture()->GetWidth(), 100);

    // A file that does not decode shows the broken-picture bitmap fitted to the box.
    item.SetRect({0, 0, 200, 150});
    item.SetPicture(broken);
    item.LoadPicture(1, 1);
    ASSERT_NE(item.GetCachedPicture(), nullptr);
    EXPECT_EQ(item.GetCachedPicture()->GetWidth(), 200);
    EXPECT_EQ(item.GetCachedPicture()->GetHeight(), 150);

    // Changing the source of the picture makes the loaded one stale even though the rectangle
    // stays the same.
    item.SetBuiltinPicture(kMenuButtonPicture);
    EXPECT_FALSE(item.IsPictureCurrent(1, 1));
    item.LoadPicture(1, 1);
    ASSERT_NE(item.GetCachedPicture(), nullptr);
    EXPECT_EQ(item.GetCachedPicture()->GetWidth(), 200);
}

TEST(MenuItemDraw, GeometryOfPictureAndLabel)
{
    CProjMenuPage page(CProjMenuPage::MainPage, 0);
    page.SetItemCount(MenuItemLink, 1);
    CProjMenuPageItem& item = *page.GetItem(MenuItemLink, 0);
    item.SetRect({100, 100, 300, 250});
    item.SetBuiltinPicture(kMenuButtonPicture);
    item.LoadPicture(1, 1);
    ASSERT_NE(item.GetCachedPicture(), nullptr);
    // Size of the picture as fitted at full size; the loop below expects it to be multiplied by
    // the scale and rounded.
    const int pw = item.GetCachedPicture()->GetWidth();
    const int ph = item.GetCachedPicture()->GetHeight();

    MenuItemGeometry g = ComputeMenuItemGeometry(item, 1, 1);
    EXPECT_FALSE(g.visible); // a link without a link is not drawn
    item.SetLinkIndex(0);
    for (double scale : {1.0, 0.5, 0.9}) {
        g = ComputeMenuItemGeometry(item, scale, scale);
        EXPECT_TRUE(g.visible);
        // Each edge is scaled and rounded on its own. QRect's two-point constructor includes its
        // second point, hence the -1: at 0.9 the right edge 300 becomes 270, and the last column
        // is 269.
        EXPECT_EQ(g.item, QRect(QPoint(int(100 * scale + 0.5), int(100 * scale + 0.5)),
                                QPoint(int(300 * scale + 0.5) - 1, int(250 * scale + 0.5) - 1)));
        EXPECT_EQ(g.picture.width(), int(pw * scale + 0.5));
        EXPECT_EQ(g.picture.height(), int(ph * scale + 0.5));
        EXPECT_TRUE(g.item.contains(g.picture)) << scale;
        // The picture is centred in the item. The margins on opposite sides may differ by up to
        // two pixels, because picture and item are rounded separately.
        EXPECT_LE(std::abs((g.picture.left() - g.item.left()) - (g.item.right() - g.picture.right())), 2);
        EXPECT_LE(std::abs((g.picture.top() - g.item.top()) - (g.item.bottom() - g.picture.bottom())), 2);
    }

    struct Placement {
        int placement;
        QPoint offset;
        std::uint32_t horz;
        std::uint32_t vert;
    };
    const QRect box(10, 20, 100, 50);
    const std::uint32_t centred = SsCenter | SsMiddle;
    // The label box is the picture box moved by its full width or height, and the text is aligned
    // towards the picture. Placement 0 moves the box 100 to the left and aligns right; placement 3
    // moves it 50 down and aligns to the top; placement 4 leaves it over the picture.
    for (const Placement& p : {Placement{0, {-100, 0}, SsRight, SsMiddle}, Placement{1, {100, 0}, SsLeft, SsMiddle},
                               Placement{2, {0, -50}, SsCenter, SsBottom}, Placement{3, {0, 50}, SsCenter, SsTop},
                               Placement{4, {0, 0}, SsCenter, SsMiddle}}) {
        std::uint32_t style = centred | SsBold;
        // PlaceMenuLabel also rewrites the style passed in: the alignment bits are replaced, while
        // others such as bold have to survive.
        EXPECT_EQ(PlaceMenuLabel(box, p.placement, style), box.translated(p.offset)) << p.placement;
        EXPECT_EQ(style & SsHorzMask, p.horz) << p.placement;
        EXPECT_EQ(style & SsVertMask, p.vert) << p.placement;
        EXPECT_TRUE(style & SsBold);
    }
}

TEST(MenuItemDraw, DrawPaintsInsideItsBoxesAndTheFrame)
{
    CProjMenuPage page(CProjMenuPage::MainPage, 0);
    // The temporary menu lives until the end of this statement, so the layout is valid for the
    // whole ApplyLayout call; no pointer to it is kept here.
    page.ApplyLayout(*CProjMenu().GetLayout(0), true);
    CProjMenuPageItem& link = *page.GetItem(MenuItemLink, 0);
    link.SetBuiltinPicture(kMenuButtonPicture);
    // The low byte is red, the reverse of Qt's order, so this value has to appear as qRgb(255, 0,
    // 0) in the image.
    link.SetFrameColor(0x0000FF); // red
    link.GetLabel().SetText(QStringLiteral("Label"));

    // Draws the link on a transparent canvas of the scaled page, so any pixel with alpha was
    // painted by the item. The picture is loaded for the same scale first, and the painter is
    // ended before the image is handed back.
    const auto render = [&](double scale, int what) {
        QImage image(int(800 * scale), int(600 * scale), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        link.LoadPicture(scale, scale);
        QPainter painter(&image);
        link.Draw(painter, scale, scale, what);
        painter.end();
        return image;
    };
    // Without a link nothing is drawn.
    const QImage none = render(1, 3);
    for (int y = 0; y < none.height(); y += 7)
        for (int x = 0; x < none.width(); x += 7)
            ASSERT_EQ(none.pixel(x, y), 0u);

    link.SetLinkIndex(0);
    for (double scale : {1.0, 0.5}) {
        const QImage image = render(scale, 3);
        const MenuItemGeometry g = ComputeMenuItemGeometry(link, scale, scale);
        // The label sits under the picture in a box of the same size, so picture and label
        // together may cover twice the picture's height and nothing outside it.
        const QRect below = g.picture.translated(0, g.picture.height());
        const QRect painted = g.picture.united(below);
        bool labelInk = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0)
                    continue;
                ASSERT_TRUE(painted.contains(x, y)) << x << "," << y << " scale " << scale;
                labelInk = labelInk || below.contains(x, y);
            }
        }
        EXPECT_TRUE(labelInk);
        // The frame is three pixels thick at both scales; it does not shrink with the page. It is
        // probed at the middle of the left and bottom edges, and the pixel three in from the top
        // left corner has to be free of it.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(image.pixel(g.picture.left() + i, g.picture.center().y()), qRgb(255, 0, 0)) << i;
            EXPECT_EQ(image.pixel(g.picture.center().x(), g.picture.bottom() - i), qRgb(255, 0, 0)) << i;
        }
        EXPECT_NE(image.pixel(g.picture.left() + 3, g.picture.top() + 3), qRgb(255, 0, 0));
    }

    // A title never gets a frame.
    CProjMenuPageItem& title = *page.GetItem(MenuItemTitle, 0);
    title.GetLabel().SetText(QString());
    title.SetLabelLayout(0);
    title.SetFrameColor(0x0000FF);
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    title.Draw(painter, 1, 1, 2);
    painter.end();
    // A point on the title's left edge, where a frame would run. It has to stay fully transparent
    // although a frame colour is set.
    const MenuRect r = title.GetRect();
    EXPECT_EQ(image.pixel(r.left, r.top + 5), 0u);
}

// The item drawn on a white canvas of the page at that scale, its picture loaded for it.
QImage DrawnOnWhite(CProjMenuPageItem& item, double scale)
{
    QImage image(int(800 * scale), int(600 * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Has to come before Draw and use the same scale, because a picture loaded for one scale is
    // not current for another.
    item.LoadPicture(scale, scale);
    QPainter painter(&image);
    item.Draw(painter, scale, scale, 1);
    painter.end();
    return image;
}

TEST(MenuItemDraw, AnOpaquePictureCoversWhatLiesBelow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("opaque.png"));
    QImage opaque(64, 48, QImage::Format_RGB32);
    // One flat colour, so that scaling cannot alter it and the centre pixel can be compared
    // exactly.
    opaque.fill(QColor(40, 120, 200));
    ASSERT_TRUE(opaque.save(path));

    CProjMenuPage page(CProjMenuPage::MainPage, 0);
    page.ApplyLayout(*CProjMenu().GetLayout(0), true);
    CProjMenuPageItem& link = *page.GetItem(MenuItemLink, 0);
    link.SetLinkIndex(0);
    link.SetPicture(path);
    for (double scale : {1.0, 0.5}) {
        const QImage image = DrawnOnWhite(link, scale);
        const QPoint centre = ComputeMenuItemGeometry(link, scale, scale).picture.center();
        EXPECT_EQ(image.pixelColor(centre), QColor(40, 120, 200)) << "scale " << scale;
    }
}

// Pictures whose bitmaps carry alpha (every JPEG, PNGs with an alpha channel, the built-in
// button) keep it when they are fitted into the button and scaled for the canvas: opaque
// parts cover what lies below, transparent parts let it through.
TEST(MenuItemDraw, PicturesWithAlphaKeepItWhenFittedAndScaled)
{
    QTemporaryDir dir;
    const QColor blue(40, 120, 200);
    // Left half transparent, right half blue, so one picture shows both that alpha is kept and
    // that opaque parts still cover.
    QImage half(64, 48, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    for (int y = 0; y < half.height(); ++y)
        for (int x = half.width() / 2; x < half.width(); ++x)
            half.setPixelColor(x, y, blue);
    QImage opaque(64, 48, QImage::Format_RGB32);
    opaque.fill(blue);
    struct Case {
        const char* file; // empty: the built-in button picture
        QImage picture;
        bool leftShows; // whether the left half covers the white below
    };
    const Case cases[] = {
        {"opaque.jpg", opaque, true},
        {"opaque.png", opaque.convertToFormat(QImage::Format_ARGB32), true},
        {"half.png", half, false},
        {"", QImage(), true},
    };
    // Allows a difference of less than 12 per channel, since JPEG is lossy and does not return the
    // exact blue.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
            std::abs(a.blue() - b.blue()) < 12;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.file ? c.file : "built-in");
        CProjMenuPage page(CProjMenuPage::MainPage, 0);
        page.ApplyLayout(*CProjMenu().GetLayout(0), true);
        CProjMenuPageItem& link = *page.GetItem(MenuItemLink, 0);
        link.SetLinkIndex(0);
        link.SetShape(MenuLabelOver); // the picture alone
        if (*c.file) {
            const QString path = dir.filePath(QString::fromLatin1(c.file));
            ASSERT_TRUE(c.picture.save(path));
            link.SetPicture(path);
        } else {
            link.SetBuiltinPicture(kMenuButtonPicture);
        }
        for (double scale : {1.0, 0.5}) {
            const QImage image = DrawnOnWhite(link, scale);
            const QRect box = ComputeMenuItemGeometry(link, scale, scale).picture;
            // Both samples lie a quarter of the width in from the sides, clear of the outer edge
            // and of the middle seam, where scaling may blend blue with transparent.
            const QPoint left(box.left() + box.width() / 4, box.center().y());
            const QPoint right(box.right() - box.width() / 4, box.center().y());
            if (*c.file) {
                EXPECT_TRUE(near(image.pixelColor(right), blue)) << "scale " << scale;
                EXPECT_EQ(near(image.pixelColor(left), blue), c.leftShows) << "scale " << scale;
                if (!c.leftShows) {
                    // Exact white is expected here, not merely something other than blue: a
                    // transparent part must leave the canvas untouched, without a dark tint.
                    EXPECT_EQ(image.pixelColor(left), QColor(Qt::white)) << "scale " << scale;
                }
            } else {
                EXPECT_NE(image.pixelColor(box.center()), QColor(Qt::white)) << "scale " << scale;
            }
        }
    }
}

// A new page on a black canvas (no background chosen, or no template pictures): every label
// shows light ink, and each label-only item keeps its ink inside its own rectangle, which
// overlaps no other item, in every layout with the most buttons numbered.
TEST(MenuPageBuilder, NewPagesAreLegibleOnBlackAndTheirButtonsDoNotOverlap)
{
    // Counts only clearly light pixels, on a scale of 0 to 255, so the faint edges of smoothed
    // letters are ignored and dark text on black fails as missing ink.
    const auto isInk = [](QRgb pixel) { return qGray(pixel) > 160; };
    for (int index = 0; index < CProjMenu().GetLayoutCount(); ++index) {
        CProjMenu menu;
        menu.SetDefaultLayout(index);
        SCOPED_TRACE(menu.GetLayout(index)->GetName().toStdString());
        for (int kind : {int(CProjMenuPage::MainPage), int(CProjMenuPage::ChapterPage)}) {
            CProjMenuPage& page = *menu.AddPage(kind, 0);
            std::vector<const CProjMenuPageItem*> placed;
            for (const auto& itemPtr : page.GetItems()) {
                CProjMenuPageItem& item = *itemPtr;
                // This menu has no source to supply links, so every item gets a link index by
                // hand; otherwise those that need one would not be drawn.
                item.SetLinkIndex(0);
                if (item.GetKind() == MenuItemLink)
                    continue; // links: their own layout test
                for (const CProjMenuPageItem* other : placed)
                    EXPECT_FALSE(Overlap(item.GetRect(), other->GetRect()))
                        << "kinds " << item.GetKind() << " and " << other->GetKind();
                placed.push_back(&item);

                // A fresh canvas for each item, so all the ink found on it belongs to this item
                // alone.
                QImage image(800, 600, QImage::Format_RGB32);
                image.fill(Qt::black);
                QPainter painter(&image);
                item.Draw(painter, 1, 1, 1);
                painter.end();
                const MenuRect r = item.GetRect();
                // Built from width and height because MenuRect excludes its right and bottom
                // edges, while QRect's right() is the last column inside.
                const QRect own(r.left, r.top, r.Width(), r.Height());
                // Grows to the bounding box of all light pixels. It starts empty, and uniting an
                // empty rectangle with a pixel gives just that pixel, so it stays empty when
                // nothing was drawn.
                QRect ink;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (isInk(image.pixel(x, y)))
                            ink |= QRect(x, y, 1, 1);
                EXPECT_FALSE(ink.isEmpty()) << "kind " << item.GetKind() << " shows its label";
                EXPECT_TRUE(own.contains(ink)) << "kind " << item.GetKind() << " \""
                                               << item.ComposeLabelText().toStdString() << "\" ink " << ink.left()
                                               << ".." << ink.right() << " in " << own.left() << ".."
                                               << own.right();
            }
        }
    }

    // The default page, every item shown, for looking at.
    CProjMenu menu;
    CProjMenuPage& page = *menu.AddPage(CProjMenuPage::ChapterPage, 0);
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Unlike the loop above, all items share one canvas here, and links are included with the
    // built-in picture. Nothing is asserted on the result.
    for (const auto& item : page.GetItems()) {
        item->SetLinkIndex(0);
        if (item->GetKind() == MenuItemTitle)
            item->GetLabel().SetText(QStringLiteral("Holidays"));
        if (item->GetKind() == MenuItemLink)
            item->SetBuiltinPicture(kMenuButtonPicture);
        item->LoadPicture(1, 1);
        item->Draw(painter, 1, 1, 1);
    }
    // The painter has to be finished before the image is saved.
    painter.end();
    review::Save(image, QStringLiteral("menu-new-page"), QStringLiteral("core"));
}
