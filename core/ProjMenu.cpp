/*
 * Holds a menu as a tree and moves it in and out of an archive. The menu owns two lists of pages,
 * main and chapter, and each page owns its items, which keep a plain pointer back to it. Writing
 * and reading go down the same path from menu to page to item, and the two directions must agree
 * field by field. Label numbers are not stored but worked out from the order of the items on the
 * page. The current page is one index running over both lists, main pages first.
 */
#include "core/ProjMenu.h"

#include "core/Archive.h"
#include "core/ProjPath.h"
#include "media/PLBitmap.h"
#include "util/Folders.h"
#include "util/Settings.h"

#include <QDir>

#include <algorithm>
#include <utility>

const CRuntimeClass CProjMenuPageItem::classCProjMenuPageItem = {
    "CProjMenuPageItem", kModelClassSchema, &CreateObjectOf<CProjMenuPageItem>, nullptr};
const CRuntimeClass CProjMenuPage::classCProjMenuPage = {"CProjMenuPage", kModelClassSchema,
                                                         &CreateObjectOf<CProjMenuPage>, nullptr};
const CRuntimeClass CProjMenu::classCProjMenu = {"CProjMenu", kModelClassSchema, &CreateObjectOf<CProjMenu>, nullptr};

namespace {

// The chain stops at the first registration that returns false, which would leave the classes
// after it unregistered. Nothing reads the flag; it exists so that its initialiser runs.
[[maybe_unused]] const bool registered = CClassRegistry::Instance().Register(CProjMenuPageItem::classCProjMenuPageItem)
    && CClassRegistry::Instance().Register(CProjMenuPage::classCProjMenuPage)
    && CClassRegistry::Instance().Register(CProjMenu::classCProjMenu);

// A tag of 0x7FFF says that a 32-bit tag follows. In the short form the top bit marks a class
// instead of an object already in the archive.
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint16_t kClassTag = 0x8000;

// Depends on the order of the enumerators: a kind added between MenuItemPrev and MenuItemPlayAll
// joins the navigation group without a change here.
bool IsNavigationKind(int kind)
{
    return kind >= MenuItemPrev && kind <= MenuItemPlayAll;
}

// The item's page is stored as a reference to the page written before it. The page sets
// the link itself after reading, so only the form of the reference is checked here.
void SkipPageReference(CArchive& ar)
{
    // Takes two bytes off the archive, or six in the long form, so that the item's kind is then
    // read from its own place.
    const std::uint16_t tag = ar.ReadUInt16();
    if (tag == kBigObjectTag) {
        if (ar.ReadUInt32() & 0x80000000u)
            throw CArchiveException(CArchiveException::badIndex);
    } else if (tag & kClassTag) {
        // A class tag would announce a new object with its data, but here only a page already read
        // can be meant.
        throw CArchiveException(CArchiveException::badIndex);
    }
}

// One axis of an item's rectangle as read: at most as long as the page, and moved into it
// where it sticks out. An inverted span becomes an empty one.
std::pair<int, int> HoldSpanInPage(std::int64_t low, std::int64_t high, int page)
{
    // With a page of 100, a span of 90 to 130 has length 40 and is moved to 60 to 100; an inverted
    // 50 to 20 becomes 50 to 50. The 64-bit arguments keep high - low from overflowing for any
    // pair of stored values.
    const std::int64_t length = std::clamp<std::int64_t>(high - low, 0, page);
    // The length is at most the page, so the upper bound cannot drop below zero, which std::clamp
    // requires.
    const std::int64_t start = std::clamp<std::int64_t>(low, 0, page - length);
    return {static_cast<int>(start), static_cast<int>(start + length)};
}

} // namespace

// CProjMenuPageItem

CProjMenuPageItem::CProjMenuPageItem() : CProjMenuPageItem(nullptr, MenuItemLink)
{
}

