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

// The file `name` of a stereo 440 Hz sine of that many seconds at that rate, encoded with the
// arguments given, made by ffmpeg on first use within `limitMs`; empty when it could not be,
// and then the benchmark is skipped.
QString SineFile(benchmark::State& state, const QString& name, int rate, int seconds, const QStringList& encoding,
                 int limitMs)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(name);
    if (QFile::exists(file))
        return file;
    const QString sine = QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds);
    if (dir.isValid()
        && RunFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine,
                                 QStringLiteral("-ac"), QStringLiteral("2")}
                         + encoding + QStringList{file},
                     limitMs))
        return file;
    QFile::remove(file); // no half-made file for a later turn
    state.SkipWithError("ffmpeg could not make the fixture");
    return {};
}

// Opens the file in the decoder; false when it cannot, and then the benchmark is skipped.
bool Open(benchmark::State& state, CAnyAudioDec& dec, const QString& path)
{
    if (dec.OpenFile(path))
        return true;
    state.SkipWithError("open failed");
    return false;
}

void Run(benchmark::State& state, bool convert)
{
    const QString path = SineFile(state, QStringLiteral("music.mp3"), 48000, int(kSeconds),
                                  {QStringLiteral("-b:a"), QStringLiteral("192k")}, 300000);
    if (path.isEmpty())
        return;
    int64_t frames = 0;
    for (auto _ : state) {
        CAnyAudioDec dec;
        if (!Open(state, dec, path))
            return;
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
    const QString path = SineFile(state, QStringLiteral("hour.ogg"), 44100, 3600,
                                  {QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-q:a"),
                                   QStringLiteral("4")},
                                  600000);
    if (path.isEmpty())
        return;
    int64_t frames = 0;
    for (auto _ : state) {
        CAnyAudioDec dec;
        if (!Open(state, dec, path))
            return;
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
