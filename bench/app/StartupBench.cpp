// From the program's start to a usable main window (target: within 1 s), splash aside: the
// application object brings up the language pack, the profile, the document and the main
// window with its panels and the side-bar band, and the window has been shown and painted.
#include "app/KestrovaApp.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/ShellServices.h"
#include "app/SideBars.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_StartToMainWindow(benchmark::State& state)
{
    InstallSideBars();
    CMainView::SetStartupTipsPending(false);
    for (auto _ : state) {
        CKestrovaApp::Options options;
        options.startUpdateCheck = [] {};
        options.stopUpdateCheck = [] {};
        options.exporterNames = QStringList();
        CKestrovaApp app(std::move(options));
        const bool up = app.InitInstance({});
        QApplication::processEvents();
        if (!up || !app.GetMainFrame() || !app.GetMainFrame()->isVisible())
            state.SkipWithError("the main window did not come up");
        benchmark::DoNotOptimize(app.GetMainFrame()->grab());
        state.PauseTiming();
        app.GetDocument()->SetModifiedFlag(false);
        app.ExitInstance();
        state.ResumeTiming();
    }
    GetShellServices() = CShellServices();
}
BENCHMARK(BM_StartToMainWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnolt"));
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