CProjMenuPageItem::CProjMenuPageItem(CProjMenuPage* page, int kind) : m_page(page), m_kind(kind)
{
    switch (kind) {
    case MenuItemTitle:
        m_numbering = MenuNumberPages;
        m_placement = MenuLabelOver;
        break;
    case MenuItemLink: {
        m_numbering = MenuNumberPrefix;
        if (page) {
            // A new link takes over the label layout of the page's last link, so links added later
            // match those already there. The item under construction is not in the page's list yet
            // and so cannot find itself.
            const int links = page->CountItems(MenuItemLink);
            if (links > 0)
                m_numbering = page->GetItem(MenuItemLink, links - 1)->GetLabelLayout();
        }
        m_placement = MenuLabelBelow;
        break;
    }
    case MenuItemPlayAll:
        m_numbering = MenuNumberPrefix;
        m_placement = MenuLabelOver;
        break;
    default:
        m_numbering = 0;
        m_placement = MenuLabelOver;
        break;
    }
}

CProjMenuPageItem::~CProjMenuPageItem() = default;

void CProjMenuPageItem::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The page is already being written when its items are, so this stores a reference to it
        // and not a second copy.
        ar.WriteObject(m_page);
        ar.WriteInt32(m_kind);
        ar.WriteInt32(m_bHidden);
        const std::int32_t rect[4] = {m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
        for (std::int32_t v : rect)
            ar.WriteInt32(v);
        WriteProjPath(ar, m_picture);
        ar.WriteInt32(m_builtinPicture);
        ar.WriteInt32(m_placement);
        ar.WriteInt32(m_numbering);
        ar.WriteInt32(m_link);
        ar.WriteInt32(m_action);
        ar.WriteInt32(m_target);
        ar.WriteInt32(m_extra);
        m_label.Serialize(ar);
        return;
    }
    SkipPageReference(ar);
    m_kind = ar.ReadInt32();
    m_bHidden = ar.ReadInt32();
    // A braced list is evaluated from left to right, so the four reads keep the written order:
    // left, top, right, bottom.
    const std::int32_t stored[4] = {ar.ReadInt32(), ar.ReadInt32(), ar.ReadInt32(), ar.ReadInt32()};
    const auto [left, right] = HoldSpanInPage(stored[0], stored[2], kMenuDesignWidth);
    const auto [top, bottom] = HoldSpanInPage(stored[1], stored[3], kMenuDesignHeight);
    const MenuRect rect{left, top, right, bottom};
    if (rect != MenuRect{stored[0], stored[1], stored[2], stored[3]})
        ar.ReportReplacedValue();
    // Goes through SetRect so that a size differing from the present one also sets the reload
    // flag.
    SetRect(rect);
    m_picture = ReadProjPath(ar);
    m_builtinPicture = ar.ReadInt32();
    m_placement = ar.ReadInt32();
    m_numbering = ar.ReadInt32();
    m_link = ar.ReadInt32();
    m_action = ar.ReadInt32();
    m_target = ar.ReadInt32();
    m_extra = ar.ReadInt32();
    m_label.Serialize(ar);
    // Pictures held from before the read belong to the previous path or number and must not
    // outlast it.
    DropPictures();
}

void CProjMenuPageItem::SetAction(int action, int target, int extra)
{
    m_action = action;
    m_target = target;
    m_extra = extra;
}

void CProjMenuPageItem::GetAction(int* action, int* target, int* extra) const
{
    if (action)
        *action = m_action;
    if (target)
        *target = m_target;
    if (extra)
        *extra = m_extra;
}

void CProjMenuPageItem::SetRect(const MenuRect& rect)
{
    // Compared wide: a rectangle given may span more than an int holds.
    const auto size = [](const MenuRect& r) {
        return std::pair{std::int64_t(r.right) - r.left, std::int64_t(r.bottom) - r.top};
    };
    // Only a new width or height asks for a reload; a plain move leaves the flag as it was.
    if (size(rect) != size(m_rect))
        m_bReload = 1;
    m_rect = rect;
}

MenuRect CProjMenuPageItem::GetRect(int width, int height) const
{
    // A width or height of zero or less asks for the stored rectangle in design units. Otherwise
    // each edge is scaled by itself, and not as position plus size, so that neighbouring items do
    // not drift apart through rounding.
    if (width <= 0 || height <= 0)
        return m_rect;
    return {ScaleMenuCoord(m_rect.left, width, kMenuDesignWidth), ScaleMenuCoord(m_rect.top, height, kMenuDesignHeight),
            ScaleMenuCoord(m_rect.right, width, kMenuDesignWidth),
            ScaleMenuCoord(m_rect.bottom, height, kMenuDesignHeight)};
}

