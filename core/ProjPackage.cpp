/*
 * Packs a project and its media files into one zip, and copies chosen albums from another project
 * file into the open one. For a package, CPackageMap first gives each media file a unique entry
 * name; CStreamDocument then serializes the project with that map, so that the stored paths match
 * the entries. The zip grows in a temporary file that replaces the target only after everything
 * succeeded. An import reads the other file through a CStreamDocument without a map into a
 * separate project, lets the user choose, and copies the chosen albums.
 */
#include "core/ProjPackage.h"

#include "core/ArchiveFile.h"
#include "core/ControlServices.h"
#include "core/DialogServices.h"
#include "core/MainDoc.h"
#include "core/MemFile2.h"
#include "core/Project.h"
#include "util/Folders.h"
#include "util/PathUtil.h"
#include "util/RegularFile.h"
#include "util/UiText.h"
#include "util/WaitCursor.h"
#include "util/ZipWriter.h"

#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <vector>

namespace {

constexpr std::uint32_t kStreamGrowBytes = 1024;

QString ProjectEntryName(const QString& documentPath)
{
    const QString name = GetFileNamePart(documentPath);
    return name.isEmpty() ? LoadUiText(kTextUntitled) + QStringLiteral(".ovt") : name;
}

// Writes the queued entries into a new file beside the package path, then moves it into
// place; a failed package leaves neither a partial file nor a damaged earlier one.
class PackageFile {
public:
    // Opening the QTemporaryFile only reserves a unique name; it is closed again so that the zip
    // writer can open that path itself. Automatic removal is off because the destructor decides by
    // m_done. An empty m_tempPath tells the caller that no file could be created.
    explicit PackageFile(const QString& packagePath)
        : m_path(packagePath)
        , m_temp(packagePath + QStringLiteral(".XXXXXX.part"))
    {
        m_temp.setAutoRemove(false);
        if (m_temp.open()) {
            m_tempPath = m_temp.fileName();
            m_temp.close();
        }
    }
    ~PackageFile()
    {
        if (!m_done && !m_tempPath.isEmpty())
            QFile::remove(m_tempPath);
    }
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    const QString& TempPath() const { return m_tempPath; }

    bool Commit()
    {
        // QTemporaryFile creates files that only their owner can access, and a rename keeps those
        // permissions, so the package is opened to other readers first.
        QFile::setPermissions(m_tempPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                              | QFile::ReadGroup | QFile::ReadOther);
        // QFile::rename refuses to overwrite an existing file, whereas POSIX rename replaces it in
        // one step. The temporary file lies in the target's folder, so the move stays within one
        // file system. If it fails, m_done stays false and the destructor deletes the temporary
        // file.
        m_done = std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_path).constData()) == 0;
        return m_done;
    }

private:
    QString m_path;
    QTemporaryFile m_temp;
    QString m_tempPath;
    bool m_done = false;
};

// Holds notifications back for the lifetime of the object, so that they resume on an early exit or
// an exception too.
class SuspendedNotifications {
public:
    explicit SuspendedNotifications(CProject& project) : m_project(project) { m_project.SuspendNotifications(); }
    ~SuspendedNotifications() { m_project.ResumeNotifications(); }
    SuspendedNotifications(const SuspendedNotifications&) = delete;
    SuspendedNotifications& operator=(const SuspendedNotifications&) = delete;

private:
    CProject& m_project;
};

} // namespace

QString StripPackageRoot(const QString& path)
{
    const QLatin1String root(kPackageRoot);
    if (path.startsWith(root, Qt::CaseInsensitive))
        return path.mid(root.size());
    return path;
}

// ---------------------------------------------------------------------------------------------
// CPackageMap

QString CPackageMap::UniqueName(const QString& name) const
{
    // Taken names are kept in lower case, so names that differ only in case count as duplicates.
    // With "a.jpg" taken, "A.jpg" becomes "A_0.jpg", and a further "a.jpg" becomes "a_1.jpg".
    if (!m_taken.contains(name.toLower()))
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? name.left(dot) : name;
    const QString ext = dot >= 0 ? name.mid(dot + 1) : name;
    for (int counter = 0;; ++counter) {
        const QString candidate = QStringLiteral("%1_%2.%3").arg(stem).arg(counter).arg(ext);
        if (!m_taken.contains(candidate.toLower()))
            return candidate;
    }
}

