// Shared test entry: every test process gets its own private profile, data, cache and
// runtime folders below the build tree's testenv/, the offscreen Qt platform, no sound
// device and no D-Bus session.
#include "platform/ExceptionGuard.h"
#include "platform/ProgramDir.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

QString BaseDir()
{
    return QStringLiteral(QUILLARY_TEST_ENV_DIR);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("QUILLARY_SOURCE_DIR", QUILLARY_TEST_SOURCE_DIR, 0);
    setenv("QUILLARY_BIN_DIR", QUILLARY_TEST_BIN_DIR, 0);
    QDir().mkpath(BaseDir());
    QTemporaryDir home(QDir::cleanPath(BaseDir()) + QStringLiteral("/proc-XXXXXX"));
    if (!home.isValid())
        return 2;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME", "TMPDIR"}) {
        const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv(var, QFile::encodeName(dir).constData(), 1);
    }

    // The events of the tests are handled as the program's are.
    platform::GuardedApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnolt"));
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    if (const char* bin = std::getenv("QUILLARY_BIN_DIR"))
        platform::SetProgramDirForTests(QString::fromLocal8Bit(bin));
    return RUN_ALL_TESTS();
}
