/*
 * Turns one folder into a list of entries carrying kind, file type, size and id, and puts the list
 * in order. ListFolder makes two passes over the folder: Qt's iterator delivers the items it can
 * name, then a raw directory read adds the names it drops. Both passes share the extension filter,
 * the running id and one MIME type cache, and the sort comes last so that ids don't depend on it.
 * The cache and the collator are function statics that live on between calls.
 */
#include "bars/ShellEntries.h"

#include "util/PathUtil.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

#include <algorithm>

#include <dirent.h>

namespace shell {

const QString kPictureExtensions = QStringLiteral("jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps");
const QString kVideoExtensions = QStringLiteral("mpg;mpeg;avi;mov;mp4;m4v;3gp");
const QString kMediaExtensions = kPictureExtensions + QLatin1Char(';') + kVideoExtensions;

// The unit is chosen from the exact byte count and only then rounded up: 1500 bytes give (1500 +
// 1023) / 1024 = "2 KB", and 1048577 bytes, one above 1 MiB, give "2 MB". Negative sizes, the mark
// of an unknown size, read as "0 KB".
QString SizeText(qint64 bytes)
{
    constexpr qint64 kMiB = qint64(1) << 20;
    constexpr qint64 kGiB = qint64(1) << 30;
    auto roundUp = [](qint64 value, qint64 unit) { return (value + unit - 1) / unit; };
    if (bytes < 0)
        bytes = 0;
    if (bytes < kMiB)
        return QStringLiteral("%1 KB").arg(roundUp(bytes, 1024));
    if (bytes < kGiB)
        return QStringLiteral("%1 MB").arg(roundUp(bytes, kMiB));
    return QStringLiteral("%1 GB").arg(roundUp(bytes, kGiB));
}

namespace {

const QString kFolderType = QStringLiteral("inode/directory");

// File types by name and content, and their names: the MIME database is slow to ask for a
// type's name once per file.
class TypeNames {
public:
    QString MimeOf(const QFileInfo& info) { return m_db.mimeTypeForFile(info).name(); }
    // Looks at the extension alone, for items whose content cannot be reached.
    QString MimeByName(const QString& name)
    {
        return m_db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    }
    QString Comment(const QString& mime)
    {
        auto it = m_comments.find(mime);
        if (it == m_comments.end())
            it = m_comments.insert(mime, m_db.mimeTypeForName(mime).comment());
        return *it;
    }

private:
    QMimeDatabase m_db;
    QHash<QString, QString> m_comments;
};

QCollator& NameCollator()
{
    static QCollator collator = [] {
        QCollator c;
        // Digits compare as numbers, so "img2" comes before "img10". Names that differ only in
        // case compare equal and are left to the stable sort.
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

CShellListing ListFolder(const QString& folder, const QString& filter)
{
    CShellListing listing;
    const QDir dir(folder);
    // An unreadable folder is told apart from an empty one by the flag alone: both have no
    // entries.
    if (!dir.exists() || !dir.isReadable()) {
        listing.folderReadable = false;
        return listing;
    }
    static TypeNames types;
    // Without QDir::System the iterator would pass over broken links, which have to be listed.
    // Names with a leading dot stay out because QDir::Hidden is not given.
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    std::uint32_t id = 0;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        CShellEntry entry;
        entry.path = info.absoluteFilePath();
        entry.name = info.fileName();
        entry.link = info.isSymLink();
        // exists() follows links, so this is false for a link that leads nowhere. It says nothing
        // about permission to read the content.
        entry.readable = info.exists();
        entry.folder = entry.readable && info.isDir() && !entry.link;
        // A link is what it leads to: its target's kind, extension and size.
        entry.target = entry.link && entry.readable ? info.canonicalFilePath() : entry.path;
        const bool leadsToFolder = entry.link && entry.readable && info.isDir();
        // Only files and links to files are judged by the filter. With the filter "jpg", a link
        // "holiday" to b.jpg stays, while a link "b.jpg" to notes.txt is dropped.
        const bool judged = entry.link ? entry.readable && !leadsToFolder : !entry.folder;
        if (judged && !filter.isEmpty() && !ExtInList(entry.target, filter))
            continue;
        if (!entry.readable)
            listing.unreadable.push_back(entry.name);
        if (entry.folder || (entry.readable && info.isDir()))
            entry.mime = kFolderType;
        else if (entry.readable)
            entry.mime = types.MimeOf(entry.link ? QFileInfo(entry.target) : info);
        else
            entry.mime = types.MimeByName(entry.name);
        entry.type = types.Comment(entry.mime);
        if (entry.readable && info.isFile())
            entry.size = info.size(); // a link's target's
        // Given after the filter, so ids run from 0 without gaps.
        entry.id = id++;
        listing.entries.push_back(std::move(entry));
    }
    // Names that the file system holds but that do not survive decoding (not valid in the
    // system's encoding) are skipped by the iterator: they are listed as unreachable.
    if (DIR* raw = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* item = ::readdir(raw)) {
            const QByteArray name(item->d_name);
            if (name == "." || name == "..")
                continue;
            const QString decoded = QFile::decodeName(name);
            // A name that comes back unchanged from decoding and encoding was already seen by the
            // first pass; taking it again would list it twice.
            if (QFile::encodeName(decoded) == name)
                continue;
            CShellEntry entry;
            entry.name = decoded;
            entry.path = QDir(folder).filePath(decoded);
            entry.target = entry.path;
            entry.readable = false;
            // Only the name is known here, so its extension decides, unlike the broken links of
            // the first pass, which skip the filter.
            if (!filter.isEmpty() && !ExtInList(entry.path, filter))
                continue;
            entry.mime = types.MimeByName(decoded);
            entry.type = types.Comment(entry.mime);
            entry.id = id++;
            listing.unreadable.push_back(entry.name);
            listing.entries.push_back(std::move(entry));
        }
        ::closedir(raw);
    }
    SortEntries(listing.entries, kSortName, true);
    return listing;
}

void SortEntries(std::vector<CShellEntry>& entries, int column, bool ascending)
{
    const QCollator& collator = NameCollator();
    auto byName = [&](const CShellEntry& a, const CShellEntry& b) {
        if (a.folder != b.folder)
            return a.folder;
        return collator.compare(a.name, b.name) < 0;
    };
    auto less = [&](const CShellEntry& a, const CShellEntry& b) -> bool {
        switch (column) {
        case kSortSize:
            // An unknown size of -1 ties with an empty file instead of sorting below it.
            return std::max<qint64>(a.size, 0) < std::max<qint64>(b.size, 0);
        case kSortType:
            if (a.folder != b.folder)
                return a.folder;
            return collator.compare(a.type, b.type) < 0;
        default:
            return byName(a, b);
        }
    };
    // Descending order swaps the arguments instead of negating the result: a negated test would
    // call equal items less than each other, which std::stable_sort does not allow. Ties therefore
    // keep their earlier order in both directions.
    std::stable_sort(entries.begin(), entries.end(), [&](const CShellEntry& a, const CShellEntry& b) {
        return ascending ? less(a, b) : less(b, a);
    });
}

} // namespace shell
