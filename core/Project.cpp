/*
 * Keeps a project as an owned list of groups, each owning its albums, beside one menu and one set
 * of burn settings. Owners pass themselves to their children as listener, so a change in an album
 * is reported to its group, from there to the project, and on from the project. The menu reads
 * titles, pictures and album counts back through the project's index-based getters, so the groups
 * must be in place before its pages are rebuilt. Serialize stores and reads the whole tree in one
 * fixed field order and converts older streams while reading. Albums are addressed either by group
 * and album or by one running index across the groups in list order.
 */
#include "core/Project.h"

#include "core/Archive.h"
#include "core/EncoderPresets.h"
#include "core/OldReaders.h"
#include "core/ProjPath.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QFileInfo>

#include <algorithm>

const CRuntimeClass CAlbumGrp::classCAlbumGrp = {"CAlbumGrp", kModelClassSchema, &CreateObjectOf<CAlbumGrp>,
                                                 nullptr};
const CRuntimeClass CProject::classCProject = {"CProject", kModelClassSchema, &CreateObjectOf<CProject>, nullptr};

namespace {

// The initialiser does the registering, before main code uses the classes. Because of the &&,
// CProject is registered only if the registration of CAlbumGrp returned true.
[[maybe_unused]] const bool registered = CClassRegistry::Instance().Register(CAlbumGrp::classCAlbumGrp)
    && CClassRegistry::Instance().Register(CProject::classCProject);

constexpr unsigned kTextPreludeName = 10143;
constexpr unsigned kTextGroupName = 10304;
constexpr unsigned kTextAlbumName = 10338;
constexpr int kNameTries = 1000;

// The first default name (format with one number, from first up to first + 999) that no
// taken name equals, ignoring case; empty when all are taken.
template <class TakenFn>
QString FirstFreeName(unsigned textId, int first, TakenFn taken)
{
    // The number is put in by text replacement, so the UI text needs a literal "%d". Without it
    // all candidates are equal, and one taken name makes the search end empty.
    const QString format = LoadUiText(textId);
    for (int n = first; n < first + kNameTries; ++n) {
        QString candidate = format;
        candidate.replace(QLatin1String("%d"), QString::number(n));
        if (!taken(candidate))
            return candidate;
    }
    return QString();
}

// Moves the element at from to index to; the current index follows the moved element only.
template <class List>
bool MoveElement(List& list, int from, int to, std::int32_t& current)
{
    // The target is the index in the finished list, because the element is erased before it is
    // inserted again. Moving 0 to 2 in A, B, C leaves B, C and then gives B, C, A. Equal or
    // out-of-range indexes return false with nothing changed, which lets callers skip their
    // notification.
    const int count = static_cast<int>(list.size());
    if (from == to || from < 0 || from >= count || to < 0 || to >= count)
        return false;
    auto element = std::move(list[std::size_t(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(element));
    if (current == from)
        current = to;
    return true;
}

// Index of a removed element taken out of the current index: at or below it moves one down.
void AdjustCurrentForRemoval(std::int32_t& current, int removed)
{
    // Removing index 1 turns a current 2 into 1, and removing the current element itself selects
    // the one before it. With current 0 and removed 0 the result is -1, no selection, even if
    // elements remain. A current of -1 is below any valid index and stays.
    if (current >= removed) {
        --current;
        if (current < 0)
            current = -1;
    }
}

std::int64_t Units(int rate, std::int64_t seconds)
{
    // Gives the same 2048-byte units in which EstimateDiscUsage counts files. The 0.5 is added to
    // the product, not to the quotient, so the cast still cuts off part units: rate 1000 for 3
    // seconds is 3000.5 / 2048, which becomes 1. The product is formed in double so that it cannot
    // overflow an int.
    return static_cast<std::int64_t>((double(rate) * double(seconds) + 0.5) / 2048.0);
}

} // namespace

// ---------------------------------------------------------------------------------------
// CAlbumGrp

CAlbumGrp::~CAlbumGrp()
{
    // The albums hold this group as listener and group, so they are destroyed here, while the
    // group's members still exist.
    DeleteAllAlbums();
}

void CAlbumGrp::OnItemChanged(CProjItem*)
{
    // Reports the group instead of the album that changed, so the listener above sees its own
    // direct child.
    if (m_pListener)
        m_pListener->OnItemChanged(this);
}

QString CAlbumGrp::GetName(bool shortForm) const
{
    // The short form is refreshed on each call, also when the full name is returned, so it cannot
    // lag behind a renamed group.
    m_shortName = ShortenFileName(m_name, 8);
    return shortForm ? m_shortName : m_name;
}

QString CAlbumGrp::GetMenuTitle(int* own) const
{
    // The flag decides, not the text: an own title that is empty is returned empty and does not
    // fall back to the group name.
    if (own)
        *own = m_bMenuTitle;
    return m_bMenuTitle ? m_menuTitle : m_name;
}

void CAlbumGrp::SetMenuTitle(const QString* title)
{
    // A null title goes back to the group name, while a pointer to an empty string sets an own,
    // empty title.
    m_bMenuTitle = title ? 1 : 0;
    m_menuTitle = title ? *title : QString();
}

QString CAlbumGrp::GetMenuPicture(int* own) const
{
    // The group's own picture comes first, then that of its first album with slides. In the second
    // case the album fills in the flag, so it then tells whether the picture is the album's own.
    // Without slides the result is empty and the flag 0.
    if (!m_menuPicture.isEmpty()) {
        if (own)
            *own = 1;
        return m_menuPicture;
    }
    if (const CAlbum* album = FindNonEmptyAlbum(0, false))
        return album->GetMenuPicture(own);
    if (own)
        *own = 0;
    return QString();
}

CMenuPictureView CAlbumGrp::GetMenuPictureView() const
{
    // Makes the same choice as GetMenuPicture, so that picture and view belong together. An own
    // picture that no slide of the group uses gets the default view at the end.
    if (m_menuPicture.isEmpty()) {
        const CAlbum* album = FindNonEmptyAlbum(0, false);
        return album ? album->GetMenuPictureView() : CMenuPictureView();
    }
    // An own picture chosen from a slide of the group shows as that slide shows it.
    for (const auto& album : m_albums)
        if (const std::optional<CMenuPictureView> view = album->FindSlideView(m_menuPicture))
            return *view;
    return CMenuPictureView();
}

CAlbum* CAlbumGrp::GetAlbum(int index) const
{
    if (index < 0 || index >= GetAlbumCount())
        return nullptr;
    return m_albums[std::size_t(index)].get();
}

int CAlbumGrp::IndexOfAlbum(const CAlbum* album) const
{
    for (std::size_t i = 0; i < m_albums.size(); ++i) {
        if (m_albums[i].get() == album)
            return static_cast<int>(i);
    }
    return -1;
}

CAlbum* CAlbumGrp::GetCurrentAlbum() const
{
    // With no selection (-1) the first album stands in, and an empty group gives null through the
    // range check of GetAlbum.
    return GetAlbum(m_curAlbum < 0 ? 0 : m_curAlbum);
}

int CAlbumGrp::SetCurrentAlbum(const CAlbum* album)
{
    // An album of another group returns 0 and leaves the selection alone.
    // CProject::SetCurrentAlbum relies on this when it tries one group after another.
    const int index = IndexOfAlbum(album);
    if (index < 0)
        return 0;
    m_curAlbum = index;
    return 1;
}

int CAlbumGrp::GetSlideCount() const
{
    int count = 0;
    for (const auto& album : m_albums)
        count += album->GetSlideCount();
    return count;
}

CAlbum* CAlbumGrp::FindNonEmptyAlbum(int from, bool wrap) const
{
    // A negative start counts as 0. The wrapped pass runs once, with wrapping off, so the
    // recursion ends. It covers the whole list again, including the albums already passed.
    for (int i = std::max(from, 0); i < GetAlbumCount(); ++i) {
        if (m_albums[std::size_t(i)]->GetSlideCount() > 0)
            return m_albums[std::size_t(i)].get();
    }
    return wrap && from > 0 ? FindNonEmptyAlbum(0, false) : nullptr;
}

CAlbum* CAlbumGrp::GetNextNonEmptyAlbum(const CAlbum* album, bool wrap) const
{
    // With wrapping, the album passed in can come back as its own successor: if only index 1 of
    // three has slides, the search from 2 finds nothing and the second pass returns index 1. An
    // album that is not in the group gives null.
    const int index = IndexOfAlbum(album);
    return index < 0 ? nullptr : FindNonEmptyAlbum(index + 1, wrap);
}

CAlbum* CAlbumGrp::AddAlbum(std::unique_ptr<CAlbum> album)
{
    if (!album)
        return nullptr;
    // The links are set before the album joins the list and the change is reported, so a listener
    // finds it already attached. The group owns the album from here on, and the returned pointer
    // is valid only as long as it does. The selection does not move.
    album->SetListener(this);
    album->SetGroup(this);
    m_albums.push_back(std::move(album));
    NotifyChanged();
    return m_albums.back().get();
}

CAlbum* CAlbumGrp::AddNewAlbum(const QString& name)
{
    QString chosen = name;
    // Only an empty name is replaced; a given one is taken as it is, duplicate or not. The search
    // starts at m_nextAlbumNumber and does not advance it, so gaps are filled: with start 1 and
    // numbers 1 and 3 in use, the new album gets 2.
    if (chosen.isEmpty()) {
        chosen = FirstFreeName(kTextAlbumName, m_nextAlbumNumber, [this](const QString& candidate) {
            return std::any_of(m_albums.begin(), m_albums.end(), [&](const auto& album) {
                return album->GetName(false).compare(candidate, Qt::CaseInsensitive) == 0;
            });
        });
        if (chosen.isEmpty())
            return nullptr;
    }
    auto album = std::make_unique<CAlbum>();
    album->SetName(chosen);
    return AddAlbum(std::move(album));
}

int CAlbumGrp::TakeOut(const CAlbum* album)
{
    // Despite its name this removes nothing from the list: it finds the index and corrects the
    // selection. The caller has to erase the element at the returned index, or selection and list
    // no longer agree. Null or an unknown album gives -1 with no change.
    const int index = album ? IndexOfAlbum(album) : -1;
    if (index >= 0)
        AdjustCurrentForRemoval(m_curAlbum, index);
    return index;
}

int CAlbumGrp::RemoveAlbum(CAlbum* album)
{
    // Destroys the album, so pointers to it are invalid afterwards. Use DetachAlbum to keep it
    // alive.
    const int index = TakeOut(album);
    if (index < 0)
        return 0;
    m_albums.erase(m_albums.begin() + index);
    NotifyChanged();
    return 1;
}

std::unique_ptr<CAlbum> CAlbumGrp::DetachAlbum(CAlbum* album)
{
    // Hands the album to the caller without a notification. Its listener and group still point
    // here until they are set anew, as AddAlbum of a receiving group does.
    const int index = TakeOut(album);
    if (index < 0)
        return nullptr;
    std::unique_ptr<CAlbum> taken = std::move(m_albums[std::size_t(index)]);
    m_albums.erase(m_albums.begin() + index);
    return taken;
}

void CAlbumGrp::DeleteAllAlbums()
{
    // Also starts the default numbering again at 1, unlike DetachAllAlbums, which keeps the
    // counter. No notification is sent.
    m_albums.clear();
    m_nextAlbumNumber = 1;
    m_curAlbum = -1;
}

CAlbumGrp::AlbumList CAlbumGrp::DetachAllAlbums()
{
    // A moved-from list has no guaranteed content, hence the explicit clear before it is used
    // again.
    AlbumList taken = std::move(m_albums);
    m_albums.clear();
    for (const auto& album : taken) {
        // Each link is cut only if it still points to this group, so a listener or group set by
        // someone else survives.
        if (album->GetListener() == this)
            album->SetListener(nullptr);
        if (album->GetGroup() == this)
            album->SetGroup(nullptr);
    }
    m_curAlbum = -1;
    return taken;
}

int CAlbumGrp::MoveAlbum(int from, int to)
{
    // A move that changes nothing returns 0 and sends no notification.
    if (!MoveElement(m_albums, from, to, m_curAlbum))
        return 0;
    NotifyChanged();
    return 1;
}

void CAlbumGrp::CollectPaths(QMap<QString, int>& paths) const
{
    // The paths are the map's keys, so a file used several times appears once. Inserting also sets
    // the value of a key already present to 0.
    for (const auto& album : m_albums)
        album->CollectPaths(paths);
    if (!m_menuPicture.isEmpty())
        paths.insert(m_menuPicture, 0);
}

void CAlbumGrp::Serialize(CArchive& ar)
{
    // The order of these writes is the stream format, and the reading half below must follow it
    // field by field. Media paths go through WriteProjPath so that packages store their own form
    // of them.
    if (ar.IsStoring()) {
        ar.WriteString(m_name);
        ar.WriteInt32(m_nextAlbumNumber);
        ar.WriteInt32(m_curAlbum);
        WriteProjPath(ar, m_menuPicture);
        ar.WriteInt32(m_bMenuTitle);
        ar.WriteString(m_menuTitle);
        ar.WriteInt32(static_cast<std::int32_t>(m_albums.size()));
        for (const auto& album : m_albums)
            album->Serialize(ar);
        ar.WriteInt32(m_bLoop);
        return;
    }
    CheckLoadingVersion(ar);
    const double v = GetLoadingVersion(ar);
    m_name = ar.ReadString();
    m_nextAlbumNumber = ar.ReadInt32();
    m_curAlbum = ar.ReadInt32();
    m_menuPicture = ReadProjPath(ar);
    // Streams before version 17 have no menu title fields. Reading them anyway would shift all
    // that follows, so the title is set to "none" instead.
    if (v >= 17.0) {
        m_bMenuTitle = ar.ReadInt32();
        m_menuTitle = ar.ReadString();
    } else {
        m_bMenuTitle = 0;
        m_menuTitle.clear();
    }
    const std::int32_t count = ar.ReadCount(1);
    // Albums are appended to what the list holds, so reading expects an empty group, as
    // CProject::Serialize provides. Each album is linked and in the list before it reads its own
    // data.
    for (std::int32_t i = 0; i < count; ++i) {
        auto album = std::make_unique<CAlbum>();
        album->SetListener(this);
        album->SetGroup(this);
        m_albums.push_back(std::move(album));
        m_albums.back()->Serialize(ar);
    }
    // The selection is stored ahead of the albums, so it can be checked only now. With three
    // albums -1 to 2 is accepted, and anything else becomes -1.
    if (m_curAlbum < -1 || m_curAlbum >= GetAlbumCount())
        m_curAlbum = -1;
    m_bLoop = ar.ReadInt32() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// CProject

CProject::CProject()
{
    // The project is both the menu's listener, for its changes, and its source, for the group and
    // album data it shows.
    m_menu.SetListener(this);
    m_menu.SetSource(this);
    m_burnInfo.SetListener(this);
    LoadSubtitleColors();
}

CProject::~CProject()
{
    // The menu is a member and outlives this body, so its pointer back to the project is cleared
    // before the members are destroyed.
    m_groups.clear();
    m_menu.SetSource(nullptr);
}

void CProject::OnItemChanged(CProjItem*)
{
    // Changes of groups, menu and burn settings all arrive here and are passed on as a change of
    // the project; which item it was is not kept.
    NotifyChanged();
}

void CProject::Clear()
{
    // Sends no notification. Of the burn settings only the output folder is reset.
    m_groups.clear();
    m_menu.Reset();
    m_burnInfo.SetOutputFolder(QString());
    m_nextGroupNumber = 1;
    m_curGroup = -1;
    LoadSubtitleColors();
}

void CProject::LoadSubtitleColors()
{
    // The second arguments apply when the user has no setting stored. Serialize calls this before
    // it reads colours, so projects older than version 15, which have none, keep these values.
    m_subtitleColor = static_cast<std::uint32_t>(GetSettingInt(QStringLiteral("SubClr"), 0xFFFFFF));
    m_subtitleOutlineColor = static_cast<std::uint32_t>(GetSettingInt(QStringLiteral("SubOutClr"), 0));
}

CAlbumGrp* CProject::GetGroup(int index) const
{
    if (index < 0 || index >= GetGroupCount())
        return nullptr;
    return m_groups[std::size_t(index)].get();
}

int CProject::GetGroupIndex(const CAlbumGrp* group) const
{
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].get() == group)
            return static_cast<int>(i);
    }
    return -1;
}

