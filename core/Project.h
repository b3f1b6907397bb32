#pragma once
// The root of the project tree: ordered album groups, the DVD menu and the output
// settings, the current group, the DVD subtitle colours and the project listeners. An
// album group is a named, ordered list of albums with its own menu button picture and
// title and a loop flag.
#include "core/Album.h"
#include "core/BurnInfo.h"
#include "core/MenuSource.h"
#include "core/ProjItem.h"
#include "core/ProjMenu.h"
#include "core/Slide.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;

class CAlbumGrp : public CProjItem, public IProjItemListener {
public:
    static const CRuntimeClass classCAlbumGrp;

    using AlbumList = std::vector<std::unique_ptr<CAlbum>>;

    CAlbumGrp() = default;
    CAlbumGrp(const CAlbumGrp&) = delete;
    CAlbumGrp& operator=(const CAlbumGrp&) = delete;
    ~CAlbumGrp() override;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCAlbumGrp; }
    void Serialize(CArchive& ar) override;
    // Passes a change of an album on, with the group as the item.
    void OnItemChanged(CProjItem* item) override;

    // The name, or with shortForm its 8-character short form.
    QString GetName(bool shortForm = false) const;
    void SetName(const QString& name) { m_name = name; }
    // The own menu title when set, else the name; own tells which.
    QString GetMenuTitle(int* own = nullptr) const;
    // Null: no own title.
    void SetMenuTitle(const QString* title);
    void SetMenuPicture(const QString& path) { m_menuPicture = path; }
    // The own picture (own 1), else that of the first album with slides as it reports it;
    // empty (own 0) when there is none.
    QString GetMenuPicture(int* own = nullptr) const;
    // How that picture shows: an own picture as the first slide of the group's albums whose
    // file it is shows it (as its file holds it without such a slide), else as that album
    // reports it (see CAlbum::GetMenuPictureView).
    CMenuPictureView GetMenuPictureView() const;
    int GetLoop() const { return m_bLoop; }
    void SetLoop(int loop) { m_bLoop = loop ? 1 : 0; }
    int GetNextAlbumNumber() const { return m_nextAlbumNumber; }

    int GetAlbumCount() const { return static_cast<int>(m_albums.size()); }
    CAlbum* GetAlbum(int index) const;
    int IndexOfAlbum(const CAlbum* album) const;
    // The current album, or the first while none is current.
    CAlbum* GetCurrentAlbum() const;
    int GetCurrentAlbumIndex() const { return m_curAlbum; }
    int SetCurrentAlbum(const CAlbum* album);
    int GetSlideCount() const;
    // The first album with slides at index >= from; with wrap, then from the start.
    CAlbum* FindNonEmptyAlbum(int from, bool wrap) const;
    CAlbum* GetNextNonEmptyAlbum(const CAlbum* album, bool wrap) const;

    // Takes the album, links it and notifies.
    CAlbum* AddAlbum(std::unique_ptr<CAlbum> album);
    // A new album named by the first free default name (or the given name); null when no
    // default name is free.
    CAlbum* AddNewAlbum(const QString& name = QString());
    // Deletes the album and notifies; 0 when it is not in the group.
    int RemoveAlbum(CAlbum* album);
    // Takes the album out without notifying; null when it is not in the group.
    std::unique_ptr<CAlbum> DetachAlbum(CAlbum* album);
    void DeleteAllAlbums();
    AlbumList DetachAllAlbums();
    int MoveAlbum(int from, int to);

    void CollectPaths(QMap<QString, int>& paths) const;

private:
    int TakeOut(const CAlbum* album);

    QString m_name;
    mutable QString m_shortName;
    std::int32_t m_nextAlbumNumber = 1;
    std::int32_t m_curAlbum = -1;
    QString m_menuPicture;
    QString m_menuTitle;
    std::int32_t m_bMenuTitle = 0;
    AlbumList m_albums;
    std::int32_t m_bLoop = 0;
};

class CProject : public CObject, public IProjItemListener, public IMenuSource, public ISubtitleColors {
public:
    static const CRuntimeClass classCProject;

    using GroupList = std::vector<std::unique_ptr<CAlbumGrp>>;