QString CPackageMap::AddMedia(const QString& path)
{
    // The full path is the key: adding the same path again returns its first name, while equal
    // file names from different folders get separate ones.
    const auto found = m_entries.constFind(path);
    if (found != m_entries.constEnd())
        return *found;
    const QString name = UniqueName(GetFileNamePart(path));
    m_taken.insert(name.toLower());
    m_entries.insert(path, name);
    return name;
}

QString CPackageMap::GetPackagedPath(const QString& path) const
{
    if (path.isEmpty())
        return path;
    // A path that was not added falls back to its plain file name. The numbered names are known
    // only after AddMedia, so the media must be added before the project is serialized.
    const QString name = m_entries.value(path, GetFileNamePart(path));
    return QLatin1String(kPackageRoot) + QLatin1String(kPackageFilesFolder) + name;
}

void CPackageMap::Clear()
{
    m_entries.clear();
    m_taken.clear();
}

// ---------------------------------------------------------------------------------------------
// CStreamDocument

QString CStreamDocument::GetPackagedPath(const QString& path)
{
    return m_packageMap ? m_packageMap->GetPackagedPath(path) : path;
}

bool CStreamDocument::LookupReplacement(const QString& path, QString& replacement) const
{
    return m_missing.Lookup(path, replacement);
}

QByteArray CStreamDocument::WritePackaged(CProject& project)
{
    CMemFile2 file(kStreamGrowBytes);
    // The packaged flag is set just for this write and cleared again below.
    m_header = CDocHeader{kProjectVersion, QString::fromLatin1(kPackageRoot), true};
    CArchive ar(file, CArchive::store, this);
    WriteDocHeader(ar, true);
    project.Serialize(ar);
    // The archive buffers its output, so it must be flushed before the memory file's data is
    // taken.
    ar.Flush();
    m_header.packaged = false;
    return file.Data();
}

void CStreamDocument::Read(CArchiveFile& file, CProject& project)
{
    CArchive ar(file, CArchive::load, this);
    bool accepted = true;
    m_header = ReadDocHeader(ar, &accepted);
    project.Serialize(ar);
}

// ---------------------------------------------------------------------------------------------
// Packages

bool WriteProjectPackage(CProject& project, const QString& documentPath, const QString& packagePath)
{
    // Declared before the zip writer and therefore destroyed after it, so an unfinished temporary
    // file is removed once the writer is gone.
    PackageFile output(packagePath);
    C7Zip zip;
    if (output.TempPath().isEmpty() || !zip.Open(output.TempPath()))
        return false;

    CWaitCursor wait;
    QMap<QString, int> paths;
    project.CollectPaths(paths);
    CPackageMap map;
    bool ok = true;
    for (auto it = paths.constBegin(); ok && it != paths.constEnd(); ++it) {
        // A media file that cannot be opened is left out and does not fail the package.
        if (!CanOpenFile(it.key()))
            continue;
        const QString name = map.AddMedia(it.key());
        ok = zip.AddFile(it.key(), QLatin1String(kPackageFilesFolder) + name);
    }
    QByteArray stream;
    if (ok) {
        // The project entry comes last because the map needs the names of all added media by then.
        CStreamDocument document(&map);
        try {
            stream = document.WritePackaged(project);
        } catch (const CArchiveException&) {
            ok = false;
        }
        ok = ok && zip.AddMemFile(stream.constData(), static_cast<std::size_t>(stream.size()),
                                  ProjectEntryName(documentPath));
    }
    // Close stands first so that it runs even when ok is already false. It must also precede
    // Commit, which moves the finished file into place.
    ok = zip.Close() && ok;
    return ok && output.Commit();
}

