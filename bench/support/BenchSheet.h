#pragma once
// Start-up of the slide settings sheet benchmarks.

#include "core/AppModelHooks.h"
#include "platform/ProgramDir.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace benchsheet {

// Runs the benchmarks with what the sheet needs: widgets off screen, SDL's dummy sound output
// (the sheet's preview plays without a sound card), the program folder for the language pack
// and the effect plug-ins, and the application's model hooks.
inline int RunBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    InstallAppModelHooks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsheet
