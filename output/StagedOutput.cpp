#include "output/StagedOutput.h"

#include "output/BufStream.h"
#include "output/EncodeEngine.h"
#include "util/PathUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameTries = 16;

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString FromNative(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

QString RandomToken()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString token;
    for (int i = 0; i < 6; ++i)
        token += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)]);
    return token;
}

// "movie.mpg" -> "movie.part-Xy12ab.mpg", beside it; empty when no free name is found.
QString PassingName(const QString& target)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? name.left(dot) : name;
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    const QString folder = target.left(target.size() - name.size());
    for (int i = 0; i < kNameTries; ++i) {
        const QString candidate = folder + stem + QStringLiteral(".part-") + RandomToken() + extension;
        if (!Exists(Native(candidate)) && !Exists(PartFilePath(Native(candidate), 0)))
            return candidate;
    }
    return QString();
}

} // namespace

CStagedOutput::CStagedOutput(const QString& target) : m_target(target), m_write(target)
{
    if (target.isEmpty() || IsPipePath(target) || QFileInfo(target).fileName().isEmpty())
        return;
    struct stat st {};
    m_targetExisted = ::lstat(Native(target).c_str(), &st) == 0;
    // A link, a device or a FIFO the user named: written through, as it is. A renamed file
    // would take the link's own place.
    if (m_targetExisted && !S_ISREG(st.st_mode))
        return;
    if (m_targetExisted)
        m_targetMode = st.st_mode & 07777;
    const QString passing = PassingName(target);
    if (!passing.isEmpty())
        m_write = passing;
}

CStagedOutput::~CStagedOutput()
{
    if (!m_committed)
        RemoveStaged();
}

void CStagedOutput::RemoveStaged()
{
    if (!IsStaged())
        return;
    const std::string first = Native(m_write);
    ::unlink(first.c_str());
    for (int part = 0;; ++part) {
        const std::string path = PartFilePath(first, part);
        if (::unlink(path.c_str()) != 0)
            break;
    }
}

bool CStagedOutput::Commit(QString* error)
{
    if (!IsStaged()) {
        m_committed = true;
        return true;
    }
    const std::string from = Native(m_write);
    const std::string to = Native(m_target);
    auto fail = [&](const std::string& path) {
        if (error)
            *error = FromNative(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    // An engine that wrote nothing there has nothing to move.
    if (!Exists(from)) {
        m_committed = true;
        return true;
    }
    // The finished file keeps the access rights of the one it replaces.
    if (m_targetMode >= 0)
        ::chmod(from.c_str(), mode_t(m_targetMode));
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return fail(to);
    m_committed = true;
    for (int part = 0; Exists(PartFilePath(from, part)); ++part) {
        const std::string target = PartFilePath(to, part);
        if (std::rename(PartFilePath(from, part).c_str(), target.c_str()) != 0) {
            const bool result = fail(target);
            for (int rest = part; Exists(PartFilePath(from, rest)); ++rest)
                ::unlink(PartFilePath(from, rest).c_str());
            return result;
        }
    }
    return true;
}

bool CStagedOutput::Conclude(int encodeResult, bool abandoned, QString* error)
{
    if (encodeResult == kEncodeDone || (encodeResult == kEncodeCancelled && !abandoned && !m_targetExisted))
        return Commit(error);
    return true;
}

QString CStagedOutput::ShowingTarget(const QString& text) const
{
    return IsStaged() ? QString(text).replace(m_write, m_target) : text;
}
