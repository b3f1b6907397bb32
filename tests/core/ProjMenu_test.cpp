/*
 * Exercises the menu model: pages made for a fake source of groups and albums, the items on them,
 * and the stored form of the whole menu. Tests that need pages give the menu its source first and
 * its flags next, then reach pages by kind and index or by one global index. Store and Load carry
 * a menu through an archive in memory, both for round trips and for damaged input, which has to
 * end in an archive exception. The item tests mostly work on single pages or on items without a
 * page.
 */
#include "core/ProjMenu.h"

#include "FakeMenuSource.h"
#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"

#include <gtest/gtest.h>

#include <limits>

// GoogleTest finds this through argument-dependent lookup, so it stands beside MenuRect and not in
// the unnamed namespace below, where that lookup would miss it. Failed comparisons then show the
// four edges.
void PrintTo(const MenuRect& r, std::ostream* out)
{
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Supplies a chosen loading version to the archive; the other answers are neutral, so paths come
// back unchanged and nothing is replaced.
class VersionDoc : public IArchiveDocument {
public:
    explicit VersionDoc(double version) : m_version(version) {}
    double GetLoadingVersion() const override { return m_version; }
    bool IsPackaged() const override { return false; }
    QString GetSavedFolder() const override { return QString(); }
    QString GetPackagedPath(const QString& path) override { return path; }
    bool LookupReplacement(const QString&, QString&) const override { return false; }
    void AddMissingMedia(const QString&) override {}

private:
    double m_version;
};

QByteArray Store(CProjMenu& menu)
{
    return StoredBytes(menu);
}

// Exceptions from Serialize pass through to the caller, which the tests of damaged input rely on.
// Only the version test passes a document.
void Load(CProjMenu& menu, const QByteArray& bytes, IArchiveDocument* doc = nullptr)
{
    CMemFile file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CArchive ar(file, CArchive::load, doc);
    menu.Serialize(ar);
}

// A main page with a title, three links (one hidden) and a play-all item.
std::unique_ptr<CProjMenuPage> NumberedPage()
{
    auto page = std::make_unique<CProjMenuPage>(CProjMenuPage::MainPage, 0);
    page->SetItemCount(MenuItemTitle, 1);
    page->SetItemCount(MenuItemLink, 4);
    page->SetItemCount(MenuItemPlayAll, 1);
    // The hidden link leaves a gap in the middle, so numbering by position and numbering by
    // visible links give different results.
    page->GetItem(MenuItemLink, 1)->SetHidden(true);
    for (int i = 0; i < 4; ++i)
        page->GetItem(MenuItemLink, i)->GetLabel().SetText(QStringLiteral("L%1").arg(i));
    page->GetItem(MenuItemPlayAll, 0)->GetLabel().SetText(QStringLiteral("All"));
    page->GetItem(MenuItemTitle, 0)->GetLabel().SetText(QStringLiteral("Menu"));
    page->SetPageNumber(2, 3);
    return page;
}

} // namespace

TEST(ProjMenu, NewMenuHasNoPagesAndTheDefaultLayouts)
{
    CProjMenu menu;
    EXPECT_EQ(menu.GetFlags(), 0);
    // Asking for flag 0 is not trivially true: it fails here, where no flag is set, and holds in
    // PageIndexing, where the flags are 3.
    EXPECT_FALSE(menu.HasFlags(0));
    EXPECT_EQ(menu.GetPageCount(3), 0);
    EXPECT_EQ(menu.GetCurrentPageIndex(), -1);
    EXPECT_TRUE(menu.GetOptionFlag());
    EXPECT_EQ(menu.GetLayoutCount(), 16);
    ASSERT_NE(menu.GetLayout(menu.GetDefaultLayout()), nullptr);
    EXPECT_EQ(menu.GetLayout(menu.GetDefaultLayout())->GetCount(MenuItemLink), 4);
    // Outside the tables: nothing instead of a crash.
    EXPECT_EQ(menu.GetLayout(16), nullptr);
    // Valid layout indexes run from 0 to 15, so 16 is the first one past the end; the background
    // count below is used as an index for the same reason.
    EXPECT_EQ(menu.GetLayout(-1), nullptr);
    EXPECT_TRUE(menu.GetBackgroundFile(menu.GetBackgroundCount()).isEmpty());
}

