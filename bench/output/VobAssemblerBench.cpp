// VOB assembly benchmark: a title of 60 s of PAL video with sound (busy pictures, so the
// stream has a disc's usual rate), encoded once through the DVD pipeline, assembled into
// VTS_01_n.VOB files with a chapter every 5 s, in one file and split into 64 MiB files.
// Reports the megabytes of stream assembled per second and how far an assembly raises the
// peak resident memory (the data is streamed, so it stays far below the stream's size).
#include "bench/support/BenchMemory.h"
#include "output/McMpgEngine.h"
#include "output/dvd/VobAssembler.h"

#include "tests/output/SyntheticSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kSeconds = 60;

// Noise that changes every frame: the encoder spends its whole rate on it.
class BusyFrames : public IVideoSrc {
public:
    explicit BusyFrames(int count) : m_count(count), m_pixels(size_t(720) * 576 * 4) {}
    double GetFrameRate() override { return 25.0; }
    void GetSize(int* width, int* height) override
    {
        *width = 720;
        *height = 576;
    }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_count; }
    const uint8_t* GetFrame(int frame, int* stride) override
    {
        uint32_t x = 2463534242u ^ static_cast<uint32_t>(frame * 2654435761u);
        for (uint8_t& b : m_pixels) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        *stride = 720 * 4;
        return m_pixels.data();
    }

private:
    int m_count;
    std::vector<uint8_t> m_pixels;
};

struct Title {
    std::unique_ptr<QTemporaryDir> dir;
    QString mpeg;
    int64_t bytes = 0;
};

const Title& EncodedTitle()
{
    static const Title title = [] {
        Title t;
        t.dir = std::make_unique<QTemporaryDir>();
        t.mpeg = QDir(t.dir->path()).filePath(QStringLiteral("title.mpg"));
        BusyFrames video(kSeconds * 25);
        synth::ToneSource audio(kSeconds);
        CMcMpgEngine engine;
        engine.SetFormat(0, 1, 0);
        if (engine.Encode(&video, &audio, nullptr, QFile::encodeName(t.mpeg).constData(), nullptr) == kEncodeDone)
            t.bytes = QFileInfo(t.mpeg).size();
        return t;
    }();
    return title;
}

void BM_AssembleTitle(benchmark::State& state)
{
    const Title& title = EncodedTitle();
    if (title.bytes == 0) {
        state.SkipWithError("the title could not be encoded");
        return;
    }
    std::vector<double> chapters;
    for (int s = 0; s < kSeconds; s += 5)
        chapters.push_back(s);
    const int64_t limit = state.range(0) == 0 ? dvd::kVobFileLimit : state.range(0) << 20;
    double added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir out;
        benchmemory::ResetPeak();
        const double before = benchmemory::PeakMegabytes();
        state.ResumeTiming();
        dvd::VobSet set;
        std::vector<std::pair<int, int>> cells;
        QString error;
        if (!dvd::AssembleTitleVobs({{title.mpeg, chapters}}, out.path(), set, cells, nullptr, &error, limit)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        state.PauseTiming();
        added = std::max(added, benchmemory::PeakMegabytes() - before);
        state.ResumeTiming();
    }
    state.counters["MB_per_s"] = benchmark::Counter(double(title.bytes) / 1e6 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["stream_MB"] = double(title.bytes) / 1e6;
    state.counters["added_peak_MB"] = added;
}
BENCHMARK(BM_AssembleTitle)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
