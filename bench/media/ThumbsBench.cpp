// Thumbnails of 100 JPEG photos of 4000 x 3000 (every other one progressive) made by the
// worker with a cold cache: the time from the start until the owner has received the last
// thumbnail message.
#include "bench/support/BenchPhoto.h"
#include "media/ThumbCache.h"
#include "media/ThumbMgr.h"
#include "platform/PostMessage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kPhotos = 100;

// The photos: a baseline and a progressive encoding of one picture, written in turn under 100
// names (each name is its own cache entry).
struct Photos {
    QTemporaryDir dir;
    CExtThumbMgr::PathMap items;
    Photos()
    {
        const std::vector<uint8_t> encodings[] = {MakePhoto(4000, 3000), MakePhoto(4000, 3000, true)};
        for (int i = 0; i < kPhotos; ++i) {
            const std::vector<uint8_t>& bytes = encodings[i % 2];
            const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
            items[std::uint32_t(i)] = path;
        }
    }
};

void BM_ThumbnailsColdCache(benchmark::State& state)
{
    static Photos photos;
    double total = 0;
    for (auto _ : state) {
        CExtThumbCache cache(2000, 96, 96);
        int received = 0;
        QEventLoop loop;
        platform::MessageSink owner([&](const platform::MessageEvent& m) {
            if (m.Message() == kThumbReadyMessage && m.LParam() >= 0 && ++received == kPhotos)
                loop.quit();
        });
        CExtThumbMgr mgr(&cache);
        const auto start = std::chrono::steady_clock::now();
        mgr.StartPaths(&owner, -1, photos.items);
        if (received < kPhotos)
            loop.exec();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        mgr.Stop();
    }
    state.counters["seconds_total"] = total / double(state.iterations());
    state.counters["ms_per_thumb"] = 1000.0 * total / double(state.iterations()) / kPhotos;
}
BENCHMARK(BM_ThumbnailsColdCache)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
