#pragma once
// The application object of fuzz targets that use windows or the profile, made as the program
// makes it (offscreen, events handled as the program handles them): a private profile, data
// and cache folder under TMPDIR for the process (removed at exit), and the build tree's
// program folder when QUILLARY_BIN_DIR names it. The application object lives until the
// process ends: singletons made while it ran (fonts, the profile) go at exit, after which its
// clean-up would touch them.
#include "platform/ExceptionGuard.h"
#include "platform/ProgramDir.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

class FuzzApp {
public:
    static FuzzApp& Get()
    {
        static FuzzApp app;
        return app;
    }
    // The process's private folder.
    QString Home() const { return m_home.path(); }

private:
    FuzzApp() : m_home(QDir::tempPath() + QStringLiteral("/quillary-fuzz-XXXXXX"))
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString dir = m_home.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
            QDir().mkpath(dir);
            setenv(var, QFile::encodeName(dir).constData(), 1);
        }
        static QApplication* const app = new platform::GuardedApplication(m_argc, m_argv);
        (void)app;
        QApplication::setOrganizationName(QStringLiteral("Varnolt"));
        QApplication::setApplicationName(QStringLiteral("Quillary"));
        if (const char* bin = std::getenv("QUILLARY_BIN_DIR"))
            platform::SetProgramDirForTests(QString::fromLocal8Bit(bin));
    }

    QTemporaryDir m_home;
    int m_argc = 1;
    char m_name[8] = "fuzzer";
    char* m_argv[2] = {m_name, nullptr};
};
