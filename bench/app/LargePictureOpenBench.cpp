// A project of one picture slide opened in the main window with the timeline current, until
// the timeline shows the slide's thumbnail, then three frames of its video rendered at
// 720 x 576: a small photo, and a 520 KB RGBA PNG of 11585 x 11585 (134 megapixels) whose
// every decode inflates 537 MB. "thumb_decodes" counts the files the thumbnail cache decoded
// itself (none when it takes the picture the preview's slide holds); "peak_MB" is the most
// held at once beyond what the process held before the turn.
#include "app/KestrovaApp.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/PanelMgr.h"
#include "app/ShellServices.h"
#include "bench/support/BenchPeakFromNow.h"
#include "bench/support/BenchPhoto.h"
#include "bench/support/BenchMainWindow.h"
#include "bench/support/BenchWindows.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "media/ThumbCache.h"
#include "tests/media/LargePictures.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using largepictures::Bytes;

// A project of one slide of the picture, both written under a name of the turn's own, so
// that no thumbnail of an earlier turn is cached.
QString WriteProject(const QTemporaryDir& dir, const Bytes& picture, const char* extension, int turn, QString* path)
{
    *path = dir.filePath(QStringLiteral("picture%1.%2").arg(turn).arg(QLatin1String(extension)));
    if (!fixtures::WriteFile(*path, picture))
        return {};
    const QString project = dir.filePath(QStringLiteral("project%1.ovt").arg(turn));
    CMainDoc document(false);
    document.OnNewDocument();
    document.GetProject().GetAlbum(0)->AddItemSlide(CImage(*path));
    return document.OnSaveDocument(project) ? project : QString();
}

void BM_OpenInTimelineAndRender(benchmark::State& state, const std::function<Bytes()>& make, const char* extension)
{
    const Bytes picture = make();
    QTemporaryDir dir;
    const std::unique_ptr<CKestrovaApp> app = benchwindows::StartMainWindow();
    if (!app)
        return state.SkipWithError("the main window did not come up");
    CPanelMain* panel = benchwindows::ShowTimeline(*app);
    CExtThumbCache& thumbs = GetExtThumbCache();
    double peak = 0.0;
    int decodes = 0;
    int turn = 0;
    bool rendered = false;
    for (auto _ : state) {
        state.PauseTiming();
        QString path;
        const QString project = WriteProject(dir, picture, extension, turn++, &path);
        if (project.isEmpty()) {
            state.SkipWithError("cannot write the project");
            break;
        }
        const int before = thumbs.GetDecodeCount();
        const double base = benchmemory::StartPeakFromNow();
        state.ResumeTiming();
        if (!benchwindows::OpenAndRenderThreeFrames(*app, *panel, thumbs, project, path, rendered)) {
            state.SkipWithError("the project did not open");
            break;
        }
        state.PauseTiming();
        peak = std::max(peak, benchmemory::PeakMegabytes() - base);
        decodes = std::max(decodes, thumbs.GetDecodeCount() - before);
        app->OnFileNew();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["thumb_decodes"] = decodes;
    state.counters["rendered"] = rendered;
    state.counters["peak_MB"] = peak;
    app->GetDocument()->SetModifiedFlag(false);
    app->ExitInstance();
    GetShellServices() = CShellServices();
}

} // namespace

BENCHMARK_CAPTURE(BM_OpenInTimelineAndRender, small_photo, [] { return MakePhoto(640, 480); }, "jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenInTimelineAndRender, rgba_png_134mp,
                  [] { return largepictures::PngOfOneColour(11585, 8, 6, 0x80); }, "png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv)
{
    return benchwindows::RunBenchmarks(argc, argv);
}
