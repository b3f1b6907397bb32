// Small video files that claim big pictures, through every road of the program that opens a
// video: its facts (the information cache), its thumbnail, its poster frame, a slide of it
// rendered at the export size, the slide's preview, an export of a one-slide album to DVD,
// the timeline's thumbnail made while the slide renders (two decoders of the file at once,
// which share its budget), and two thumbnails made at once on threads of their own before the
// slide renders, as pasting a file makes them (what those decoders leave to the allocator
// counts). For each road and file: the time ("s") and the peak memory above what the process
// held before ("peak_MB"), next to a small clip of each kind and a real 4K clip. The files are
// made when the program starts:
//   h264_8192      an H.264 movie of 8192 x 8192, 5 flat frames (198 KB)
//   mpeg1_4095     an MPEG-1 program stream of 4095 x 4095, 5 flat frames (about 250 KB)
//   cut_4128x12320 the first 4,240 bytes of a program stream of 4128 x 12320
//   cut_mpeg1_4095 the first 2 KB of the MPEG-1 stream above, cut_mpeg2_4095 of an MPEG-2 one
//   header_claim   53 bytes of MPEG-2 headers claiming 4128 x 12320
//   uhd_4k         a real 3840 x 2160 H.264 clip of 2 s
//   uhd_4k_small   a real 3840 x 2160 H.264 clip of 2 s under 1 MB (flat numbered frames, coded
//                  with B-frames and several reference pictures)
// Each case runs once, in a process of its own (a case is one open and use, as the program
// does it).
#include "bench/support/BenchFfmpeg.h"
#include "bench/support/BenchFrameTarget.h"
#include "bench/support/BenchPeakFromNow.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "media/AnyDecoder.h"
#include "media/ThumbCache.h"
#include "media/VideoBackends.h"
#include "output/McMpgEngine.h"
#include "platform/ProgramDir.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumFrameSrc.h"
#include "render/PosterLoader.h"
#include "render/RenderModelBuilder.h"
#include "tests/media/VideoFixtures.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A file longer to encode than the fixtures wait for (ten minutes at most).
QString Made(const QString& name, const QStringList& args)
{
    const QString path = vidfix::Dir() + QLatin1Char('/') + name;
    return QFile::exists(path) || RunFfmpeg(args + QStringList{path}, 600000) ? path : QString();
}

struct File {
    const char* name;
    std::function<QString()> make;
};

