/*
 * Owns one read-only POSIX descriptor that Open has checked to be a regular file. An m_fd of -1
 * means closed, and the methods test for it before touching the descriptor. ReadAll combines Size
 * and Read, which itself loops over partial reads.
 */
#include "util/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CRegularFile::~CRegularFile() { Close(); }

bool CRegularFile::Open(const QString& path)
{
    Close();
    if (path.isEmpty())
        return false;
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Checks the open descriptor, not the path, which could name something else by now.
    // Non-blocking mode is then cleared so that later reads wait for data.
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CRegularFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int CRegularFile::Release()
{
    // Forgetting the descriptor keeps the destructor from closing what the caller now owns.
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

int64_t CRegularFile::Size() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

int64_t CRegularFile::Read(void* to, size_t size)
{
    if (m_fd < 0)
        return -1;
    size_t done = 0;
    auto* out = static_cast<char*>(to);
    while (done < size) {
        const ssize_t n = ::read(m_fd, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return int64_t(done);
}

bool CRegularFile::ReadAll(std::vector<uint8_t>& bytes, int64_t maxBytes)
{
    const int64_t size = Size();
    if (size < 0 || size > maxBytes || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return false;
    bytes.resize(size_t(size));
    // A file that shrank since Size() gives a short count and so false, with bytes already
    // resized.
    return Read(bytes.data(), bytes.size()) == size;
}
