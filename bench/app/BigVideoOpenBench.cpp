// A project of one slide opened in the main window with the timeline current, until the
// timeline shows the slide's thumbnail, then three frames of its video rendered at 720 x 576:
// a small photo, and a 1 MB H.264 clip of 8192 x 8192 (ten frames). "opens" and
// "first_frames" count the video files the process opened and decoded to their first frame
// in the turn; "peak_MB" is the whole program's resident high-water mark.
#include "app/KestrovaApp.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/PanelMgr.h"
#include "app/ShellServices.h"
#include "bench/support/BenchFfmpeg.h"
#include "bench/support/BenchMainWindow.h"
#include "bench/support/BenchMemory.h"
#include "bench/support/BenchPhoto.h"
#include "bench/support/BenchWindows.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "media/FfVideoReader.h"
#include "media/ThumbCache.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Writes the slide's file as the turn's own name (so that nothing of an earlier turn is
// cached); false when it cannot.
using MakeMedia = std::function<bool(const QString& path)>;

bool WritePhoto(const QString& path)
{
    const auto bytes = MakePhoto(640, 480);
    QFile f(path);
    return f.open(QIODevice::WriteOnly)
        && f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

bool CopyBigClip(const QString& path)
{
    static const QTemporaryDir made;
    static const QString clip = [] {
        const QString out = made.filePath(QStringLiteral("big8192.mp4"));
        const bool ok = RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=8192x8192:rate=5", "-t", "2", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p", out},
                                  600000);
        return ok ? out : QString();
    }();
    return !clip.isEmpty() && QFile::copy(clip, path);
}

QString WriteProject(const QTemporaryDir& dir, const MakeMedia& make, bool video, const char* extension, int turn,
                     QString* path)
{
    *path = dir.filePath(QStringLiteral("media%1.%2").arg(turn).arg(QLatin1String(extension)));
    if (!make(*path))
        return {};
    const QString project = dir.filePath(QStringLiteral("project%1.ovt").arg(turn));
    CMainDoc document(false);
    document.OnNewDocument();
    CSlide slide;
    if (video)
        slide.AddItem(CVideo(*path));
    else
        slide.AddItem(CImage(*path));
    document.GetProject().GetAlbum(0)->AddSlide(slide);
    return document.OnSaveDocument(project) ? project : QString();
}

void BM_OpenInTimelineAndRender(benchmark::State& state, const MakeMedia& make, bool video, const char* extension)
{
    QTemporaryDir dir;
    const std::unique_ptr<CKestrovaApp> app = benchwindows::StartMainWindow();
    if (!app)
        return state.SkipWithError("the main window did not come up");
    CPanelMain* panel = benchwindows::ShowTimeline(*app);
    CExtThumbCache& thumbs = GetExtThumbCache();
    CFfVideoReader::Counts& counts = CFfVideoReader::ProcessCounts();
    int64_t opens = 0;
    int64_t firstFrames = 0;
    int turn = 0;
    bool rendered = false;
    for (auto _ : state) {
        state.PauseTiming();
        QString path;
        const QString project = WriteProject(dir, make, video, extension, turn++, &path);
        if (project.isEmpty()) {
            state.SkipWithError("cannot write the project");
            break;
        }
        const int64_t opensBefore = counts.opens, firstBefore = counts.firstFrames;
        state.ResumeTiming();
        if (!benchwindows::OpenAndRenderThreeFrames(*app, *panel, thumbs, project, path, rendered)) {
            state.SkipWithError("the project did not open");
            break;
        }
        state.PauseTiming();
        opens = std::max(opens, counts.opens - opensBefore);
        firstFrames = std::max(firstFrames, counts.firstFrames - firstBefore);
        app->OnFileNew();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["opens"] = double(opens);
    state.counters["first_frames"] = double(firstFrames);
    state.counters["rendered"] = rendered;
    state.counters["peak_MB"] = benchmemory::PeakMegabytes();
    app->GetDocument()->SetModifiedFlag(false);
    app->ExitInstance();
    GetShellServices() = CShellServices();
}

} // namespace

BENCHMARK_CAPTURE(BM_OpenInTimelineAndRender, small_photo, WritePhoto, false, "jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenInTimelineAndRender, h264_8192, CopyBigClip, true, "mp4")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv)
{
    return benchwindows::RunBenchmarks(argc, argv);
}
