// An album like a real one rendered without encoding: 20 photos from 2560 x 1600 to
// 5120 x 2880 in slides of 6 s with 1 s cross-fades, pan-and-zoom on every slide, one caption
// per slide, three minutes of looped music. Frames through the album frame source at
// 720 x 576 and 25 frames a second ("fps"; "peak_MB" is the process's peak resident memory;
// the argument is the frame source's lanes: 1 for one frame after another, 3 for three frames
// rendered at the same time), and the sound at 48 kHz ("x_realtime": seconds of album per
// second of work).
#include "bench/support/BenchAlbum.h"

#include "render/AlbumAudioSrc.h"
#include "render/AlbumFrameSrc.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using benchalbum::PeakMegabytes;

constexpr int kSlides = 20;

std::unique_ptr<CAlbum> MakeAlbum(bool withPhotos)
{
    auto album = std::make_unique<CAlbum>();
    benchalbum::FillAlbum(*album, kSlides, 6.0, withPhotos);
    return album;
}

void BM_AlbumSoundAt48k(benchmark::State& state)
{
    if (benchalbum::Music().isEmpty()) {
        state.SkipWithError("ffmpeg could not make the music");
        return;
    }
    auto album = MakeAlbum(false);
    int64_t frames = 0;
    for (auto _ : state) {
        CAlbumAudioSrc src(44100, 2, 16);
        src.BuildAlbumAudio(*album);
        src.SetFormat(48000, 2, 16);
        src.Open();
        frames = 0;
        for (;;) {
            int n = 4800;
            const uint8_t* p = src.Read(&n);
            if (!p || n <= 0)
                break;
            benchmark::DoNotOptimize(p);
            frames += n;
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(album->GetDuration() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_AlbumFramesAt720x576(benchmark::State& state)
{
    if (benchalbum::Photos().size() != benchalbum::kPhotos) {
        state.SkipWithError("no photos");
        return;
    }
    auto album = MakeAlbum(true);
    const int lanes = static_cast<int>(state.range(0));
    int frames = 0;
    for (auto _ : state) {
        CAlbumFrameSrc src(true, lanes);
        src.SetAlbum(album.get(), nullptr);
        const int size[2] = {720, 576};
        if (!src.Open(size, 1.0, 25.0, 0, nullptr)) {
            state.SkipWithError("open failed");
            return;
        }
        frames = src.GetFrameCount();
        for (int f = 0; f < frames; ++f) {
            int stride = 0;
            const uint8_t* p = src.GetFrame(f, &stride);
            if (!p) {
                state.SkipWithError("no frame");
                return;
            }
            benchmark::DoNotOptimize(p);
        }
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = frames;
    state.counters["peak_MB"] = PeakMegabytes();
}

} // namespace

BENCHMARK(BM_AlbumFramesAt720x576)->ArgName("lanes")->Arg(1)->Arg(3)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_AlbumSoundAt48k)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return benchalbum::RunBenchmarks(argc, argv);
}
