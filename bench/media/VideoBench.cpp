// Stepping frame by frame through 10 s videos with the video back ends: a 1280x720 H.264
// movie (MPEG-4 part 2 without an H.264 encoder) and a 720x576 MPEG-2 program stream.
// The inputs are made with the ffmpeg tool when the program starts.

#include "bench/support/BenchFfmpeg.h"

#include "media/MovieVidDecoder.h"
#include "media/MpegVidDecoder.h"
#include "media/StreamVidDecoder.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

// Created on first use and shared by the generated inputs; QTemporaryDir deletes the folder when
// the static is destroyed at exit.
QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// The spaces around the name make it match a whole word, so "libx264" is not found in
// "libx264rgb". If ffmpeg cannot start, the output is empty and the answer is false.
bool HasEncoder(const char* name)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-hide_banner", "-encoders"});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().contains(QByteArray(" ") + name + " ");
}

// Encodes 250 frames (10 s at 25 a second). An empty result means failure, which Step turns into a
// skipped benchmark.
QString Make(const QString& name, const QString& size, const QStringList& codec)
{
    const QString path = Dir().path() + "/" + name;
    QStringList args{"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=10"};
    args << codec << path;
    return RunFfmpeg(args, 600000) ? path : QString();
}

const QString& Movie720p()
{
    // The static runs the encoding once per process; a failure is kept too and not retried.
    static const QString path = Make("hd.mp4", "1280x720",
                                     HasEncoder("libx264")
                                         ? QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-f", "mp4"}
                                         : QStringList{"-c:v", "mpeg4", "-q:v", "3", "-g", "25", "-f", "mp4"});
    return path;
}

const QString& ProgramStreamPal()
{
    // Two B-frames between reference frames make the stored order differ from the display order
    // that the decoders are asked for. Both MPEG benchmarks read this one file, so their figures
    // compare directly.
    static const QString path =
        Make("pal.mpg", "720x576", {"-c:v", "mpeg2video", "-b:v", "6M", "-g", "12", "-bf", "2", "-f", "vob"});
    return path;
}

// Each iteration builds a new decoder, opens the file, reads the frames in order and destroys the
// decoder, all within the measured time.
void Step(benchmark::State& state, const std::function<std::unique_ptr<PLVidDecoder>()>& make, const QString& path)
{
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the input");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        auto dec = make();
        if (!dec->OpenFile2(path)) {
            state.SkipWithError("open failed");
            return;
        }
        int stride = 0;
        for (int i = 0; i < dec->GetFrameCount(); ++i) {
            const uint8_t* f = dec->GetFrame(i, &stride);
            benchmark::DoNotOptimize(f);
            // A null frame does not stop the pass but is left out of the count, so it lowers the
            // reported rate.
            frames += f ? 1 : 0;
        }
    }
    // frames adds up over all iterations and kIsRate divides it by the total time: 750 frames in 6
    // s give 125.
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_Movie720p(benchmark::State& state)
{
    // The path argument is evaluated before Step starts, so making the input is not timed.
    Step(state, [] { return std::make_unique<PLQtVidDecoder>(true); }, Movie720p());
}

void BM_MpegPal(benchmark::State& state)
{
    Step(state, [] { return std::make_unique<PLMpgVidDecoder>(); }, ProgramStreamPal());
}

void BM_MpegPalThroughGraph(benchmark::State& state)
{
    Step(state, [] { return std::make_unique<PLDxVidDecoder>(); }, ProgramStreamPal());
}

// Real time also covers work done on decoder threads, which the main thread's CPU time would miss.
BENCHMARK(BM_Movie720p)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MpegPal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MpegPalThroughGraph)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
