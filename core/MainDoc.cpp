#include "core/MainDoc.h"

#include "core/Album.h"
#include "core/ArchiveFile.h"
#include "core/BurnInfo.h"
#include "core/DialogServices.h"
#include "core/DocHeader.h"
#include "core/MemFile2.h"
#include "core/ProjMenu.h"
#include "core/Slide.h"
#include "util/AppContext.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <new>

namespace {

constexpr unsigned kTextUntitled = 10265;
constexpr unsigned kTextAlbumChoicePrompt = 10413;
constexpr unsigned kTextAlbumChoiceTitle = 10414;
constexpr unsigned kTextFailedToOpen = 0xF101;
constexpr unsigned kTextFailedToSave = 0xF102;
constexpr unsigned kTextAskToSave = 0xF103;
constexpr unsigned kTextChangedOnDisk = 10961;
constexpr unsigned kTextNotFound = 0xF104;

// Sets a flag for the lifetime of the guard.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag, bool value = true) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagGuard() { m_flag = m_old; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

CMainDoc::CMainDoc(bool registerDoc) : m_bRegistered(registerDoc)
{
    if (registerDoc) {
        GetAppContext().SetProject(&m_project);
        GetAppContext().SetDocument(this);
        // The open document names the default output folder and owns the subtitle colours.
        SetDocumentPathFn([this] { return m_pathName; });
        CSlide::CSubtitle::SetColorSource(&m_project);
    }
    m_project.AddListener(this);
}

CMainDoc::~CMainDoc()
{
    if (m_bRegistered && GetAppContext().GetDocument() == this) {
        GetAppContext().SetDocument(nullptr);
        GetAppContext().SetProject(nullptr);
        SetDocumentPathFn({});
        CSlide::CSubtitle::SetColorSource(nullptr);
    }
}

CMainDoc* CMainDoc::GetActiveDoc()
{
    return GetAppContext().GetDocument();
}

bool CMainDoc::OnNewDocument()
{
    DeleteContents();
    m_pathName.clear();
    m_diskPath.clear();
    m_diskStamp.reset();
    SetModifiedFlag(false);
    m_project.AddNewGroupAlbum();
    ClearAll();
    Checkpoint();
    m_bUnchanged = true;
    m_bPackaged = false;
    return true;
}

bool CMainDoc::OnOpenDocument(const QString& path)
{
    const bool oldUnchanged = m_bUnchanged;
    m_bUnchanged = true;
    m_bLoadAccepted = true;
    // A file that is not there is named: the person may know where it went.
    if (!QFileInfo::exists(path)) {
        if (m_prompts)
            m_prompts->ReportError(FormatUiText(kTextNotFound, QFileInfo(path).absoluteFilePath()));
        m_bUnchanged = oldUnchanged;
        return false;
    }
    if (!LoadProjectFile(path)) {
        if (m_bLoadAccepted)
            Report(kTextFailedToOpen);
        m_bUnchanged = oldUnchanged;
        return false;
    }
    if (!m_bUnchanged)
        SetModifiedFlag(true);
    ClearAll();
    Checkpoint();
    return true;
}

void CMainDoc::ReadFrom(CArchiveFile& file)
{
    file.SeekToBegin();
    CArchive ar(file, CArchive::load, this);
    Serialize(ar);
}

bool CMainDoc::LoadProjectFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // An empty file holds no project.
    if (file.size() == 0)
        return false;
    // What the file holds as it is read, to tell later whether another program changed it.
    const std::optional<CFileStamp> stamp = CFileStamp::OfOpenFile(file);

    // What the document holds now, to put back when the file cannot be read.
    CMemFile backup(CExtUndo::kDefaultGrowBytes);
    TakeSnapshot(backup);
    const bool oldModified = m_bModified;
    const QString oldSavedFolder = m_savedFolder;
    const double oldVersion = m_version;
    const CReplaceMap oldReplaceMap = m_replaceMap;

