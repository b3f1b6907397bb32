/*
 * Stores a project's output folder, reads the disc options from the user settings and works out a
 * default folder when the project has none. The default name comes from the current document's
 * path, which is fetched through an installed function guarded by a mutex. Loading accepts two
 * layouts: the current one with the folder alone, and the one before version 10 with a video path
 * and a text.
 */
#include "core/BurnInfo.h"

#include "core/Archive.h"
#include "util/Folders.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <mutex>

const CRuntimeClass CBurnInfo::classCBurnInfo = {"CBurnInfo", kModelClassSchema, &CreateObjectOf<CBurnInfo>,
                                                 nullptr};

namespace {

// Registration is a side effect of initialising this constant before the class is looked up by
// name; the value itself is not read.
[[maybe_unused]] const bool registered = CClassRegistry::Instance().Register(CBurnInfo::classCBurnInfo);

constexpr unsigned kTextDefaultFolderName = 10265;

std::mutex& DocumentPathLock()
{
    static std::mutex lock;
    return lock;
}

DocumentPathFn& DocumentPathSource()
{
    // Callers hold DocumentPathLock while they use this reference. Both statics are local to their
    // functions, so they exist at first use, even during another file's static initialisation.
    static DocumentPathFn fn;
    return fn;
}

// An output folder as a project holds it. Folders of this system start with '/' and stay as
// they are (a '\' is part of a name); any other was written on Windows and takes this
// system's separators here, once.
QString ReadFolder(const QString& stored)
{
    return stored.startsWith(QLatin1Char('/')) ? stored : ToSlashes(stored);
}

} // namespace

void CBurnInfo::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteString(m_outputFolder);
        return;
    }
    CheckLoadingVersion(ar);
    if (GetLoadingVersion(ar) >= 10.0) {
        m_outputFolder = ReadFolder(ar.ReadString());
        return;
    }
    // Both old strings must be read, in this order, to leave the archive at the next value.
    // m_videoFile serves as scratch here and is cleared afterwards, so the old path does not pass
    // for the web output's video.
    m_videoFile = ar.ReadString();
    m_oldText = ar.ReadString();
    m_outputFolder = GetFolderPart(m_videoFile);
    m_videoFile.clear();
    m_oldText.clear();
}

int CBurnInfo::GetDiscType()
{
    return GetSettingInt(QStringLiteral("DiscType"), 0);
}

int CBurnInfo::GetPAL()
{
    return GetSettingInt(QStringLiteral("PAL"), 0);
}

const QString CBurnInfo::kDefaultVolumeLabel = QStringLiteral("ORVANTEX");

QString CBurnInfo::GetVolumeLabel()
{
    return CleanVolumeLabel(GetSettingString(QStringLiteral("VolLabel"), kDefaultVolumeLabel));
}

QString CBurnInfo::CleanVolumeLabel(const QString& label)
{
    QString clean;
    const QString forbidden = VolumeLabelForbidden();
    // Filtering comes before cutting, so refused characters do not use up the eight places: "My
    // Disc-2024!" becomes "MYDISC2024" and then "MYDISC20".
    for (const QChar c : label) {
        if (!forbidden.contains(c) && c.isPrint() && !c.isSpace())
            clean += c.toUpper();
    }
    clean.truncate(kVolumeLabelLength);
    return clean.isEmpty() ? kDefaultVolumeLabel : clean;
}

QString CBurnInfo::VolumeLabelForbidden()
{
    return QStringLiteral("~!@#$%^&*()+`-=\\[]|{};':\",./<>?");
}

void CBurnInfo::SetOutputFolder(const QString& path)
{
    m_outputFolder = WithTrailingSlash(path);
}

QString CBurnInfo::GetOutputFolder(int* isDefault) const
{
    if (isDefault)
        *isDefault = m_outputFolder.isEmpty() ? 1 : 0;
    if (!m_outputFolder.isEmpty())
        return WithTrailingSlash(m_outputFolder);
    QString base;
    GetUserFolder(kUserOutput, base, true);
    // The name is empty for an untitled document, and also when the rules leave nothing of the
    // file name; both take the text from the resources.
    QString name = MakeFolderName();
    if (name.isEmpty())
        name = LoadUiText(kTextDefaultFolderName);
    return WithTrailingSlash(WithTrailingSlash(base) + name);
}

void SetDocumentPathFn(DocumentPathFn fn)
{
    std::lock_guard lock(DocumentPathLock());
    DocumentPathSource() = std::move(fn);
}

QString MakeFolderName()
{
    DocumentPathFn fn;
    {
        // The function is copied under the lock and called after its release, so it may take its
        // time or call SetDocumentPathFn without a deadlock.
        std::lock_guard lock(DocumentPathLock());
        fn = DocumentPathSource();
    }
    return MakeFolderName(fn ? fn() : QString());
}

QString MakeFolderName(const QString& documentPath)
{
    if (documentPath.isEmpty())
        return documentPath;
    QString name = GetFileNamePart(documentPath);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    static const QString kRemoved = QStringLiteral(":\\/?*<>|");
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : name) {
        if (!kRemoved.contains(c))
            kept.append(c);
    }
    // Each end is trimmed in one pass, dots and then white space, and not repeated. ". .Trip. "
    // loses its first dot and space, then its last space, and ends as ".Trip.".
    qsizetype first = 0;
    while (first < kept.size() && kept[first] == QLatin1Char('.'))
        ++first;
    while (first < kept.size() && kept[first].isSpace())
        ++first;
    qsizetype end = kept.size();
    while (end > first && kept[end - 1] == QLatin1Char('.'))
        --end;
    while (end > first && kept[end - 1].isSpace())
        --end;
    return kept.mid(first, end - first);
}
