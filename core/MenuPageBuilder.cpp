/*
 * Keeps the menu's main and chapter pages in line with the album groups and albums that m_source
 * reports. Work runs in two passes: the rebuild pass trims or appends pages until their link
 * buttons cover the groups or albums, then the rebind pass gives the buttons their texts,
 * pictures, link indexes and actions. Rebinding must come after both page lists are settled,
 * because actions hold list positions: main links point into the chapter list, and back buttons
 * are found by counting links on the main pages. New pages get their look from an existing page or
 * from the default layout, and their bindings in the second pass.
 */
#include "core/MenuPageBuilder.h"

#include "core/ProjMenu.h"
#include "util/UiText.h"

#include <algorithm>

namespace {

constexpr unsigned kTextTitle = 10280;
constexpr unsigned kTextLink = 10276;
constexpr unsigned kTextPrev = 10275;
constexpr unsigned kTextNext = 10278;
constexpr unsigned kTextBack = 10282;
constexpr unsigned kTextPlayAll = 10279;
constexpr unsigned kTextMainTitle = 10277;
constexpr unsigned kTextChapterTitle = 10281;
constexpr int kDefaultLabelOutline = 2;

QString ReplaceFirst(const QString& format, const QString& token, const QString& value)
{
    // Plain text replacement, not printf formatting: a format without the token comes back
    // unchanged, and a "%s" inside the inserted value stays as it is.
    QString result = format;
    const qsizetype at = result.indexOf(token);
    if (at >= 0)
        result.replace(at, token.size(), value);
    return result;
}

// Takes the default label's look and keeps its own text.
void TakeLook(CStyledString& label, const CStyledString& look)
{
    const QString text = label.GetText();
    label.CopyFrom(look);
    label.SetText(text);
}

// Run before an item is bound again, so that a hidden state or action from an earlier binding
// can't survive. Label, picture and link index are left alone.
void ClearBinding(CProjMenuPageItem& item)
{
    item.SetHidden(false);
    item.SetAction(MenuActionNone, 0, 0);
}

// For a link button with no group or album left to show. Link index -1 marks it as unlinked;
// callers have already removed the action with ClearBinding.
void Unbind(CProjMenuPageItem& item)
{
    item.SetLinkIndex(-1);
    item.GetLabel().SetText(QString());
    item.SetHidden(true);
}

} // namespace

QString FormatMenuNumber(const QString& format, int number)
{
    return ReplaceFirst(format, QStringLiteral("%d"), QString::number(number));
}

QString FormatMenuText(const QString& format, const QString& text)
{
    return ReplaceFirst(format, QStringLiteral("%s"), text);
}

CStyledString CProjMenuPage::DefaultLabel(int kind, int buttonNumber)
{
    CStyledString label;
    label.SetFace(QStringLiteral("Arial"));
    label.SetSize(20);
    label.SetStyle(SsBold | SsCenter | SsMiddle); // 290
    // Black with a white outline reads on light and dark backgrounds alike, and on the black
    // of a page without one.
    label.SetColor(0);
    label.SetOutlineWidth(kDefaultLabelOutline);
    label.SetOutlineColor(0xFFFFFF);
    switch (kind) {
    case MenuItemTitle:
        label.SetText(LoadUiText(kTextTitle));
        break;
    case MenuItemLink:
        label.SetText(FormatMenuNumber(LoadUiText(kTextLink), buttonNumber));
        break;
    case MenuItemPrev:
        label.SetText(LoadUiText(kTextPrev));
        break;
    case MenuItemNext:
        label.SetText(LoadUiText(kTextNext));
        break;
    case MenuItemBack:
        label.SetText(LoadUiText(kTextBack));
        break;
    case MenuItemPlayAll:
        label.SetText(LoadUiText(kTextPlayAll));
        break;
    default:
        break;
    }
    return label;
}

