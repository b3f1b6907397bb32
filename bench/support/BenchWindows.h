#pragma once
// Start-up of the benchmarks of windows.

#include "core/AppModelHooks.h"
#include "platform/ProgramDir.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace benchwindows {

// Runs the benchmarks with widgets off screen and silent sound, the program's own settings
// names, the program folder for the language pack and the effect plug-ins, and the
// application's model hooks.
inline int RunBenchmarks(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnolt"));
    QApplication::setApplicationName(QStringLiteral("QuillaryBench"));
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    InstallAppModelHooks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchwindows
