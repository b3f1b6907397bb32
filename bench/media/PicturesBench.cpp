// A 4000 x 3000 JPEG opened and scaled to fit 720 x 576 through the decoder front end, next to
// libjpeg-turbo's own DCT-scaled decode of the same file.
#include "bench/support/BenchPhoto.h"
#include "media/AnyDecoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Photo {
    QTemporaryDir dir;
    QString path;
    std::vector<uint8_t> bytes;
    Photo()
    {
        bytes = MakePhoto(4000, 3000);
        path = dir.filePath(QStringLiteral("photo.jpg"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            std::abort();
    }
};

Photo& ThePhoto()
{
    static Photo photo;
    return photo;
}

void BM_AnyDecoderFit720x576(benchmark::State& state)
{
    Photo& photo = ThePhoto();
    PLAnyBmp target;
    target.Create(720, 576, 32, true);
    for (auto _ : state) {
        PLAnyDecoder dec;
        dec.SetRequestedSize(720, 576);
        if (!dec.OpenFile2(photo.path) || !dec.GetScaledImage(target, true))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(target.GetLine(288));
    }
}
BENCHMARK(BM_AnyDecoderFit720x576)->Unit(benchmark::kMillisecond);

// libjpeg-turbo alone: file bytes already in memory, 1/4 DCT scaling (1000 x 750) to BGRA.
void BM_TurboScaledDecode(benchmark::State& state)
{
    Photo& photo = ThePhoto();
    std::vector<uint8_t> pixels(1000 * 750 * 4);
    for (auto _ : state) {
        TurboScaledDecode(photo.bytes, 4, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_TurboScaledDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