void CProjMenuPage::ApplyLayout(CProjMenuPageLayout& layout, bool resetLabels)
{
    layout.SetSize(kMenuDesignWidth, kMenuDesignHeight);
    m_layoutName = layout.GetName();
    // The counts are set for all kinds first, so that the loop below finds an item for each place
    // in the layout.
    for (int kind = 0; kind < MenuItemKindCount; ++kind)
        SetItemCount(kind, layout.GetCount(kind));
    int position[MenuItemKindCount] = {};
    for (const auto& item : m_items) {
        const int kind = item->GetKind();
        if (kind < 0 || kind >= MenuItemKindCount)
            continue;
        // Counts per kind, so items of different kinds may be mixed in the list: for link, prev,
        // link the second link has n = 1, takes link rectangle 1 and is labelled as button 2.
        const int n = position[kind]++;
        item->SetRect(layout.GetRect(kind, n));
        const CStyledString look = DefaultLabel(kind, n + 1);
        // Rebinding writes no text on kinds from MenuItemPrev up, so their default texts have to
        // come from here. Other kinds keep their own text and take over just the look; so do all
        // kinds when resetLabels is false.
        if (resetLabels && kind >= MenuItemPrev) {
            item->SetPicture(QString());
            item->GetLabel().CopyFrom(look);
        } else {
            TakeLook(item->GetLabel(), look);
        }
    }
}

// The flags are bits: 1 copies layout, items and label looks, 2 the background, 4 the music;
// AddPage passes 7 for all three. Page number and bindings are not copied, so the destination
// needs a rebind afterwards.
void CProjMenuPage::CopyLook(CProjMenuPage& destination, int flags) const
{
    if (&destination == this)
        return;
    if (flags & 2)
        destination.m_background = m_background;
    if (flags & 4)
        destination.m_music.CopyFrom(m_music);
    if (!(flags & 1))
        return;
    destination.m_layoutName = m_layoutName;
    for (int kind = 0; kind < MenuItemKindCount; ++kind)
        destination.SetItemCount(kind, CountItems(kind));
    int position[MenuItemKindCount] = {};
    for (const auto& item : destination.m_items) {
        const int kind = item->GetKind();
        if (kind < 0 || kind >= MenuItemKindCount)
            continue;
        // The n-th item of a kind takes after the n-th source item of that kind, whatever the
        // order of the two item lists.
        const CProjMenuPageItem* source = GetItem(kind, position[kind]++);
        if (!source)
            continue;
        item->SetRect(source->GetRect());
        item->SetLabelLayout(source->GetLabelLayout());
        // Text and picture of these buttons belong to the page's look and are copied. A link's
        // text and picture belong to its group or album, so they are left for the rebind.
        if (kind >= MenuItemPrev) {
            item->GetLabel().CopyFrom(source->GetLabel());
            item->SetPicture(source->GetPicture(), source->GetPictureView());
        } else {
            TakeLook(item->GetLabel(), source->GetLabel());
        }
    }
}

// The look comes from the last page of the same kind, else from the last page of the other kind,
// else from the default background and layout. The page is appended unbound; callers rebind once
// the lists are complete. The returned pointer outlives growth of the list, as the list moves the
// owning pointers and not the pages.
CProjMenuPage* CProjMenu::AddPage(int kind, int group)
{
    auto page = std::make_unique<CProjMenuPage>(kind, group);
    const PageList& same = List(kind);
    const PageList& other = List(kind == CProjMenuPage::ChapterPage ? CProjMenuPage::MainPage
                                                                     : CProjMenuPage::ChapterPage);
    if (!same.empty()) {
        same.back()->CopyLook(*page, 7);
    } else if (!other.empty()) {
        other.back()->CopyLook(*page, 7);
    } else {
        if (!m_backgrounds.isEmpty())
            page->SetBackground(GetBackgroundFile(m_defaultBackground));
        if (CProjMenuPageLayout* layout = GetLayout(m_defaultLayout))
            page->ApplyLayout(*layout, true);
    }
    PageList& list = List(kind);
    list.push_back(std::move(page));
    return list.back().get();
}

// Adds a page and returns its link count; a page copied from one without links gets the
// default layout, so that the page count always grows towards the target.
int CProjMenu::AddLinkedPage(int kind, int group)
{
    CProjMenuPage* page = AddPage(kind, group);
    int links = page->CountItems(MenuItemLink);
    if (links == 0) {
        if (CProjMenuPageLayout* layout = GetLayout(m_defaultLayout))
            page->ApplyLayout(*layout, false);
        // Counts at least 1 even when there is no default layout or it has no links: a result of 0
        // would keep the callers' "while" loops adding pages forever.
        links = std::max(page->CountItems(MenuItemLink), 1);
    }
    return links;
}

void CProjMenu::SetFlags(int flags)
{
    if (flags == m_flags)
        return;
    m_flags = flags;
    RebuildMenuPages(HasMainPages | HasChapterPages);
}

