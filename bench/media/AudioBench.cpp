// Decoding a 3-minute compressed sound file and resampling it to 44.1 kHz stereo, as an
// export does; the counter "x_realtime" is seconds of sound per second of work. Opening an
// hour of Ogg Vorbis, whose length is its packets counted on every open ("MB" is the file's
// size).
#include "bench/support/BenchFfmpeg.h"

#include "media/AudioConvert.h"
#include "media/AudioDecoders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr double kSeconds = 180.0;

const QString& Fixture()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty() && dir.isValid()) {
        const QString file = dir.filePath(QStringLiteral("music.mp3"));
        if (RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:sample_rate=48000:duration=180"), QStringLiteral("-ac"),
                       QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("192k"), file},
                      300000))
            path = file;
    }
    return path;
}

void Run(benchmark::State& state, bool convert)
{
    const QString& path = Fixture();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        CAnyAudioDec dec;
        if (!dec.OpenFile(path)) {
            state.SkipWithError("open failed");
            return;
        }
        CAudioConvert conv(44100, 2, 16);
        IAudioSrc* src = &dec;
        if (convert) {
            conv.SetSource(&dec);
            src = &conv;
        }
        src->Seek(0, 0);
        frames = 0;
        for (;;) {
            int n = 4410;
            const uint8_t* p = src->Read(&n);
            if (!p || n <= 0)
                break;
            benchmark::DoNotOptimize(p);
            frames += n;
        }
        conv.RemoveSources();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_DecodeMp3(benchmark::State& state) { Run(state, false); }
void BM_DecodeAndResampleTo44k(benchmark::State& state) { Run(state, true); }

void BM_OpenHourOfOgg(benchmark::State& state)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hour.ogg"));
    if (!QFile::exists(path)
        && !RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:sample_rate=44100:duration=3600"), QStringLiteral("-ac"),
                       QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-q:a"),
                       QStringLiteral("4"), path},
                      600000)) {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        CAnyAudioDec dec;
        if (!dec.OpenFile(path)) {
            state.SkipWithError("open failed");
            return;
        }
        frames = dec.GetLength();
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["MB"] = static_cast<double>(QFile(path).size()) / (1 << 20);
}

} // namespace

BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeAndResampleTo44k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenHourOfOgg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
