#pragma once
// Every address and file the program hands to the desktop goes through here. When the
// desktop refuses it (no browser, mail program or viewer can be started) the person is
// told in a box that names the address or path as selectable text, so it can be copied
// and opened by hand. Nothing is said when the desktop took it.
//
// The desktop answers a few seconds later at most: the calls return at once, and a refusal
// that comes later is told then, over the window that asked (or the active one, should that
// have gone). Call from the GUI thread.
#include <QString>
#include <QUrl>

class QWidget;

// Texts of the box told when an address or file was not opened; 0 takes the general one.
struct DesktopRefusalTexts {
    unsigned refused = 0;
    unsigned caption = 0;
};

class CDesktopOpen {
public:
    using Texts = DesktopRefusalTexts;

    // A web page, a mail address or a local file. True when it was handed to the desktop;
    // false, after telling the person, when it could not be; a link of any other kind is
    // never handed on.
    static bool Open(QWidget* parent, const QUrl& target, Texts texts = {});
    // A local file or folder with its default program; one that is not there is named as
    // missing and not handed on.
    static bool OpenFile(QWidget* parent, const QString& path, Texts texts = {});

private:
    static bool HandOver(QWidget* parent, const QUrl& url, unsigned text, const QString& shown, unsigned caption);
    static void Tell(QWidget* parent, unsigned text, const QString& shown, unsigned caption);
};

inline bool OpenOnDesktop(QWidget* parent, const QUrl& target)
{
    return CDesktopOpen::Open(parent, target);
}

inline bool OpenFileOnDesktop(QWidget* parent, const QString& path, CDesktopOpen::Texts texts = {})
{
    return CDesktopOpen::OpenFile(parent, path, texts);
}

// Opens the program's web page of that name (MakeWebPageAddress) in the browser; an empty
// page does nothing and says nothing. False when nothing was handed to the desktop.
bool OpenWebPage(QWidget* parent, const QString& page);
// OpenWebPage with the page named by that UI text; nothing when the text is missing.
bool OpenWebPageById(QWidget* parent, unsigned textId);