TEST(ProjMenu, PageIndexing)
{
    FakeMenuSource source;
    // Five groups at the default four links a page need two main pages. The three chapter pages
    // fit one for the group of two albums, two for the group of five, and none for groups with a
    // single album.
    for (int albums : {1, 2, 5, 1, 1})
        source.AddGroup(albums);
    CProjMenu menu;
    menu.SetSource(&source);
    menu.SetFlags(3);
    ASSERT_EQ(menu.GetPageCount(1), 2);
    ASSERT_EQ(menu.GetPageCount(2), 3);
    EXPECT_EQ(menu.GetPageCount(3), 5);
    EXPECT_TRUE(menu.HasFlags(0));
    EXPECT_TRUE(menu.HasFlags(3));
    // Global indexes run through the main pages first and the chapter pages after them. With two
    // main pages, chapter page 1 becomes 2 + 1 = 3.
    EXPECT_EQ(menu.ToGlobalPageIndex(1, 1), 1);
    EXPECT_EQ(menu.ToGlobalPageIndex(2, 1), 3);
    // An index outside its own list names no page, not one of the other kind.
    constexpr int kMax = std::numeric_limits<int>::max();
    // Plain addition without a range check would go wrong here: main index 2 would name the first
    // chapter page, chapter index -1 would give 2 - 1 = 1, the last main page, and adding 2 to
    // kMax would overflow.
    constexpr int kMin = std::numeric_limits<int>::min();
    const std::pair<int, int> outside[] = {{1, 2}, {1, -1}, {2, 3}, {2, -1}, {2, -2}, {2, kMax}, {2, kMin}};
    for (const auto& [kind, index] : outside)
        EXPECT_EQ(menu.ToGlobalPageIndex(kind, index), -1) << kind << " " << index;
    EXPECT_EQ(menu.GetPageAt(1), menu.GetPage(1, 1));
    EXPECT_EQ(menu.GetPageAt(2), menu.GetPage(2, 0));
    EXPECT_EQ(menu.GetPageAt(5), nullptr);
    EXPECT_EQ(menu.GetPageAt(-1), nullptr);
    EXPECT_EQ(menu.GetPage(2, 3), nullptr);

    // The current page is kept as a global index, here chapter page 1. Deleting the chapter pages
    // leaves global indexes 0 and 1, so the current page must become null and not a pointer to a
    // deleted page.
    menu.SetCurrentPageIndex(3);
    EXPECT_EQ(menu.GetCurrentPage(), menu.GetPage(2, 1));
    menu.DeletePages(2);
    EXPECT_EQ(menu.GetCurrentPage(), nullptr);
    EXPECT_EQ(menu.GetPageCount(3), 2);
}

