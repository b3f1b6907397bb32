#pragma once
// The items of one folder as the file browser lists them: reading, filtering, size texts
// and the three sort orders. No windows here.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct CShellEntry {
    QString path; // absolute
    QString name;
    QString type; // the name of the file type
    QString mime; // the file type, by name and content ("inode/directory" for folders)
    // The path the item's kind is judged by: a link's final target, else the path itself.
    QString target;
    qint64 size = -1; // bytes (a link's: its target's); -1 for folders and unreadable files
    bool folder = false;
    bool link = false;
    // False when the item cannot be reached through its name (a broken or looping link, a
    // name that is not valid in the file system's encoding).
    bool readable = true;
    std::uint32_t id = 0; // stable while the folder is listed, whatever the order
};

struct CShellListing {
    std::vector<CShellEntry> entries;
    // False when the folder itself cannot be read (no permission, gone).
    bool folderReadable = true;
    // Names of the items that cannot be reached.
    QStringList unreadable;
};

namespace shell {

// Extension lists (';'-separated, compared without case).
extern const QString kPictureExtensions;
extern const QString kVideoExtensions;
extern const QString kMediaExtensions;

// "0 KB" to "1024 KB" below 1 MiB, then MB below 1 GiB, then GB, each rounded up.
QString SizeText(qint64 bytes);

// The folder's items in name order. Folders always pass the filter (empty: everything);
// files pass when their extension is in it, links when their target passes, and links
// that lead nowhere are always listed.
CShellListing ListFolder(const QString& folder, const QString& filter);

enum SortColumn { kSortName = 0, kSortSize = 1, kSortType = 2 };
// Name: folders first, then names in the user's collation; size: unknown sizes count as
// 0; type: folders before the rest (after it when descending), then the type names.
void SortEntries(std::vector<CShellEntry>& entries, int column, bool ascending);

} // namespace shell
