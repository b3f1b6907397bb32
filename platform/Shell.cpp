#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace platform {
namespace {

std::mutex g_openerLock;
UrlOpener g_opener;

} // namespace

bool CDesktopHandOver::IsAllowed(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return true;
    if (scheme == QLatin1String("file"))
        return url.isLocalFile() && url.host().isEmpty() && !url.toLocalFile().isEmpty();
    return false;
}

bool CDesktopHandOver::OpenUrl(const QUrl& url)
{
    if (!IsAllowed(url))
        return false;
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_openerLock);
        opener = g_opener;
    }
    if (opener)
        return opener(url);
    return QDesktopServices::openUrl(url);
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    std::lock_guard<std::mutex> lock(g_openerLock);
    UrlOpener previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

bool MoveToTrash(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QFile::moveToTrash(path);
}

QString GetSpecialFolder(SpecialFolder kind)
{
    QStandardPaths::StandardLocation location = QStandardPaths::DocumentsLocation;
    switch (kind) {
    case SpecialFolder::Pictures: location = QStandardPaths::PicturesLocation; break;
    case SpecialFolder::Music: location = QStandardPaths::MusicLocation; break;
    case SpecialFolder::Documents: location = QStandardPaths::DocumentsLocation; break;
    case SpecialFolder::LocalAppData: location = QStandardPaths::GenericDataLocation; break;
    case SpecialFolder::Temp: location = QStandardPaths::TempLocation; break;
    }
    const QString dir = QStandardPaths::writableLocation(location);
    return dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

} // namespace platform
