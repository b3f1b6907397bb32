// What a DVD cannot hold, checked when Make DVD starts: the titles, the buttons of every
// menu page, the menu pages, and the albums whose chapters are spread over their slides, on
// a project far past every limit (120 albums of 300 slides, 5,000 menu pages of 40
// buttons). The check must take less than a second for any project.
//
// Measured (16 cores, shared, load 12-28, Release): 7.9-10.2 ms a check (a page's buttons
// and an album's slides counted, no picture read).
#include "bench/support/BenchAlbum.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "output/dvd/DvdMaker.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kAlbums = 120;
constexpr int kSlides = 300;
constexpr int kPages = 5000;
constexpr int kButtons = 40;

void BM_DiscLimits(benchmark::State& state)
{
    InstallAppModelHooks();
    CMainDoc document(false);
    if (!document.OnNewDocument()) {
        state.SkipWithError("no document");
        return;
    }
    CProject& project = document.GetProject();
    for (int a = 0; a < kAlbums; ++a) {
        CAlbum* album = a == 0 ? project.GetGroup(0)->GetAlbum(0) : project.GetGroup(0)->AddNewAlbum();
        for (int s = 0; s < kSlides; ++s) {
            CSlide slide;
            slide.AddItem(CAlbumItem(QStringLiteral("/nowhere/picture.png")));
            album->AddSlide(slide);
        }
    }
    CProjMenu& menu = *project.GetMenu();
    menu.SetFlags(3);
    for (int k = 0; k < kPages; ++k) {
        CProjMenuPage* page = menu.AddPage(CProjMenuPage::MainPage, 0);
        page->SetItemCount(MenuItemLink, kButtons);
        for (int b = 0; b < kButtons; ++b)
            page->GetItem(MenuItemLink, b)->SetAction(MenuActionPlayAlbum, b, 0);
    }
    const dvd::CDvdMaker maker(project, dvd::MakerOptions{});
    int found = 0;
    for (auto _ : state) {
        const QStringList passed = maker.FindLimitsPassed();
        const QStringList notes = maker.ChapterNotes();
        found = int(passed.size() + notes.size());
        benchmark::DoNotOptimize(found);
    }
    state.counters["texts"] = found;
}

BENCHMARK(BM_DiscLimits)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchalbum::RunBenchmarks(argc, argv);
}
