/*
 * Creates the registry on the first call and returns the same one afterwards.
 */
#include "app/ShellServices.h"

#include <QDialog>

CShellServices& GetShellServices()
{
    static CShellServices services;
    return services;
}
