#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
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
    // Hands the link to the desktop's opener (`xdg-open` on PATH, the encoded link as its one
    // argument); call from the GUI thread. False when nothing could be handed on: a refused
    // link, no opener, one that could not be started. True once the opener runs; its answer
    // comes later, from the event loop: when it ends with a failure within kOpenerAnswerTime,
    // `refused` is called. An opener still running by then (a browser in the foreground)
    // took the link.
    static bool OpenUrl(const QUrl& url, std::function<void()> refused);
};

// How long the desktop's opener has to tell that it could not open a link.
inline constexpr std::chrono::milliseconds kOpenerAnswerTime{5000};

// What launches a link in place of the desktop's opener, answering at once whether it was
// taken. Tests install a recorder; an empty function restores the desktop's opener.
// Returns the one that was installed before.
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