void CProjMenuPageItem::DropPictures()
{
    m_cached.reset();
    m_scaled.reset();
}

void CProjMenuPageItem::SetPicture(const QString& path, const CMenuPictureView& view)
{
    m_picture = path;
    m_pictureView = view;
    // A picture file and a built-in number exclude each other: each of the two setters clears what
    // the other one sets.
    m_builtinPicture = 0;
    DropPictures();
}

void CProjMenuPageItem::SetBuiltinPicture(int number)
{
    m_builtinPicture = number;
    m_picture.clear();
    m_pictureView = CMenuPictureView();
    DropPictures();
}

bool CProjMenuPageItem::IsSameKindGroup(const CProjMenuPageItem& other) const
{
    // The navigation kinds count as one group, while a title or a link matches only its own kind.
    // The result is the same whichever of the two items is asked.
    if (IsNavigationKind(m_kind))
        return IsNavigationKind(other.m_kind);
    return other.m_kind == m_kind;
}

void CProjMenuPageItem::SetLabelText(const QString& text, IMenuSource* source)
{
    int group = 0;
    int album = 0;
    // An item linked to an album that the source knows has its title kept by the source: by the
    // album on a chapter page, by the whole group on other pages. The label then takes the title
    // read back, so it shows what the source really holds. Without a source, page or match the
    // text goes straight into the label.
    if (m_link >= 0 && source && m_page && source->FindAlbum(m_link, &group, &album)) {
        if (m_page->GetKind() == CProjMenuPage::ChapterPage) {
            source->SetAlbumMenuTitle(group, album, text);
            m_label.SetText(source->GetAlbumMenuTitle(group, album));
        } else {
            source->SetGroupMenuTitle(group, text);
            m_label.SetText(source->GetGroupMenuTitle(group));
        }
        return;
    }
    m_label.SetText(text);
}

QString CProjMenuPageItem::ComposeLabelText() const
{
    QString prefix;
    QString suffix;
    if ((m_numbering & MenuNumberPrefix) && m_page) {
        if (m_kind == MenuItemPlayAll) {
            int visible = 0;
            for (const auto& item : m_page->GetItems()) {
                if (item->m_kind == MenuItemLink && !item->IsHidden())
                    ++visible;
            }
            // Play-all is numbered after the visible links wherever it stands on the page: with
            // five of them it gets "6. ".
            prefix = QStringLiteral("%1. ").arg(visible + 1);
        } else {
            // Counts the visible links in front of this item, so the third visible link gets "3.
            // ", and hiding an earlier one makes it "2. ". An item that is not in the page's list
            // gets no prefix.
            int count = 1;
            for (const auto& item : m_page->GetItems()) {
                if (item.get() == this) {
                    prefix = QStringLiteral("%1. ").arg(count);
                    break;
                }
                if (item->m_kind == MenuItemLink && !item->IsHidden())
                    ++count;
            }
        }
    }
    if ((m_numbering & MenuNumberPages) && m_page)
        suffix = QStringLiteral(" %1/%2").arg(m_page->GetPageNumber()).arg(m_page->GetPageCount());
    // The label is joined with + and not passed through arg(), so a "%1" typed into the text stays
    // as it is.
    return prefix + m_label.GetText() + suffix;
}

void CProjMenuPageItem::CollectFiles(QMap<QString, QString>& files) const
{
    // The path is the key, so a picture used by several items is listed once. The insert replaces
    // a value already stored under that path.
    if (!m_picture.isEmpty())
        files.insert(m_picture, QString());
}

// CProjMenuPage

CProjMenuPage::CProjMenuPage() : CProjMenuPage(MainPage, 0)
{
}

CProjMenuPage::CProjMenuPage(int kind, int group) : m_kind(kind), m_group(group)
{
}

CProjMenuPage::~CProjMenuPage() = default;

