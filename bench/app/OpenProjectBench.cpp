// Opening a project of many picture slides (each picture a file of its own) through the main
// window, until the window has shown it: with the thumbnail list current and with the
// timeline current. Beside them the document alone reads the same file, so the window's own
// share is the difference (target: within 1 s for 10,000 slides, and linear in the slides).
// Also a project of one slide with 50,000 or 100,000 pan-and-zoom keyframes opened in the
// timeline (target: linear in the keyframes), and the peak memory of the program with a
// project of 10,000 or 20,000 slides that all show one picture of 2 KB opened in the
// timeline, its thumbnails made (target: 250 MB for 10,000; one slide gives the program's
// own share).
#include "app/KestrovaApp.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/PanelMgr.h"
#include "app/ShellServices.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "bench/support/BenchKeyframes.h"
#include "bench/support/BenchMemory.h"
#include "bench/support/BenchMainWindow.h"
#include "bench/support/BenchWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace {

// A project saved once per kind and size and kept for the run: fill puts what it holds, its
// media written into the folder given, into the first album.
QString SavedProject(const char* kind, int size, const std::function<void(CAlbum&, const QTemporaryDir&)>& fill)
{
    static std::map<std::pair<QString, int>, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[{QLatin1String(kind), size}];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        CMainDoc doc(false);
        doc.OnNewDocument();
        CProject& project = doc.GetProject();
        project.SuspendNotifications();
        if (CAlbum* album = project.GetAlbum(0))
            fill(*album, *dir);
        project.ResumeNotifications();
        doc.OnSaveDocument(dir->filePath(QStringLiteral("project.ovt")));
    }
    return dir->filePath(QStringLiteral("project.ovt"));
}

// `slides` picture slides, each picture a file of its own.
QString Project(int slides)
{
    return SavedProject("pictures", slides, [slides](CAlbum& album, const QTemporaryDir& dir) {
        for (int i = 0; i < slides; ++i) {
            const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("\xFF\xD8\xFF\xD9", 4);
            album.AddItemSlide(CImage(path));
        }
    });
}

// One picture slide with `keyframes` pan-and-zoom keyframes.
QString KeyframesProject(int keyframes)
{
    return SavedProject("keyframes", keyframes, [keyframes](CAlbum& album, const QTemporaryDir& dir) {
        const QString picture = dir.filePath(QStringLiteral("photo.png"));
        benchkeys::SaveSmallPicture(picture);
        CImage item(picture);
        item.SetKeyframes(benchkeys::EvenKeyframes(keyframes));
        album.AddItemSlide(item);
    });
}

// `slides` slides that all show one picture of about 2 KB.
QString SharedPictureProject(int slides)
{
    return SavedProject("shared", slides, [slides](CAlbum& album, const QTemporaryDir& dir) {
        const QString picture = dir.filePath(QStringLiteral("photo.jpg"));
        QImage image(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x, y * 2, 128));
        image.save(picture, "JPG", 50);
        for (int i = 0; i < slides; ++i)
            album.AddItemSlide(CImage(picture));
    });
}

void BM_ReadDocument(benchmark::State& state)
{
    const QString path = Project(int(state.range(0)));
    for (auto _ : state) {
        CMainDoc doc(false);
        if (!doc.OnOpenDocument(path))
            state.SkipWithError("the project was not read");
    }
    state.SetComplexityN(state.range(0));
}

// Opens the project of that many slides in the main window, the thumbnail list or the
// timeline current, and paints the window once it has; with settle, also waits that long for
// the thumbnails and reports the peak memory of the turns.
void OpenInMainWindow(benchmark::State& state, const QString& path, int slides, bool timeline, int settleMs = 0)
{
    const std::unique_ptr<CKestrovaApp> app = benchwindows::StartMainWindow();
    if (!app)
        return state.SkipWithError("the main window did not come up");
    QApplication::processEvents();
    CPanelMain* panel = app->GetMainView()->GetPanelMgr()->GetMainPanel();
    if (timeline)
        panel->ShowTimeline();
    double peak = 0.0;
    for (auto _ : state) {
        benchmemory::ResetPeak();
        const bool opened = app->OpenDocumentFile(path);
        QApplication::processEvents();
        benchmark::DoNotOptimize(app->GetMainFrame()->grab());
        if (settleMs > 0) {
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < settleMs)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            benchmark::DoNotOptimize(app->GetMainFrame()->grab());
            peak = std::max(peak, benchmemory::PeakMegabytes());
        }
        if (!opened || panel->GetCurrentList()->GetCount() != slides) {
            state.SkipWithError("the project is not shown whole");
            break;
        }
        state.PauseTiming();
        // The next turn opens a project that is not loaded yet.
        app->OnFileNew();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    if (settleMs > 0)
        state.counters["peak_MB"] = peak;
    app->GetDocument()->SetModifiedFlag(false);
    app->ExitInstance();
    GetShellServices() = CShellServices();
}

void BM_OpenInThumbnails(benchmark::State& state)
{
    OpenInMainWindow(state, Project(int(state.range(0))), int(state.range(0)), false);
}

void BM_OpenInTimeline(benchmark::State& state)
{
    OpenInMainWindow(state, Project(int(state.range(0))), int(state.range(0)), true);
}

void BM_SharedPictureInTimelineMemory(benchmark::State& state)
{
    OpenInMainWindow(state, SharedPictureProject(int(state.range(0))), int(state.range(0)), true, 3000);
}

void BM_OpenKeyframesInTimeline(benchmark::State& state)
{
    OpenInMainWindow(state, KeyframesProject(int(state.range(0))), 1, true);
}

} // namespace

BENCHMARK(BM_ReadDocument)->Arg(2500)->Arg(10000)->Arg(40000)->Arg(100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenInThumbnails)->Arg(2500)->Arg(10000)->Arg(40000)->Arg(100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenInTimeline)->Arg(2500)->Arg(10000)->Arg(40000)->Arg(100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SharedPictureInTimelineMemory)->Arg(1)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_OpenKeyframesInTimeline)->Arg(50000)->Arg(100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    return benchwindows::RunBenchmarks(argc, argv);
}