int CProject::GetAlbumCount() const
{
    int count = 0;
    for (const auto& group : m_groups)
        count += group->GetAlbumCount();
    return count;
}

CAlbum* CProject::GetAlbum(int index) const
{
    if (index < 0)
        return nullptr;
    // The running index loses the album count of each group passed. With groups of 2 and 3 albums,
    // index 3 becomes 1 in the second group, and index 5 runs out and gives null.
    for (const auto& group : m_groups) {
        if (index < group->GetAlbumCount())
            return group->GetAlbum(index);
        index -= group->GetAlbumCount();
    }
    return nullptr;
}

int CProject::IndexOfAlbum(const CAlbum* album) const
{
    // The reverse of GetAlbum(index): the albums of the groups passed are added to the index
    // within the group found.
    int base = 0;
    for (const auto& group : m_groups) {
        const int index = group->IndexOfAlbum(album);
        if (index >= 0)
            return base + index;
        base += group->GetAlbumCount();
    }
    return -1;
}

int CProject::GetCurrentAlbumIndex() const
{
    // Both a current group and a current album within it are needed. There is no fallback to the
    // first album as in CAlbumGrp::GetCurrentAlbum.
    const CAlbumGrp* group = GetGroup(m_curGroup);
    if (!group || group->GetCurrentAlbumIndex() < 0)
        return -1;
    return IndexOfAlbum(group->GetAlbum(group->GetCurrentAlbumIndex()));
}