const std::vector<File>& Files()
{
    static const std::vector<File> files = {
        {"small_mpg", [] { return vidfix::MakeColour("small.mpg", {"-c:v", "mpeg2video", "-f", "vob"}); }},
        {"small_mp4", [] { return vidfix::MakeColour("small.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}); }},
        {"h264_8192", vidfix::Flat8192H264},
        {"mpeg1_4095", [] {
             return vidfix::MakeRaw("mpeg1-4095.mpg", {"-f", "lavfi", "-i", "color=c=gray:s=4095x4095:r=25", "-frames:v",
                                                       "5", "-c:v", "mpeg1video", "-q:v", "31", "-f", "mpeg"});
         }},
        {"cut_4128x12320", [] { return vidfix::CutMpeg("cut-4128x12320.mpg", 4128, 12320, "mpeg2video", 4240); }},
        {"cut_mpeg1_4095", [] { return vidfix::CutMpeg("cut-mpeg1-4095.mpg", 4095, 4095, "mpeg1video", 2048); }},
        {"cut_mpeg2_4095", [] { return vidfix::CutMpeg("cut-mpeg2-4095.mpg", 4095, 4095, "mpeg2video", 2048); }},
        {"header_claim", [] {
             // Sequence header and extension (4128 x 12320), a picture, a slice, the end.
             return vidfix::WriteFile("claim.mpg", QByteArray::fromHex("000001b3020020 13 ffffe018"
                                                                       "000001b5 14 8a e0 01 00 00"
                                                                       "00000100 000ffff8 000001b5 8ffff34180"
                                                                       "00000101 a3f0c0270dc5 000001b7"));
         }},
        {"uhd_4k", [] {
             return Made("uhd.mp4", {"-f", "lavfi", "-i", "testsrc2=s=3840x2160:r=25:d=2", "-c:v", "libx264", "-preset",
                                     "veryfast", "-pix_fmt", "yuv420p"});
         }},
        {"uhd_4k_small", [] { return vidfix::Numbered4K("numbers4k-50.mp4", 50); }},
    };
    return files;
}

constexpr int kWidth = 720;
constexpr int kHeight = 576;

std::unique_ptr<CSlide> VideoSlide(const QString& path)
{
    auto slide = std::make_unique<CSlide>();
    slide->SetDisplayDuration(2.0);
    slide->SetTransitionDuration(0.0);
    slide->AddItem(CVideo(path));
    return slide;
}

// A slide of the video rendered frame by frame (50 frames, 2 s) at the size.
bool RenderSlide(const QString& path, int width, int height)
{
    auto slide = VideoSlide(path);
    benchframes::Target target(width, height, 50);
    CRenderModelBuilder builder(&target.frames, 1.0, &target.clock);
    if (!builder.Load(slide.get(), nullptr, false, true, false) || !builder.Start(0))
        return false;
    for (int f = 0; f < 50; ++f)
        target.clock.Seek(f, false);
    builder.Stop();
    return true;
}

bool Export(const QString& path)
{
    CAlbum album;
    album.AddSlide(*VideoSlide(path));
    const int size[2] = {kWidth, kHeight};
    CAlbumFrameSrc video(true, 1);
    video.SetAlbum(&album, nullptr, 0, -1, true);
    if (!video.Open(size, 4.0 / 3.0 * 576 / 720, 25.0, 1, nullptr))
        return false;
    CAlbumAudioSrc sound(44100, 2, 16);
    sound.BuildAlbumAudio(album);
    sound.SetFormat(48000, 2, 16);
    // A silent album exports without sound, as the output wizards do it.
    IAudioSrc* audio = sound.Open() && sound.GetLength() > 0 ? &sound : nullptr;
    CMcMpgEngine engine;
    engine.SetFormat(CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kPal, 0);
    engine.SetAudioKind(CMpgEncodeEngine::kAudioMpeg);
    const QByteArray out = QFile::encodeName(vidfix::Dir() + QStringLiteral("/export.mpg"));
    return engine.Encode(&video, audio, nullptr, out.constData(), nullptr) == kEncodeDone;
}

struct Road {
    const char* name;
    std::function<bool(const QString&)> run;
};

const std::vector<Road>& Roads()
{
    static const std::vector<Road> roads = {
        {"info", [](const QString& p) { return PLAnyDecoder::GetInfo(p) != nullptr; }},
        {"thumbnail", [](const QString& p) { return !CExtThumbCache(1, 96, 96).MakeThumb(p).isNull(); }},
        {"poster",
         [](const QString& p) {
             CPosterLoader loader(320, 240, 1.0);
             return loader.Load(p, 0.0, 0.0, 1.0, 1.0, 0, 1, 0, 0) && loader.GetPoster(0.5) != nullptr;
         }},
        {"slide", [](const QString& p) { return RenderSlide(p, kWidth, kHeight); }},
        {"preview", [](const QString& p) { return RenderSlide(p, 360, 288); }},
        {"export", Export},
        {"thumbnail_during_slide",
         [](const QString& p) {
             bool thumb = false;
             std::thread timeline([&] { thumb = !CExtThumbCache(1, 96, 96).MakeThumb(p).isNull(); });
             const bool slide = RenderSlide(p, kWidth, kHeight);
             timeline.join();
             return thumb && slide;
         }},
        {"thumbnails_then_slide",
         [](const QString& p) {
             // The slide list's thumbnail and the check of the pasted file, then the slide.
             bool thumbs[2] = {};
             std::thread list([&] { thumbs[0] = !CExtThumbCache(1, 96, 96).MakeThumb(p).isNull(); });
             std::thread check([&] { thumbs[1] = !CExtThumbCache(1, 96, 96).MakeThumb(p).isNull(); });
             list.join();
             check.join();
             return thumbs[0] && thumbs[1] && RenderSlide(p, kWidth, kHeight);
         }},
    };
    return roads;
}

// What one case measured.
struct Outcome {
    double seconds = 0.0;
    double peakMegabytes = 0.0;
    bool ok = false;
};

// Runs the road on the file in a process of its own, so that no case finds memory that an
// earlier one left to the allocator; false when that process could not run or report.
bool RunAlone(const Road& road, const QString& path, Outcome* outcome)
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    if (child == 0) {
        close(channel[0]);
        Outcome measured;
        const double before = benchmemory::StartPeakFromNow();
        const auto start = std::chrono::steady_clock::now();
        measured.ok = road.run(path);
        measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        measured.peakMegabytes = benchmemory::PeakMegabytes() - before;
        const bool sent = write(channel[1], &measured, sizeof measured) == ssize_t(sizeof measured);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    const bool received = read(channel[0], outcome, sizeof *outcome) == ssize_t(sizeof *outcome);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return received && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_VideoRoad(benchmark::State& state)
{
    const Road& road = Roads()[size_t(state.range(0))];
    const File& file = Files()[size_t(state.range(1))];
    const QString path = file.make();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    state.SetLabel(std::string(road.name) + " " + file.name);
    Outcome outcome;
    for (auto _ : state) {
        if (!RunAlone(road, path, &outcome)) {
            state.SkipWithError("the case did not run to its end");
            return;
        }
    }
    state.counters["s"] = outcome.seconds;
    state.counters["peak_MB"] = outcome.peakMegabytes;
    state.counters["ok"] = outcome.ok ? 1 : 0;
    state.counters["file_KB"] = double(QFile(path).size()) / 1024.0;
}

void AllCases(benchmark::internal::Benchmark* b)
{
    for (size_t r = 0; r < Roads().size(); ++r)
        for (size_t f = 0; f < Files().size(); ++f)
            b->Args({int64_t(r), int64_t(f)});
}
BENCHMARK(BM_VideoRoad)->Apply(AllCases)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Settings from a profile of the run's own; fonts and plug-ins as the program has them.
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    RegisterVideoBackends();
    SetMpegViaDShow(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