void CProjMenu::Reset()
{
    DeletePages(HasMainPages | HasChapterPages);
    // SetFlags returns early when the flags don't change, so they are zeroed first to make the
    // call below rebuild the deleted pages.
    m_flags = 0;
    SetFlags(HasMainPages | HasChapterPages);
}

bool CProjMenu::RebuildMainPages()
{
    bool changed = false;
    if (!(m_flags & HasMainPages)) {
        changed = !m_mainPages.empty();
        m_mainPages.clear();
        return changed;
    }
    const int groups = m_source->GetGroupCount();
    int sum = 0;
    // Finds the first page at which the links so far cover all groups and drops the pages behind
    // it. With 10 groups and three pages of 6 links the sum goes 6, 12, and the third page is
    // removed. With no groups, an existing first page stays.
    for (std::size_t i = 0; i < m_mainPages.size(); ++i) {
        sum += m_mainPages[i]->CountItems(MenuItemLink);
        if (sum >= groups) {
            if (i + 1 < m_mainPages.size()) {
                m_mainPages.erase(m_mainPages.begin() + static_cast<std::ptrdiff_t>(i + 1), m_mainPages.end());
                changed = true;
            }
            break;
        }
    }
    // Reached with a shortfall when the existing pages are too few: 14 groups on two pages of 6
    // links start at 12, and one more page of 6 ends the loop at 18.
    while (sum < groups) {
        sum += AddLinkedPage(CProjMenuPage::MainPage, 0);
        changed = true;
    }
    return changed;
}

bool CProjMenu::RebuildChapterPages()
{
    bool changed = false;
    if (!(m_flags & HasChapterPages)) {
        changed = !m_chapterPages.empty();
        m_chapterPages.clear();
        return changed;
    }
    const int groups = m_source->GetGroupCount();
    const auto eraseIf = [&](auto predicate) {
        const auto end = std::remove_if(m_chapterPages.begin(), m_chapterPages.end(), predicate);
        if (end != m_chapterPages.end()) {
            m_chapterPages.erase(end, m_chapterPages.end());
            changed = true;
        }
    };
    // Pages of groups that no longer exist.
    eraseIf([groups](const auto& page) { return page->GetGroup() < 0 || page->GetGroup() >= groups; });
    for (int g = 0; g < groups; ++g) {
        const int albums = m_source->GetAlbumCount(g);
        // The main page plays a group of one album directly, so such a group gets no chapter page.
        // A group without albums keeps at most the first page it already has and gains none.
        if (albums == 1) {
            eraseIf([g](const auto& page) { return page->GetGroup() == g; });
            continue;
        }
        int sum = 0;
        const CProjMenuPage* last = nullptr;
        // Pages of one group need not be neighbours, because AddPage appends at the end: a page
        // added later for group 0 lies behind those of group 1. Hence the search by group.
        for (const auto& page : m_chapterPages) {
            if (page->GetGroup() != g)
                continue;
            sum += page->CountItems(MenuItemLink);
            if (sum >= albums) {
                last = page.get();
                break;
            }
        }
        if (last) {
            // Captured by reference because std::remove_if may copy its predicate; a flag held
            // inside the predicate could be lost between copies. The page "last" itself is kept,
            // so the pointer stays valid for the comparison.
            bool after = false;
            eraseIf([&](const auto& page) {
                if (page.get() == last) {
                    after = true;
                    return false;
                }
                return after && page->GetGroup() == g;
            });
        }
        while (sum < albums) {
            sum += AddLinkedPage(CProjMenuPage::ChapterPage, g);
            changed = true;
        }
    }
    return changed;
}

bool CProjMenu::RebuildMenuPages(int flags)
{
    if (!m_source)
        return false;
    bool changed = false;
    if (flags & HasMainPages)
        changed = RebuildMainPages() || changed;
    // The call stands to the left of "||" so that it runs even when the main pages have already
    // set "changed".
    if (flags & HasChapterPages)
        changed = RebuildChapterPages() || changed;
    // Pages were added or removed, so the old index may now mean a different page or none.
    if (changed)
        m_currentPage = -1;
    // Doesn't depend on "changed": titles, pictures or album indexes may differ although the page
    // count still fits.
    if (((flags & HasMainPages) && !m_mainPages.empty()) || ((flags & HasChapterPages) && !m_chapterPages.empty()))
        RebindMenuItems(flags);
    return changed;
}