int CProject::SetCurrentAlbum(const CAlbum* album)
{
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i]->SetCurrentAlbum(album)) {
            m_curGroup = static_cast<std::int32_t>(i);
            return 1;
        }
    }
    // An album found in no group, null included, leaves the project without a current group. The
    // groups keep their own selections.
    m_curGroup = -1;
    return 0;
}

CAlbum* CProject::GetNextNonEmptyAlbum(const CAlbum* after) const
{
    // Null starts at the first album of the project; otherwise the search begins after the given
    // album, crosses group borders and does not wrap. An unknown album gives null rather than a
    // search from the start.
    int index = 0;
    if (after) {
        index = IndexOfAlbum(after);
        if (index < 0)
            return nullptr;
        ++index;
    }
    for (const int count = GetAlbumCount(); index < count; ++index) {
        CAlbum* album = GetAlbum(index);
        if (album->GetSlideCount() > 0)
            return album;
    }
    return nullptr;
}

void CProject::LinkGroup(CAlbumGrp& group)
{
    group.SetListener(this);
}

int CProject::AddGroup(std::unique_ptr<CAlbumGrp> group)
{
    if (!group)
        return 0;
    LinkGroup(*group);
    // A group enters the project with at least one album. If none can be named, 0 is returned and
    // the group, owned by the parameter, is destroyed. Unlike AddNewGroup, this does not rebuild
    // the menu pages.
    if (group->GetAlbumCount() == 0 && !group->AddNewAlbum())
        return 0;
    m_groups.push_back(std::move(group));
    NotifyChanged();
    return 1;
}

