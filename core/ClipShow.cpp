/*
 * Reads and writes clip-show packages, which are zip files holding a project and its media.
 * CProjTmpl opens a package, loads the project stream from memory and keeps a detached copy of its
 * first album, while CPackageAssets reads entries and extracts them to a temporary folder that
 * goes away with it. Copying the album out first maps its paths to entry names, then checks the
 * needed room and replaces the paths of extracted entries with real files. Saving works the other
 * way, from slides cloned into a temporary project. One mutex guards the reader, the extraction
 * records and the budget.
 */
#include "core/ClipShow.h"

#include "core/Album.h"
#include "core/MainDoc.h"
#include "core/MusicFile.h"
#include "core/ProjPackage.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "util/PathUtil.h"
#include "util/UiText.h"
#include "util/ZipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

namespace {

// The reader and the map of extracted files are both asked with this form, so an entry is found
// again however its separators were written.
QString EntryKey(const QString& name)
{
    return ToSlashes(name);
}

// The distinct media paths of the album in its own order.
QStringList DistinctPaths(const CAlbum& album)
{
    QStringList list;
    QMap<QString, int> seen;
    album.ListPaths(list, &seen);
    return list;
}

// A project of one album holding clones of the slides, ready to be packed; false when no
// album could be made.
bool BuildClipShowProject(const std::vector<const CSlide*>& slides, CProject& project)
{
    CAlbum* album = project.AddNewGroupAlbum();
    if (!album)
        return false;
    for (const CSlide* slide : slides) {
        if (!slide)
            continue;
        CSlide* clone = album->AddSlide(*slide);
        // Slides with at most one item, or without a main item, keep the sound that came with the
        // clone.
        if (!clone || clone->CountItems(-1) <= 1 || !clone->GetMainItem())
            continue;
        CMusicFile sound;
        // The main item's sound is copied to a local before the rendered video is cleared, then
        // set as the slide's own sound if it is usable.
        sound.CopyFrom(clone->GetMainItem()->GetAudio(nullptr));
        clone->SetRenderedVideo(QString());
        if (!sound.GetPath().isEmpty() && sound.IsValid())
            clone->GetAudio(nullptr).CopyFrom(sound);
    }
    project.GetMenu()->SetFlags(0);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CUnpackBudget

bool CUnpackBudget::Fits(const QString& folder, std::int64_t bytes) const
{
    // Comparing with the remaining budget avoids adding a huge size to m_used, which could
    // overflow.
    if (bytes < 0 || bytes > kMaxUnpackedBytes - m_used)
        return false;
    QString existing = folder;
    // The folder may not exist yet, so the nearest existing parent stands for its disk: "/tmp/a/b"
    // falls back to "/tmp" when neither a nor b is there. A root is its own parent, which ends the
    // climb.
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).absolutePath();
        existing = parent == existing ? QString() : parent;
    }
    const QStorageInfo disk(existing);
    // a disk that cannot say what it has free is not held to it
    return !disk.isValid() || disk.bytesAvailable() < 0 || bytes <= disk.bytesAvailable() - kKeepFreeBytes;
}

// ---------------------------------------------------------------------------------------------
// CPackageAssets

CPackageAssets::CPackageAssets(const QString& packagePath)
    : m_reader(std::make_unique<CZipReader>(packagePath))
{
}

CPackageAssets::~CPackageAssets()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const QString& file : std::as_const(m_extracted))
        QFile::remove(file);
    m_tempDir.reset(); // removes the private folder
}

bool CPackageAssets::IsOpen() const
{
    return m_reader->IsOpen();
}

QStringList CPackageAssets::GetEntryNames()
{
    std::lock_guard<std::mutex> lock(m_lock);
    QStringList names;
    m_reader->GetFileNames(names);
    return names;
}

std::optional<std::int64_t> CPackageAssets::GetEntrySize(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::int64_t size = m_reader->GetFileSize(EntryKey(name));
    // A negative size becomes nullopt, while an empty entry still reports 0.
    if (size < 0)
        return std::nullopt;
    return size;
}

bool CPackageAssets::HasEntry(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reader->IsOpen() && m_reader->HasFile(EntryKey(name));
}