TEST(ProjMenu, ArchiveRoundTripKeepsEveryStoredField)
{
    FakeMenuSource source;
    for (int albums : {1, 3})
        source.AddGroup(albums);
    CProjMenu menu;
    menu.SetSource(&source);
    menu.SetFlags(3);
    // The option flag starts as true and a link's label layout as 1, so the test stores false and
    // 3: a field lost on the way would show up as its default.
    menu.SetOptionFlag(false);
    CProjMenuPage* page = menu.GetPage(1, 0);
    ASSERT_NE(page, nullptr);
    // No file needs to exist at these paths; the stored path itself has to survive loading.
    page->SetBackground(QStringLiteral("/nowhere/back.jpg"));
    CProjMenuPageItem* item = page->GetItem(MenuItemLink, 1);
    item->SetPicture(QStringLiteral("/nowhere/pic.png"));
    item->SetShape(MenuLabelRight);
    item->SetLabelLayout(3);
    item->SetRect({11, 22, 333, 444});
    item->GetLabel().SetFromStyleKey(QStringLiteral("Verdana,28,290,255,3,65280,"));
    item->GetLabel().SetText(QStringLiteral("Beach"));
    page->GetItem(MenuItemNext, 0)->SetAction(2, 7, 9);

    const QByteArray bytes = Store(menu);
    CProjMenu copy;
    // The current page is not part of the stored data. Setting 2 beforehand shows that loading
    // resets it to -1 and does not just leave a new menu's value alone.
    copy.SetCurrentPageIndex(2);
    Load(copy, bytes);

    EXPECT_EQ(copy.GetFlags(), 3);
    EXPECT_FALSE(copy.GetOptionFlag());
    EXPECT_EQ(copy.GetCurrentPageIndex(), -1);
    ASSERT_EQ(copy.GetPageCount(1), menu.GetPageCount(1));
    ASSERT_EQ(copy.GetPageCount(2), menu.GetPageCount(2));
    // Walking the global index covers main and chapter pages in one loop. The counts are asserted
    // first, so that both page pointers can be dereferenced.
    for (int global = 0; global < menu.GetPageCount(3); ++global) {
        const CProjMenuPage& a = *menu.GetPageAt(global);
        const CProjMenuPage& b = *copy.GetPageAt(global);
        EXPECT_EQ(b.GetKind(), a.GetKind());
        EXPECT_EQ(b.GetGroup(), a.GetGroup());
        EXPECT_EQ(b.GetPageNumber(), a.GetPageNumber());
        EXPECT_EQ(b.GetPageCount(), a.GetPageCount());
        EXPECT_EQ(b.GetBackground(), a.GetBackground());
        EXPECT_EQ(b.GetLayoutName(), a.GetLayoutName());
        EXPECT_EQ(b.GetMusic().GetPath(), a.GetMusic().GetPath());
        ASSERT_EQ(b.GetItems().size(), a.GetItems().size());
        for (std::size_t i = 0; i < a.GetItems().size(); ++i) {
            const CProjMenuPageItem& x = *a.GetItems()[i];
            const CProjMenuPageItem& y = *b.GetItems()[i];
            SCOPED_TRACE(testing::Message() << "page " << global << " item " << i);
            // The back pointer is rebuilt on loading and must name the loaded page, not the page
            // that was stored.
            EXPECT_EQ(y.GetPage(), &b);
            EXPECT_EQ(y.GetKind(), x.GetKind());
            EXPECT_EQ(y.IsHidden(), x.IsHidden());
            EXPECT_EQ(y.GetRect(), x.GetRect());
            EXPECT_EQ(y.GetPicture(), x.GetPicture());
            EXPECT_EQ(y.GetBuiltinPicture(), x.GetBuiltinPicture());
            EXPECT_EQ(y.GetShape(), x.GetShape());
            EXPECT_EQ(y.GetLabelLayout(), x.GetLabelLayout());
            EXPECT_EQ(y.GetLinkIndex(), x.GetLinkIndex());
            int a1 = 0, t1 = 0, e1 = 0, a2 = 0, t2 = 0, e2 = 0;
            x.GetAction(&a1, &t1, &e1);
            y.GetAction(&a2, &t2, &e2);
            EXPECT_EQ(a2, a1);
            EXPECT_EQ(t2, t1);
            EXPECT_EQ(e2, e1);
            EXPECT_EQ(y.GetLabel().GetText(), x.GetLabel().GetText());
            EXPECT_EQ(y.GetLabel().GetStyleKey(), x.GetLabel().GetStyleKey());
        }
    }
    // Reading again replaces the pages instead of adding to them.
    Load(copy, bytes);
    EXPECT_EQ(copy.GetPageCount(3), menu.GetPageCount(3));
}