void CProjMenu::RebindMenuItems(int flags)
{
    if (!m_source)
        return;
    if (flags & HasMainPages)
        RebindMainPages();
    if (flags & HasChapterPages)
        RebindChapterPages();
}

// Updates how link pictures are cropped and turned without touching labels, actions or page lists.
void CProjMenu::RefreshPictureViews()
{
    if (!m_source)
        return;
    for (const bool main : {true, false}) {
        for (const auto& page : main ? m_mainPages : m_chapterPages) {
            for (const auto& item : page->GetItems()) {
                int group = -1;
                int album = -1;
                if (item->GetKind() != MenuItemLink || item->GetPicture().isEmpty() ||
                    !m_source->FindAlbum(item->GetLinkIndex(), &group, &album))
                    continue;
                const QString picture = main ? m_source->GetGroupMenuPicture(group)
                                             : m_source->GetAlbumMenuPicture(group, album);
                // A button whose picture is not the source's current one, such as one replaced
                // since the last rebind, keeps its view, as the source's view describes another
                // file.
                if (picture == item->GetPicture())
                    item->SetPicture(picture, main ? m_source->GetGroupMenuPictureView(group)
                                                   : m_source->GetAlbumMenuPictureView(group, album));
            }
        }
    }
}

void CProjMenu::RebindMainPages()
{
    const int groups = m_source->GetGroupCount();
    const int pageCount = static_cast<int>(m_mainPages.size());
    // Runs on across the pages: with 6 links on the first page, the second page starts with group
    // 6. Links past the last group are unbound.
    int g = 0;
    for (int i = 1; i <= pageCount; ++i) {
        CProjMenuPage& page = *m_mainPages[static_cast<std::size_t>(i - 1)];
        page.SetPageNumber(i, pageCount);
        bool firstTitle = true;
        for (const auto& itemPtr : page.GetItems()) {
            CProjMenuPageItem& item = *itemPtr;
            switch (item.GetKind()) {
            case MenuItemTitle:
                if (!firstTitle)
                    break;
                firstTitle = false;
                ClearBinding(item);
                // Filled in just when empty, so a title that was typed in survives rebinding.
                // Further title items on the page are not touched at all.
                if (item.GetLabel().GetText().isEmpty())
                    item.SetLabelText(LoadUiText(kTextMainTitle), m_source);
                break;
            case MenuItemLink: {
                ClearBinding(item);
                const int group = g++;
                if (group >= groups) {
                    Unbind(item);
                    break;
                }
                item.GetLabel().SetText(m_source->GetGroupMenuTitle(group));
                const QString picture = m_source->GetGroupMenuPicture(group);
                if (!picture.isEmpty())
                    item.SetPicture(picture, m_source->GetGroupMenuPictureView(group));
                else
                    item.SetBuiltinPicture(m_source->GroupHasSlides(group) ? kMenuButtonPicture : 0);
                item.SetLinkIndex(m_source->GetFirstAlbumIndex(group));
                // A group of two or more albums opens its first chapter page, given as a position
                // in the chapter list. With fewer albums, or no chapter pages at all, the link
                // plays the group's first album. If the group has no page in a non-empty list, the
                // action stays MenuActionNone.
                if (!m_chapterPages.empty() && m_source->GetAlbumCount(group) >= 2) {
                    const auto it = std::find_if(m_chapterPages.begin(), m_chapterPages.end(),
                                                 [group](const auto& p) { return p->GetGroup() == group; });
                    if (it != m_chapterPages.end())
                        item.SetAction(MenuActionChapterPage, static_cast<int>(it - m_chapterPages.begin()), 0);
                } else {
                    item.SetAction(MenuActionPlayAlbum, item.GetLinkIndex(), 0);
                }
                break;
            }
            case MenuItemPrev:
                ClearBinding(item);
                if (i == 1)
                    item.SetHidden(true);
                else
                    item.SetAction(MenuActionMainPage, i - 2, 0);
                break;
            case MenuItemNext:
                ClearBinding(item);
                if (i == pageCount)
                    item.SetHidden(true);
                else
                    item.SetAction(MenuActionMainPage, i, 0);
                break;
            case MenuItemBack:
                ClearBinding(item);
                // Main pages are the top level, so there is nothing to go back to.
                item.SetHidden(true);
                break;
            case MenuItemPlayAll:
                ClearBinding(item);
                item.SetAction(MenuActionPlayAll, 0, 0);
                break;
            default:
                break;
            }
        }
    }
}