// The caller must hold m_lock. It is not recursive, so ExtractEntry uses this method and not
// LoadEntry, which would lock it a second time. data changes on success alone.
bool CPackageAssets::ReadLocked(const QString& key, QByteArray& data)
{
    if (!m_reader->IsOpen() || !m_reader->HasFile(key))
        return false;
    const std::int64_t size = m_reader->GetFileSize(key);
    // The size is checked before the buffer is allocated, so an empty or oversized entry costs no
    // memory.
    if (size <= 0 || size > kMaxEntryBytes)
        return false;
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (m_reader->ReadFile(key, bytes.data(), size) != size)
        return false;
    data = std::move(bytes);
    return true;
}

bool CPackageAssets::LoadEntry(const QString& name, QByteArray& data)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return ReadLocked(EntryKey(name), data);
}

// Names are compared in lower case, so "A.jpg" and "a.jpg" do not meet on a file system that
// ignores case. If "Pic.jpg" is taken, "Pic_0.jpg" is tried, then "Pic_1.jpg". A name whose only
// dot comes first has no extension here: ".abc" becomes ".abc_0". The caller holds m_lock.
QString CPackageAssets::UniqueFileName(const QString& name) const
{
    if (!m_fileNames.contains(name.toLower()))
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int counter = 0;; ++counter) {
        const QString candidate = QStringLiteral("%1_%2%3").arg(stem).arg(counter).arg(ext);
        if (!m_fileNames.contains(candidate.toLower()))
            return candidate;
    }
}

bool CPackageAssets::IsExtracted(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_extracted.contains(EntryKey(name));
}

QString CPackageAssets::GetTempFolderOrParent() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tempDir ? m_tempDir->path() : QDir::tempPath();
}

bool CPackageAssets::FitsTempFolder(std::int64_t bytes) const
{
    // GetTempFolderOrParent takes m_lock itself, so it has to finish before the lock is taken
    // here.
    const QString folder = GetTempFolderOrParent();
    std::lock_guard<std::mutex> lock(m_lock);
    return m_budget.Fits(folder, bytes);
}

QString CPackageAssets::ExtractEntry(const QString& name, bool* noRoom)
{
    const QString key = EntryKey(name);
    std::lock_guard<std::mutex> lock(m_lock);
    // An entry extracted before returns the same file again and is not charged to the budget
    // twice.
    const auto done = m_extracted.constFind(key);
    if (done != m_extracted.constEnd())
        return *done;
    // The entry's folders are dropped, so "a/x.jpg" and "b/x.jpg" both ask for "x.jpg";
    // UniqueFileName makes the second "x_0.jpg". Plug-in libraries are refused here whoever asks.
    const QString fileName = GetFileNamePart(key);
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || ExtInList(fileName, QString::fromLatin1(kLibraryExtensions)))
        return QString();
    const std::int64_t size = m_reader->IsOpen() ? m_reader->GetFileSize(key) : -1;
    // Room is checked before the entry is read into memory. Missing, empty and oversized entries
    // skip this test and fail in ReadLocked, so noRoom is not set for them. It is not reset
    // either, so the caller must start it at false.
    if (size > 0 && size <= kMaxEntryBytes && !m_budget.Fits(m_tempDir ? m_tempDir->path() : QDir::tempPath(), size)) {
        if (noRoom)
            *noRoom = true;
        return QString();
    }
    QByteArray bytes;
    if (!ReadLocked(key, bytes))
        return QString();
    // The folder is made once an entry has actually been read, so failed lookups leave nothing on
    // disk. An invalid folder is not kept, and the next call tries again.
    if (!m_tempDir) {
        // mkdtemp: a new folder only the user may enter, under an unpredictable name.
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillary-clipshow-XXXXXX"));
        if (!dir->isValid())
            return QString();
        m_tempDir = std::move(dir);
    }
    const QString unique = UniqueFileName(fileName);
    const QString path = JoinPath(m_tempDir->path(), unique);
    QFile file(path);
    // NewOnly makes the open fail if the file already exists, so nothing there is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    // flush brings out errors of buffered writing while the partial file can still be removed.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(path);
        return QString();
    }
    // The name, the map and the budget change together, and after the file is complete. A failed
    // attempt leaves them as they were and can be repeated.
    m_fileNames.insert(unique.toLower());
    m_extracted.insert(key, path);
    m_budget.Add(bytes.size());
    return path;
}