void CProjMenuPage::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteInt32(m_kind);
        ar.WriteInt32(m_group);
        ar.WriteInt32(m_pageNumber);
        ar.WriteInt32(m_pageCount);
        WriteProjPath(ar, m_background);
        ar.WriteString(m_layoutName);
        m_music.Serialize(ar);
        ar.WriteInt32(static_cast<std::int32_t>(m_items.size()));
        for (const auto& item : m_items)
            ar.WriteObject(item.get());
        return;
    }
    // Reading appends to the list, so items from before must go first.
    m_items.clear();
    m_kind = ar.ReadInt32();
    m_group = ar.ReadInt32();
    m_pageNumber = ar.ReadInt32();
    m_pageCount = ar.ReadInt32();
    m_background = ReadProjPath(ar);
    m_layoutName = ar.ReadString();
    m_music.Serialize(ar);
    // An item is at least a two-byte object tag.
    const std::int32_t count = ar.ReadCount(2);
    for (std::int32_t i = 0; i < count; ++i) {
        auto item = ar.ReadObjectAs<CProjMenuPageItem>(&CProjMenuPageItem::classCProjMenuPageItem);
        // Null objects are dropped here, because the loops over the items use each pointer without
        // a test.
        if (!item)
            continue;
        item->SetPage(this);
        m_items.push_back(std::move(item));
    }
}

int CProjMenuPage::CountItems(int kind) const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                          [kind](const auto& item) { return item->GetKind() == kind; }));
}

CProjMenuPageItem* CProjMenuPage::GetItem(int kind, int n) const
{
    if (n < 0)
        return nullptr;
    for (const auto& item : m_items) {
        // The countdown moves only on items of the wanted kind, since && skips it for the others:
        // with n = 1 the first match lowers it to 0 and the second is returned.
        if (item->GetKind() == kind && n-- == 0)
            return item.get();
    }
    return nullptr;
}

void CProjMenuPage::SetItemCount(int kind, int n)
{
    // A negative count is taken as zero and removes every item of the kind.
    n = std::max(n, 0);
    int have = CountItems(kind);
    while (have < n) {
        m_items.push_back(std::make_unique<CProjMenuPageItem>(this, kind));
        ++have;
    }
    // Surplus items go from the end, so the earlier ones keep their settings: going from five
    // links to three drops the last two. erase() returns the position behind the removed item, and
    // the next step back lands on the one before it. Items of other kinds stay in place.
    for (auto it = m_items.end(); have > n && it != m_items.begin();) {
        --it;
        if ((*it)->GetKind() == kind) {
            it = m_items.erase(it);
            --have;
        }
    }
}

std::uint32_t CProjMenuPage::GetSelectColor() const
{
    // A negative value means that the page has no colour of its own. The setting is then looked up
    // at each call, so nothing has to be refreshed when it changes.
    if (m_selectColor >= 0)
        return static_cast<std::uint32_t>(m_selectColor);
    return static_cast<std::uint32_t>(GetSettingInt(QStringLiteral("MenuClrSel"), 1184468));
}

void CProjMenuPage::CollectFiles(QMap<QString, QString>& files) const
{
    if (!m_background.isEmpty())
        files.insert(m_background, QString());
    // Music that did not open is listed too: it may be missing, and is named then.
    if (!m_music.IsEmpty())
        files.insert(m_music.GetPath(), QString());
    for (const auto& item : m_items)
        item->CollectFiles(files);
}

// CProjMenu

CProjMenu::CProjMenu()
{
    QString folder;
    // Without the folder the list of backgrounds stays empty. The files are sorted by name without
    // regard to case, so an index is a place in that order and shifts when a file is added.
    if (GetProgramFolder(kProgramTemplates, folder)) {
        const QDir dir(folder);
        const QStringList names = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files,
                                                QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names)
            m_backgrounds.append(dir.filePath(name));
    }
    m_layouts.reserve(kMenuLayoutCount);
    for (const auto& entry : kMenuLayoutTable)
        m_layouts.push_back(std::make_unique<CProjMenuPageLayout>(entry[0], entry[1]));
}

CProjMenu::~CProjMenu()
{
    m_mainPages.clear();
    m_chapterPages.clear();
    m_layouts.clear();
}

