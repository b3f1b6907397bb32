// The missing-media search on a project moved from another system: `N` pictures missing from
// one folder, whose names all differ in case from the files now found in the folder the
// user names (target: 10,000 files shown within 1 s, and found within 1 s).
//
// BM_MissingShows: the search dialog built on the missing paths and shown.
// BM_MissingRelocates: in the shown dialog, the folder searched in the named folder, until
// every file is found and the tree is empty.
#include "bench/support/BenchWindows.h"

#include "controls/FileDialogs.h"
#include "core/ProjPath.h"
#include "dialogs/DlgMissSearch.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

QString StoredPath(int i)
{
    return QStringLiteral("C:\\Users\\Anna\\Pictures\\Trip\\IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
}

CReplaceMap Missing(int count)
{
    CReplaceMap map;
    for (int i = 0; i < count; ++i)
        map.AddMissing(StoredPath(i));
    return map;
}

// A folder holding the pictures under names in lower case, made once per size.
const QTemporaryDir& Found(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[count];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < count; ++i) {
            QFile file(dir->filePath(QStringLiteral("img_%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
            if (file.open(QIODevice::WriteOnly))
                file.write("\xFF\xD8\xFF\xD9", 4);
        }
    }
    return *dir;
}

void BM_MissingShows(benchmark::State& state)
{
    const CReplaceMap map = Missing(int(state.range(0)));
    for (auto _ : state) {
        CReplaceMap copy = map;
        CDlgMissSearch dialog(copy);
        dialog.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog.grab());
        state.PauseTiming();
        dialog.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void BM_MissingRelocates(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString folder = Found(count).path();
    const CReplaceMap map = Missing(count);
    const controls::FileDialogExec previous = controls::SetFileDialogExec([folder](QFileDialog& dialog) {
        dialog.selectFile(folder);
        static_cast<QDialog&>(dialog).accept();
        return int(QDialog::Accepted);
    });
    for (auto _ : state) {
        state.PauseTiming();
        CReplaceMap copy = map;
        CDlgMissSearch dialog(copy);
        dialog.show();
        QApplication::processEvents();
        QTreeWidgetItem* trip = dialog.GetTree()->findItems(QStringLiteral("Trip"), Qt::MatchRecursive).value(0);
        if (!trip) {
            state.SkipWithError("no folder node");
            break;
        }
        dialog.GetTree()->setCurrentItem(trip);
        state.ResumeTiming();
        dialog.OnSearch();
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog.grab());
        if (dialog.GetTree()->topLevelItemCount() != 0 || copy.Map().values().contains(QString())) {
            state.SkipWithError("not every file was found");
            break;
        }
    }
    controls::SetFileDialogExec(previous);
    state.SetComplexityN(count);
}

} // namespace

BENCHMARK(BM_MissingShows)->Arg(1000)->Arg(4000)->Arg(10000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MissingRelocates)->Arg(1000)->Arg(4000)->Arg(10000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    return benchwindows::RunBenchmarks(argc, argv);
}
