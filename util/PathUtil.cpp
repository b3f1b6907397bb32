/*
 * Takes path text apart, joins and compares it, and asks the file system about it. Two readings of
 * '\' run through the code: the status lookups try the name as it is and then with '\' as a
 * separator, while the text helpers convert either everything or just paths in Windows form. The
 * name, extension, folder and parent helpers all rest on GetFileNamePos, so they agree on where
 * the file name starts. No state is kept between calls.
 */
#include "util/PathUtil.h"

#include "platform/Descriptor.h"
#include "util/RegularFile.h"
#include "util/WaitCursor.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

const QChar kSep = QLatin1Char('/');

// "c:", "c:/x" and "c:\x" pass; "c:x" does not, nor does a letter outside ASCII.
bool IsDrivePath(const QString& path)
{
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].unicode() < 128 && path[0].isLetter()
        && (path.size() == 2 || path[2] == QLatin1Char('/') || path[2] == QLatin1Char('\\'));
}

Qt::CaseSensitivity PathCase(const QString& a, const QString& b)
{
    return IsDrivePath(a) && IsDrivePath(b) ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// "/a//" becomes "/a" and "///" becomes "/"; empty text stays empty, so callers can still tell it
// from the root.
QString WithoutTrailingSeparators(const QString& slashed)
{
    qsizetype end = slashed.size();
    while (end > 0 && slashed[end - 1] == kSep)
        --end;
    if (end == 0 && !slashed.isEmpty())
        return QString(kSep); // the root stays
    return slashed.left(end);
}

// Trailing separators go first because stat refuses "/a/file/" when "file" is not a folder. Links
// are followed, so a link whose target is gone counts as missing.
bool StatNative(const QString& path, struct stat& st)
{
    const QString native = WithoutTrailingSeparators(path);
    return !native.isEmpty() && ::stat(QFile::encodeName(native).constData(), &st) == 0;
}

// The path as it is ('\' is a character of a name here), else with '\' as a separator.
bool Stat(const QString& path, struct stat& st)
{
    if (StatNative(path, st))
        return true;
    return path.contains(QLatin1Char('\\')) && StatNative(ToSlashes(path), st);
}

} // namespace

QString ToSlashes(const QString& path)
{
    QString out = path;
    out.replace(QLatin1Char('\\'), kSep);
    return out;
}

bool CanOpenFile(const QString& path)
{
    // As it is: the decoders open this very name.
    CRegularFile file;
    return file.Open(path);
}

namespace {

// A path without '/' that holds '\' is in Windows form (as old project files and clip shows
// store it): its separators are '\'. In any other path '\' is a character of a name.
bool IsWindowsForm(const QString& path)
{
    return !path.contains(kSep) && path.contains(QLatin1Char('\\'));
}

// The path with '/' separators: a Windows-form path converted, any other as it is.
QString WithSlashSeparators(const QString& path)
{
    return IsWindowsForm(path) ? ToSlashes(path) : path;
}

} // namespace

// "a\b.txt" gives 2, but "/x/a\b.txt" gives 3, since there '\' belongs to the name. The index also
// fits the converted path, because ToSlashes swaps one character for one.
int GetFileNamePos(const QString& path)
{
    const qsizetype pos = path.lastIndexOf(IsWindowsForm(path) ? QLatin1Char('\\') : kSep);
    return pos < 0 ? 0 : int(pos + 1);
}