    bool ok = false;
    try {
        FlagGuard loading(m_bLoading);
        DeleteContents();
        SetModifiedFlag(true);
        m_replaceMap.Clear();
        CDeviceFile device(file, path);
        ReadFrom(device);
        if (m_bReread) {
            DeleteContents();
            ReadFrom(device);
            m_bReread = false;
            m_replaceMap.Clear();
        }
        ok = true;
    } catch (const CArchiveException&) {
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    if (!ok) {
        m_bReread = false;
        RestoreSnapshot(backup);
        m_bModified = oldModified;
        m_savedFolder = oldSavedFolder;
        m_version = oldVersion;
        m_replaceMap = oldReplaceMap;
        // The project was made anew from the copy: views holding parts of the old one let go.
        UpdateAllViews(nullptr, kHintAll);
        return false;
    }
    SetModifiedFlag(false);
    m_diskPath = QFileInfo(path).absoluteFilePath();
    m_diskStamp = stamp;
    return true;
}

bool CMainDoc::OnSaveDocument(const QString& path)
{
    return WriteProjectFile(path, nullptr);
}

bool CMainDoc::WriteProjectFile(const QString& path, std::optional<CFileStamp>* written)
{
    // The project is written into memory first, so that what reaches the disk is known.
    QByteArray bytes;
    bool ok = true;
    try {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        CDeviceFile device(buffer, path);
        CArchive ar(device, CArchive::store, this);
        Serialize(ar);
        ar.Flush();
        ok = device.Flush();
    } catch (const CArchiveException&) {
        ok = false;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok) {
        QSaveFile file(path);
        ok = file.open(QIODevice::WriteOnly);
        if (ok) {
            ok = file.write(bytes) == bytes.size() && file.flush();
            if (ok && written)
                *written = CFileStamp::OfWritten(file, bytes);
            // A failed write leaves the old file untouched.
            if (!ok)
                file.cancelWriting();
            ok = file.commit() && ok;
        }
    }
    if (!ok) {
        Report(kTextFailedToSave);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CMainDoc::ChangedOnDisk(const QString& path) const
{
    if (!m_diskStamp || QFileInfo(path).absoluteFilePath() != m_diskPath)
        return false;
    // A file gone since holds nothing to lose.
    if (!QFileInfo::exists(path))
        return false;
    return CFileStamp::OfFile(path) != m_diskStamp;
}

bool CMainDoc::DoSave(const QString& path)
{
    QString target = path;
    for (;;) {
        if (target.isEmpty()) {
            if (!m_prompts)
                return false;
            target = m_prompts->ChooseSavePath(GetTitle());
            if (target.isEmpty())
                return false;
        }
        if (!ChangedOnDisk(target))
            break;
        // Another program wrote the file: its changes are not dropped without a word.
        if (!m_prompts)
            return false;
        const IDocumentPrompts::OverwriteAnswer answer =
            m_prompts->AskOverwriteChanged(FormatUiText(kTextChangedOnDisk, QFileInfo(target).fileName()));
        if (answer == IDocumentPrompts::overwriteYes)
            break;
        if (answer != IDocumentPrompts::overwriteSaveAs)
            return false;
        target.clear();
    }
    std::optional<CFileStamp> written;
    if (!WriteProjectFile(target, &written))
        return false;
    m_diskPath = QFileInfo(target).absoluteFilePath();
    m_diskStamp = written;
    SetPathName(target);
    return true;
}

bool CMainDoc::SaveModified()
{
    if (m_bUnchanged || !m_bModified)
        return true;
    if (!m_prompts)
        return false;
    QString text = LoadUiText(kTextAskToSave);
    text.replace(QStringLiteral("%s"), GetTitle());
    switch (m_prompts->AskSaveChanges(text)) {
    case IDocumentPrompts::saveNo:
        return true;
    case IDocumentPrompts::saveYes:
        return DoSave(m_pathName);
    case IDocumentPrompts::saveCancel:
        break;
    }
    return false;
}

void CMainDoc::SetPathName(const QString& path)
{
    m_pathName = path;
    UpdateAllViews(nullptr, kHintPathChanged);
}

QString CMainDoc::GetTitle() const
{
    if (m_pathName.isEmpty())
        return LoadUiText(kTextUntitled);
    return QFileInfo(m_pathName).fileName();
}

void CMainDoc::DeleteContents()
{
    // The old groups and albums go only once every view has let go of them.
    const CProject::GroupList going = m_project.DetachAllGroups();
    m_project.Clear();
    m_project.GetMenu()->SetFlags(0);
    UpdateAllViews(nullptr, kHintAll);
}

void CMainDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteDocHeader(ar, m_bPackaged);
        m_project.Serialize(ar);
        return;
    }
    const CDocHeader header = ReadDocHeader(ar, &m_bLoadAccepted);
    // A snapshot restore keeps what the document learnt from its file.
    if (!m_bRestoring) {
        m_version = header.version;
        m_savedFolder = header.savedFolder;
    }
    {
        // The flag tells how the paths of this stream are stored; the document read from a
        // package is an ordinary project afterwards.
        FlagGuard packaged(m_bPackaged, header.packaged);
        m_project.Serialize(ar);
    }
    if (m_bRestoring)
        return;
    if (!m_bReread) {
        ResolveMissingMedia();
        // The album is chosen once, after the second read with the replacements.
        if (m_bReread)
            return;
    }
    ChooseCurrentAlbum();
}

void CMainDoc::SerializeState(CArchive& ar)
{
    if (ar.IsLoading()) {
        // Restores run silently and take no snapshot of their own.
        FlagGuard restoring(m_bRestoring);
        Serialize(ar);
        ReadAlbumKeys(ar);
    } else {
        Serialize(ar);
        WriteAlbumKeys(ar);
    }
}

std::uint64_t CMainDoc::AlbumKey(const CAlbum& album)
{
    return m_albumKeys.try_emplace(album.GetSerial(), album.GetSerial()).first->second;
}

CAlbum* CMainDoc::FindAlbum(std::uint64_t key) const
{
    for (int i = 0; i < m_project.GetAlbumCount(); ++i) {
        CAlbum* album = m_project.GetAlbum(i);
        const auto it = m_albumKeys.find(album->GetSerial());
        if (it != m_albumKeys.end() && it->second == key)
            return album;
    }
    return nullptr;
}

void CMainDoc::WriteAlbumKeys(CArchive& ar)
{
    std::map<std::uint64_t, std::uint64_t> live;
    const int count = m_project.GetAlbumCount();
    ar.WriteInt32(count);
    for (int i = 0; i < count; ++i) {
        const CAlbum& album = *m_project.GetAlbum(i);
        const std::uint64_t key = AlbumKey(album);
        live.emplace(album.GetSerial(), key);
        ar.WriteUInt64(key);
    }
    // Albums that have gone are forgotten.
    m_albumKeys = std::move(live);
}

void CMainDoc::ReadAlbumKeys(CArchive& ar)
{
    const std::int32_t count = ar.ReadCount(8);
    m_albumKeys.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint64_t key = ar.ReadUInt64();
        if (const CAlbum* album = m_project.GetAlbum(i))
            m_albumKeys.emplace(album->GetSerial(), key);
    }
}

