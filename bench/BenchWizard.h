#pragma once
// Start-up of the wizard benchmarks.

#include "core/AppModelHooks.h"
#include "platform/ProgramDir.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace benchwizard {

// Runs the benchmarks with widgets off screen, the program's own settings names, the program
// folder for the language pack and the effect plug-ins, and the application's model hooks.
inline int RunBenchmarks(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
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

} // namespace benchwizard
