/*
 * Hands addresses and files to the desktop and shows a warning box when that fails. Open sorts the
 * target: a kind that is not allowed is refused at once, a local file goes to OpenFile, and the
 * rest goes to HandOver, where OpenFile also sends the paths that exist. HandOver gives the
 * platform a callback that shows the box for a late refusal, and runs it directly for an immediate
 * one. The web page functions build an address first and then take the same way.
 */
#include "controls/DesktopOpen.h"

#include "controls/MsgBox.h"
#include "platform/Shell.h"
#include "util/UiText.h"
#include "util/WebLink.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

constexpr unsigned kTextTitle = 0xE000;
constexpr unsigned kTextAddressRefused = 10762;
constexpr unsigned kTextFileRefused = 10763;
constexpr unsigned kTextFileMissing = 10764;
constexpr unsigned kTextLinkKind = 10765;

} // namespace

void CDesktopOpen::Tell(QWidget* parent, unsigned text, const QString& shown, unsigned caption)
{
    CCtrlMsgBox box(parent, FormatUiText(text, shown), LoadUiText(caption ? caption : kTextTitle),
                    MB_OK | MB_ICONWARNING);
    // The address or path can be selected and copied out of the box.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.Run();
}

bool CDesktopOpen::HandOver(QWidget* parent, const QUrl& url, unsigned text, const QString& shown, unsigned caption)
{
    // The desktop may answer after the window that asked has gone.
    const QPointer<QWidget> owner(parent);
    // Everything is captured by value, because HandOver may have returned and its arguments may be
    // gone when this runs.
    const auto tell = [owner, text, shown, caption] {
        Tell(owner ? owner.data() : QApplication::activeWindow(), text, shown, caption);
    };
    if (platform::CDesktopHandOver::OpenUrl(url, tell))
        return true;
    tell();
    return false;
}

bool CDesktopOpen::Open(QWidget* parent, const QUrl& target, Texts texts)
{
    const QString shown = target.toString();
    if (!platform::CDesktopHandOver::IsAllowed(target)) {
        Tell(parent, kTextLinkKind, shown, texts.caption);
        return false;
    }
    if (target.isLocalFile())
        return OpenFile(parent, target.toLocalFile(), texts);
    return HandOver(parent, target, texts.refused ? texts.refused : kTextAddressRefused, shown, texts.caption);
}

bool CDesktopOpen::OpenFile(QWidget* parent, const QString& path, Texts texts)
{
    const QFileInfo info(path);
    // A relative path is shown in full, so that the box names the real place; an empty one stays
    // empty instead of being resolved.
    const QString shown = QDir::toNativeSeparators(path.isEmpty() ? path : info.absoluteFilePath());
    // exists() follows symbolic links, so a link whose target is gone counts as missing.
    if (path.isEmpty() || !info.exists()) {
        Tell(parent, kTextFileMissing, shown, texts.caption);
        return false;
    }
    return HandOver(parent, QUrl::fromLocalFile(info.absoluteFilePath()),
                    texts.refused ? texts.refused : kTextFileRefused, shown, texts.caption);
}

bool OpenWebPage(QWidget* parent, const QString& page)
{
    if (page.isEmpty())
        return false;
    const QUrl url = MakeWebPageUrl(page);
    // A malformed address is only logged; no box appears, unlike a refusal by the desktop.
    if (!url.isValid()) {
        qWarning("Web page address is not valid: %s", qPrintable(url.errorString()));
        return false;
    }
    return OpenOnDesktop(parent, url);
}

bool OpenWebPageById(QWidget* parent, unsigned textId)
{
    const QString page = LoadUiText(textId);
    return page.isEmpty() ? false : OpenWebPage(parent, page);
}