CAlbumGrp* CProject::AddNewGroup(const QString& name)
{
    QString chosen = name;
    // Works like the naming in CAlbumGrp::AddNewAlbum: a given name is not checked for duplicates,
    // and null is returned when no default name is free.
    if (chosen.isEmpty()) {
        chosen = FirstFreeName(kTextGroupName, m_nextGroupNumber, [this](const QString& candidate) {
            return std::any_of(m_groups.begin(), m_groups.end(), [&](const auto& group) {
                return group->GetName(false).compare(candidate, Qt::CaseInsensitive) == 0;
            });
        });
        if (chosen.isEmpty())
            return nullptr;
    }
    auto group = std::make_unique<CAlbumGrp>();
    group->SetName(chosen);
    LinkGroup(*group);
    // The first album's change is held back until the group is in the list: one user step,
    // one notification (and so one undo snapshot, of the finished state).
    struct HoldNotifications {
        CProject& project;
        explicit HoldNotifications(CProject& p) : project(p) { project.SuspendNotifications(); }
        // Resuming in the destructor covers the early return below as well, so a failed album
        // cannot leave the project's notifications suspended.
        ~HoldNotifications() { project.ResumeNotifications(); }
    } hold(*this);
    if (!group->AddNewAlbum())
        return nullptr;
    m_groups.push_back(std::move(group));
    // The menu takes its data from the project's group list, so the rebuild has to come after the
    // push_back.
    m_menu.RebuildMenuPages(3);
    NotifyChanged();
    return m_groups.back().get();
}

