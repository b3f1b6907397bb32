// An album like a real one rendered without encoding: 20 photos from 2560 x 1600 to
// 5120 x 2880 in slides of 6 s with 1 s cross-fades, pan-and-zoom on every slide, one caption
// per slide, three minutes of looped music. Frames through the album frame source at
// 720 x 576 and 25 frames a second ("fps"; "peak_MB" is the process's peak resident memory),
// and the sound at 48 kHz ("x_realtime": seconds of album per second of work).
#include "BenchPhoto.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/MusicFile.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "engine/render/AlbumAudioSrc.h"
#include "engine/render/AlbumFrameSrc.h"
#include "platform/ProgramDir.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kSlides = 20;

// One directory for all fixtures, removed with its content when the static is destroyed at exit.
QTemporaryDir& FixtureDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Three minutes of stereo music at 44.1 kHz.
const QString& Music()
{
    // An empty path means "not made yet", so a success is kept for later calls while a failure is
    // tried again.
    static QString path;
    if (path.isEmpty() && FixtureDir().isValid()) {
        const QString file = FixtureDir().filePath(QStringLiteral("music.mp3"));
        QProcess p;
        p.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=44100:duration=180"), QStringLiteral("-ac"),
                 QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("192k"), file});
        // Waits up to 300000 ms, which is five minutes. The path is set only after ffmpeg ends
        // with code 0, so callers can take an empty path as the sign to skip.
        if (p.waitForFinished(300000) && p.exitCode() == 0)
            path = file;
    }
    return path;
}

// Photos of sizes from 2560 x 1600 to 5120 x 2880, made once.
const QStringList& Photos()
{
    static QStringList paths;
    if (paths.isEmpty() && FixtureDir().isValid()) {
        const int sizes[4][2] = {{2560, 1600}, {3264, 2448}, {4000, 3000}, {5120, 2880}};
        for (int i = 0; i < kSlides; ++i) {
            // The four sizes take turns: photo 5 has index 5 % 4 = 1 and is 3264 x 2448.
            const int* size = sizes[i % 4];
            const std::vector<uint8_t> bytes = MakePhoto(size[0], size[1], i % 2 == 1);
            const QString path = FixtureDir().filePath(QStringLiteral("photo%1.jpg").arg(i));
            QFile f(path);
            // A photo written only in part would falsify the measurement, so the whole run stops.
            if (!f.open(QIODevice::WriteOnly) ||
                f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
                std::abort();
            paths << path;
        }
    }
    return paths;
}

// Without photos the slides keep only their durations and effects, which spares the sound
// benchmark from making and loading pictures. With photos, Photos() must hold kSlides paths,
// because it is indexed once per slide.
std::unique_ptr<CAlbum> MakeAlbum(bool withPhotos)
{
    auto album = std::make_unique<CAlbum>();
    const QString fade = QStringLiteral("Fade Plugin");
    const double second = 1.0;
    album->SetTransition(&fade, &second);
    for (int i = 0; i < kSlides; ++i) {
        CSlide slide;
        slide.SetDisplayDuration(6.0);
        slide.SetTransitionDuration(1.0);
        slide.SetEffect(fade);
        if (withPhotos) {
            CImage item(Photos()[i]);
            item.ResetKeyframes(true);
            item.AddKeyframe(0.0, 0.0, 0.0, 1.0, 0.0, 1.0);
            // The first shift changes sign from slide to slide, -0.05 for slide 0 and 0.05 for
            // slide 1, so neighbouring photos don't move alike.
            item.AddKeyframe(1.0, i % 2 ? 0.05 : -0.05, -0.03, 1.5, 0.0, 1.0, 1);
            slide.AddItem(item);
            CTextCaption caption;
            CStyledString& text = caption.GetStyledText();
            text.SetFace(QStringLiteral("DejaVu Sans"));
            text.SetSize(16);
            text.SetColor(0x00FFFFFF);
            text.SetOutlineWidth(2);
            text.SetOutlineColor(0);
            text.SetText(QStringLiteral("Holiday, day %1").arg(i + 1));
            caption.SetPosition(0.0, -0.35);
            // Half a second after the start and half a second before the end of the 6 s slide.
            caption.SetTimes(0.5, 5.5);
            slide.AddCaption(caption);
        }
        album->AddSlide(slide);
    }
    CMusicFile music;
    music.SetPath(Music(), true);
    album->InsertMusic(music);
    return album;
}

void BM_AlbumSoundAt48k(benchmark::State& state)
{
    if (Music().isEmpty()) {
        state.SkipWithError("ffmpeg could not make the music");
        return;
    }
    // Built once outside the timed loop; making the source, building its audio and opening it are
    // timed.
    auto album = MakeAlbum(false);
    int64_t frames = 0;
    for (auto _ : state) {
        CAlbumAudioSrc src(44100, 2, 16);
        src.BuildAlbumAudio(*album);
        // The source starts at the music's own 44.1 kHz and is then set to 48 kHz, so the change
        // of rate belongs to what is measured.
        src.SetFormat(48000, 2, 16);
        src.Open();
        // Starts again in each iteration, so the counter reports the length of one pass and not
        // the sum.
        frames = 0;
        for (;;) {
            // Read takes the wanted count and writes back the count delivered, so it is set anew
            // for each call. 4800 frames are 0.1 s at 48 kHz.
            int n = 4800;
            const uint8_t* p = src.Read(&n);
            if (!p || n <= 0)
                break;
            benchmark::DoNotOptimize(p);
            frames += n;
        }
    }
    // kIsRate divides by the elapsed time: an album of 100 s read 10 times in 5 s gives 1000 / 5 =
    // 200.
    state.counters["x_realtime"] =
        benchmark::Counter(album->GetDuration() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames);
}

// Linux reports ru_maxrss in KiB, hence the division by 1024. It is the highest value since the
// process started, so making the photos counts as well.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_AlbumFramesAt720x576(benchmark::State& state)
{
    // This call also creates the photos, before any timing begins.
    if (Photos().size() != kSlides) {
        state.SkipWithError("no photos");
        return;
    }
    auto album = MakeAlbum(true);
    int frames = 0;
    for (auto _ : state) {
        // A new source for each iteration, so its opening is timed and no state of the source
        // carries over from the pass before.
        CAlbumFrameSrc src(true);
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

// Registered first, so it runs before the sound benchmark and its memory peak is free of that
// one's use. The count is fixed at two because one pass renders the whole album. Real time makes
// the rates follow the clock and not the main thread's processor time.
BENCHMARK(BM_AlbumFramesAt720x576)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_AlbumSoundAt48k)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Has to precede the application object, which picks its platform plug-in on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // applicationDirPath() needs the application object to exist.
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
