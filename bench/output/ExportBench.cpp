// Export benchmarks: albums of 20 photos, 101 s (2525 frames at 25 fps), to DVD PAL
// (MPEG-2 6 Mbit/s, MP2 224 kbit/s) through the internal MPEG engine.
//
// The real album (BM_ExportAlbumDvdPal): a project's current album of JPEG photos from
// 2560 x 1600 to 5120 x 2880, each on screen 6 s (a 1 s cross-fade in, 4 s alone, the
// cross-fade out), pan-and-zoom and a caption on every slide, looped music; from the project
// to the finished file through the album frame and sound sources, as the video output
// wizard runs it. The arguments are the number of slides (20, and 60 to show that speed and
// memory stay flat in the album's length) and the frame source's lanes (frames rendered at
// the same time; 0: as many as the process's cores allow, 1: one frame after another).
// Besides fps it reports the export's own peak resident memory ("peak_MB": the high-water
// mark reset when the export starts, so it counts what the process held then, "start_MB",
// and nothing of the other cases), the seconds the engine's thread spent in the frame source
// ("video_src_s": waiting for the frames) and in the sound source ("audio_src_s"), and the
// encoder alone in the same run: the same engine and sound on one frame of the album
// ("encoder_fps"), with the export's speed as a share of it ("x_encoder"). A still frame
// costs the encoder less than moving pictures, so the engine also encodes the album's own
// frames, rendered beforehand into memory ("frames_encoder_fps"; for the 60 slides the
// frames of the 20, which show every photo, handed out three times), and the export is
// given as a share of that too ("x_frames_encoder"). They run in turns: a first turn of
// export and still frame, after which the frames are rendered, then five turns of all
// three. The figures are the medians (the shares: of each turn's own), fps counting the
// engine's time.
//
// A stand-in source (AlbumLikeSource) renders what an album costs without the rendering
// engine: photos decoded once at 1600x1200, drawn each frame with a slow pan and zoom
// (smooth transformation) into a 720x576 bottom-up frame, with a one-second crossfade
// between slides. Also measured: that render alone and the engine on one pre-rendered frame
// (the encoding cost).
#include "bench/support/BenchAlbum.h"
#include "bench/support/BenchMemory.h"

#include "core/Project.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumFrameSrc.h"
#include "output/McMpgEngine.h"

#include "media/AudioSrc.h"
#include "media/VideoSrc.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kPhotos = 20;
constexpr int kFrames = 2525;

QImage StandInPhoto(int seed)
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
            m_photos.push_back(StandInPhoto(i));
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

// The case's own peak: the high-water mark was reset when it began.
void ReportMemory(benchmark::State& state)
{
    state.counters["peak_MB"] = benchmemory::PeakMegabytes();
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Passes frames on and adds up the time spent getting them.
class TimedVideo : public IVideoSrc {
public:
    explicit TimedVideo(IVideoSrc& source) : m_source(source) {}
    double GetFrameRate() override { return m_source.GetFrameRate(); }
    void GetSize(int* w, int* h) override { m_source.GetSize(w, h); }
    int GetBitsPerPixel() override { return m_source.GetBitsPerPixel(); }
    int GetFrameCount() override { return m_source.GetFrameCount(); }
    const uint8_t* GetFrame(int n, int* stride) override
    {
        const auto t = Clock::now();
        const uint8_t* p = m_source.GetFrame(n, stride);
        waited += Clock::now() - t;
        return p;
    }
    Clock::duration waited{};

private:
    IVideoSrc& m_source;
};

// Passes sound on and adds up the time spent making it.
class TimedAudio : public IAudioSrc {
public:
    explicit TimedAudio(IAudioSrc& source)
        : IAudioSrc(source.GetRate(), source.GetChannels(), source.GetBits()), m_source(source)
    {
    }
    int Open() override { return m_source.Open(); }
    void Close() override { m_source.Close(); }
    void SetFormat(int rate, int channels, int bits) override { m_source.SetFormat(rate, channels, bits); }
    int GetRate() override { return m_source.GetRate(); }
    int GetChannels() override { return m_source.GetChannels(); }
    int GetBits() override { return m_source.GetBits(); }
    int64_t GetLength() override { return m_source.GetLength(); }
    int64_t Seek(int64_t offset, int origin) override { return m_source.Seek(offset, origin); }
    int64_t GetPosition() override { return m_source.GetPosition(); }
    uint8_t* Read(int* frames) override
    {
        const auto t = Clock::now();
        uint8_t* p = m_source.Read(frames);
        spent += Clock::now() - t;
        return p;
    }
    Clock::duration spent{};

private:
    IAudioSrc& m_source;
};

// One frame over and over: what the engine costs without rendering.
class StillVideo : public IVideoSrc {
public:
    StillVideo(IVideoSrc& source, int frame) : m_source(source)
    {
        int stride = 0;
        const uint8_t* p = source.GetFrame(frame, &stride);
        int w = 0, h = 0;
        source.GetSize(&w, &h);
        m_stride = 4 * w;
        m_pixels.resize(static_cast<size_t>(m_stride) * static_cast<size_t>(h));
        if (!p)
            return;
        // Kept as handed out: rows from the lowest address up, bottom-up.
        for (int y = 0; y < h; ++y)
            std::memcpy(&m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_stride)],
                        p + static_cast<std::ptrdiff_t>(-stride) * y, static_cast<size_t>(m_stride));
    }
    double GetFrameRate() override { return m_source.GetFrameRate(); }
    void GetSize(int* w, int* h) override { m_source.GetSize(w, h); }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_source.GetFrameCount(); }
    const uint8_t* GetFrame(int, int* stride) override
    {
        *stride = -m_stride;
        return m_pixels.data();
    }

