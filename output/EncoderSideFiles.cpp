/*
 * Reserves a unique name beside an output file for an encoder's temporary files and clears away
 * those left by dead encodes. Create makes an empty stub and keeps it locked for the object's
 * lifetime; the destructor deletes the files and then lets go. The system drops the lock when a
 * process dies, so SweepStale can tell an abandoned stub by being able to lock it.
 */
#include "output/EncoderSideFiles.h"

#include "util/PathUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTag = QStringLiteral(".enc-");
constexpr int kUniqueChars = 6;
constexpr int kTries = 100;

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Checks that the name still leads to the opened file. Another process may unlink it between open
// and flock, leaving a lock on a file without a name. lstat keeps a symbolic link from passing as
// its target.
bool SameFile(const QString& path, int fd)
{
    struct stat byName {};
    struct stat byFd {};
    return ::lstat(Native(path).constData(), &byName) == 0 && ::fstat(fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

QString UniqueChars()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    // One less than the array size leaves out the terminating zero, giving 62 characters to choose
    // from.
    for (int i = 0; i < kUniqueChars; ++i)
        out += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars - 1))]);
    return out;
}

void RemoveQuietly(const QString& path)
{
    ::unlink(Native(path).constData());
}

} // namespace

CEncoderSideFiles::~CEncoderSideFiles()
{
    // No stub is held, so there is nothing of ours to delete.
    if (m_lock < 0)
        return;
    RemoveQuietly(Job());
    if (!m_keepVideo)
        RemoveQuietly(Video());
    // The stub goes last, while it is still held.
    RemoveQuietly(Stub());
    ::close(m_lock);
}

QString CEncoderSideFiles::Lead(const QString& output)
{
    QString name = output.mid(output.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is kept: "My.Trip.mpg" becomes "My.Trip", while ".mpg" stays whole.
    if (dot > 0)
        name.truncate(dot);
    // A line break would also stop the pattern in SweepStale from matching the stub.
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    const QString lead = FitFileNameBytes(name, kLeadBytes);
    return lead.isEmpty() ? QStringLiteral("video") : lead;
}

bool CEncoderSideFiles::Create(const QString& output)
{
    // A second call keeps the name already reserved.
    if (m_lock >= 0)
        return true;
    const QString folder = QFileInfo(output).absolutePath();
    const QString lead = Lead(output);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const QString stem = folder + QLatin1Char('/') + lead + kTag + UniqueChars();
        const QString stub = stem + QStringLiteral(".ovs");
        const int fd = ::open(Native(stub).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // Only a taken name is worth another try; other errors, such as a missing folder, end
            // the attempt at once.
            if (errno == EEXIST)
                continue;
            return false;
        }
        // A sweeper may have taken the fresh stub for a stale one: then try another name.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(stub, fd);
        const bool free = !QFileInfo::exists(stem + QStringLiteral(".tbe")) &&
                          !QFileInfo::exists(stem + QStringLiteral(".MPV"));
        if (held && free) {
            m_stem = stem;
            m_lock = fd;
            return true;
        }
        // Delete the stub only while holding it; otherwise the name may already be someone else's.
        if (held)
            RemoveQuietly(stub);
        ::close(fd);
    }
    return false;
}

int CEncoderSideFiles::SweepStale(const QString& folder)
{
    static const QRegularExpression stubName(QStringLiteral("^(.*\\.enc-[A-Za-z0-9]{%1})\\.ovs$").arg(kUniqueChars));
    const QDir dir(folder);
    int removed = 0;
    const QStringList names =
        dir.entryList({QStringLiteral("*.enc-*.ovs")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = stubName.match(name);
        if (!match.hasMatch())
            continue;
        const QString stub = dir.filePath(name);
        // O_NONBLOCK keeps a named pipe with a matching name from stalling the sweep.
        const int fd = ::open(Native(stub).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only an empty stub of this user's, that no running encode holds.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(stub, fd)) {
            const QString stem = dir.filePath(match.captured(1));
            // The stub goes last because it is what leads to the others: an interrupted sweep can
            // be repeated.
            RemoveQuietly(stem + QStringLiteral(".tbe"));
            RemoveQuietly(stem + QStringLiteral(".MPV"));
            RemoveQuietly(stub);
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}
