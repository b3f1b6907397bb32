// Saving and opening a project of 1,000 slides, and one undo snapshot of it.
#include "core/Album.h"
#include "core/ArchiveFile.h"
#include "core/MainDoc.h"
#include "core/Slide.h"

#include "platform/ProgramDir.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSlides = 1000;

// A snapshot taker that exposes the document's own snapshot step.
class BenchDoc : public CMainDoc {
public:
    BenchDoc() : CMainDoc(false) {}
    void Snapshot(CMemFile& file) { TakeSnapshot(file); }
};

// Replaces the document's content with kSlides copies of one default slide, so the benchmarks
// measure the cost of the slide structure without media. Returns false when the new document has
// no album. That test comes before notifications are suspended, so suspending and resuming stay
// paired.
bool Fill(CMainDoc& doc)
{
    doc.OnNewDocument();
    CProject& project = doc.GetProject();
    CAlbum* album = project.GetAlbum(0);
    if (!album)
        return false;
    // Keeps the 1,000 additions from sending notifications one by one.
    project.SuspendNotifications();
    const CSlide slide;
    for (int i = 0; i < kSlides; ++i)
        album->AddSlide(slide);
    project.ResumeNotifications();
    return true;
}

void BM_Save(benchmark::State& state)
{
    QTemporaryDir dir;
    BenchDoc doc;
    if (!Fill(doc)) {
        state.SkipWithError("no album");
        return;
    }
    const QString path = dir.filePath(QStringLiteral("bench.ovt"));
    for (auto _ : state) {
        // Each iteration saves to the same path, so from the second on an existing file is
        // replaced.
        if (!doc.OnSaveDocument(path))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state)
{
    QTemporaryDir dir;
    BenchDoc doc;
    if (!Fill(doc)) {
        state.SkipWithError("no album");
        return;
    }
    const QString path = dir.filePath(QStringLiteral("bench.ovt"));
    // Saved once before the loop, so only the opening is timed.
    doc.OnSaveDocument(path);
    // A second document does the reading. It is kept between iterations, so later opens replace a
    // project that is already loaded.
    BenchDoc reader;
    for (auto _ : state) {
        if (!reader.OnOpenDocument(path))
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_UndoSnapshot(benchmark::State& state)
{
    BenchDoc doc;
    if (!Fill(doc)) {
        state.SkipWithError("no album");
        return;
    }
    for (auto _ : state) {
        // A fresh file each time, so the growth of its buffer is part of every snapshot's cost.
        // The grow step is the undo class's own default.
        CMemFile file(CExtUndo::kDefaultGrowBytes);
        doc.Snapshot(file);
        benchmark::DoNotOptimize(file.GetLength());
    }
}
BENCHMARK(BM_UndoSnapshot)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // No widgets are needed here, but the application object must exist before its folder is asked
    // for.
    QCoreApplication app(argc, argv);
    // The language pack lies in the build's program folder beside this one.
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
