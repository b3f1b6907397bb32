/*
 * Turns a plug-in folder into the absolute paths of its shared libraries; a folder that does not
 * exist lists nothing either.
 */
#include "output/PluginFolder.h"

#include <QDir>

QStringList ListPluginLibraries(const QString& folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return {};
    const QDir dir(folder);
    QStringList paths;
    for (const QString& name : dir.entryList({QStringLiteral("*.so")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        paths << dir.absoluteFilePath(name);
    return paths;
}
