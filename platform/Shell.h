#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class CDesktopOpen;

namespace platform {

// The hand-over of a link to the desktop. Only the program's open helper (CDesktopOpen)
// reaches it, so that a refusal is always told to the person.
class CDesktopHandOver {
    friend class ::CDesktopOpen;

    // Web pages (http, https), mail (mailto) and local files; any other scheme is refused
    // and nothing is launched.
    static bool IsAllowed(const QUrl& url);
    // Whether the desktop took the link; false, launching nothing, for a refused one.
    static bool OpenUrl(const QUrl& url);
};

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
