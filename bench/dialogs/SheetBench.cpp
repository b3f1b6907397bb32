// Slide settings benchmarks.
//
// BM_SlidePreview24MP: a slide of a 6000 x 4000 photo with pan and zoom played for 10 s at the
// sheet's preview size (360 x 270) and 25 frames a second the way the slide preview renders
// it: the render model builder on a position clock drawing the picture layer, the caption
// layer on the same clock, and a redraw sink every 80 ms composing the newest finished frames
// without waiting. "late" counts frames the clock moved past while the picture layer was still
// busy, "skipped" frames the clock jumped; both must stay 0.
//
// BM_SheetOpens: the slide settings sheet built on a slide of that photo, shown, and its
// preview's first frame composed (the photo's decoded size already in the file cache: the
// first run is not timed).
//
// BM_SheetOpensOnManyKeyframes: the sheet built on a slide of a small picture with 50,000 or
// 100,000 pan-and-zoom keyframes, shown on its pan-and-zoom tab with its preview's first frame
// (target: linear in the keyframes).
//
// BM_EditShowsInPreview: in the open sheet, a keyframe moved (as a drag in the preview does) or
// the crop changed, until the preview's composed frame shows it; "changed" counts the edits
// whose frame differs from the one before, which must be all of them.
#include "bench/support/BenchKeyframes.h"
#include "bench/support/BenchPhoto.h"
#include "bench/support/BenchSheet.h"

#include "core/Album.h"
#include "core/Slide.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPage.h"
#include "dialogs/DlgPicConfPanZoom.h"
#include "editors/CtrlSlidePreview.h"
#include "media/Vexa.h"
#include "render/AlbumDirector.h"
#include "render/AlbumTextBuilder.h"
#include "render/FrameClock.h"
#include "render/RenderModelBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 270;
constexpr int kPeriodMs = 40;
constexpr int kPlayMs = 10000;

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& Photo()
{
    static const QString path = [] {
        const QString file = Dir().filePath(QStringLiteral("photo24mp.jpg"));
        const std::vector<uint8_t> bytes = MakePhoto(6000, 4000);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return file;
    }();
    return path;
}

std::unique_ptr<CSlide> PhotoSlide()
{
    auto slide = std::make_unique<CSlide>();
    slide->SetDisplayDuration(10.0);
    slide->SetTransitionDuration(0.0);
    CImage image(Photo());
    image.ResetKeyframes(true);
    image.AddKeyframe(0.0, -0.1, 0.05, 1.0, 0.0, 1.0);
    image.AddKeyframe(0.5, 0.0, 0.0, 1.6, 0.05, 1.0);
    image.AddKeyframe(1.0, 0.15, -0.1, 2.2, 0.0, 1.0);
    slide->AddItem(image);
    return slide;
}

class CountingClock : public CTimerRealtime {
public:
    CountingClock() : CTimerRealtime(true) {}
    ~CountingClock() override { StopTimerThread(); }

    int Tick() override
    {
        const bool busy = PictureBusy();
        const int before = GetFrame();
        const int result = CTimerRealtime::Tick();
        const int after = GetFrame();
        if (after > before && before >= 0) {
            frames += after - before;
            skipped += after - before - 1;
            late += busy ? 1 : 0;
        }
        return result;
    }
    bool PictureBusy()
    {
        CTimerBase::CTimerEvent* event = picture.load();
        return event && !event->WaitIdleUntil(std::chrono::steady_clock::now());
    }

    std::atomic<CTimerBase::CTimerEvent*> picture{nullptr};
    std::atomic<int> frames{0};
    std::atomic<int> skipped{0};
    std::atomic<int> late{0};
};

struct Layer {
    CVexaBlock pixels[3];
    CBmpView views[3];
    CTripleBufLock lock;
    CTripleBuf buffer;
    Layer()
    {
        for (int k = 0; k < 3; ++k)
            MakeFrameBlock(kWidth, kHeight, pixels[k], views[k]);
        buffer.Init(&lock, views);
    }
};

// Composes captions over pictures into the output, as the preview's redraw does.
class ComposeSink : public ITimerEventProc {
public:
    ComposeSink(Layer& pictures, Layer& captions) : m_pictures(pictures), m_captions(captions)
    {
        MakeFrameBlock(kWidth, kHeight, m_outPixels, m_out);
    }
    void OnTimerEvent() override
    {
        std::lock_guard<std::mutex> hold(lock);
        m_pictures.buffer.AcquireFront();
        m_captions.buffer.AcquireFront();
        const CBmpView* p = m_pictures.buffer.GetFront();
        const CBmpView* c = m_captions.buffer.GetFront();
        CVexa::ippiAlphaComp_8u_AC4R(c->pixels, c->stride, p->pixels, p->stride, m_out.pixels, m_out.stride,
                                     IppiSize{kWidth, kHeight}, ippAlphaOverPremul);
        ++composed;
    }
    std::mutex lock;
    std::atomic<int> composed{0};

private:
    Layer& m_pictures;
    Layer& m_captions;
    CVexaBlock m_outPixels;
    CBmpView m_out;
};

