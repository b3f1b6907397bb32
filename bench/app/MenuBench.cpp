// The DVD menu editor and preview as the user meets them: one step of dragging a button on
// a page of 30 buttons with snapping guides on, painted at once (target: 16 ms), the
// preview dialog from its construction to the first page painted (target: 300 ms), and a
// project whose title has 50,000 or 200,000 one-letter lines at 7,500 points with an outline
// opened in the editor, with its peak memory (targets: 2 s and 256 MB).
#include "app/PanelMenu.h"
#include "app/PanelMenuObj.h"
#include "controls/CtrlCanvasWithGuide.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/Slide.h"
#include "dialogs/DlgPreview.h"
#include "bench/support/BenchMemory.h"
#include "bench/support/BenchWindows.h"
#include "tests/core/MenuTitleProject.h"
#include "util/AppContext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kButtons = 30;

QString Picture(const QTemporaryDir& dir, const QString& name, int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor((x + seed * 40) % 256, (y * 2 + seed) % 256, (x + y + seed * 7) % 256));
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// A new document whose first main page holds 30 link buttons with pictures and labels over
// a background picture.
struct WithModelHooks {
    WithModelHooks() { InstallAppModelHooks(); }
};

struct MenuProject : WithModelHooks {
    QTemporaryDir dir;
    CMainDoc doc{true};
    CProjMenuPage* page = nullptr;

    MenuProject()
    {
        doc.OnNewDocument();
        CProject& project = doc.GetProject();
        CSlide slide;
        slide.AddItem(CAlbumItem(Picture(dir, QStringLiteral("slide.png"), 320, 240, 1)));
        project.GetAlbum(0)->AddSlide(slide);
        CProjMenu& menu = *project.GetMenu();
        menu.SetFlags(CProjMenu::HasMainPages);
        menu.RebindMenuItems(CProjMenu::HasMainPages);
        page = menu.GetPage(CProjMenuPage::MainPage, 0);
        page->SetBackground(Picture(dir, QStringLiteral("background.png"), 800, 600, 2));
        page->SetItemCount(MenuItemLink, kButtons);
        const QString button = Picture(dir, QStringLiteral("button.png"), 160, 120, 3);
        for (int i = 0; i < kButtons; ++i) {
            CProjMenuPageItem* item = page->GetItem(MenuItemLink, i);
            const int col = i % 6;
            const int row = i / 6;
            item->SetRect({40 + col * 125, 100 + row * 90, 40 + col * 125 + 100, 100 + row * 90 + 60});
            item->SetLinkIndex(0);
            item->SetPicture(button);
            item->GetLabel().SetText(QStringLiteral("Button %1").arg(i + 1));
        }
        menu.SetCurrentPageIndex(0);
    }
};

void BM_DragOnPageOf30WithGuides(benchmark::State& state)
{
    MenuProject project;
    CCtrlCanvasWithGuide canvas;
    canvas.resize(706, 530);
    canvas.SetScale(706 / 800.0, 530 / 600.0);
    canvas.SetSnapDistance(2);
    canvas.LoadPicture(project.page->GetBackground());
    for (const auto& item : project.page->GetItems()) {
        const MenuRect r = item->GetRect();
        auto object = std::make_unique<CPanelMenuObj>(&canvas, item.get());
        object->SetRect({r.left, r.top, r.right, r.bottom});
        canvas.AddObject(std::move(object));
    }
    // Painted the way the window system asks for it, into the window's backing image.
    QImage screen(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] { canvas.render(&screen); };
    // the button pictures are made before the drag starts
    paint();
    for (CCtrlCanvasObj* o : canvas.Objects())
        o->Refresh();
    CCtrlCanvasObj* dragged = canvas.Objects()[7];
    canvas.Select(dragged, false);
    canvas.BeginMove();
    int step = 0;
    for (auto _ : state) {
        const int dx = (step++ / 40) % 2 == 0 ? 1 : -1;
        canvas.MoveSelection(QPoint(dx, 1 - 2 * ((step / 20) % 2)), false);
        paint();
    }
    canvas.MoveSelection(QPoint(), true);
    canvas.OnSelectionChanged();
}
BENCHMARK(BM_DragOnPageOf30WithGuides)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewShowsFirstPage(benchmark::State& state)
{
    MenuProject project;
    for (auto _ : state) {
        CDlgPreview dialog(&project.doc.GetProject());
        dialog.show();
        QImage screen(dialog.size(), QImage::Format_ARGB32_Premultiplied);
        dialog.render(&screen);
        benchmark::DoNotOptimize(dialog.Canvas()->Objects().size());
        state.PauseTiming();
        dialog.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreviewShowsFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TitleOfManyLinesOpens(benchmark::State& state)
{
    InstallAppModelHooks();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("title.ovt"));
    if (!menutest::WriteTitleProject(path, int(state.range(0)), QLatin1Char('A'), 0x0000C0))
        return state.SkipWithError("the project was not saved");
    double peak = 0.0;
    for (auto _ : state) {
        benchmemory::ResetPeak();
        {
            CMainDoc doc(true);
            if (!doc.OnOpenDocument(path))
                return state.SkipWithError("the project was not read");
            CPanelMenu panel;
            panel.resize(800, 600);
            panel.show();
            panel.OnUpdate(0, nullptr);
            QImage screen(panel.size(), QImage::Format_ARGB32_Premultiplied);
            panel.render(&screen);
            benchmark::DoNotOptimize(screen.bits());
        }
        peak = std::max(peak, benchmemory::PeakMegabytes());
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_TitleOfManyLinesOpens)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return benchwindows::RunBenchmarks(argc, argv);
}