void CProjMenu::ReadPages(CArchive& ar, PageList& pages)
{
    const std::int32_t count = ar.ReadCount(2);
    for (std::int32_t i = 0; i < count; ++i) {
        auto page = ar.ReadObjectAs<CProjMenuPage>(&CProjMenuPage::classCProjMenuPage);
        // Null objects are left out, so the page lists can be walked without testing the pointers.
        if (page)
            pages.push_back(std::move(page));
    }
}

void CProjMenu::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteInt32(m_flags);
        ar.WriteInt32(m_bUniformLook);
        ar.WriteInt32(static_cast<std::int32_t>(m_mainPages.size()));
        for (const auto& page : m_mainPages)
            ar.WriteObject(page.get());
        ar.WriteInt32(static_cast<std::int32_t>(m_chapterPages.size()));
        for (const auto& page : m_chapterPages)
            ar.WriteObject(page.get());
        return;
    }
    CheckLoadingVersion(ar);
    // ReadPages only appends, so both lists are emptied first; this also resets the current page.
    DeletePages(HasMainPages | HasChapterPages);
    m_flags = ar.ReadInt32();
    // The value is in the stream only from version 16. Reading it from an older file would take
    // the count of main pages in its place.
    m_bUniformLook = GetLoadingVersion(ar) >= 16.0 ? ar.ReadInt32() : 1;
    ReadPages(ar, m_mainPages);
    ReadPages(ar, m_chapterPages);
}

bool CProjMenu::HasFlags(int mask) const
{
    // A mask of zero asks whether any flag is set. Any other mask needs all its bits: flags of 1
    // do not satisfy a mask of 3.
    if (mask == 0)
        return m_flags != 0;
    return (m_flags & mask) == mask;
}

int CProjMenu::GetPageCount(int flags) const
{
    int count = 0;
    if (flags & HasMainPages)
        count += static_cast<int>(m_mainPages.size());
    if (flags & HasChapterPages)
        count += static_cast<int>(m_chapterPages.size());
    return count;
}

int CProjMenu::ToGlobalPageIndex(int kind, int index) const
{
    // Checked against its own list first: an index read from a file may name any number,
    // and one past the main pages is no chapter page.
    if (!GetPage(kind, index))
        return -1;
    // With two main pages, chapter page 1 becomes global index 3; GetPageAt turns it back.
    return kind == CProjMenuPage::ChapterPage ? index + static_cast<int>(m_mainPages.size()) : index;
}

CProjMenuPage* CProjMenu::GetPage(int kind, int index) const
{
    const PageList& pages = List(kind);
    if (index < 0 || index >= static_cast<int>(pages.size()))
        return nullptr;
    return pages[static_cast<std::size_t>(index)].get();
}

CProjMenuPage* CProjMenu::GetPageAt(int globalIndex) const
{
    const int mains = static_cast<int>(m_mainPages.size());
    // A negative index also takes this branch and ends as null in GetPage, as does one past the
    // last chapter page below.
    if (globalIndex < mains)
        return GetPage(CProjMenuPage::MainPage, globalIndex);
    return GetPage(CProjMenuPage::ChapterPage, globalIndex - mains);
}

CProjMenuPage* CProjMenu::GetCurrentPage() const
{
    return m_currentPage < 0 ? nullptr : GetPageAt(m_currentPage);
}

void CProjMenu::DeletePages(int flags)
{
    if (flags & HasMainPages)
        m_mainPages.clear();
    if (flags & HasChapterPages)
        m_chapterPages.clear();
    // Reset even when only one list is emptied: without the main pages, the same global index
    // would name another chapter page.
    m_currentPage = -1;
}

QString CProjMenu::GetBackgroundFile(int index) const
{
    if (index < 0 || index >= m_backgrounds.size())
        return QString();
    return m_backgrounds.at(index);
}

CProjMenuPageLayout* CProjMenu::GetLayout(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_layouts.size()))
        return nullptr;
    return m_layouts[static_cast<std::size_t>(index)].get();
}

void CProjMenu::CollectFiles(QMap<QString, QString>& files) const
{
    // Both lists fill the same map, so a file shared by main and chapter pages appears once.
    for (const auto& page : m_mainPages)
        page->CollectFiles(files);
    for (const auto& page : m_chapterPages)
        page->CollectFiles(files);
}