void BM_SlidePreview24MP(benchmark::State& state)
{
    if (Photo().isEmpty()) {
        state.SkipWithError("no photo");
        return;
    }
    int frames = 0, skipped = 0, late = 0, composed = 0;
    for (auto _ : state) {
        auto slide = PhotoSlide();
        CountingClock clock;
        clock.SetPeriod(kPeriodMs);
        Layer pictures;
        Layer captions;
        CRenderModelBuilder builder(&pictures.buffer, 1.0, &clock);
        CAlbumTextBuilder text(&captions.buffer, 1.0, &clock, false);
        clock.SetFrameCount(static_cast<int>(clock.GetFrameRate() * slide->GetTotalDuration() + 0.5));
        clock.Seek(0, true);
        if (!builder.Load(slide.get(), nullptr, false, true, true) || !builder.Start(0)) {
            state.SkipWithError("the slide did not load");
            return;
        }
        text.AddSlideCaptions(slide.get(), 0.0);
        text.Start(0);
        clock.picture.store(builder.GetActive()->GetEvent());
        CTimerRealtime redraw(true);
        redraw.SetPeriod(80);
        redraw.SetFrameCount(100);
        ComposeSink compose(pictures, captions);
        CTimerBase::CTimerEvent* event = redraw.CreateEvent();
        event->SetProc(&compose);
        event->Start();
        clock.frames = 0;
        clock.skipped = 0;
        clock.late = 0;
        clock.Start();
        redraw.Start();
        QEventLoop loop;
        QTimer::singleShot(kPlayMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        redraw.Stop();
        clock.Stop();
        frames = clock.frames.load();
        skipped = clock.skipped.load();
        late = clock.late.load();
        composed = compose.composed.load();
        redraw.DeleteEvent(event);
        clock.picture.store(nullptr);
        builder.Stop();
        text.Stop();
    }
    state.counters["frames"] = frames;
    state.counters["late"] = late;
    state.counters["skipped"] = skipped;
    state.counters["composed"] = composed;
}
BENCHMARK(BM_SlidePreview24MP)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_SheetOpens(benchmark::State& state)
{
    if (Photo().isEmpty()) {
        state.SkipWithError("no photo");
        return;
    }
    CAlbum album;
    for (int i = 0; i < 3; ++i)
        album.AddSlide(*PhotoSlide());
    auto open = [&] {
        auto sheet = std::make_unique<CDlgPicConf>();
        sheet->SetSlide(album.GetSlide(1));
        sheet->show();
        QApplication::processEvents();
        sheet->GetMainPage()->GetPreview()->GrabFrame();
        return sheet;
    };
    open(); // warms the file cache
    double worstMs = 0.0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto sheet = open();
        const double ms = timer.nsecsElapsed() / 1e6;
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        sheet.reset();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_SheetOpens)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_SheetOpensOnManyKeyframes(benchmark::State& state)
{
    const QString picture = Dir().filePath(QStringLiteral("small.png"));
    benchkeys::SaveSmallPicture(picture);
    const int count = int(state.range(0));
    CImage image(picture);
    image.SetKeyframes(benchkeys::EvenKeyframes(count));
    CAlbum album;
    album.AddItemSlide(image);
    for (auto _ : state) {
        CDlgPicConf sheet;
        sheet.SetSlide(album.GetSlide(0));
        sheet.show();
        QApplication::processEvents();
        CDlgPicConfPage& main = *sheet.GetMainPage();
        for (int i = 0; i < int(main.GetSubPages().size()); ++i)
            if (dynamic_cast<CDlgPicConfPage_PanZoom*>(main.GetSubPages()[std::size_t(i)])) {
                main.GetTabPanel()->SetActivePage(i);
                main.OnTabChanged(false);
            }
        QApplication::processEvents();
        benchmark::DoNotOptimize(main.GetPreview()->GrabFrame());
        state.PauseTiming();
        sheet.close();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_SheetOpensOnManyKeyframes)->Arg(50000)->Arg(100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_EditShowsInPreview(benchmark::State& state)
{
    if (Photo().isEmpty()) {
        state.SkipWithError("no photo");
        return;
    }
    auto slide = PhotoSlide();
    CDlgPicConf sheet;
    sheet.SetSlide(slide.get());
    sheet.show();
    QApplication::processEvents();
    CCtrlSlidePreview* preview = sheet.GetMainPage()->GetPreview();
    preview->Seek(0.0, false);
    QImage before = preview->GrabFrame();
    const bool crop = state.range(0) != 0;
    double worstMs = 0.0;
    int edits = 0, changed = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double step = (edits % 2 == 0) ? 0.1 : -0.1;
        if (crop) {
            preview->SetCrop(edits % 2 == 0 ? 0.1 : 0.0, 0.0, 0.8, 0.8);
        } else {
            CPZKeyframe key = *slide->GetMainItem()->GetKeyframe(0);
            key.x += step;
            preview->SetKeyframe(0, key);
            *slide->GetMainItem()->GetKeyframe(0) = key;
        }
        const QImage after = preview->GrabFrame();
        const double ms = timer.nsecsElapsed() / 1e6;
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1000.0);
        ++edits;
        changed += after != before ? 1 : 0;
        before = after;
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["changed"] = changed;
    state.counters["edits"] = edits;
}
BENCHMARK(BM_EditShowsInPreview)->ArgName("crop")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return benchsheet::RunBenchmarks(argc, argv);
}
