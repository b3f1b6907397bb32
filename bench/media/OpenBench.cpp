// Opening a 1 GB MPEG program stream twice with the MPEG back end: the first open measures
// the file, the second finds its facts in the video-information cache. The input (a 10 s
// 720x576 MPEG-2 stream with sound, copied end to end to 1 GB) is made with the ffmpeg tool
// when the program starts.

#include "bench/support/BenchFfmpeg.h"

#include "media/MpegVidDecoder.h"
#include "media/VidInfo.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

struct LargeStream {
    static constexpr int kLimitMs = 1800000;
    QTemporaryDir dir;
    QString path;
    LargeStream()
    {
        const QString piece = dir.filePath("piece.mpg");
        const QString whole = dir.filePath("large.mpg");
        if (RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=10", "-f", "lavfi", "-i",
                       "sine=frequency=440:duration=10", "-c:v", "mpeg2video", "-b:v", "8M", "-maxrate", "8M",
                       "-bufsize", "1835k", "-g", "12", "-c:a", "mp2", "-f", "vob", piece},
                      kLimitMs)
            && RunFfmpeg({"-stream_loop", "-1", "-i", piece, "-c", "copy", "-fs", "1073741824", "-f", "vob", whole},
                         kLimitMs))
            path = whole;
    }
};

double OpenSeconds(const QString& path, int* frames)
{
    const auto start = std::chrono::steady_clock::now();
    PLMpgVidDecoder dec;
    if (!dec.OpenFile2(path))
        return -1.0;
    *frames = dec.GetFrameCount();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenLargeProgramStreamTwice(benchmark::State& state)
{
    static LargeStream input;
    if (input.path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the input");
        return;
    }
    double first = 0, second = 0;
    int frames = 0;
    for (auto _ : state) {
        GetVidInfoCache().RemoveAll();
        const double a = OpenSeconds(input.path, &frames);
        const double b = OpenSeconds(input.path, &frames);
        if (a < 0 || b < 0) {
            state.SkipWithError("open failed");
            return;
        }
        first += a;
        second += b;
    }
    const double n = double(state.iterations());
    state.counters["first_open_s"] = first / n;
    state.counters["second_open_ms"] = 1000.0 * second / n;
    state.counters["frames"] = frames;
    state.counters["file_MB"] = double(QFile(input.path).size()) / (1 << 20);
}
BENCHMARK(BM_OpenLargeProgramStreamTwice)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