QString CPackageAssets::GetTempFolder() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tempDir ? m_tempDir->path() : QString();
}

// ---------------------------------------------------------------------------------------------
// CProjTmpl

CProjTmpl::CProjTmpl() = default;

CProjTmpl::~CProjTmpl()
{
    Close();
}

void CProjTmpl::Close()
{
    m_assets.reset();
    m_album.reset();
}

bool CProjTmpl::Open(const QString& path)
{
    m_packagePath = path;
    if (path.isEmpty())
        return false;
    Close();
    m_assets = std::make_unique<CPackageAssets>(path);
    if (!m_assets->IsOpen()) {
        Close();
        return false;
    }
    QByteArray stream;
    for (const QString& name : m_assets->GetEntryNames()) {
        // The first non-empty "ovt" entry is the one tried. If it cannot be read, the stream stays
        // empty and opening fails below.
        if (ExtInList(name, QStringLiteral("ovt")) && m_assets->GetEntrySize(name).value_or(0) > 0) {
            m_assets->LoadEntry(name, stream);
            break;
        }
    }
    if (stream.isEmpty()) {
        Close();
        return false;
    }
    // Read from memory: the folder "Z:\" keeps the package paths as stored.
    const std::unique_ptr<CMainDoc> document =
        CMainDoc::LoadDocumentFromMemory(stream.constData(), static_cast<std::size_t>(stream.size()));
    if (!document || document->GetProject().GetAlbumCount() == 0) {
        Close();
        return false;
    }
    CProject& project = document->GetProject();
    // The document ends with this function, so the album is copied and its group pointer, which
    // would refer to that document, is cleared.
    m_album = std::make_unique<CAlbum>(*project.GetAlbum(0));
    m_album->SetGroup(nullptr);
    // The paths are collected first and replaced in one go. Without the package root they can
    // serve as entry names for the package.
    QMap<QString, int> paths;
    m_album->CollectPaths(paths);
    QMap<QString, QString> stripped;
    for (auto it = paths.constBegin(); it != paths.constEnd(); ++it)
        stripped.insert(it.key(), StripPackageRoot(it.key()));
    m_album->ReplacePaths(stripped);
    return true;
}

bool CProjTmpl::LoadEntry(const QString& name, QByteArray& data)
{
    return m_assets && m_assets->LoadEntry(name, data);
}

QString CProjTmpl::ExtractEntry(const QString& name)
{
    return m_assets ? m_assets->ExtractEntry(name) : QString();
}

std::optional<std::int64_t> CProjTmpl::GetEntrySize(const QString& name)
{
    return m_assets ? m_assets->GetEntrySize(name) : std::nullopt;
}

QString CProjTmpl::GetTempFolder() const
{
    return m_assets ? m_assets->GetTempFolder() : QString();
}

QString CProjTmpl::GetTempFolderOrParent() const
{
    return m_assets ? m_assets->GetTempFolderOrParent() : QDir::tempPath();
}

QString CProjTmpl::GetEntryName(const QString& path) const
{
    return m_entryMap.value(path);
}

void CProjTmpl::SetEntryName(const QString& path, const QString* value)
{
    // A null value removes the mapping, whereas a pointer to an empty string stores an empty name.
    // GetEntryName returns an empty string in both cases.
    if (value)
        m_entryMap.insert(path, *value);
    else
        m_entryMap.remove(path);
}

void CProjTmpl::ListMediaFiles(QStringList& list, bool mapped) const
{
    if (!m_album)
        return;
    for (const QString& path : DistinctPaths(*m_album)) {
        const auto it = m_entryMap.constFind(path);
        list.append(mapped && it != m_entryMap.constEnd() ? *it : path);
    }
}

void CProjTmpl::ListAvailableFiles(QStringList& list)
{
    if (!m_album)
        return;
    for (const QString& path : DistinctPaths(*m_album)) {
        const auto it = m_entryMap.constFind(path);
        // A path without a mapping counts as available without a look into the package; a mapped
        // one needs its entry there. The album's own path is listed, not the mapped name.
        if (it == m_entryMap.constEnd() || (m_assets && m_assets->HasEntry(*it)))
            list.append(path);
    }
}