TEST(ProjMenu, VersionRules)
{
    // Flags, no uniform-look field, no main pages, no chapter pages.
    QByteArray v15(12, '\0');
    // The twelve bytes are three 32-bit values with the low byte first, so setting byte 0 makes
    // the flags 1 and leaves both page counts at 0.
    v15[0] = 1;
    VersionDoc doc15(15.0);
    CProjMenu menu;
    // The value is set to false first because version 15 has no such field: loading must set it to
    // true, not keep what the menu had.
    menu.SetOptionFlag(false);
    Load(menu, v15, &doc15);
    EXPECT_EQ(menu.GetFlags(), 1);
    EXPECT_TRUE(menu.GetOptionFlag());

    // The same bytes were accepted as version 15 above, so the version alone has to cause the
    // refusal, with badSchema as the cause. An exception of another type would fail the test.
    for (double version : {0.0, 18.5, 19.0}) {
        VersionDoc doc(version);
        CProjMenu other;
        try {
            Load(other, v15, &doc);
            ADD_FAILURE() << "version " << version << " was read";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::badSchema);
        }
    }
}

TEST(ProjMenu, TruncatedStreamsThrowTheArchiveException)
{
    FakeMenuSource source;
    for (int albums : {2, 3})
        source.AddGroup(albums);
    CProjMenu menu;
    menu.SetSource(&source);
    menu.SetFlags(3);
    const QByteArray bytes = Store(menu);
    // Tries each proper prefix, from no bytes up to one byte short of the whole. Each must throw,
    // so even the last stored field cannot be skipped quietly; the full length is left out because
    // it is valid.
    for (int cut = 0; cut < bytes.size(); ++cut) {
        CProjMenu copy;
        try {
            Load(copy, bytes.left(cut));
            ADD_FAILURE() << "a stream cut at " << cut << " was read";
        } catch (const CArchiveException& e) {
            EXPECT_NE(e.GetCause(), CArchiveException::none) << cut;
        }
    }
}

TEST(ProjMenu, BadCountsAndReferencesAreRefused)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const auto ints = [](std::initializer_list<std::int32_t> values) {
        QByteArray out;
        for (std::int32_t v : values)
            out.append(reinterpret_cast<const char*>(&v), 4);
        return out;
    };
    // The three integers are the flags, the option field and the main page count. In the last case
    // the count promises one page, and the 16-bit value 5 that follows refers to an object that
    // was never read. Its length is given explicitly because the zero byte would otherwise end the
    // string.
    const Case cases[] = {
        {"huge page count", ints({1, 1, 0x7FFFFFFF})},
        {"negative page count", ints({1, 1, -1})},
        {"page reference to nothing", ints({1, 1, 1}) + QByteArray("\x05\x00", 2)},
    };
    for (const Case& c : cases) {
        CProjMenu menu;
        EXPECT_THROW(Load(menu, c.bytes), CArchiveException) << c.name;
    }
}

