// The waveform view's peaks and paints. A 5-minute 44.1 kHz MP3 is made with ffmpeg once;
// BM_FfmpegDecodeNull decodes it with `ffmpeg -i x.mp3 -f null -` and BM_PeaksBuild builds
// its peaks as a first load does, in the same run; the counter "vs_ffmpeg" of
// BM_PeaksBuild is its time over the ffmpeg time measured just before it (target: 1.5 or
// less). BM_CachedLoad loads the waveform from its cache file (target: 50 ms or less);
// BM_RepaintScroll and BM_RepaintZoom paint the view after a scroll or a zoom (target:
// 16 ms or less each).
#include "bench/support/BenchFfmpeg.h"

#include "editors/CtrlAudio.h"
#include "media/AudioDecoders.h"
#include "media/PeakCache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

constexpr int kSeconds = 300;

const QString& Mp3()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty() && dir.isValid()) {
        const QString file = dir.filePath(QStringLiteral("music.mp3"));
        if (RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(kSeconds),
                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("anoisesrc=color=pink:sample_rate=44100:amplitude=0.3:duration=%1").arg(kSeconds),
                       QStringLiteral("-filter_complex"), QStringLiteral("[0:a][1:a]amerge=inputs=2[a]"),
                       QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-b:a"), QStringLiteral("192k"),
                       file},
                      600000)) {
            path = file;
            // old enough for every cache written afterwards to be newer
            std::filesystem::last_write_time(std::filesystem::path(file.toStdString()),
                                             std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
    }
    return path;
}

double RunFfmpegNull(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                       QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                                       QStringLiteral("-")});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1.0;
    return timer.nsecsElapsed() / 1e9;
}

void BM_FfmpegDecodeNull(benchmark::State& state)
{
    const QString& path = Mp3();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    for (auto _ : state) {
        const double s = RunFfmpegNull(path);
        if (s < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(s);
    }
}

void BM_PeaksBuild(benchmark::State& state)
{
    const QString& path = Mp3();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    double total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const double ffmpeg = RunFfmpegNull(path); // side by side: the reference of this run
        QElapsedTimer timer;
        timer.start();
        CAnyAudioDec decoder;
        std::vector<int16_t> pairs;
        if (!decoder.OpenFile(path) || !peaks::BuildPairs(decoder, decoder.GetLength(), pairs, nullptr)) {
            state.SkipWithError("the peaks could not be built");
            return;
        }
        const double s = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        benchmark::DoNotOptimize(pairs.data());
        if (ffmpeg > 0) {
            total += s / ffmpeg;
            ++runs;
        }
    }
    if (runs)
        state.counters["vs_ffmpeg"] = total / runs;
}

void BM_CachedLoad(benchmark::State& state)
{
    const QString& path = Mp3();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    {
        CCtrlAudio first;
        if (!first.LoadFile(path, nullptr)) {
            state.SkipWithError("the waveform could not be loaded");
            return;
        }
    }
    for (auto _ : state) {
        CCtrlAudio view;
        view.resize(800, 300);
        if (!view.LoadFile(path, nullptr) || !view.CacheWasReused()) {
            state.SkipWithError("the cache was not reused");
            return;
        }
        benchmark::DoNotOptimize(view.grab()); // the first paint builds the columns of the zoom
    }
}

void Repaint(benchmark::State& state, bool zoom)
{
    const QString& path = Mp3();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    CCtrlAudio view;
    view.resize(800, 300);
    view.show();
    if (!view.LoadFile(path, nullptr)) {
        state.SkipWithError("the waveform could not be loaded");
        return;
    }
    view.SetSelection(30.0, 20.0);
    int lo = 0;
    int hi = 0;
    int step = 0;
    for (auto _ : state) {
        if (zoom) {
            if (step++ % 2)
                view.ZoomOut();
            else
                view.ZoomIn();
        } else {
            view.GetScrollRange(&lo, &hi);
            view.SetScrollPos((step += 37) % std::max(1, hi - 800));
        }
        // paints the whole view as the window system asks
        benchmark::DoNotOptimize(view.grab());
    }
}

void BM_RepaintScroll(benchmark::State& state) { Repaint(state, false); }
void BM_RepaintZoom(benchmark::State& state) { Repaint(state, true); }

BENCHMARK(BM_FfmpegDecodeNull)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PeaksBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CachedLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RepaintScroll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RepaintZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
