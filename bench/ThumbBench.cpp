// Thumbnails of 100 JPEG photos of 4000 x 3000 made by the worker with a cold cache: the time
// from the start until the owner has received the last thumbnail message.
#include "engine/media/ThumbCache.h"
#include "engine/media/ThumbMgr.h"
#include "platform/PostMessage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Times a thumbnail manager working through a folder of photos, from StartPaths until an event
// loop has seen a ready message for each one. The photos are written once and shared by the turns,
// while the cache, message sink and manager are built anew in each turn, so no thumbnail is
// carried over in that cache. The sink counts messages and quits the loop at the last one; the
// elapsed times are summed and reported as averages.
constexpr int kPhotos = 100;

std::vector<uint8_t> MakePhoto(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
            // At x = 100, y = 50 this is 128 + 84.1 + 5000 % 17 = 214.1, stored as 214.
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.01) + (x * y) % 17);
            p[1] = uint8_t(128 + 100 * std::cos(y * 0.013) + (x + y) % 23);
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The library sets out and size to their final values in jpeg_finish_compress, so the copy has
    // to come after it.
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The photos: one encoded picture written under 100 names (each name is its own cache entry).
struct Photos {
    QTemporaryDir dir;
    CExtThumbMgr::PathMap items;
    Photos()
    {
        const std::vector<uint8_t> bytes = MakePhoto(4000, 3000);
        for (int i = 0; i < kPhotos; ++i) {
            // The index is padded to three digits, so 7 gives photo007.jpg.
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
        // The handler holds references to received and loop, so both are declared before the sink
        // and outlive it.
        platform::MessageSink owner([&](const platform::MessageEvent& m) {
            if (m.Message() == kThumbReadyMessage && m.LParam() >= 0 && ++received == kPhotos)
                loop.quit();
        });
        // Declared after the cache and the sink it is given, so it is destroyed before them.
        CExtThumbMgr mgr(&cache);
        const auto start = std::chrono::steady_clock::now();
        mgr.StartPaths(&owner, -1, photos.items);
        // If the last message came during StartPaths, quit was called before the loop ran and has
        // no effect; exec would then wait for a message that never comes.
        if (received < kPhotos)
            loop.exec();
        // This sum leaves out building the cache and stopping the manager, which the benchmark's
        // own real time includes.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        mgr.Stop();
    }
    state.counters["seconds_total"] = total / double(state.iterations());
    // Three turns taking 6 seconds together give seconds_total = 2 and 1000 * 6 / 3 / 100 = 20 ms
    // per thumbnail.
    state.counters["ms_per_thumb"] = 1000.0 * total / double(state.iterations()) / kPhotos;
}
BENCHMARK(BM_ThumbnailsColdCache)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before an event loop can run, so it is created ahead of the
    // benchmarks.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