CAlbum* CProject::AddNewGroupAlbum()
{
    CAlbumGrp* group = AddNewGroup();
    return group ? group->GetAlbum(0) : nullptr;
}

int CProject::RemoveGroup(CAlbumGrp* group)
{
    // Destroys the group with its albums. Neither a notification nor a menu rebuild happens here,
    // unlike in AddNewGroup; both are left to the caller.
    const int index = group ? GetGroupIndex(group) : -1;
    if (index < 0)
        return 0;
    AdjustCurrentForRemoval(m_curGroup, index);
    m_groups.erase(m_groups.begin() + index);
    return 1;
}

CProject::GroupList CProject::DetachAllGroups()
{
    // The caller becomes the owner. The groups keep their albums and selections and lose only the
    // project as listener, while the project's numbering goes on from where it was.
    GroupList taken = std::move(m_groups);
    m_groups.clear();
    for (const auto& group : taken) {
        if (group->GetListener() == this)
            group->SetListener(nullptr);
    }
    m_curGroup = -1;
    return taken;
}

int CProject::MoveGroup(int from, int to)
{
    if (!MoveElement(m_groups, from, to, m_curGroup))
        return 0;
    NotifyChanged();
    return 1;
}

void CProject::CollectPaths(QMap<QString, int>& paths) const
{
    for (const auto& group : m_groups)
        group->CollectPaths(paths);
    // Only the keys of the menu's file map are taken over; its values play no part here.
    QMap<QString, QString> files;
    m_menu.CollectFiles(files);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        paths.insert(it.key(), 0);
}

