// One slide from a 5120 x 2880 JPEG with a pan-and-zoom from 100% to 180%, rendered at
// 720 x 576: the load (reduced decode, reduction to the size the zoom needs, premultiply,
// adjust) next to libjpeg-turbo's own reduced decode of the same file, then the time per
// frame after the load, and the picture memory the loaded slide holds.
#include "bench/support/BenchFrameTarget.h"
#include "bench/support/BenchPhoto.h"

#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "render/RenderModelBuilder.h"
#include "platform/ProgramDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;

struct Photo {
    QTemporaryDir dir;
    QString path;
    std::vector<uint8_t> bytes;
    Photo()
    {
        bytes = MakePhoto(5120, 2880);
        path = dir.filePath(QStringLiteral("photo.jpg"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            std::abort();
    }
};

Photo& ThePhoto()
{
    static Photo photo;
    return photo;
}

// A 5 s slide of the photo zooming from 100% to 180%.
std::unique_ptr<CSlide> MakeSlide()
{
    auto slide = std::make_unique<CSlide>();
    slide->SetDisplayDuration(5.0);
    slide->SetTransitionDuration(0.0);
    CImage item(ThePhoto().path);
    item.ResetKeyframes(true);
    item.AddKeyframe(0.0, 0.0, 0.0, 1.0, 0.0, 1.0);
    item.AddKeyframe(1.0, 0.05, -0.03, 1.8, 0.0, 1.0, 1);
    slide->AddItem(item);
    return slide;
}

// The frames of an export at 720 x 576.
struct Target : benchframes::Target {
    Target() : benchframes::Target(kWidth, kHeight, 125) {}
};

// libjpeg-turbo alone: bytes in memory, decoded at 1/2 (2560 x 1440) to BGRA, as the
// decoder front end picks for this request.
void BM_TurboReducedDecode(benchmark::State& state)
{
    Photo& photo = ThePhoto();
    std::vector<uint8_t> pixels(size_t(2560) * 1440 * 4);
    for (auto _ : state) {
        TurboScaledDecode(photo.bytes, 2, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_TurboReducedDecode)->Unit(benchmark::kMillisecond);

void BM_SlideLoad(benchmark::State& state)
{
    auto slide = MakeSlide();
    Target target;
    CRenderModelBuilder builder(&target.frames, 1.0, &target.clock);
    for (auto _ : state) {
        if (!builder.Load(slide.get(), nullptr, false, true, false))
            state.SkipWithError("load failed");
    }
    auto* source = dynamic_cast<CFrameSrcImage*>(builder.GetPanZoomClips().GetElement(0)->GetSource());
    if (source) {
        state.counters["picture_w"] = source->GetView().width;
        state.counters["picture_h"] = source->GetView().height;
        state.counters["picture_MB"] = double(source->GetPictureBytes()) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_SlideLoad)->Unit(benchmark::kMillisecond);

// Every frame moves and zooms the picture, so every frame warps it again.
void BM_SlideFrame(benchmark::State& state)
{
    auto slide = MakeSlide();
    Target target;
    CRenderModelBuilder builder(&target.frames, 1.0, &target.clock);
    if (!builder.Load(slide.get(), nullptr, false, true, false) || !builder.Start(0)) {
        state.SkipWithError("load failed");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        target.clock.Seek(frame, true);
        frame = (frame + 1) % 125;
    }
    builder.Stop();
}
BENCHMARK(BM_SlideFrame)->Unit(benchmark::kMicrosecond);

// The same frames drawn on the calling thread (the clip set's frame procedure called
// directly), so that CPU time is the renderer's alone.
void BM_SlideFrameOneThread(benchmark::State& state)
{
    auto slide = MakeSlide();
    Target target;
    CRenderModelBuilder builder(&target.frames, 1.0, &target.clock);
    if (!builder.Load(slide.get(), nullptr, false, true, false)) {
        state.SkipWithError("load failed");
        return;
    }
    CSlideClipsPZ& set = builder.GetPanZoomClips();
    int frame = 0;
    for (auto _ : state) {
        target.clock.Seek(frame, false); // no sink runs: the set's event is not started
        set.OnTimerEvent();
        frame = (frame + 1) % 125;
    }
}
BENCHMARK(BM_SlideFrameOneThread)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Settings are read from a profile of the run's own, never the user's.
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
