// Real-time preview benchmark: the album of the export benchmark (photos of 4 to 15
// megapixels, pan-and-zoom on every slide, cross-fades, captions, looped music) played for
// 10 s at 720 x 576 and 25 frames a second the way the album preview plays it: an album
// director rendering on a clock that follows the album's mixed sound through the sound
// player (SDL's dummy output without a sound card), and a display sink on the same clock
// that takes the newest composed frame each tick and copies it out, as the window does.
//
// A frame is dropped when the clock moves past it while a sink is still busy with an earlier
// one ("late": the picture shown is older than the sound) or when the clock skips it
// ("skipped": a clock that follows the sound jumps a frame when the sound runs ahead of its
// ticks; SDL's dummy output sleeps whole milliseconds per chunk of about 11.6 ms, so it plays
// a few per cent fast and the clock skips about one frame a second). Also "frames" (frames
// the clock moved through in "played_s" seconds), "no_picture" (ticks whose display found
// nothing composed) and "peak_MB". The second case runs the same on the timer alone, without
// sound: what the renderer keeps up with.
#include "bench/support/BenchAlbum.h"

#include "media/AudioPlay.h"
#include "media/FrameBuffers.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumDirector.h"
#include "render/FrameClock.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kPeriodMs = 40;
constexpr int kPlayMs = 10000;

// A preview clock counting the frames it moves through, those it skips and those that were
// not ready when it moved on.
template <class Base>
class CountingClock : public Base {
public:
    explicit CountingClock(bool loop) : Base(loop) {}
    ~CountingClock() override { this->StopTimerThread(); }

    int Tick() override
    {
        const bool busy = AnySinkBusy();
        const int before = this->GetFrame();
        const int result = Base::Tick();
        const int after = this->GetFrame();
        if (after > before && before >= 0) {
            frames += after - before;
            skipped += after - before - 1;
            late += busy ? 1 : 0;
        }
        return result;
    }

    std::atomic<int> frames{0};
    std::atomic<int> skipped{0};
    std::atomic<int> late{0};

private:
    bool AnySinkBusy()
    {
        std::lock_guard<std::recursive_mutex> hold(this->m_listLock);
        const auto now = std::chrono::steady_clock::now();
        for (ITimerWaitable* handle : this->m_handles) {
            if (!handle->WaitIdleUntil(now))
                return true;
        }
        return false;
    }
};

// Takes the director's newest frame without waiting and copies it, like the preview's redraw.
class DisplaySink : public ITimerEventProc {
public:
    explicit DisplaySink(CAlbumDirector& director) : m_director(director), m_copy(size_t{kWidth} * kHeight * 4) {}

    void OnTimerEvent() override
    {
        std::lock_guard<std::mutex> hold(lock);
        const CBmpView* frame = m_director.RenderFrame(false);
        if (!frame || !frame->pixels) {
            ++noPicture;
            return;
        }
        const int rowBytes = kWidth * 4;
        const int rows = std::min(frame->height, kHeight);
        for (int y = 0; y < rows; ++y)
            std::memcpy(m_copy.data() + size_t(y) * size_t(rowBytes), frame->pixels + ptrdiff_t(y) * frame->stride,
                        size_t(std::min(rowBytes, frame->width * 4)));
    }

    std::mutex lock;
    std::atomic<int> noPicture{0};

private:
    CAlbumDirector& m_director;
    std::vector<uint8_t> m_copy;
};

template <class Base>
void BM_PreviewAlbum25fps(benchmark::State& state)
{
    if (benchalbum::Music().isEmpty() || benchalbum::Photos().size() != benchalbum::kPhotos) {
        state.SkipWithError("ffmpeg could not make the music, or no photos");
        return;
    }
    CAlbum album;
    benchalbum::FillAlbum(album, benchalbum::kPhotos, 4.0, true);
    QObject window;
    CDirectSound sound;
    if (!sound.Init(&window, 0)) {
        state.SkipWithError("no sound output");
        return;
    }
    int frames = 0, skipped = 0, late = 0, noPicture = 0;
    double played = 0.0;
    for (auto _ : state) {
        CountingClock<Base> clock(false);
        clock.SetPeriod(kPeriodMs);
        CAudioPlay2 player;
        if constexpr (std::is_same_v<Base, CTimerAudio>)
            clock.SetAudioPlayer(&player);
        CAlbumDirector director(kWidth, kHeight, 1.0, &clock, true, nullptr);
        if (!director.SetAlbum(&album, nullptr, 0, -1, true)) {
            state.SkipWithError("the album did not load");
            return;
        }
        clock.SetFrameCount(static_cast<int>(clock.GetFrameRate() * album.GetDuration() + 0.5));
        CAlbumAudioSrc music(44100, 2, 16);
        if (!music.BuildAlbumAudio(album) || !player.Open(&music, &sound)) {
            state.SkipWithError("the sound did not open");
            return;
        }
        DisplaySink display(director);
        CTimerBase::CTimerEvent* event = clock.CreateEvent();
        event->SetProc(&display);
        event->Start();
        clock.Seek(0, true);
        {
            std::lock_guard<std::mutex> hold(display.lock);
            director.RenderFrame(true);
        }
        clock.frames = 0;
        clock.skipped = 0;
        clock.late = 0;

        const auto started = std::chrono::steady_clock::now();
        clock.Start();
        QEventLoop loop;
        QTimer::singleShot(kPlayMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        clock.Stop();
        played = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        frames = clock.frames.load();
        skipped = clock.skipped.load();
        late = clock.late.load();
        noPicture = display.noPicture.load();
        clock.DeleteEvent(event);
        if constexpr (std::is_same_v<Base, CTimerAudio>)
            clock.SetAudioPlayer(nullptr);
        player.Close();
    }
    state.counters["frames"] = frames;
    state.counters["dropped"] = skipped + late;
    state.counters["late"] = late;
    state.counters["skipped"] = skipped;
    state.counters["no_picture"] = noPicture;
    state.counters["played_s"] = played;
    state.counters["peak_MB"] = benchalbum::PeakMegabytes();
}
// Following the sound, as the preview plays; on the timer alone, the renderer's share.
BENCHMARK_TEMPLATE(BM_PreviewAlbum25fps, CTimerAudio)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_TEMPLATE(BM_PreviewAlbum25fps, CTimerRealtime)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // SDL's dummy output plays in real time without a sound card.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    return benchalbum::RunBenchmarks(argc, argv);
}