TEST(ProjMenuPageItem, RectanglesAreReadInsideThePage)
{
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case {
        const char* name;
        MenuRect stored;
        MenuRect read;
    };
    // The page is 800 by 600. A rectangle that fits is moved, keeping its size: 700 to 900 is 100
    // too far right and becomes 600 to 800. A larger one is cut to the page. An inverted one keeps
    // its left and top corner and gets zero width and height. With kMin and kMax the width does
    // not fit an int, so a plain right minus left would overflow.
    const Case cases[] = {
        {"inside", {10, 20, 110, 100}, {10, 20, 110, 100}},
        {"the whole page", {0, 0, 800, 600}, {0, 0, 800, 600}},
        {"past the right and bottom edges", {700, 550, 900, 650}, {600, 500, 800, 600}},
        {"past the left and top edges", {-50, -20, 50, 40}, {0, 0, 100, 60}},
        {"far larger than the page", {0, 0, 60000, 45000}, {0, 0, 800, 600}},
        {"spanning every number", {kMin, kMin, kMax, kMax}, {0, 0, 800, 600}},
        {"inverted", {300, 200, 100, 50}, {300, 200, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProjMenu menu;
        FakeMenuSource source;
        source.AddGroup(1);
        menu.SetSource(&source);
        menu.SetFlags(1);
        menu.GetPage(1, 0)->GetItem(MenuItemLink, 0)->SetRect(c.stored);
        menu.GetPage(1, 0)->GetItem(MenuItemLink, 1)->SetRect(c.stored);
        CProjMenu copy;
        // The capture begins before Store runs in the call below, so neither storing nor reading
        // an unchanged rectangle may log.
        testsupport::LogCapture log;
        Load(copy, Store(menu));
        EXPECT_EQ(copy.GetPage(1, 0)->GetItem(MenuItemLink, 0)->GetRect(), c.read);
        EXPECT_EQ(copy.GetPage(1, 0)->GetItem(MenuItemLink, 1)->GetRect(), c.read);
        // Two rectangles moved, one line in the log.
        EXPECT_EQ(log.Messages().size(), c.read == c.stored ? 0 : 1);
    }
}

TEST(ProjMenuPageItem, RectScalesOnlyWithBothSizes)
{
    CProjMenuPageItem item(nullptr, MenuItemLink);
    item.SetRect({80, 60, 720, 124});
    // One zero size switches scaling off for both directions, and the stored numbers come back as
    // they are.
    EXPECT_EQ(item.GetRect(0, 600), (MenuRect{80, 60, 720, 124}));
    EXPECT_EQ(item.GetRect(400, 0), (MenuRect{80, 60, 720, 124}));
    EXPECT_EQ(item.GetRect(400, 300), (MenuRect{40, 30, 360, 62}));
    // Results are rounded to the nearest number, not cut off: 60 * 576 / 600 = 57.6 gives 58, and
    // 124 * 576 / 600 = 119.04 gives 119.
    EXPECT_EQ(item.GetRect(720, 576), (MenuRect{72, 58, 648, 119}));
}

TEST(ProjMenuPageItem, DefaultsByKind)
{
    CProjMenuPage page(CProjMenuPage::MainPage, 0);
    struct Row {
        int kind;
        int numbering;
        int placement;
    };
    for (const Row& row : {Row{0, 2, 4}, Row{1, 1, 3}, Row{2, 0, 4}, Row{3, 0, 4}, Row{4, 0, 4}, Row{5, 1, 4}}) {
        CProjMenuPageItem item(&page, row.kind);
        EXPECT_EQ(item.GetLabelLayout(), row.numbering) << row.kind;
        EXPECT_EQ(item.GetShape(), row.placement) << row.kind;
        EXPECT_EQ(item.GetLinkIndex(), -1);
        EXPECT_FALSE(item.IsHidden());
    }
    // A new link takes the numbering of the last link on the page.
    page.SetItemCount(MenuItemLink, 1);
    // 0 differs from a link's default of 1, so the second link can only have it from the first.
    page.GetItem(MenuItemLink, 0)->SetLabelLayout(0);
    page.SetItemCount(MenuItemLink, 2);
    EXPECT_EQ(page.GetItem(MenuItemLink, 1)->GetLabelLayout(), 0);
}

// The number is worked out when the text is composed and is not stored in the label. Link 1 is
// hidden, so links 0, 2 and 3 get 1, 2 and 3, and the play-all item continues with 4.
TEST(ProjMenuPageItem, ComposeLabelTextCountsVisibleLinks)
{
    auto page = NumberedPage();
    EXPECT_EQ(page->GetItem(MenuItemLink, 0)->ComposeLabelText(), QStringLiteral("1. L0"));
    EXPECT_EQ(page->GetItem(MenuItemLink, 2)->ComposeLabelText(), QStringLiteral("2. L2"));
    EXPECT_EQ(page->GetItem(MenuItemLink, 3)->ComposeLabelText(), QStringLiteral("3. L3"));
    EXPECT_EQ(page->GetItem(MenuItemPlayAll, 0)->ComposeLabelText(), QStringLiteral("4. All"));
    EXPECT_EQ(page->GetItem(MenuItemTitle, 0)->ComposeLabelText(), QStringLiteral("Menu 2/3"));
    // The label layout acts as two bits: 1 puts the number in front, 2 adds the page number and
    // page count. So 3 gives both and 0 leaves the bare text.
    page->GetItem(MenuItemLink, 3)->SetLabelLayout(3);
    EXPECT_EQ(page->GetItem(MenuItemLink, 3)->ComposeLabelText(), QStringLiteral("3. L3 2/3"));
    page->GetItem(MenuItemLink, 3)->SetLabelLayout(0);
    EXPECT_EQ(page->GetItem(MenuItemLink, 3)->ComposeLabelText(), QStringLiteral("L3"));
}

TEST(ProjMenuPage, SetItemCountTouchesOnlyItsKindFromTheEnd)
{
    CProjMenuPage page(CProjMenuPage::MainPage, 0);
    page.SetItemCount(MenuItemTitle, 1);
    page.SetItemCount(MenuItemLink, 3);
    page.SetItemCount(MenuItemNext, 1);
    // Links are added again after an item of another kind, so links cannot be assumed to be the
    // last items. Shrinking from 5 to 2 must drop links 2, 3 and 4 and leave four items: the
    // title, two links and the next button.
    page.SetItemCount(MenuItemLink, 5);
    for (int i = 0; i < 5; ++i)
        page.GetItem(MenuItemLink, i)->GetLabel().SetText(QString::number(i));
    page.SetItemCount(MenuItemLink, 2);
    ASSERT_EQ(page.GetItems().size(), 4u);
    EXPECT_EQ(page.CountItems(MenuItemLink), 2);
    EXPECT_EQ(page.GetItem(MenuItemLink, 0)->GetLabel().GetText(), QStringLiteral("0"));
    EXPECT_EQ(page.GetItem(MenuItemLink, 1)->GetLabel().GetText(), QStringLiteral("1"));
    EXPECT_EQ(page.CountItems(MenuItemTitle), 1);
    EXPECT_EQ(page.CountItems(MenuItemNext), 1);
    EXPECT_EQ(page.GetItem(MenuItemLink, 2), nullptr);
    EXPECT_EQ(page.GetItem(MenuItemLink, -1), nullptr);
}

TEST(ProjMenuPage, SelectColorFollowsTheSetting)
{
    CProjMenuPage page(CProjMenuPage::ChapterPage, 1);
    EXPECT_EQ(page.GetSelectColor(), 1184468u);
    // The setting is changed after the page was built, so the page has to look it up when asked
    // and not remember it from construction.
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("MenuClrSel"), 255));
    EXPECT_EQ(page.GetSelectColor(), 255u);
    // 0 is a colour like the others: it must not be taken as "not set" and fall back to the
    // default or to 255.
    page.SetSelectColor(0);
    EXPECT_EQ(page.GetSelectColor(), 0u);
    // The setting outlives the page, and a value left behind would break the default expected at
    // the start of this test.
    DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("MenuClrSel"));
}

