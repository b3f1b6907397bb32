// The timeline and the overview on large projects: the timeline of an album of 1,000 slides
// opening (the slides into the grid, the preview given the album, the first paint) and one
// repaint of the grid per scroll step, its slowest reported; the overview of a project of
// 100 albums of 100 slides opening (built and painted).
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainTL.h"
#include "app/PanelOvervw.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "bench/support/BenchWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

QString Picture(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(80, 120, 200));
    image.save(path);
    return path;
}

void FillAlbum(CAlbum& album, const QString& picture, int slides)
{
    CSlide slide;
    slide.AddItem(CAlbumItem(picture));
    for (int i = 0; i < slides; ++i)
        album.AddSlide(slide);
}

// The main panel showing the timeline of a current album of 1,000 slides.
struct ThousandSlides {
    ThousandSlides()
    {
        InstallAppModelHooks();
        document.OnNewDocument();
        CAlbum* album = document.GetProject().GetAlbum(0);
        FillAlbum(*album, Picture(dir), 1000);
        document.GetProject().SetCurrentAlbum(album);
        panel.resize(1200, 700);
        panel.show();
        panel.ShowTimeline();
    }
    QTemporaryDir dir;
    CMainDoc document{true};
    CPanelMain panel{nullptr};
};

void BM_TimelineOpens(benchmark::State& state)
{
    ThousandSlides fixture;
    CPanelMainTL& timeline = *fixture.panel.GetTimeline();
    for (auto _ : state) {
        timeline.OnUpdate(kHintReload, nullptr);
        timeline.repaint();
        QApplication::processEvents();
    }
    state.counters["slides"] = double(timeline.Slides().GetCount());
}

void BM_TimelineScrollRepaint(benchmark::State& state)
{
    ThousandSlides fixture;
    CTimeLineGrid& grid = *fixture.panel.GetTimeline()->Grid();
    // Let the worker make the thumbnails the first screens show.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QApplication::processEvents();
    qint64 slowest = 0;
    int column = 0;
    for (auto _ : state) {
        column = (column + 1) % grid.GetColumnCount();
        QElapsedTimer one;
        one.start();
        grid.ScrollToColumn(column);
        grid.viewport()->repaint();
        slowest = std::max(slowest, one.nsecsElapsed());
    }
    state.counters["slowest_ms"] = double(slowest) / 1e6;
}

void BM_OverviewOpens(benchmark::State& state)
{
    InstallAppModelHooks();
    QTemporaryDir dir;
    CMainDoc document(true);
    document.OnNewDocument();
    CProject& project = document.GetProject();
    const QString picture = Picture(dir);
    while (project.GetGroupCount() < 10)
        if (!project.AddNewGroup())
            return state.SkipWithError("no group made");
    for (int g = 0; g < 10; ++g) {
        CAlbumGrp* group = project.GetGroup(g);
        while (group->GetAlbumCount() < 10)
            if (!group->AddNewAlbum())
                return state.SkipWithError("no album made");
        for (int a = 0; a < 10; ++a)
            FillAlbum(*group->GetAlbum(a), picture, 100);
    }
    for (auto _ : state) {
        CPanelOvervw overview(nullptr);
        overview.resize(240, 700);
        overview.show();
        overview.OnUpdate(kHintReload, nullptr);
        overview.repaint();
        QApplication::processEvents();
    }
    state.counters["albums"] = double(project.GetAlbumCount());
}

} // namespace

BENCHMARK(BM_TimelineOpens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TimelineScrollRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_OverviewOpens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char** argv)
{
    return benchwindows::RunBenchmarks(argc, argv);
}
