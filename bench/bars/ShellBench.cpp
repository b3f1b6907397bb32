// The import bar's file browser on a folder of 5,000 photos: listing the folder in the
// details view (target: within 500 ms), and the tile view, whose thumbnails come from the
// worker while the GUI thread goes on: the time to show the tiles, and the longest time the
// event loop was held while the first 300 thumbnails arrived.
#include "bench/support/BenchPhoto.h"
#include "bars/CtrlShell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kPhotos = 5000;

struct Folder {
    QTemporaryDir dir;
    Folder()
    {
        const std::vector<uint8_t> bytes = MakePhoto(640, 480);
        for (int i = 0; i < kPhotos; ++i) {
            QFile f(dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
            if (f.open(QIODevice::WriteOnly))
                f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        }
    }
};

Folder& Photos()
{
    static Folder folder;
    return folder;
}

void BM_ListFolder(benchmark::State& state)
{
    CCtrlShellFile pane;
    pane.resize(800, 400);
    pane.show();
    for (auto _ : state) {
        pane.SetFolder(Photos().dir.path());
        QApplication::processEvents();
        benchmark::DoNotOptimize(pane.Entries().size());
        pane.SetFolder(QString());
    }
    state.counters["items"] = double(kPhotos);
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TilesWithoutBlocking(benchmark::State& state)
{
    constexpr int kWanted = 300;
    double longestStallMs = 0;
    for (auto _ : state) {
        CCtrlShellFile pane;
        pane.resize(800, 400);
        pane.show();
        pane.SetTileView(true);
        pane.SetFolder(Photos().dir.path());
        QApplication::processEvents();
        QElapsedTimer stall;
        stall.start();
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            longestStallMs = std::max(longestStallMs, double(stall.nsecsElapsed()) / 1e6);
            stall.restart();
            int done = 0;
            for (int row = 0; row < kWanted; ++row)
                done += pane.TileImage(row) > CCtrlShellFile::kImageFailed ? 1 : 0;
            if (done == kWanted)
                break;
        }
    }
    state.counters["longest_gui_stall_ms"] = longestStallMs;
}
BENCHMARK(BM_TilesWithoutBlocking)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
