/*
 * Answers with the override if one is set, else with the executable's folder; g_lock guards the
 * override.
 */
#include "platform/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace platform {
namespace {
std::mutex g_lock;
QString g_override;
}

QString ProgramDir()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_override.isEmpty())
            return g_override;
    }
    // Qt gives an empty path while no application object exists; /proc/self/exe then serves, less
    // its last component.
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return QDir::cleanPath(dir);
}

void SetProgramDirForTests(const QString& dir)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_override = QDir::cleanPath(dir);
}

} // namespace platform
