#include "output/StagedOutput.h"

#include "output/BufStream.h"
#include "output/EncodeEngine.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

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

// Texts of the output's own failures.
enum StagedOutputText : unsigned {
    kTextNameTooLong = 0xE540,   // %s: the path
    kTextNothingWritten = 0xE541, // %s: the path
};

const QLatin1String kPassingMark(".part-");
constexpr int kTokenLength = 6;
// Room kept in a passing name for the digits of its first part files ("001" to "999").
constexpr int kPartDigits = 3;

// "movie.mpg" -> "movie.part-Xy12ab.mpg", beside it; empty when no free name is found. A
// name too long to take the mark keeps as much of its start as fits, and its extension.
QString PassingName(const QString& target)
{
    // The name after the last '/': a '\' is a character of the name.
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QString folder = target.left(slash + 1);
    const QString name = target.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = dot >= 0 ? name.left(dot) : name;
    QString extension = dot >= 0 ? name.mid(dot) : QString();
    const int budget = std::max(MaxFileNameBytes(folder) - kPartDigits, int(kPassingMark.size()) + kTokenLength + 1);
    const int markBytes = int(kPassingMark.size()) + kTokenLength;
    const int extensionBytes = int(QFile::encodeName(extension).size());
    if (markBytes + extensionBytes > budget) {
        // An extension that alone leaves no room: as much of it as fits, after one
        // character of the name.
        stem = FitFileNameBytes(stem, 1);
        extension = FitFileNameBytes(extension, budget - markBytes - int(QFile::encodeName(stem).size()));
    } else {
        stem = FitFileNameBytes(stem, budget - markBytes - extensionBytes);
    }
    for (int i = 0; i < kNameTries; ++i) {
        const QString candidate = folder + stem + kPassingMark + RandomToken() + extension;
        if (!Exists(Native(candidate)) && !Exists(PartFilePath(Native(candidate), 0)))
            return candidate;
    }
    return QString();
}

} // namespace

CStagedOutput::CStagedOutput(const QString& target) : m_target(target), m_write(target)
{
    if (target.isEmpty() || IsPipePath(target) || target.endsWith(QLatin1Char('/')))
        return;
    if (IsFileNameTooLong(target)) {
        m_nameTooLong = true;
        return;
    }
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
    // An engine that says it finished but left nothing under the name it was given has
    // made no video: the target is not there.
    if (!Exists(from)) {
        if (error)
            *error = FormatUiText(kTextNothingWritten, m_target);
        return false;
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
    if (encodeResult == kEncodeDone)
        return Commit(error);
    // A stop before anything was written leaves nothing to keep.
    if (encodeResult == kEncodeCancelled && !abandoned && !m_targetExisted && (!IsStaged() || Exists(Native(m_write))))
        return Commit(error);
    return true;
}

QString CStagedOutput::GetRefusal() const
{
    return m_nameTooLong ? FormatUiText(kTextNameTooLong, m_target) : QString();
}

QString CStagedOutput::ShowingTarget(const QString& text) const
{
    return IsStaged() ? QString(text).replace(m_write, m_target) : text;
}