// The result speaks of room alone: an entry that is missing or unreadable keeps its package path
// and does not make it false. When the files would not fit, the target has already received the
// album, with package paths.
bool CProjTmpl::CopyAlbumTo(CAlbum& target, bool extract)
{
    if (!m_album)
        return true;
    CAlbumGrp* group = target.GetGroup();
    target.CopyFrom(*m_album);
    target.SetGroup(group);
    // Mapping comes before extraction, because the entries are looked up below under their mapped
    // names.
    target.ReplacePaths(m_entryMap);
    if (!extract || !m_assets)
        return true;
    // Plug-in libraries stay in the package: extracting one would let it be loaded.
    QStringList wanted;
    std::int64_t bytes = 0;
    for (const QString& path : DistinctPaths(target)) {
        if (!ExtInList(path, QString::fromLatin1(kExtractExtensions)))
            continue;
        wanted.append(path);
        if (m_assets->IsExtracted(path))
            continue; // counted already
        const std::int64_t size = m_assets->GetEntrySize(path).value_or(0);
        // Counts what ExtractEntry would really write. Of a new 10 MB image, one extracted earlier
        // and one above the entry limit, just the 10 MB are added.
        bytes += size <= CPackageAssets::kMaxEntryBytes ? size : 0; // larger ones are never extracted
    }
    // All or none: a package that would not fit has none of its entries extracted.
    if (!m_assets->FitsTempFolder(bytes))
        return false;
    // One extraction can still run out of room after the total fitted, for instance when the disk
    // fills meanwhile. The loop goes on, and the entries that did come out are still used.
    bool room = true;
    QMap<QString, QString> files;
    for (const QString& path : std::as_const(wanted)) {
        bool noRoom = false;
        const QString file = m_assets->ExtractEntry(path, &noRoom);
        room = room && !noRoom;
        if (!file.isEmpty())
            files.insert(path, file);
    }
    if (!files.isEmpty())
        target.ReplacePaths(files);
    return room;
}

void CProjTmpl::SetRenderedVideo(int n, const QString& videoPath)
{
    if (!m_album || n < 0)
        return;
    CSlide* slide = nullptr;
    int found = 0;
    for (int i = 0; i < m_album->GetSlideCount() && !slide; ++i) {
        CSlide* candidate = m_album->GetSlide(i);
        // n counts from zero over slides with more than one item, as the others do not advance
        // found. With item counts 1, 3, 1 and 2, n = 1 selects the fourth slide.
        if (candidate && candidate->CountItems(-1) > 1 && found++ == n)
            slide = candidate;
    }
    if (!slide)
        return;
    slide->SetRenderedVideo(QString());
    CMusicFile sound;
    // The sound is copied after the old video is cleared and put back after the new one is set, so
    // a usable sound outlasts the change of video.
    sound.CopyFrom(slide->GetAudio(nullptr));
    if (!sound.GetPath().isEmpty()) {
        // A mapped sound takes its entry name. One without a mapping is emptied, and so is not put
        // back below.
        const QString replacement = GetEntryName(sound.GetPath());
        if (!replacement.isEmpty())
            sound.SetPath(replacement, false);
        else
            sound.SetPath(QString(), true);
    }
    slide->SetRenderedVideo(videoPath);
    if (!sound.GetPath().isEmpty() && sound.IsValid())
        slide->GetAudio(nullptr).CopyFrom(sound);
}

bool CProjTmpl::SaveClipShow(const std::vector<const CSlide*>& slides)
{
    // The slides are cloned into this local project, so the caller's slides stay unchanged and the
    // clones go when it returns.
    CProject project;
    if (!BuildClipShowProject(slides, project))
        return false;
    return SaveProjectPackage(project, QString(), QStringLiteral("ovk"), LoadUiText(kTextClipShowFileType));
}

bool CProjTmpl::WriteClipShow(const std::vector<const CSlide*>& slides, const QString& packagePath)
{
    CProject project;
    // When no album can be made, the && stops before the package is written.
    return BuildClipShowProject(slides, project) && WriteProjectPackage(project, QString(), packagePath);
}
