#pragma once
// What the targets that drive the program's windows share: the application of FuzzApp.h, made
// on the first input, with the model's hooks and the plug-ins of the program folder; an event
// loop run until a condition holds.
//
// The effect plug-ins are loaded once more and never unloaded: libFuzzer reads the coverage
// counters of every instrumented library it has seen, and a plug-in unloaded when the last
// effect manager goes would leave them in unmapped memory.
#include "FuzzApp.h"

#include "core/AppModelHooks.h"
#include "util/Folders.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <functional>

#include <dlfcn.h>

namespace guifuzz {

inline void EnsureApplication()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    FuzzApp::Get();
    InstallAppModelHooks();
    QString plugins;
    GetProgramFolder(kProgramPlugins, plugins);
    for (const QString& name : QDir(plugins).entryList({QStringLiteral("*.so")}, QDir::Files))
        dlopen(QFile::encodeName(QDir(plugins).filePath(name)).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

// Runs the event loop until the condition holds or the time is up; whether it holds.
inline bool RunUntil(const std::function<bool()>& condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    for (;;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
}

} // namespace guifuzz