void CProject::Serialize(CArchive& ar)
{
    // The order is the format again: groups first, then subtitle colours, menu and burn settings.
    // The count goes ahead of the groups because the reader needs it to know when to stop.
    if (ar.IsStoring()) {
        ar.WriteInt32(m_nextGroupNumber);
        ar.WriteInt32(m_curGroup);
        ar.WriteInt32(static_cast<std::int32_t>(m_groups.size()));
        for (const auto& group : m_groups)
            group->Serialize(ar);
        ar.WriteUInt32(m_subtitleColor);
        ar.WriteUInt32(m_subtitleOutlineColor);
        m_menu.Serialize(ar);
        m_burnInfo.Serialize(ar);
        return;
    }
    CheckLoadingVersion(ar);
    const double v = GetLoadingVersion(ar);
    // Groups held before are dropped, so reading replaces the project's groups rather than adding
    // to them.
    m_groups.clear();
    m_nextGroupNumber = ar.ReadInt32();
    m_curGroup = ar.ReadInt32();
    const std::int32_t count = ar.ReadCount(1);
    for (std::int32_t i = 0; i < count; ++i) {
        auto group = std::make_unique<CAlbumGrp>();
        if (v < 10.0) {
            // Each stored album becomes a group of its own.
            auto album = std::make_unique<CAlbum>();
            CAlbum* read = group->AddAlbum(std::move(album));
            read->Serialize(ar);
            // The stored album name moves up to the group, and the album takes the default name
            // with number 1. An old album "Trip" becomes the group "Trip" holding one
            // default-named album.
            group->SetName(read->GetName(false));
            read->SetName(LoadUiText(kTextAlbumName).replace(QLatin1String("%d"), QString::number(1)));
            LinkGroup(*group);
            m_groups.push_back(std::move(group));
        } else {
            // From version 10 on, the stream holds whole groups. Each is linked and in the list
            // before it reads its albums.
            LinkGroup(*group);
            m_groups.push_back(std::move(group));
            m_groups.back()->Serialize(ar);
        }
    }
    // Checked only now because the stream gives the index before the groups. An index outside the
    // list becomes -1, so GetGroup is not asked for a group that was never read.
    if (m_curGroup < -1 || m_curGroup >= GetGroupCount())
        m_curGroup = -1;
    LoadSubtitleColors();
    if (v < 15.0) {
        // Old files: records read and dropped; the menu is built from the groups.
        ReadOldProjectRecords(ar, v);
        m_menu.RebuildMenuPages(3);
    } else {
        m_subtitleColor = ar.ReadUInt32();
        m_subtitleOutlineColor = ar.ReadUInt32();
        m_menu.Serialize(ar);
        // Button pictures of slides show as their slides play them.
        m_menu.RefreshPictureViews();
    }
    // A step separate from the menu branch above: a version 13 file gets its menu built from the
    // groups but skips this upgrade. The upgrade works on the groups just read, so it has to
    // follow their loop.
    if (v < 12.0) {
        UpgradePanZoom(*this);
        NotifyChanged();
    }
    // Read for all versions and last, matching the place where the storing half writes it.
    m_burnInfo.Serialize(ar);
}

