// Export benchmarks: a 20-photo album of 101 s (2525 frames at 25 fps) to DVD PAL
// (MPEG-2 6 Mbit/s, MP2 224 kbit/s) through the internal MPEG engine.
//
// Until the album frame source exists, a stand-in renders what an album costs: photos
// decoded once at 1600x1200, drawn each frame with a slow pan and zoom (smooth
// transformation) into a 720x576 bottom-up frame, with a one-second crossfade between
// slides. Also measured: the render alone, the engine on one pre-rendered frame (the
// encoding cost), and the peak memory of the process (it must not grow with the length).
#include "output/McMpgEngine.h"

#include "engine/media/AudioSrc.h"
#include "engine/media/VideoSrc.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kPhotos = 20;
constexpr int kFrames = 2525;

QImage MakePhoto(int seed)
{
    QImage img(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int r = int(128 + 100 * std::sin((x + seed * 37) * 0.01) + (x * y) % 17);
            const int g = int(128 + 100 * std::cos((y + seed * 11) * 0.013) + (x + y) % 23);
            row[x] = qRgb(r & 0xFF, g & 0xFF, (x ^ (y + seed)) & 0xFF);
        }
    }
    return img;
}

// Renders an album of photos with pan-zoom and crossfades.
class AlbumLikeSource : public IVideoSrc {
public:
    explicit AlbumLikeSource(int frames, bool still = false) : m_frames(frames), m_still(still)
    {
        for (int i = 0; i < kPhotos; ++i)
            m_photos.push_back(MakePhoto(i));
        m_frame = QImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    }
    double GetFrameRate() override { return 25.0; }
    void GetSize(int* w, int* h) override
    {
        *w = kWidth;
        *h = kHeight;
    }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_frames; }
    const uint8_t* GetFrame(int n, int* stride) override
    {
        if (!m_still || !m_rendered) {
            Render(n);
            m_rendered = true;
        }
        // Rows were painted upside down: memory holds the picture bottom-up.
        *stride = -static_cast<int>(m_frame.bytesPerLine());
        return m_frame.constBits();
    }

private:
    void Draw(QPainter& p, int photo, double t) // t: 0..1 through the slide
    {
        const QImage& img = m_photos[static_cast<size_t>(photo % kPhotos)];
        const double zoom = 1.0 + 0.25 * t;
        const double w = kWidth * zoom;
        const double h = kHeight * zoom;
        const QRectF target(-(w - kWidth) * t * 0.5, -(h - kHeight) * (1 - t) * 0.5, w, h);
        p.drawImage(target, img);
    }
    void Render(int n)
    {
        const double slide = static_cast<double>(kFrames) / kPhotos; // frames per slide
        const int photo = static_cast<int>(n / slide);
        const double t = (n - photo * slide) / slide;
        QPainter p(&m_frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(0, kHeight);
        p.scale(1, -1);
        Draw(p, photo, t);
        const double fade = 25.0 / slide; // the last second crosses into the next photo
        if (t > 1.0 - fade && photo + 1 < kPhotos) {
            p.setOpacity((t - (1.0 - fade)) / fade);
            Draw(p, photo + 1, 0.0);
        }
    }

    int m_frames;
    bool m_still;
    bool m_rendered = false;
    std::vector<QImage> m_photos;
    QImage m_frame;
};

class Music : public IAudioSrc {
public:
    explicit Music(int64_t seconds) : m_seconds(seconds) {}
    int Open() override { return 1; }
    void Close() override {}
    int64_t GetLength() override { return m_seconds * GetRate(); }
    int64_t Seek(int64_t, int) override { return 0; }
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override
    {
        const int64_t n = std::min<int64_t>(*frames, GetLength() - m_pos);
        if (n <= 0)
            return nullptr;
        m_block.resize(static_cast<size_t>(n) * 2);
        for (int64_t i = 0; i < n; ++i) {
            const auto s = static_cast<int16_t>(8000 * std::sin((m_pos + i) * 0.05) + 3000 * std::sin((m_pos + i) * 0.31));
            m_block[static_cast<size_t>(2 * i)] = s;
            m_block[static_cast<size_t>(2 * i + 1)] = s;
        }
        m_pos += n;
        *frames = static_cast<int>(n);
        return reinterpret_cast<uint8_t*>(m_block.data());
    }

private:
    int64_t m_seconds;
    int64_t m_pos = 0;
    std::vector<int16_t> m_block;
};

void ReportMemory(benchmark::State& state)
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void Export(benchmark::State& state, bool still)
{
    const int frames = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/album.mpg").toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        AlbumLikeSource video(frames, still);
        Music audio(frames / 25 + 1);
        CMcMpgEngine engine;
        engine.SetFormat(CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kPal, 0);
        engine.SetQuality(31);
        state.ResumeTiming();
        if (engine.Encode(&video, &audio, nullptr, path.constData(), nullptr) != kEncodeDone)
            state.SkipWithError(engine.GetErrorText());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
    ReportMemory(state);
}

// The whole road: render, encode video and sound, multiplex, write.
void BM_ExportDvdPal(benchmark::State& state)
{
    Export(state, false);
}
BENCHMARK(BM_ExportDvdPal)->Arg(500)->Arg(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same with one frame rendered once: what the engine itself costs.
void BM_EncodeOnlyDvdPal(benchmark::State& state)
{
    Export(state, true);
}
BENCHMARK(BM_EncodeOnlyDvdPal)->Arg(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Rendering alone.
void BM_RenderOnly(benchmark::State& state)
{
    AlbumLikeSource video(kFrames);
    int n = 0;
    for (auto _ : state) {
        int stride = 0;
        benchmark::DoNotOptimize(video.GetFrame(n++ % kFrames, &stride));
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
