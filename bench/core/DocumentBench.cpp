// Saving and opening a project of 1,000 and 10,000 picture slides (each picture a file of
// its own), and one undo snapshot of it; opening a project of one slide with 50,000 or
// 100,000 pan-and-zoom keyframes, stored in time order or in reverse (target: 100,000 read
// in 0.2 s), and dropping those of 100,000 that lie closer than the editor keeps them.
#include "bench/support/BenchKeyframes.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/ArchiveFile.h"
#include "core/MainDoc.h"
#include "core/Slide.h"

#include "platform/ProgramDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// A snapshot taker that exposes the document's own snapshot step.
class BenchDoc : public CMainDoc {
public:
    BenchDoc() : CMainDoc(false) {}
    void Snapshot(CMemFile& file) { TakeSnapshot(file); }
};

// A folder of `count` small picture files (made once per size, kept for the run).
const QTemporaryDir& Pictures(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[count];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < count; ++i) {
            QFile file(dir->filePath(QStringLiteral("photo%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
            if (file.open(QIODevice::WriteOnly))
                file.write("\xFF\xD8\xFF\xD9", 4);
        }
    }
    return *dir;
}

bool Fill(CMainDoc& doc, int slides)
{
    doc.OnNewDocument();
    CProject& project = doc.GetProject();
    CAlbum* album = project.GetAlbum(0);
    if (!album)
        return false;
    const QTemporaryDir& pictures = Pictures(slides);
    project.SuspendNotifications();
    for (int i = 0; i < slides; ++i)
        album->AddItemSlide(CImage(pictures.filePath(QStringLiteral("photo%1.jpg").arg(i, 5, 10, QLatin1Char('0')))));
    project.ResumeNotifications();
    return true;
}

void BM_Save(benchmark::State& state)
{
    QTemporaryDir dir;
    BenchDoc doc;
    if (!Fill(doc, static_cast<int>(state.range(0)))) {
        state.SkipWithError("no album");
        return;
    }
    const QString path = dir.filePath(QStringLiteral("bench.ovt"));
    for (auto _ : state) {
        if (!doc.OnSaveDocument(path))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saves the document, then times reading it back.
void OpenSaved(benchmark::State& state, BenchDoc& doc)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.ovt"));
    doc.OnSaveDocument(path);
    BenchDoc reader;
    for (auto _ : state) {
        if (!reader.OnOpenDocument(path))
            state.SkipWithError("open failed");
    }
}

void BM_Open(benchmark::State& state)
{
    BenchDoc doc;
    if (!Fill(doc, static_cast<int>(state.range(0)))) {
        state.SkipWithError("no album");
        return;
    }
    OpenSaved(state, doc);
}
BENCHMARK(BM_Open)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoSnapshot(benchmark::State& state)
{
    BenchDoc doc;
    if (!Fill(doc, static_cast<int>(state.range(0)))) {
        state.SkipWithError("no album");
        return;
    }
    for (auto _ : state) {
        CMemFile file(CExtUndo::kDefaultGrowBytes);
        doc.Snapshot(file);
        benchmark::DoNotOptimize(file.GetLength());
    }
}
BENCHMARK(BM_UndoSnapshot)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Keyframes at even times.
CKeyframeList Keyframes(int count)
{
    return benchkeys::EvenKeyframes(count, 0.1, 3, 7);
}

void OpenKeyframes(benchmark::State& state, bool reversed)
{
    BenchDoc doc;
    if (!Fill(doc, 1)) {
        state.SkipWithError("no album");
        return;
    }
    CAlbumItem* item = doc.GetProject().GetAlbum(0)->GetSlide(0)->GetItem(0);
    const int count = int(state.range(0));
    item->SetKeyframes(Keyframes(count));
    // Times changed in place are written in the list's order: a file that lists the last first.
    for (int i = 0; reversed && i < count; ++i)
        item->GetKeyframe(i)->time = double(count - 1 - i) / (count - 1);
    OpenSaved(state, doc);
}

void BM_OpenKeyframes(benchmark::State& state)
{
    OpenKeyframes(state, false);
}
BENCHMARK(BM_OpenKeyframes)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenKeyframesReversed(benchmark::State& state)
{
    OpenKeyframes(state, true);
}
BENCHMARK(BM_OpenKeyframesReversed)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The keyframes of an item of 100,000 closer than the editor keeps them dropped, as a change of
// the slide's length does.
void BM_RemoveCloseKeyframes(benchmark::State& state)
{
    const CKeyframeList keyframes = Keyframes(int(state.range(0)));
    CAlbumItem item;
    for (auto _ : state) {
        state.PauseTiming();
        item.SetKeyframes(keyframes);
        state.ResumeTiming();
        benchmark::DoNotOptimize(item.RemoveCloseKeyframes(0.01));
    }
}
BENCHMARK(BM_RemoveCloseKeyframes)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The language pack lies in the build's program folder beside this one.
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
