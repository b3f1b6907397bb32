/*
 * Keeps one process-wide implementation each of the save dialog and the file browser, and reaches
 * them through plain functions that give an empty result while none is installed. The setters take
 * ownership, so a pointer from a getter is valid only until the next set call for that service.
 */
#include "core/ControlServices.h"

#include "util/Folders.h"
#include "util/PathUtil.h"

#include <QtGlobal>

namespace {

// The holder is a function-local static, built on the first call, so a service can be registered
// even during another file's static initialisation.
std::unique_ptr<IControlServices>& ControlServices()
{
    static std::unique_ptr<IControlServices> services;
    return services;
}

std::unique_ptr<ISideBarServices>& SideBarServices()
{
    static std::unique_ptr<ISideBarServices> services;
    return services;
}

} // namespace

void SetControlServices(std::unique_ptr<IControlServices> services)
{
    ControlServices() = std::move(services);
}

IControlServices* GetControlServices()
{
    return ControlServices().get();
}

void SetSideBarServices(std::unique_ptr<ISideBarServices> services)
{
    SideBarServices() = std::move(services);
}

ISideBarServices* GetSideBarServices()
{
    return SideBarServices().get();
}

QString AskSaveFileOfType(const QString& extension, const QString& typeText, const QString& defaultExtension,
                          unsigned flags)
{
    if (IControlServices* services = GetControlServices())
        return services->AskSaveFileOfType(extension, typeText, defaultExtension, flags);
    return QString();
}

int BrowseFilesInUserFolder(int folderKind, const QStringList& extensions, const QStringList& descriptions,
                            QStringList& files)
{
    ISideBarServices* services = GetSideBarServices();
    if (!services)
        return 0;
    QString folder;
    GetUserFolder(folderKind, folder, true);
    const QStringList chosen = services->BrowseFiles(folder, extensions, descriptions);
    // Cancelling returns before the remembered folder is changed, and files keeps whatever the
    // caller had in it.
    if (chosen.isEmpty())
        return 0;
    SetUserFolder(folderKind, GetFolderPart(chosen.first()));
    files += chosen;
    return static_cast<int>(chosen.size());
}
