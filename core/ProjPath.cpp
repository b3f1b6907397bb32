#include "core/ProjPath.h"

#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "util/PathUtil.h"

#include <QStringList>

namespace {

// A relative path that climbs out of its base folder.
bool ClimbsUp(const QString& relative)
{
    const QStringList parts = ToSlashes(relative).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

// The stored path of a package stream relocated from the saving folder to the folder
// the stream is read from; empty when it cannot be.
QString Relocate(const QString& stored, const QString& currentFolder, const QString& savedFolder)
{
    const QString relative = MakeRelativePath(savedFolder, stored);
    if (relative.isEmpty() || ClimbsUp(relative))
        return QString();
    return MakeAbsolutePath(currentFolder, relative);
}

} // namespace

void WriteProjPath(CArchive& ar, const QString& path)
{
    IArchiveDocument* document = ar.GetDocument();
    if (document && !path.isEmpty() && document->IsPackaged())
        ar.WriteString(document->GetPackagedPath(path));
    else
        ar.WriteString(path);
}

QString ReadProjPath(CArchive& ar)
{
    const QString stored = ar.ReadString();
    IArchiveDocument* document = ar.GetDocument();
    if (stored.isEmpty() || !document)
        return stored;
    const QString filePath = ar.GetFile().GetFilePath();
    if (document->IsPackaged() && !filePath.isEmpty()) {
        const QString current = GetFolderPart(filePath);
        // Read where it was written (a package in memory): the paths stay as stored.
        if (ToSlashes(current) == ToSlashes(document->GetSavedFolder()))
            return stored;
        const QString relocated = Relocate(stored, current, document->GetSavedFolder());
        if (!relocated.isEmpty())
            return relocated;
    }
    if (ar.CanOpenMedia(stored))
        return stored;
    // A path stored with Windows separators (a project written there, a folder moved over)
    // takes this system's here, once, so that the model and the decoders hold the name that
    // opens. A '\' of a name that exists as it is stays (above).
    if (stored.contains(QLatin1Char('\\'))) {
        const QString slashed = ToSlashes(stored);
        if (ar.CanOpenMedia(slashed))
            return slashed;
    }
    QString replacement;
    if (document->LookupReplacement(stored, replacement) && ar.CanOpenMedia(replacement))
        return replacement;
    document->AddMissingMedia(stored);
    return stored;
}

bool CReplaceMap::Lookup(const QString& path, QString& replacement) const
{
    QString found;
    const auto own = m_map.constFind(path);
    if (own != m_map.constEnd()) {
        found = *own;
    } else {
        // Of the paths that differ only in case, the first in the map's order that has one.
        const QString upper = path.toUpper();
        QString first;
        for (auto it = m_byCase.constFind(upper); it != m_byCase.constEnd() && it.key() == upper; ++it) {
            const QString value = m_map.value(*it);
            if (!value.isEmpty() && (first.isNull() || *it < first)) {
                first = *it;
                found = value;
            }
        }
    }
    if (found.isEmpty())
        return false;
    replacement = found;
    return true;
}

void CReplaceMap::AddMissing(const QString& path)
{
    if (!m_map.contains(path))
        m_byCase.insert(path.toUpper(), path);
    m_map.insert(path, QString());
}

bool CReplaceMap::HasReplacement() const
{
    for (const QString& value : m_map) {
        if (!value.isEmpty())
            return true;
    }
    return false;
}