TEST(ProjMenuPageItem, PicturePathAndBuiltinPictureReplaceEachOther)
{
    CProjMenuPageItem item(nullptr, MenuItemLink);
    // An item holds either a path or a built-in picture; setting one clears the other, so there is
    // no question of which to draw.
    item.SetBuiltinPicture(kMenuButtonPicture);
    EXPECT_TRUE(item.HasPicture());
    item.SetPicture(QStringLiteral("/x/a.jpg"));
    EXPECT_EQ(item.GetBuiltinPicture(), 0);
    item.SetBuiltinPicture(kMenuButtonPicture);
    EXPECT_TRUE(item.GetPicture().isEmpty());

    CProjMenuPageItem title(nullptr, MenuItemTitle);
    CProjMenuPageItem prev(nullptr, MenuItemPrev);
    CProjMenuPageItem playAll(nullptr, MenuItemPlayAll);
    // Different button kinds, such as prev and play-all, share one group, while a link matches
    // neither a title nor a button.
    EXPECT_TRUE(prev.IsSameKindGroup(playAll));
    EXPECT_FALSE(title.IsSameKindGroup(item));
    EXPECT_FALSE(item.IsSameKindGroup(prev));
    EXPECT_TRUE(item.IsSameKindGroup(CProjMenuPageItem(nullptr, MenuItemLink)));
}

