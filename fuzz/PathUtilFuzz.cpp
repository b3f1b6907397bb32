// Path helpers on arbitrary paths (the paths of project files): the first line is a base
// folder, the rest a path.
#include "util/PathUtil.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool Plain(const QString& p)
{
    return p.startsWith(QLatin1Char('/')) && !p.contains(QLatin1String("..")) && !p.contains(QLatin1String("//"))
        && !p.contains(QLatin1Char('\\'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype eol = bytes.indexOf('\n');
    const QString base = QString::fromUtf8(eol < 0 ? QByteArray() : bytes.left(eol));
    const QString path = QString::fromUtf8(eol < 0 ? bytes : bytes.mid(eol + 1));

    // A backslash separates only in a path without '/' (Windows form), which comes back with '/'.
    const bool windowsForm = !path.contains(QLatin1Char('/'));
    Check(GetFolderPart(path) + GetFileNamePart(path) == (windowsForm ? ToSlashes(path) : path));
    const QString ext = GetFileExt(path);
    Check(!ext.contains(QLatin1Char('/')) && (!windowsForm || !ext.contains(QLatin1Char('\\'))));
    const QString replaced = ReplaceFileExt(path, QStringLiteral("mpk"));
    Check(GetFolderPart(replaced) == GetFolderPart(path));
    Check(GetFileExt(replaced) == QStringLiteral("mpk"));
    Check(ShortenFileName(path, 8).size() <= 8);
    ExtInList(path, base);
    IsPipePath(path);
    SamePath(base, path);
    JoinPath(base, path);
    GetParentFolder(path);

    const QString relative = MakeRelativePath(base, path);
    const QString absolute = MakeAbsolutePath(base, relative);
    if (!relative.isEmpty() && Plain(base) && Plain(path))
        Check(absolute == path);
    MakeAbsolutePath(base, path);
    return 0;
}