void CMainDoc::ResolveMissingMedia()
{
    if (m_replaceMap.IsEmpty())
        return;
    IDialogServices* dialogs = GetDialogServices();
    if (dialogs && dialogs->RunMissingSearch(m_replaceMap, nullptr) == kIdOk)
        m_bReread = m_replaceMap.HasReplacement();
    // A project with missing media opens as modified.
    m_bUnchanged = false;
}

void CMainDoc::ChooseCurrentAlbum()
{
    const int count = m_project.GetAlbumCount();
    IDialogServices* dialogs = GetDialogServices();
    if (count < 2 || !dialogs)
        return;
    std::unique_ptr<CSelectSetBase> list = dialogs->CreateSelectSet(
        LoadUiText(kTextAlbumChoiceTitle), LoadUiText(kTextAlbumChoicePrompt, UiTextColon), nullptr, true);
    if (!list)
        return;
    for (int i = 0; i < count; ++i) {
        CAlbum* album = m_project.GetAlbum(i);
        list->AddItem(album->GetDisplayName(false), album, i == 0);
    }
    if (list->DoModal() != kIdOk)
        return;
    CSelectSetBase::Position position = list->GetFirstSelected();
    if (position == 0)
        return;
    void* data = nullptr;
    list->GetNextSelected(position, nullptr, &data);
    if (data)
        m_project.SetCurrentAlbum(static_cast<CAlbum*>(data));
}

void CMainDoc::OnEditUndo()
{
    RestoreStep(&CExtUndo::Undo);
}

void CMainDoc::OnEditRedo()
{
    RestoreStep(&CExtUndo::Redo);
}

void CMainDoc::RestoreStep(bool (CExtUndo::*step)())
{
    // The snapshot holds the album that was current when it was taken; the person may have
    // chosen another one since.
    const CAlbum* shown = m_project.GetAlbum(m_project.GetCurrentAlbumIndex());
    const std::uint64_t shownKey = shown ? AlbumKey(*shown) : 0;
    if ((this->*step)() && shown)
        if (const CAlbum* again = FindAlbum(shownKey))
            m_project.SetCurrentAlbum(again);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, kHintAll);
}

void CMainDoc::OnProjectChanged()
{
    // A restore that notifies must not take a snapshot (it would drop the redo list).
    if (m_bRestoring)
        return;
    SetModifiedFlag(true);
    m_bUnchanged = false;
    // Half-read projects are not snapshots; the history starts once the read is done.
    if (!m_bLoading)
        Checkpoint();
}

void CMainDoc::AddView(IDocumentView* view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CMainDoc::RemoveView(IDocumentView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CMainDoc::UpdateAllViews(IDocumentView* sender, int hint, void* hintObject)
{
    // A view may remove itself, or another one, while it is told.
    const std::vector<IDocumentView*> views = m_views;
    for (IDocumentView* view : views) {
        if (view != sender && std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnDocumentUpdate(sender, hint, hintObject);
    }
}

void CMainDoc::Report(unsigned textId)
{
    if (m_prompts)
        m_prompts->ReportError(LoadUiText(textId));
}

QString CMainDoc::GetPackagedPath(const QString& path)
{
    const auto it = m_packageMap.constFind(path);
    const QString entry = it != m_packageMap.constEnd() ? *it : GetFileNamePart(path);
    return QStringLiteral("Z:\\Files\\") + entry;
}

bool CMainDoc::LookupReplacement(const QString& path, QString& replacement) const
{
    return m_replaceMap.Lookup(path, replacement);
}

void CMainDoc::AddMissingMedia(const QString& path)
{
    m_replaceMap.AddMissing(path);
}

std::unique_ptr<CMainDoc> CMainDoc::LoadDocumentFromMemory(const void* bytes, std::size_t size)
{
    auto document = std::make_unique<CMainDoc>(false);
    document->m_bReread = true; // no missing-media search
    try {
        FlagGuard loading(document->m_bLoading);
        CMemFile2 file(bytes, size);
        CArchive ar(file, CArchive::load, document.get());
        document->Serialize(ar);
    } catch (const CArchiveException&) {
        return nullptr;
    } catch (const CMemoryException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    document->m_bReread = false;
    return document;
}