void CProjMenu::RebindChapterPages()
{
    const int groups = m_source->GetGroupCount();
    // List positions of each group's pages, in list order.
    std::vector<std::vector<int>> groupPages(static_cast<std::size_t>(std::max(groups, 0)));
    for (std::size_t i = 0; i < m_chapterPages.size(); ++i) {
        const int g = m_chapterPages[i]->GetGroup();
        if (g >= 0 && g < groups)
            groupPages[static_cast<std::size_t>(g)].push_back(static_cast<int>(i));
    }
    std::vector<int> numbers(groupPages.size(), 0);
    // One counter per group, so that album numbering carries on over the group's pages even with
    // other groups' pages in between.
    std::vector<int> albumCounters(groupPages.size(), 0);

    for (const auto& pagePtr : m_chapterPages) {
        CProjMenuPage& page = *pagePtr;
        const int g = page.GetGroup();
        // A page whose group doesn't exist is still walked, but its links are unbound and its
        // previous and next buttons hidden. Index 0 in "gi" is then a placeholder, and the uses of
        // it are guarded by "known".
        const bool known = g >= 0 && g < groups;
        const std::size_t gi = known ? static_cast<std::size_t>(g) : 0;
        int number = 1;
        const int total = known ? static_cast<int>(groupPages[gi].size()) : 0;
        if (known) {
            number = ++numbers[gi];
            page.SetPageNumber(number, total);
        }
        const int albums = known ? m_source->GetAlbumCount(g) : 0;
        bool firstTitle = true;
        for (const auto& itemPtr : page.GetItems()) {
            CProjMenuPageItem& item = *itemPtr;
            switch (item.GetKind()) {
            case MenuItemTitle:
                if (!firstTitle)
                    break;
                firstTitle = false;
                ClearBinding(item);
                if (item.GetLabel().GetText().isEmpty() && known)
                    item.SetLabelText(FormatMenuText(LoadUiText(kTextChapterTitle), m_source->GetGroupName(g)),
                                      m_source);
                break;
            case MenuItemLink: {
                ClearBinding(item);
                // For an unknown group "albums" is 0 and the album is set equal to it, so the test
                // below unbinds the link without reading a counter.
                const int album = known ? albumCounters[gi]++ : albums;
                if (album >= albums) {
                    Unbind(item);
                    break;
                }
                item.GetLabel().SetText(m_source->GetAlbumMenuTitle(g, album));
                const QString picture = m_source->GetAlbumMenuPicture(g, album);
                if (!picture.isEmpty())
                    item.SetPicture(picture, m_source->GetAlbumMenuPictureView(g, album));
                else
                    item.SetBuiltinPicture(m_source->AlbumHasSlides(g, album) ? kMenuButtonPicture : 0);
                // Turns the album's place in the group into the project-wide index that actions
                // use: first index 5 and album 2 give 7.
                item.SetLinkIndex(m_source->GetFirstAlbumIndex(g) + album);
                item.SetAction(MenuActionPlayAlbum, item.GetLinkIndex(), 0);
                break;
            }
            case MenuItemPrev:
                ClearBinding(item);
                if (!known || number == 1)
                    item.SetHidden(true);
                else
                    item.SetAction(MenuActionChapterPage, groupPages[gi][static_cast<std::size_t>(number - 2)], 0);
                break;
            case MenuItemNext:
                ClearBinding(item);
                if (!known || number >= total)
                    item.SetHidden(true);
                else
                    item.SetAction(MenuActionChapterPage, groupPages[gi][static_cast<std::size_t>(number)], 0);
                break;
            case MenuItemBack: {
                ClearBinding(item);
                if (!known)
                    break;
                int rest = g;
                // Looks for the main page that holds this group's button, as main links are
                // numbered through in group order. For group 7 and pages of 6 links, 7 is not
                // below 6, so 1 remains: the target is main page 1 and the extra value 1 is the
                // button's place among its links.
                for (std::size_t m = 0; m < m_mainPages.size(); ++m) {
                    const int links = m_mainPages[m]->CountItems(MenuItemLink);
                    if (rest < links) {
                        item.SetAction(MenuActionMainPage, static_cast<int>(m), rest);
                        break;
                    }
                    rest -= links;
                }
                break;
            }
            case MenuItemPlayAll:
                ClearBinding(item);
                // "Play all" covers the whole project, so it is offered on main pages and hidden
                // here.
                item.SetHidden(true);
                break;
            default:
                break;
            }
        }
    }
}