bool SaveProjectPackage(CProject& project, const QString& documentPath, const QString& extension,
                        const QString& typeText)
{
    const QString path = AskSaveFileOfType(extension, typeText, extension, 0);
    // Cancelling and failing both return false, but only a failure shows a message.
    if (path.isEmpty())
        return false;
    if (WriteProjectPackage(project, documentPath, path))
        return true;
    AfxMsgBox(FormatUiText(kTextPackageFailed, path), kMbIconError, 0);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Album import

QString AskProjectFileToImport()
{
    QStringList files;
    if (BrowseFilesInUserFolder(kUserProjects, {QStringLiteral("ovt")}, {LoadUiText(kTextProjectFileType)}, files)
        <= 0)
        return QString();
    return files.value(0);
}

int ImportAlbumsFromFile(CProject& project, const QString& path)
{
    CRegularFile regular; // owns the descriptor the file reads through
    QFile file;
    // An empty file counts as a failure here, before the archive tries to read a header from it.
    if (!regular.Open(path) || !file.open(regular.Descriptor(), QIODevice::ReadOnly) || file.size() == 0) {
        AfxMsgBox(FormatUiText(kTextImportFailed, path), kMbIconError, 0);
        return 0;
    }
    IDialogServices* dialogs = GetDialogServices();
    if (!dialogs)
        return 0;

    // Declared outside the try block because the selection list and the copy loop hold plain
    // pointers to its albums; it must outlive both.
    CProject source;
    int imported = 0;
    bool damaged = false;
    try {
        {
            // The inner block ends the wait cursor before the selection dialog opens.
            CWaitCursor wait;
            CDeviceFile device(file, path);
            CStreamDocument document;
            document.Read(device, source);
        }
        std::unique_ptr<CSelectSetBase> list = dialogs->CreateSelectSet(
            LoadUiText(kTextChooseAlbumTitle), LoadUiText(kTextChooseAlbumPrompt, UiTextColon), nullptr, false);
        if (!list)
            return 0;
        for (int i = 0; i < source.GetAlbumCount(); ++i) {
            CAlbum* album = source.GetAlbum(i);
            list->AddItem(album->GetDisplayName(false), album, true);
        }
        if (list->DoModal() != kIdOk)
            return 0;
        // One change notification (one undo step) for the whole import.
        SuspendedNotifications suspended(project);
        for (CSelectSetBase::Position pos = list->GetFirstSelected(); pos != 0;) {
            void* data = nullptr;
            list->GetNextSelected(pos, nullptr, &data);
            const CAlbum* chosen = static_cast<const CAlbum*>(data);
            CAlbum* target = project.AddNewGroupAlbum();
            // Stops the import but keeps the albums copied so far, and the count returned covers
            // just those.
            if (!target)
                break;
            // The new album's own group is remembered and set again after CopyFrom, so the album
            // stays in this project's group whatever the copy does to that link. Only the name is
            // taken over from the source group.
            CAlbumGrp* group = target->GetGroup();
            target->CopyFrom(*chosen);
            target->SetGroup(group);
            if (group && chosen->GetGroup())
                group->SetName(chosen->GetGroup()->GetName());
            ++imported;
        }
    } catch (const CArchiveException&) {
        // An exception is only noted here; by the time the message appears, the stack has unwound,
        // so notifications are running again.
        damaged = true;
    } catch (const CMemoryException&) {
        damaged = true;
    } catch (const std::bad_alloc&) {
        damaged = true;
    }
    source.Clear();
    // A file that cannot be read is a failure the user hears of, like one that cannot be opened.
    if (damaged)
        AfxMsgBox(FormatUiText(kTextImportFailed, path), kMbIconError, 0);
    return imported;
}

int ImportAlbums(CProject& project)
{
    const QString path = AskProjectFileToImport();
    return path.isEmpty() ? 0 : ImportAlbumsFromFile(project, path);
}

bool CMainDoc::OnSavePackage()
{
    return SaveProjectPackage(m_project, m_pathName, QStringLiteral("zip"), LoadUiText(kTextPackageFileType));
}

int CMainDoc::OnImportAlbums()
{
    const int imported = ImportAlbums(m_project);
    // The count can be above 0 even after a damaged file was reported, since albums copied before
    // the error remain, and the views must show them.
    if (imported > 0)
        UpdateAllViews(nullptr, kHintAll);
    return imported;
}