    CProject();
    CProject(const CProject&) = delete;
    CProject& operator=(const CProject&) = delete;
    ~CProject() override;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCProject; }
    void Serialize(CArchive& ar) override;
    void OnItemChanged(CProjItem* item) override;

    // Deletes every group, resets the menu and the output folder and reloads the subtitle
    // colours. Listeners stay registered.
    void Clear();
    void LoadSubtitleColors();

    CProjMenu* GetMenu() { return &m_menu; }
    const CProjMenu* GetMenu() const { return &m_menu; }
    CBurnInfo* GetBurnInfo() { return &m_burnInfo; }

    CAlbumGrp* GetGroup(int index) const;
    int GetGroupIndex(const CAlbumGrp* group) const;
    int GetCurrentGroupIndex() const { return m_curGroup; }
    int GetNextGroupNumber() const { return m_nextGroupNumber; }

    // Albums counted over all groups in group order.
    int GetAlbumCount() const;
    CAlbum* GetAlbum(int index) const;
    int IndexOfAlbum(const CAlbum* album) const;
    int GetCurrentAlbumIndex() const;
    // The first group holding the album makes it current; 0 (no current group) when none.
    int SetCurrentAlbum(const CAlbum* album);
    // The first album with slides after the given one (from the start for null).
    CAlbum* GetNextNonEmptyAlbum(const CAlbum* after) const;

    // Takes the group; gives it an album when it has none. 0 (the group deleted) when no
    // album name is free.
    int AddGroup(std::unique_ptr<CAlbumGrp> group);
    // A new group with one album, named by the first free default name (or the given name).
    CAlbumGrp* AddNewGroup(const QString& name = QString());
    CAlbum* AddNewGroupAlbum();
    // Deletes the group; the current group index follows the groups that stay.
    int RemoveGroup(CAlbumGrp* group);
    GroupList DetachAllGroups();
    int MoveGroup(int from, int to);

    void CollectPaths(QMap<QString, int>& paths) const;

    std::uint32_t GetSubtitleColor() const override { return m_subtitleColor; }
    void SetSubtitleColor(std::uint32_t color) override { m_subtitleColor = color; }
    std::uint32_t GetSubtitleOutlineColor() const override { return m_subtitleOutlineColor; }
    void SetSubtitleOutlineColor(std::uint32_t color) override { m_subtitleOutlineColor = color; }

    void AddListener(IProjectListener* listener) { m_notifier.AddListener(listener); }
    void NotifyChanged() { m_notifier.NotifyChanged(); }
    void SuspendNotifications() { m_notifier.SuspendNotifications(); }
    void ResumeNotifications() { m_notifier.ResumeNotifications(); }
    bool IsChangePending() const { return m_notifier.IsChangePending(); }

    // The prelude video of the settings "HasPrelude" and "Prelude" as a one-slide album;
    // null when there is none.
    static std::unique_ptr<CAlbum> GetPreludeAlbum();
    // Bytes per second of a disc stream.
    static int GetStreamRate(int discType, int withVideo, int pal, int withAudio, int lpcm);
    // 2048-byte units the albums, menu music and prelude would take on the chosen disc;
    // mediaMode 1 adds the media files but videos, 2 every media file.
    int EstimateDiscUsage(int mediaMode) const;

    // IMenuSource
    int GetGroupCount() const override { return static_cast<int>(m_groups.size()); }
    QString GetGroupName(int group) const override;
    QString GetGroupMenuTitle(int group) const override;
    void SetGroupMenuTitle(int group, const QString& title) override;
    QString GetGroupMenuPicture(int group) const override;
    CMenuPictureView GetGroupMenuPictureView(int group) const override;
    bool GroupHasSlides(int group) const override;
    int GetAlbumCount(int group) const override;
    int GetFirstAlbumIndex(int group) const override;
    QString GetAlbumMenuTitle(int group, int album) const override;
    void SetAlbumMenuTitle(int group, int album, const QString& title) override;
    QString GetAlbumMenuPicture(int group, int album) const override;
    CMenuPictureView GetAlbumMenuPictureView(int group, int album) const override;
    bool AlbumHasSlides(int group, int album) const override;
    bool FindAlbum(int albumIndex, int* group, int* album) const override;

private:
    void LinkGroup(CAlbumGrp& group);

    std::int32_t m_nextGroupNumber = 1;
    CProjMenu m_menu;
    CBurnInfo m_burnInfo;
    GroupList m_groups;
    CProjectNotifier m_notifier;
    std::int32_t m_curGroup = -1;
    std::uint32_t m_subtitleColor = 0xFFFFFF;
    std::uint32_t m_subtitleOutlineColor = 0;
};
