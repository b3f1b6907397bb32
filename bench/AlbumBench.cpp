// An album like a real one (20 slides of 6 s with 1 s transitions and three minutes of
// looped music) rendered without encoding. The counter "x_realtime" is seconds of album per
// second of work.
#include "core/Album.h"
#include "core/MusicFile.h"
#include "core/Slide.h"
#include "engine/render/AlbumAudioSrc.h"
#include "platform/ProgramDir.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kSlides = 20;

QTemporaryDir& FixtureDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Three minutes of stereo music at 44.1 kHz.
const QString& Music()
{
    static QString path;
    if (path.isEmpty() && FixtureDir().isValid()) {
        const QString file = FixtureDir().filePath(QStringLiteral("music.mp3"));
        QProcess p;
        p.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=44100:duration=180"), QStringLiteral("-ac"),
                 QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("192k"), file});
        if (p.waitForFinished(300000) && p.exitCode() == 0)
            path = file;
    }
    return path;
}

std::unique_ptr<CAlbum> MakeAlbum()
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
    auto album = MakeAlbum();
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

} // namespace

BENCHMARK(BM_AlbumSoundAt48k)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