private:
    IVideoSrc& m_source;
    int m_stride = 0;
    std::vector<uint8_t> m_pixels;
};

// The album's frames rendered beforehand and handed out from memory: the engine's cost on the
// export's own pictures without rendering. Asked for more frames than the source has, it
// hands them out again from the first.
class PrerenderedVideo : public IVideoSrc {
public:
    PrerenderedVideo(IVideoSrc& source, int frames) : m_source(source), m_count(frames)
    {
        int w = 0, h = 0;
        source.GetSize(&w, &h);
        m_stride = 4 * w;
        const size_t bytes = static_cast<size_t>(m_stride) * static_cast<size_t>(h);
        m_frames.resize(static_cast<size_t>(source.GetFrameCount()));
        for (size_t n = 0; n < m_frames.size(); ++n) {
            int stride = 0;
            const uint8_t* p = source.GetFrame(static_cast<int>(n), &stride);
            m_frames[n].resize(bytes);
            if (!p)
                continue;
            for (int y = 0; y < h; ++y)
                std::memcpy(&m_frames[n][static_cast<size_t>(y) * static_cast<size_t>(m_stride)],
                            p + static_cast<std::ptrdiff_t>(-stride) * y, static_cast<size_t>(m_stride));
        }
    }
    double GetFrameRate() override { return m_source.GetFrameRate(); }
    void GetSize(int* w, int* h) override { m_source.GetSize(w, h); }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_count; }
    const uint8_t* GetFrame(int n, int* stride) override
    {
        *stride = -m_stride;
        const int stored = static_cast<int>(m_frames.size());
        return m_frames[static_cast<size_t>(std::clamp(n, 0, m_count - 1) % stored)].data();
    }

private:
    IVideoSrc& m_source;
    int m_count;
    int m_stride = 0;
    std::vector<std::vector<uint8_t>> m_frames;
};

// A project whose current album is the benchmark album of that many slides.
std::unique_ptr<CProject> MakeProject(int slides)
{
    auto project = std::make_unique<CProject>();
    auto group = std::make_unique<CAlbumGrp>();
    group->SetName(QStringLiteral("Holiday"));
    CAlbum* album = group->AddAlbum(std::make_unique<CAlbum>());
    benchalbum::FillAlbum(*album, slides, 4.0, true);
    project->AddGroup(std::move(group));
    project->SetCurrentAlbum(album);
    return project;
}