QString GetFileExt(const QString& path)
{
    const int namePos = GetFileNamePos(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // In "/a.b/c" the dot is at 2 and the name starts at 5, so the dot belongs to a folder.
    // Without a dot the index is -1, which is below any name position. ".profile" has its dot at
    // the name start and yields "profile".
    if (dot < namePos)
        return QString();
    return path.mid(dot + 1);
}

QString ReplaceFileExt(const QString& path, const QString& ext)
{
    const QString slashed = WithSlashSeparators(path);
    const int namePos = GetFileNamePos(slashed);
    const qsizetype dot = slashed.lastIndexOf(QLatin1Char('.'));
    // Only the last extension is replaced: "a.tar.gz" with "zip" becomes "a.tar.zip".
    if (dot < namePos)
        return slashed + QLatin1Char('.') + ext;
    return slashed.left(dot + 1) + ext;
}

bool HasFileStatus(const QString& path)
{
    struct stat st {};
    return Stat(path, st);
}

bool FileExists(const QString& path)
{
    return HasFileStatus(path);
}

bool DirExists(const QString& path)
{
    struct stat st {};
    return Stat(path, st) && S_ISDIR(st.st_mode);
}

bool CreatePath(const QString& path)
{
    struct stat st {};
    if (StatNative(path, st))
        return true;
    const QString slashed = ToSlashes(path);
    if (slashed.isEmpty())
        return false;
    // For "/a/b/c" this makes "/a" and "/a/b", and the step after the loop makes the last folder.
    // The search starts at 1 to pass over the root. The results of mkdir are ignored, as it also
    // fails for folders that already exist; the final status check decides.
    for (qsizetype i = slashed.indexOf(kSep, 1); i > 0; i = slashed.indexOf(kSep, i + 1))
        ::mkdir(QFile::encodeName(slashed.left(i)).constData(), 0777);
    if (!slashed.endsWith(kSep))
        ::mkdir(QFile::encodeName(slashed).constData(), 0777);
    return HasFileStatus(slashed);
}

bool DeleteTree(const QString& path)
{
    // The path as it is when something has that name, else in Windows form.
    struct stat st {};
    const QString asIs = WithoutTrailingSeparators(path);
    // lstat looks at a link itself, so a link with a missing target still counts as a name in use
    // and the '\' conversion is not tried.
    const bool named = !asIs.isEmpty() && ::lstat(QFile::encodeName(asIs).constData(), &st) == 0;
    const QString slashed = named ? asIs : WithoutTrailingSeparators(ToSlashes(path));
    if (slashed.isEmpty() || slashed.size() >= kMaxPath || !slashed.startsWith(kSep))
        return false;
    const std::filesystem::path target(QFile::encodeName(slashed).toStdString());
    // Counted on the normalized path, so "/a/../b" counts as "/b", two parts, and is refused,
    // while "/a/b" has three.
    const std::filesystem::path normal = target.lexically_normal();
    if (std::distance(normal.begin(), normal.end()) < 3) // "/" and "/name" are off limits
        return false;
    std::error_code error;
    // remove_all reports no error when there is nothing to remove, so a missing target has to be
    // turned away here.
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        return false;
    const CWaitCursor cursor;
    std::filesystem::remove_all(target, error);
    // The error of remove_all is read first, because symlink_status writes to the same variable.
    return !error && !std::filesystem::exists(std::filesystem::symlink_status(target, error));
}

QString GetFileNamePart(const QString& path)
{
    return path.mid(GetFileNamePos(path));
}

QString GetFolderPart(const QString& path)
{
    const QString slashed = WithSlashSeparators(path);
    return slashed.left(GetFileNamePos(slashed));
}

QString GetParentFolder(const QString& folder)
{
    // "/a/b/" loses its trailing separator and is then cut after the last one left, giving "/a/".
    // The root gives empty text.
    QString slashed = WithSlashSeparators(folder);
    while (slashed.endsWith(kSep))
        slashed.chop(1);
    return slashed.left(GetFileNamePos(slashed));
}

QString JoinPath(const QString& folder, const QString& name)
{
    const QString base = ToSlashes(folder);
    const QString tail = ToSlashes(name);
    if (base.isEmpty())
        return tail;
    return base.endsWith(kSep) ? base + tail : base + kSep + tail;
}

QString EnsureTrailingBackslash(const QString& path)
{
    const QString slashed = ToSlashes(path);
    if (slashed.isEmpty() || slashed.endsWith(kSep))
        return slashed;
    return slashed + kSep;
}

QString WithTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(kSep))
        return folder;
    return folder + kSep;
}

bool ExtInList(const QString& path, const QString& list)
{
    if (list.isEmpty())
        return true;
    // The added ';' at both ends make only whole entries match: "jp" is looked up as ";jp;" and
    // not found in ";jpg;png;". A path without extension looks for ";;", which needs an empty
    // entry.
    const QString entries = QLatin1Char(';') + list.toLower() + QLatin1Char(';');
    return entries.contains(QLatin1Char(';') + GetFileExt(ToSlashes(path)).toLower() + QLatin1Char(';'));
}

bool PidlExtInList(const QFileInfo& item, const QString& list)
{
    const QString path = item.filePath();
    return !path.isEmpty() && ExtInList(path, list);
}

