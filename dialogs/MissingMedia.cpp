#include "dialogs/MissingMedia.h"

#include "core/ProjPath.h"
#include "media/AnyDecoder.h"
#include "util/PathUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The entry of the folder named like the component, as written or else ignoring case.
QString FindEntry(const QDir& folder, const QString& component)
{
    if (QFileInfo::exists(folder.filePath(component)))
        return component;
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (name.compare(component, Qt::CaseInsensitive) == 0)
            return name;
    }
    return QString();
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

// The folder's files of each kind, in name order, handed out in turn.
class CKindLists {
public:
    explicit CKindLists(const QString& folder)
    {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            const int kind = KindOf(file.fileName());
            if (kind >= 0)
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
    return path.split(QRegularExpression(QStringLiteral("[/\\\\]")));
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
    QDir dir(folder);
    QString path;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString& component = components[i];
        if (component.isEmpty())
            continue;
        // The rest of a stored path never leaves the folder the user named.
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            return QString();
        const QString name = FindEntry(dir, component);
        if (name.isEmpty())
            return QString();
        path = dir.filePath(name);
        dir.setPath(path);
    }
    return !path.isEmpty() && OpensForReading(path) ? path : QString();
}

QStringList Relocate(CReplaceMap& map, const QStringList& oldPath, const QString& newPath, bool byKind)
{
    const bool toFolder = newPath.endsWith(QLatin1Char('/')) || newPath.endsWith(QLatin1Char('\\'));
    byKind = byKind && toFolder;
    CKindLists kinds(byKind ? newPath : QString());
    QStringList filled;
    for (auto it = map.Map().begin(); it != map.Map().end(); ++it) {
        if (!it->isEmpty())
            continue;
        const QStringList path = Split(map.Original(it.key()));
        if (!StartsWith(path, oldPath))
            continue;
        QString found;
        if (toFolder)
            found = Resolve(newPath, path.mid(oldPath.size()));
        else if (path.size() == oldPath.size() && OpensForReading(newPath))
            found = newPath;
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
