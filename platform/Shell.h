#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

// Hands a link to the desktop: web pages (http, https), mail (mailto) and local files.
// Any other scheme is refused and nothing is launched. Returns whether the desktop took it.
bool OpenUrl(const QUrl& url);

// Opens a local file or folder with its default application.
bool OpenLocalFile(const QString& path);

// What actually launches a link. Tests install a recorder; an empty function restores
// the desktop opener. Returns the opener that was installed before.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener SetUrlOpener(UrlOpener opener);

// Moves a file or folder to the user's bin. False when it could not be moved.
bool MoveToTrash(const QString& path);

enum class SpecialFolder {
    Pictures,
    Music,
    Documents,
    LocalAppData, // per-user application data (not roaming)
    Temp,
};

// Current location of a special folder, '/' separated, without a trailing '/'.
// Empty when the desktop does not know one.
QString GetSpecialFolder(SpecialFolder kind);

} // namespace platform
