/*
 * Takes a file's size, modification time and SHA-256 digest as one stamp. Size and time come from
 * the open handle, so they describe the same file the digest is read from, even if its path is
 * replaced meanwhile.
 */
#include "util/FileStamp.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

namespace {

std::optional<CFileStamp> StatusOf(QFileDevice& file)
{
    struct stat status {};
    if (file.handle() < 0 || ::fstat(file.handle(), &status) != 0)
        return std::nullopt;
    CFileStamp stamp;
    stamp.size = static_cast<std::int64_t>(status.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    return stamp;
}

} // namespace

std::optional<CFileStamp> CFileStamp::OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return OfOpenFile(file);
}

std::optional<CFileStamp> CFileStamp::OfOpenFile(QFileDevice& file)
{
    // Status comes before the bytes: a write during the reading then leaves the older time in the
    // stamp, so a later comparison can notice it.
    std::optional<CFileStamp> stamp = StatusOf(file);
    const qint64 position = file.pos();
    if (!stamp || !file.seek(0))
        return std::nullopt;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const bool read = digest.addData(&file);
    // The position is put back first, so a failed read restores it too.
    if (!file.seek(position) || !read)
        return std::nullopt;
    stamp->digest = digest.result();
    return stamp;
}

std::optional<CFileStamp> CFileStamp::OfWritten(QFileDevice& file, const QByteArray& bytes)
{
    std::optional<CFileStamp> stamp = StatusOf(file);
    if (stamp)
        stamp->digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return stamp;
}
