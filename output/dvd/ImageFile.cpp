/*
 * Writes a disc image to a temporary file beside its target and renames it into place once it is
 * whole. Create must come first, since it opens the descriptor the other methods share; Write and
 * Read then work at free offsets, and Commit ends the work. Unless Commit succeeds, the destructor
 * deletes the temporary file and an older image of the same name stays as it was.
 */
#include "output/dvd/ImageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace dvd {

namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// Makes the rename itself last through a power cut. A failure is ignored, as the image is already
// in place.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ImageFile::~ImageFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Also cleans up after a Create that made the file but found too little room.
    if (!m_committed && !m_tempPath.isEmpty())
        ::unlink(QFile::encodeName(m_tempPath).constData());
}

QString ImageFile::ErrorText(int error) const
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("There is not enough room for the disc image %1: the disc is full.").arg(Native(m_finalPath));
    if (error == EFBIG)
        return QStringLiteral("The disc image %1 does not fit: the disc or folder is full for a file of that size.")
            .arg(Native(m_finalPath));
    return QStringLiteral("The disc image %1 could not be written: %2.")
        .arg(Native(m_finalPath), QString::fromLocal8Bit(std::strerror(error)));
}

bool ImageFile::Create(const QString& finalPath, uint64_t bytes, QString* error)
{
    m_finalPath = QFileInfo(finalPath).absoluteFilePath();
    const QFileInfo final(m_finalPath);
    const QString folder = final.absolutePath();
    // Found out now rather than by the rename, after the whole image has been written.
    if (final.isDir()) {
        *error = QStringLiteral("The disc image %1 cannot be written: a folder has that name.").arg(Native(m_finalPath));
        return false;
    }
    // In the target's own folder, so that the rename stays within one file system. The 5 below is
    // the length of ".part", which follows the characters mkostemps replaces.
    QByteArray pattern = QFile::encodeName(folder + QLatin1Char('/') + final.fileName() + QStringLiteral(".XXXXXX.part"));
    const int fd = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message could change errno.
        const int e = errno;
        *error = QStringLiteral("The disc image %1 cannot be written in the folder %2: %3.")
                     .arg(Native(m_finalPath), Native(folder), QString::fromLocal8Bit(std::strerror(e)));
        return false;
    }
    m_fd = fd;
    m_tempPath = QFile::decodeName(pattern);
    struct statvfs fs {};
    // If the free space cannot be read, the check is skipped and Write reports a full disk. The
    // need is rounded up and the free room down.
    if (::fstatvfs(m_fd, &fs) == 0 && uint64_t(fs.f_bavail) * fs.f_frsize < bytes) {
        *error = QStringLiteral("There is not enough room for the disc image %1: the disc is full "
                                "(%2 MB needed, %3 MB free).")
                     .arg(Native(m_finalPath))
                     .arg((bytes + 1048575) / 1048576)
                     .arg(uint64_t(fs.f_bavail) * fs.f_frsize / 1048576);
        return false;
    }
    return true;
}

bool ImageFile::Write(uint64_t offset, const void* data, size_t size, QString* error)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a full disk; otherwise the loop would never end.
        if (n <= 0) {
            *error = ErrorText(n < 0 ? errno : ENOSPC);
            return false;
        }
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool ImageFile::Read(uint64_t offset, void* data, size_t size, QString* error)
{
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = QStringLiteral("The disc image %1 could not be read back: %2.")
                         .arg(Native(m_finalPath), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (n == 0) { // beyond what was written: a hole
            // With 1000 of 4096 bytes left in the file, the other 3096 become zeros.
            std::memset(p, 0, size);
            return true;
        }
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool ImageFile::Commit(QString* error)
{
    // The mask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkostemps gives access to the owner only; a mask of 022 makes this 0644. The data is flushed
    // before the rename, so the final name never stands for an unwritten image.
    if (::fchmod(m_fd, 0666 & ~mask) != 0 || ::fsync(m_fd) != 0) {
        *error = ErrorText(errno);
        return false;
    }
    const int closed = ::close(m_fd);
    // Cleared even when close failed, so that the destructor does not close it again.
    m_fd = -1;
    if (closed != 0) {
        *error = ErrorText(errno);
        return false;
    }
    if (::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_finalPath).constData()) != 0) {
        *error = ErrorText(errno);
        return false;
    }
    m_committed = true;
    SyncFolder(QFileInfo(m_finalPath).absolutePath());
    return true;
}

} // namespace dvd