// Compares text only: links and ".." are not resolved, and the disk is not touched.
bool SamePath(const QString& a, const QString& b)
{
    const QString x = ToSlashes(a);
    const QString y = ToSlashes(b);
    return x.compare(y, PathCase(x, y)) == 0;
}

// Strips the leading folders both paths share, then climbs once for each base folder left. Base
// "/a/b" and path "/a/c/x" lose "/" and "a/", leaving "b/" and "c/x", which gives "../c/x".
QString MakeRelativePath(const QString& baseFolder, const QString& path)
{
    if (baseFolder.isEmpty())
        return QString();
    QString base = EnsureTrailingBackslash(baseFolder);
    QString target = ToSlashes(path);
    const Qt::CaseSensitivity cs = PathCase(base, target);
    bool removed = false;
    for (;;) {
        const qsizetype sep = base.indexOf(kSep);
        if (sep < 0)
            break;
        // The separator is part of the component, so the folder "ab/" does not match a target
        // starting with "abc/".
        const QString component = base.left(sep + 1);
        if (!target.startsWith(component, cs))
            break;
        base.remove(0, sep + 1);
        target.remove(0, sep + 1);
        removed = true;
    }
    if (!removed)
        return QString();
    return QStringLiteral("../").repeated(base.count(kSep)) + target;
}

QString MakeAbsolutePath(const QString& baseFolder, const QString& relativePath)
{
    if (baseFolder.isEmpty())
        return QString();
    QString base = ToSlashes(baseFolder);
    // Without this the first climb would remove just the empty piece after the separator. The root
    // becomes empty text here and gets its '/' back in the final join.
    if (base.endsWith(kSep))
        base.chop(1);
    QString relative = ToSlashes(relativePath);
    const QString up = QStringLiteral("../");
    const qsizetype count = relative.count(up);
    relative.remove(up);
    // Each "../" drops one folder from the base: "/a/b" with "../c/x" becomes "/a" and then
    // "/a/c/x". From "/a" one climb leaves empty text, and a second finds no separator and gives
    // up.
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype sep = base.lastIndexOf(kSep);
        if (sep < 0)
            return QString();
        base.truncate(sep);
    }
    return base + kSep + relative;
}

QString ShortenFileName(const QString& name, int length)
{
    // A negative length is raised to 0, since left() would return the whole text for it.
    QString out = name.left(std::max(length, 0));
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        if (c >= u'a' && c <= u'z')
            ch = QChar(char16_t(c - u'a' + u'A'));
        else if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            ch = QLatin1Char('_');
    }
    return out;
}

bool IsPipePath(const QString& path)
{
    return ToSlashes(path).startsWith(QLatin1String("//./pipe/"), Qt::CaseInsensitive);
}

bool CanCreateOutputFile(const QString& path)
{
    if (IsPipePath(path))
        return true;
    if (path.isEmpty())
        return false;
    // The name as the person chose it: the output is written under this very name.
    const platform::CDescriptor fd(::open(QFile::encodeName(path).constData(),
                       O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    return fd.Get() >= 0;
}

int MaxFileNameBytes(const QString& folder)
{
    const QString native = folder.isEmpty() ? QStringLiteral(".") : folder;
    errno = 0;
    const long limit = ::pathconf(QFile::encodeName(native).constData(), _PC_NAME_MAX);
    // pathconf returns -1 both on failure and when there is no fixed limit; NAME_MAX stands in for
    // both, and for limits of 1 << 20 or more.
    return limit > 0 && limit < 1 << 20 ? int(limit) : NAME_MAX;
}

bool IsFileNameTooLong(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(kSep);
    const QString name = path.mid(slash + 1);
    // The '/' is kept so that "/x" asks about the root; an empty folder would mean the current
    // one.
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    return QFile::encodeName(name).size() > MaxFileNameBytes(folder);
}

QString FitFileNameBytes(const QString& text, int bytes)
{
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one piece, so a cut cannot split it.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, length);
        const int size = int(QFile::encodeName(piece).size());
        // Stops at the first piece that does not fit, even if a later one would, so the result
        // stays a prefix. With UTF-8 names and 4 bytes, "aé€" takes 1 + 2 bytes and stops before
        // the 3 of "€", giving "aé".
        if (used + size > bytes)
            break;
        out += piece;
        used += size;
        i += length;
    }
    return out;
}