TEST(ProjMenuPageItem, SetLabelTextWritesTheMenuTitleOfTheLinkedAlbumOrGroup)
{
    FakeMenuSource source;
    source.AddGroup(1);
    source.AddGroup(2);
    CProjMenuPage main(CProjMenuPage::MainPage, 0);
    CProjMenuPage chapter(CProjMenuPage::ChapterPage, 1);
    CProjMenuPageItem groupLink(&main, MenuItemLink);
    CProjMenuPageItem albumLink(&chapter, MenuItemLink);
    CProjMenuPageItem unlinked(&main, MenuItemLink);
    // The page kind decides what a link index counts. On the main page 1 is the second group; on
    // the chapter page albums are counted across the groups, so after the one album of group 0,
    // index 2 is album 1 of group 1. Index 9 names no group.
    groupLink.SetLinkIndex(1);
    albumLink.SetLinkIndex(2);
    unlinked.SetLinkIndex(9);

    // With a link target the text is trimmed and goes to both the title and the label. Without
    // one, or without a source, the label takes the text unchanged, spaces included.
    groupLink.SetLabelText(QStringLiteral(" Trip "), &source);
    EXPECT_EQ(source.groups[1].title, QStringLiteral("Trip"));
    EXPECT_EQ(groupLink.GetLabel().GetText(), QStringLiteral("Trip"));
    albumLink.SetLabelText(QStringLiteral("Day two "), &source);
    EXPECT_EQ(source.groups[1].albums[1].title, QStringLiteral("Day two"));
    EXPECT_EQ(albumLink.GetLabel().GetText(), QStringLiteral("Day two"));
    unlinked.SetLabelText(QStringLiteral(" as is "), &source);
    EXPECT_EQ(unlinked.GetLabel().GetText(), QStringLiteral(" as is "));
    groupLink.SetLabelText(QStringLiteral(" no project "), nullptr);
    EXPECT_EQ(groupLink.GetLabel().GetText(), QStringLiteral(" no project "));
}

// Music that does not open is listed with the rest: the check before a disc names it.
TEST(ProjMenu, CollectFilesListsPicturesBackgroundsMusicNotEmptyOnes)
{
    CProjMenu menu;
    FakeMenuSource source;
    source.AddGroup(1);
    // This group gets no picture, and its empty path must not turn up as a key.
    source.AddGroup(1);
    source.groups[0].picture = QStringLiteral("/p/g0.jpg");
    menu.SetSource(&source);
    menu.SetFlags(1);
    menu.GetPage(1, 0)->SetBackground(QStringLiteral("/p/back.jpg"));
    menu.GetPage(1, 0)->GetMusic().SetPath(QStringLiteral("/p/gone.wav"), true);
    ASSERT_FALSE(menu.GetPage(1, 0)->GetMusic().IsValid());
    QMap<QString, QString> files;
    menu.CollectFiles(files);
    // QMap returns its keys in sorted order, so the expected list is alphabetical and says nothing
    // about the order of collecting.
    EXPECT_EQ(files.keys(), (QStringList{QStringLiteral("/p/back.jpg"), QStringLiteral("/p/g0.jpg"),
                                         QStringLiteral("/p/gone.wav")}));
}