// ---------------------------------------------------------------------------------------
// Disc usage

std::unique_ptr<CAlbum> CProject::GetPreludeAlbum()
{
    QString path;
    // An unset HasPrelude counts as on, so the path setting alone then decides. The album returned
    // belongs to the caller and is not part of the project; null means no prelude is set or the
    // file could not be wrapped.
    if (GetSettingInt(QStringLiteral("HasPrelude"), 1) != 0)
        path = GetSettingString(QStringLiteral("Prelude"), QString());
    if (path.isEmpty())
        return nullptr;
    std::unique_ptr<CAlbum> album = WrapFileInAlbum(path);
    if (album)
        album->SetName(LoadUiText(kTextPreludeName));
    return album;
}

int CProject::GetStreamRate(int discType, int withVideo, int pal, int withAudio, int lpcm)
{
    return encoder_presets::StreamRate(discType, withVideo != 0, pal, withAudio != 0, lpcm != 0);
}

int CProject::EstimateDiscUsage(int mediaMode) const
{
    // The sum has up to four parts: the albums, the menu music, the prelude and, depending on
    // mediaMode, the media files themselves. All are counted in units of 2048 bytes.
    const int lpcm = GetSettingInt(QStringLiteral("DVDAudioMp2"), 1) == 0 ? 1 : 0;
    const int pal = CBurnInfo::GetPAL();
    const int disc = CBurnInfo::GetDiscType();
    std::int64_t units = 0;

    const int albumCount = GetAlbumCount();
    for (int i = 0; i < albumCount; ++i) {
        const CAlbum* album = GetAlbum(i);
        // Durations are rounded to whole seconds per album: 12.4 counts as 12 and 12.5 as 13.
        const auto seconds = static_cast<std::int64_t>(album->GetDuration() + 0.5);
        units += Units(GetStreamRate(disc, 1, pal, album->GetMusicCount() > 0, lpcm), seconds);
    }

    // Lengths are added up as fractions of seconds and converted once, so short pieces lose
    // nothing to rounding page by page. Pages without valid music add nothing.
    double menuMusic = 0.0;
    for (int kind : {int(CProjMenuPage::MainPage), int(CProjMenuPage::ChapterPage)}) {
        const int pages = m_menu.GetPageCount(kind);
        for (int p = 0; p < pages; ++p) {
            const CProjMenuPage* page = m_menu.GetPage(kind, p);
            if (page && !page->GetMusic().IsEmpty() && page->GetMusic().IsValid())
                menuMusic += page->GetMusic().GetLength();
        }
    }
    if (menuMusic > 0.0) {
        // A picture stream is counted with the menu music only for disc type 0; for the others the
        // rate is asked for sound alone.
        const int rate = GetStreamRate(disc, disc == 0, pal, 1, lpcm);
        units += static_cast<std::int64_t>((double(rate) * menuMusic + 0.5) / 2048.0);
    }

    if (std::unique_ptr<CAlbum> prelude = GetPreludeAlbum()) {
        const auto seconds = static_cast<std::int64_t>(prelude->GetDuration() + 0.5);
        const CSlide* first = prelude->GetFirstSlide();
        const CAlbumItem* item = first ? first->GetMainItem() : nullptr;
        // The prelude is counted with sound only if the main item of its first slide is a video. A
        // prelude without slides counts as silent.
        const bool video = item && item->GetKind() == CAlbumItem::kindVideo;
        units += Units(GetStreamRate(disc, 1, pal, video, lpcm), seconds);
    }

    // Mode 0 adds no files, mode 2 adds those of all items, and other values leave out the videos.
    // A file used by several items is counted for each of them.
    if (mediaMode != 0) {
        for (int i = 0; i < albumCount; ++i) {
            for (const auto& slide : GetAlbum(i)->GetSlides()) {
                for (const auto& item : slide->GetItems()) {
                    if (item->GetKind() == CAlbumItem::kindVideo && mediaMode != 2)
                        continue;
                    if (item->GetPath().isEmpty())
                        continue;
                    const QFileInfo info(item->GetPath());
                    // Each file is rounded up to full units: 2048 bytes give 1 and 2049 give 2.
                    // Files that do not exist are left out of the sum.
                    if (info.exists())
                        units += (info.size() + 2047) / 2048;
                }
            }
        }
    }
    // The sum is kept in 64 bits and capped here, so a huge project reports the largest int
    // instead of a wrapped, possibly negative number.
    return static_cast<int>(std::min<std::int64_t>(units, 0x7FFFFFFF));
}