// The whole road from the project: sources, render, encode video and sound, multiplex, write.
void BM_ExportAlbumDvdPal(benchmark::State& state)
{
    if (benchalbum::Music().isEmpty() || benchalbum::Photos().size() != benchalbum::kPhotos) {
        state.SkipWithError("ffmpeg could not make the music, or no photos");
        return;
    }
    const int slides = static_cast<int>(state.range(0));
    const int lanes = static_cast<int>(state.range(1));
    const std::unique_ptr<CProject> project = MakeProject(slides);
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/album.mpg"));
    CAlbum* album = project->GetAlbum(project->GetCurrentAlbumIndex());
    const int size[2] = {720, 576};
    const double pixelAspect = 4.0 / 3.0 * 576 / 720;
    int frames = 0;
    std::unique_ptr<CAlbumFrameSrc> prerenderedFrom;
    std::unique_ptr<PrerenderedVideo> prerendered;
    // What the engine encodes with the album's sound: the album rendered as it goes, one frame
    // of it, or its frames rendered beforehand.
    enum class Pictures { Album, Still, Prerendered };
    // The error, or empty with the seconds the engine took added up.
    auto encode = [&](Pictures pictures, Clock::duration* took, Clock::duration* waited, Clock::duration* sound) {
        CAlbumFrameSrc video(true, pictures == Pictures::Album ? lanes : 1);
        video.SetAlbum(album, nullptr, 0, -1, true);
        if (!video.Open(size, pixelAspect, 25.0, 1, nullptr))
            return std::string("the album did not open");
        CAlbumAudioSrc music(44100, 2, 16);
        music.BuildAlbumAudio(*album);
        music.SetFormat(48000, 2, 16);
        if (!music.Open())
            return std::string("the sound did not open");
        std::unique_ptr<StillVideo> frame =
            pictures == Pictures::Still ? std::make_unique<StillVideo>(video, 100) : nullptr;
        IVideoSrc& source = pictures == Pictures::Prerendered ? static_cast<IVideoSrc&>(*prerendered)
                            : frame     ? static_cast<IVideoSrc&>(*frame)
                                        : video;
        TimedVideo timedVideo(source);
        TimedAudio timedAudio(music);
        CMcMpgEngine engine;
        engine.SetFormat(CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kPal, 0);
        engine.SetAudioKind(CMpgEncodeEngine::kAudioMpeg);
        engine.SetQuality(CMpgEncodeEngine::kMaxQuality);
        const auto start = Clock::now();
        if (engine.Encode(&timedVideo, &timedAudio, nullptr, path.constData(), nullptr) != kEncodeDone)
            return std::string(engine.GetErrorText() ? engine.GetErrorText() : "the engine failed");
        *took += Clock::now() - start;
        *waited += timedVideo.waited;
        *sound += timedAudio.spent;
        frames = video.GetFrameCount();
        return std::string();
    };
    // Export and encoder alone in turns, so that all meet the same load on a shared machine;
    // the medians of the turns. The first turn's export runs before the album's frames are
    // rendered into memory, with the high-water mark reset before it: peak_MB is its own. The
    // encoder on those frames joins the later turns; a longer album than the photos have
    // slides is given the frames of the album of one slide per photo, over and over.
    constexpr int kTurns = 5;
    std::vector<double> exportFps, encoderFps, shares, waits, sounds, framesFps, framesShares;
    double peak = 0.0, before = 0.0;
    std::unique_ptr<CProject> photosProject;
    for (auto _ : state) {
        for (int turn = 0; turn <= kTurns; ++turn) {
            if (turn == 1) {
                CAlbum* from = album;
                if (slides > benchalbum::kPhotos) {
                    photosProject = MakeProject(benchalbum::kPhotos);
                    from = photosProject->GetAlbum(photosProject->GetCurrentAlbumIndex());
                }
                prerenderedFrom = std::make_unique<CAlbumFrameSrc>(true, 0);
                prerenderedFrom->SetAlbum(from, nullptr, 0, -1, true);
                if (!prerenderedFrom->Open(size, pixelAspect, 25.0, 1, nullptr)) {
                    state.SkipWithError("the album did not open");
                    return;
                }
                prerendered = std::make_unique<PrerenderedVideo>(*prerenderedFrom, frames);
            }
            Clock::duration took{}, waited{}, sound{}, alone{}, onFrames{}, unused{};
            if (turn == 0) {
                // What the cases before freed goes back to the system first.
                malloc_trim(0);
                benchmemory::ResetPeak();
                before = benchmemory::PeakMegabytes();
            }
            std::string failed = encode(Pictures::Album, &took, &waited, &sound);
            if (turn == 0)
                peak = benchmemory::PeakMegabytes();
            if (failed.empty())
                failed = encode(Pictures::Still, &alone, &unused, &unused);
            if (failed.empty() && prerendered)
                failed = encode(Pictures::Prerendered, &onFrames, &unused, &unused);
            if (!failed.empty()) {
                state.SkipWithError(failed.c_str());
                return;
            }
            exportFps.push_back(frames / Seconds(took));
            encoderFps.push_back(frames / Seconds(alone));
            shares.push_back(exportFps.back() / encoderFps.back());
            waits.push_back(Seconds(waited));
            sounds.push_back(Seconds(sound));
            if (prerendered) {
                framesFps.push_back(frames / Seconds(onFrames));
                framesShares.push_back(exportFps.back() / framesFps.back());
            }
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["fps"] = median(exportFps);
    state.counters["frames"] = frames;
    state.counters["video_src_s"] = median(waits);
    state.counters["audio_src_s"] = median(sounds);
    state.counters["lanes_used"] = lanes > 0 ? lanes : CAlbumFrameSrc::DefaultLanes();
    state.counters["encoder_fps"] = median(encoderFps);
    state.counters["x_encoder"] = median(shares);
    state.counters["peak_MB"] = peak;
    state.counters["start_MB"] = before;
    state.counters["frames_encoder_fps"] = median(framesFps);
    state.counters["x_frames_encoder"] = median(framesShares);
}
BENCHMARK(BM_ExportAlbumDvdPal)
    ->ArgNames({"slides", "lanes"})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({20, 2})
    ->Args({20, 3})
    ->Args({60, 0})
    ->Args({60, 1})
    ->Args({60, 2})
    ->Args({60, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void Export(benchmark::State& state, bool still)
{
    const int frames = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/album.mpg").toUtf8();
    malloc_trim(0);
    benchmemory::ResetPeak();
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

int main(int argc, char** argv)
{
    return benchalbum::RunBenchmarks(argc, argv);
}
