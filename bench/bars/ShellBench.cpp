// The import bar's file browser on a folder of 5,000 photos: listing the folder in the
// details view (target: within 500 ms), and the tile view, whose thumbnails come from the
// worker while the GUI thread goes on: the time to show the tiles, and the longest time the
// event loop was held while the first 300 thumbnails arrived. Then a folder of 5,000 items of
// every kind (pictures, clips, sounds, texts, files known only by their content, links),
// listed and drawn with each item's icon in the details view.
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

// Every kind of item, a fifth of them known only by their content.
struct MixedFolder {
    QTemporaryDir dir;
    MixedFolder()
    {
        const std::vector<uint8_t> photo = MakePhoto(64, 48);
        const QByteArray bytes(reinterpret_cast<const char*>(photo.data()), qsizetype(photo.size()));
        const char* endings[] = {".jpg", ".mp4", ".wav", ".txt", ""};
        for (int i = 0; i < kPhotos; ++i) {
            const QString name = dir.filePath(QStringLiteral("item %1%2").arg(i).arg(QLatin1String(endings[i % 5])));
            if (i % 50 == 49) {
                QFile::link(dir.filePath(QStringLiteral("item 0.jpg")), name);
                continue;
            }
            QFile f(name);
            if (f.open(QIODevice::WriteOnly))
                f.write(i % 5 == 2 ? QByteArray("RIFF") : i % 5 == 3 ? QByteArray("some text\n") : bytes);
        }
    }
};

void BM_ListMixedFolderWithIcons(benchmark::State& state)
{
    static MixedFolder folder;
    CCtrlShellFile pane;
    pane.SetFilterIndex(0);
    pane.resize(800, 2000); // about a hundred rows drawn
    pane.show();
    for (auto _ : state) {
        pane.SetFolder(folder.dir.path());
        pane.repaint();
        QApplication::processEvents();
        benchmark::DoNotOptimize(pane.Entries().size());
        pane.SetFolder(QString());
    }
    state.counters["items"] = double(kPhotos);
}
BENCHMARK(BM_ListMixedFolderWithIcons)->Unit(benchmark::kMillisecond)->Iterations(5);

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
