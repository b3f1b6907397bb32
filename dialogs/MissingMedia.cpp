#include "dialogs/MissingMedia.h"

#include "core/ProjPath.h"
#include "media/AnyDecoder.h"
#include "util/PathUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <array>

namespace missing {

namespace {

bool StartsWith(const QStringList& path, const QStringList& prefix)
{
    if (path.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (path[i].compare(prefix[i], Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

bool OpensForReading(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

// The media kinds a folder's files are handed out by, in the order a path's kind is decided.
enum Kind { Pictures, Videos, Sounds, KindCount };

int KindOf(const QString& path)
{
    static const PLExtList kLists[KindCount] = {ExtPictures, ExtVideos, ExtSoundSources};
    for (int kind = 0; kind < KindCount; ++kind) {
        if (ExtInList(path, GetExtList(kLists[kind])))
            return kind;
    }
    return -1;
}

// Finds the rest of stored paths below the folder the user named: each folder on the way is
// listed once, however many paths pass through it, and nothing is found outside the named
// folder, whether by ".." or through a link.
class CFolderSearch {
public:
    explicit CFolderSearch(const QString& folder) : m_folder(folder)
    {
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (!root.isEmpty())
            m_inside = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    }

    QString Resolve(const QStringList& components)
    {
        QDir dir(m_folder);
        QString path;
        for (const QString& component : components) {
            if (component.isEmpty())
                continue;
            if (component == QLatin1String(".") || component == QLatin1String(".."))
                return QString();
            const QString name = FindEntry(dir, component);
            if (name.isEmpty())
                return QString();
            path = dir.filePath(name);
            dir.setPath(path);
        }
        return !path.isEmpty() && OpensForReading(path) && IsInside(path) ? path : QString();
    }

    // The path, its links followed, lies inside the named folder.
    bool IsInside(const QString& path) const
    {
        const QString real = QFileInfo(path).canonicalFilePath();
        return !m_inside.isEmpty() && real.startsWith(m_inside);
    }

private:
    // The entry of the folder named like the component, as written or else the first in name
    // order whose name differs only in case.
    QString FindEntry(const QDir& folder, const QString& component)
    {
        if (QFileInfo::exists(folder.filePath(component)))
            return component;
        auto names = m_names.constFind(folder.path());
        if (names == m_names.constEnd()) {
            QHash<QString, QString> byCase;
            const QStringList entries =
                folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString& name : entries) {
                const QString folded = name.toCaseFolded();
                if (!byCase.contains(folded))
                    byCase.insert(folded, name);
            }
            names = m_names.insert(folder.path(), byCase);
        }
        return names->value(component.toCaseFolded());
    }

    QString m_folder;
    QString m_inside; // the named folder's real path with a trailing '/'; empty when it has none
    QHash<QString, QHash<QString, QString>> m_names; // folder -> case-folded name -> name
};

// The folder's files of each kind, in name order, handed out in turn; a link to a file
// outside the folder is not among them.
class CKindLists {
public:
    CKindLists(const QString& folder, const CFolderSearch& search)
    {
        if (folder.isEmpty())
            return;
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            const int kind = KindOf(file.fileName());
            if (kind >= 0 && (!file.isSymLink() || search.IsInside(file.filePath())))
                m_files[kind].push_back(file.filePath());
        }
    }

    // The next file of the path's kind; empty when the folder has none.
    QString Next(const QString& path)
    {
        const int kind = KindOf(path);
        if (kind < 0 || m_files[kind].isEmpty())
            return QString();
        qsizetype& next = m_next[kind];
        const QString file = m_files[kind][next];
        next = (next + 1) % m_files[kind].size();
        return file;
    }

private:
    std::array<QStringList, KindCount> m_files;
    std::array<qsizetype, KindCount> m_next{};
};

} // namespace

QStringList Split(const QString& path)
{
    static const QRegularExpression kSeparators(QStringLiteral("[/\\\\]"));
    return path.split(kSeparators);
}

QString Join(const QStringList& components, bool folder)
{
    QString path = components.join(QLatin1Char('/'));
    if (folder && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString Resolve(const QString& folder, const QStringList& components)
{
    return CFolderSearch(folder).Resolve(components);
}

QStringList Relocate(CReplaceMap& map, const QStringList& oldPath, const QString& newPath, bool byKind)
{
    const bool toFolder = newPath.endsWith(QLatin1Char('/')) || newPath.endsWith(QLatin1Char('\\'));
    byKind = byKind && toFolder;
    CFolderSearch search(toFolder ? newPath : QString());
    CKindLists kinds(byKind ? newPath : QString(), search);
    QStringList filled;
    for (auto it = map.Map().begin(); it != map.Map().end(); ++it) {
        if (!it->isEmpty())
            continue;
        const QStringList path = Split(it.key());
        if (!StartsWith(path, oldPath))
            continue;
        QString found;
        if (toFolder)
            found = search.Resolve(path.mid(oldPath.size()));
        else if (path.size() == oldPath.size() && path.last() == oldPath.last() && OpensForReading(newPath))
            found = newPath; // the file of that very name, not one whose name differs in case
        if (found.isEmpty() && byKind)
            found = kinds.Next(path.last());
        if (found.isEmpty())
            continue;
        *it = found;
        filled << it.key();
    }
    return filled;
}

} // namespace missing