// ---------------------------------------------------------------------------------------
// What the DVD menu reads

QString CProject::GetGroupName(int group) const
{
    // This getter and those below answer an index out of range with an empty value, so the menu
    // may ask for a group or album that is gone.
    const CAlbumGrp* g = GetGroup(group);
    return g ? g->GetName(false) : QString();
}

QString CProject::GetGroupMenuTitle(int group) const
{
    const CAlbumGrp* g = GetGroup(group);
    return g ? g->GetMenuTitle() : QString();
}

void CProject::SetGroupMenuTitle(int group, const QString& title)
{
    // Passing an address makes the title the group's own even when it is empty, so this call
    // cannot bring back the group name.
    if (CAlbumGrp* g = GetGroup(group))
        g->SetMenuTitle(&title);
}

QString CProject::GetGroupMenuPicture(int group) const
{
    const CAlbumGrp* g = GetGroup(group);
    return g ? g->GetMenuPicture() : QString();
}

CMenuPictureView CProject::GetGroupMenuPictureView(int group) const
{
    const CAlbumGrp* g = GetGroup(group);
    return g ? g->GetMenuPictureView() : CMenuPictureView();
}

bool CProject::GroupHasSlides(int group) const
{
    const CAlbumGrp* g = GetGroup(group);
    return g && g->GetSlideCount() > 0;
}

int CProject::GetAlbumCount(int group) const
{
    const CAlbumGrp* g = GetGroup(group);
    return g ? g->GetAlbumCount() : 0;
}

int CProject::GetFirstAlbumIndex(int group) const
{
    // With groups of 2 and 3 albums, group 1 starts at 2. An index past the last group gives the
    // total number of albums, a negative one 0.
    int index = 0;
    for (int i = 0; i < group && i < GetGroupCount(); ++i)
        index += m_groups[std::size_t(i)]->GetAlbumCount();
    return index;
}

QString CProject::GetAlbumMenuTitle(int group, int album) const
{
    const CAlbumGrp* g = GetGroup(group);
    const CAlbum* a = g ? g->GetAlbum(album) : nullptr;
    return a ? a->GetMenuTitle() : QString();
}

void CProject::SetAlbumMenuTitle(int group, int album, const QString& title)
{
    CAlbumGrp* g = GetGroup(group);
    if (CAlbum* a = g ? g->GetAlbum(album) : nullptr)
        a->SetMenuTitle(&title);
}

QString CProject::GetAlbumMenuPicture(int group, int album) const
{
    const CAlbumGrp* g = GetGroup(group);
    const CAlbum* a = g ? g->GetAlbum(album) : nullptr;
    return a ? a->GetMenuPicture() : QString();
}

CMenuPictureView CProject::GetAlbumMenuPictureView(int group, int album) const
{
    const CAlbumGrp* g = GetGroup(group);
    const CAlbum* a = g ? g->GetAlbum(album) : nullptr;
    return a ? a->GetMenuPictureView() : CMenuPictureView();
}

bool CProject::AlbumHasSlides(int group, int album) const
{
    const CAlbumGrp* g = GetGroup(group);
    const CAlbum* a = g ? g->GetAlbum(album) : nullptr;
    return a && a->GetSlideCount() > 0;
}

bool CProject::FindAlbum(int albumIndex, int* group, int* album) const
{
    // Splits a running index into its two parts: with groups of 2 and 3 albums, 4 becomes group 1,
    // album 2. Either pointer may be null, and when false is returned neither target has been
    // written.
    if (albumIndex < 0)
        return false;
    for (int g = 0; g < GetGroupCount(); ++g) {
        const int count = m_groups[std::size_t(g)]->GetAlbumCount();
        if (albumIndex < count) {
            if (group)
                *group = g;
            if (album)
                *album = albumIndex;
            return true;
        }
        albumIndex -= count;
    }
    return false;
}
