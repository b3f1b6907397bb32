/*
 * Plugs the control library's file dialogs into the service interfaces of the project layer
 * through two small adapters, whose ownership passes to those services.
 */
#include "app/FileServices.h"

#include "controls/FileDialogs.h"
#include "core/ControlServices.h"

namespace {

class CControlFileServices : public IControlServices {
public:
    QString AskSaveFileOfType(const QString& extension, const QString& typeText, const QString& defaultExtension,
                              unsigned) override
    {
        // The :: picks the free function; the plain name would find this method again.
        return ::AskSaveFileOfType(extension, typeText, defaultExtension, QString());
    }
};

class CBrowseFileServices : public ISideBarServices {
public:
    QStringList BrowseFiles(const QString& startFolder, const QStringList& extensions,
                            const QStringList& descriptions) override
    {
        QStringList paths;
        AskOpenFiles(extensions, descriptions, paths, true, startFolder);
        // Stays empty when the dialog adds no path.
        return paths;
    }
};

} // namespace

void InstallFileServices()
{
    SetControlServices(std::make_unique<CControlFileServices>());
    SetSideBarServices(std::make_unique<CBrowseFileServices>());
}
