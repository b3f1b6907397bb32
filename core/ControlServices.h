#pragma once
// What the project layer needs of the control library and the side bars: the one-type save
// dialog and the open-file browser on the remembered user folders (the message box is
// util/MsgBoxService.h). The upper layers register their implementations at start-up;
// tests register fakes.
#include "util/MsgBoxService.h"

#include <QString>
#include <QStringList>

#include <memory>

class IControlServices {
public:
    virtual ~IControlServices() = default;
    // A save dialog offering one file type; the chosen path, empty when cancelled.
    virtual QString AskSaveFileOfType(const QString& extension, const QString& typeText,
                                      const QString& defaultExtension, unsigned flags) = 0;
};

class ISideBarServices {
public:
    virtual ~ISideBarServices() = default;
    // An open-file dialog with multiple selection that starts in the folder and offers the
    // types (each a ';'-separated extension list with its description); the chosen paths,
    // none when cancelled.
    virtual QStringList BrowseFiles(const QString& startFolder, const QStringList& extensions,
                                    const QStringList& descriptions) = 0;
};

// Installs the services (replacing earlier ones; null removes them).
void SetControlServices(std::unique_ptr<IControlServices> services);
IControlServices* GetControlServices();
void SetSideBarServices(std::unique_ptr<ISideBarServices> services);
ISideBarServices* GetSideBarServices();

// The save dialog; empty without registered services.
QString AskSaveFileOfType(const QString& extension, const QString& typeText, const QString& defaultExtension,
                          unsigned flags = 0);
// Browses for files of the given types starting in the remembered user folder of the kind
// (created when missing); on success remembers the folder of the first chosen file for that
// kind. Appends the chosen paths to files; the number chosen (0 when cancelled or without
// registered services).
int BrowseFilesInUserFolder(int folderKind, const QStringList& extensions, const QStringList& descriptions,
                            QStringList& files);
