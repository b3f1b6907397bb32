/*
 * Exercises the frame clocks through sinks that record which frames they render, so that seeking,
 * stepping, ticking, ending and teardown can be checked from the recorded lists. A Sink creates
 * its own event on a clock, and frames reach it only after the test has started that event; the
 * callback then reads the frame number from the event. Stepping clocks wait for the rendering, so
 * their lists are compared directly, while tests of running clocks poll or hold a callback at a
 * known point first. Listeners are told of frames and of the end by ticks, separately from the
 * sinks. The audio tests are skipped where no sound output opens.
 */
#include "render/FrameClock.h"

#include "media/AudioPlay.h"
#include "media/PLBitmap.h"
#include "tests/media/AudioTestSources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records the frames it renders; may be held inside a frame until released.
class Sink : public ITimerEventProc {
public:
    explicit Sink(CTimerBase& clock) : m_clock(clock), event(clock.CreateEvent())
    {
        event->SetProc(this);
    }
    ~Sink()
    {
        // Cleared by a test that destroys the clock first: m_clock then refers to a dead object
        // and must not be touched here.
        if (deleteEvent)
            m_clock.DeleteEvent(event);
    }

    void OnTimerEvent() override
    {
        const int frame = event->GetFrame();
        // exchange returns the earlier value, so true means another call is still inside this
        // function.
        if (busy.exchange(true))
            overlapped = true;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Recorded before entered is set and before any failure, so a waiter finds the frame
            // in the list and a failed frame is listed too.
            m_frames.push_back(frame);
        }
        entered.Set();
        if (holding)
            release.Wait();
        // Cleared before the throw; otherwise the frame after a failed one would count as
        // overlapping.
        busy = false;
        if (frame == failAt)
            throw PLTextException(PL_ERRBAD_INPUT, "Picture size out of range.");
    }
    std::vector<int> Frames()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_frames;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_frames.size();
    }

    CTimerBase& m_clock;
    CTimerBase::CTimerEvent* event;
    bool deleteEvent = true;
    std::atomic<bool> holding{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> overlapped{false};
    std::atomic<int> failAt{-1}; // the frame whose rendering fails
    platform::Event entered{platform::Event::ResetMode::Auto};
    // Manual reset: once set it stays open, so later frames are not held again.
    platform::Event release{platform::Event::ResetMode::Manual};

private:
    std::mutex m_lock;
    std::vector<int> m_frames;
};

class Notify : public ITimerNotify {
public:
    void OnTimerEnd() override { ++ends; }
    int OnTimerFrame(int frame, int count) override
    {
        // Stored before the throw, so failing ticks are counted as well. The vector has no lock:
        // with a running clock, read it only after Stop.
        frames.push_back(frame);
        lastCount = count;
        if (failing)
            throw PLTextException(PL_ERRBAD_INPUT, "Picture size out of range.");
        return 1;
    }
    bool failing = false;
    std::atomic<int> ends{0};
    std::vector<int> frames;
    int lastCount = 0;
};

class LoopingGenerate : public CTimerBase {
public:
    LoopingGenerate() : CTimerBase(true, true) {}
    // Runs Shutdown while the object is still a LoopingGenerate, before the base destructor
    // starts.
    ~LoopingGenerate() override { Shutdown(); }
};

// Polls about every millisecond and returns false once the limit has passed. The condition is
// tested before the time, so one that is already true succeeds even with no time left.
template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(FrameClock, SeekClampsAndSignalsOnlyOnChange)
{
    CTimerGenerate clock;
    Sink sink(clock);
    ASSERT_TRUE(sink.event->Start());

    // With a frame count of 0 there is nothing to clamp to: the seek fails and the frame stays at
    // -1.
    EXPECT_FALSE(clock.Seek(5, true)); // no frames yet
    EXPECT_EQ(clock.GetFrame(), -1);
    EXPECT_TRUE(sink.Frames().empty());

    clock.SetFrameCount(10);
    EXPECT_FALSE(clock.Seek(-3, true)); // clamped: out of range, yet moved and rendered
    EXPECT_EQ(clock.GetFrame(), 0);
    EXPECT_EQ(sink.Frames(), (std::vector<int>{0}));
    EXPECT_TRUE(clock.Seek(0, true)); // same frame: nothing signalled
    EXPECT_EQ(sink.Count(), 1u);
    // The result tells whether the requested frame was in range, not whether the clock moved: 42
    // of 10 frames becomes 9, is rendered, and still gives false.
    EXPECT_FALSE(clock.Seek(42, true));
    EXPECT_EQ(clock.GetFrame(), 9);
    EXPECT_EQ(sink.Frames().back(), 9);
}

TEST(FrameClock, StepStopsAtTheEndOrWraps)
{
    CTimerGenerate once;
    Sink a(once);
    ASSERT_TRUE(a.event->Start());
    once.SetFrameCount(3);
    // The clock starts at -1, so three steps give 0, 1 and 2; the fourth has no frame to go to and
    // leaves the clock at 2.
    EXPECT_TRUE(once.Step());
    EXPECT_TRUE(once.Step());
    EXPECT_TRUE(once.Step());
    EXPECT_FALSE(once.Step());
    EXPECT_EQ(once.GetFrame(), 2);
    EXPECT_EQ(a.Frames(), (std::vector<int>{0, 1, 2})); // every step waited for its frame

    LoopingGenerate looping;
    Sink b(looping);
    ASSERT_TRUE(b.event->Start());
    looping.SetFrameCount(2);
    EXPECT_TRUE(looping.Seek(1, true));
    EXPECT_TRUE(looping.Step());
    EXPECT_EQ(looping.GetFrame(), 0);
    EXPECT_EQ(b.Frames(), (std::vector<int>{1, 0}));
}

TEST(FrameClock, BusySinkRendersTheNewestFrameOnce)
{
    CTimerRealtime clock(false); // signals without waiting
    clock.SetFrameCount(100);
    Sink sink(clock);
    ASSERT_TRUE(sink.event->Start());
    sink.holding = true;
    clock.Seek(1, false);
    // Without this wait, the seek to 2 could replace frame 1 before the sink had taken it, and the
    // list would not start with 1.
    ASSERT_TRUE(sink.entered.WaitFor(5000ms));
    clock.Seek(2, false);
    // Frame 1 is still held, so 3 takes the place of the pending 2 and the sink goes from 1
    // straight to 3.
    clock.Seek(3, false);
    sink.holding = false;
    sink.release.Set();
    ASSERT_TRUE(clock.WaitAll());
    EXPECT_EQ(sink.Frames(), (std::vector<int>{1, 3}));
    EXPECT_FALSE(sink.overlapped);
}

TEST(FrameClock, RunOnceAndIdleEvents)
{
    CTimerGenerate clock;
    clock.SetFrameCount(5);
    Sink sink(clock);
    EXPECT_FALSE(sink.event->RunOnce()); // not started
    sink.event->Stop();                  // never started: only marked idle
    EXPECT_TRUE(clock.WaitAll());
    EXPECT_TRUE(sink.Frames().empty());

    ASSERT_TRUE(sink.event->Start());
    clock.Seek(4, true);
    // Renders the current frame again although the clock has not moved, which a seek to the same
    // frame would not do.
    EXPECT_TRUE(sink.event->RunOnce());
    EXPECT_EQ(sink.Frames(), (std::vector<int>{4, 4}));
    sink.event->Stop();
    EXPECT_FALSE(sink.event->RunOnce());
    EXPECT_FALSE(sink.event->IsRunning());
}

TEST(FrameClock, EventWithoutSinkDoesNotStart)
{
    CTimerGenerate clock;
    CTimerBase::CTimerEvent* event = clock.CreateEvent();
    EXPECT_FALSE(event->Start());
    clock.SetFrameCount(3);
    EXPECT_TRUE(clock.Seek(1, true)); // nothing to wait for
    clock.DeleteEvent(event);
}

TEST(FrameClock, RealtimeReportsTheEndOncePerRun)
{
    CTimerRealtime clock(false);
    EXPECT_TRUE(clock.SetPeriod(40));
    // The period is in milliseconds: 1000 / 40 = 25 frames per second.
    EXPECT_DOUBLE_EQ(clock.GetFrameRate(), 25.0);
    EXPECT_FALSE(clock.SetPeriod(0));
    clock.SetFrameCount(3);
    EXPECT_EQ(clock.Tick(), 1); // no listener: ticking still works

    Notify notify;
    clock.SetNotify(&notify);
    // The tick above already moved the clock from -1 to 0, so the listener sees 1 and 2. The third
    // tick of this loop reports the end and the remaining three report nothing.
    for (int i = 0; i < 6; ++i)
        clock.Tick();
    EXPECT_EQ(notify.frames, (std::vector<int>{1, 2}));
    EXPECT_EQ(notify.lastCount, 3);
    EXPECT_EQ(notify.ends, 1);

    clock.SetPeriod(10000);
    ASSERT_TRUE(clock.Start()); // a new run may report its end again
    ASSERT_TRUE(clock.Stop());
    // The clock is still at its last frame, so this one tick reports the end of the new run and
    // ends goes from 1 to 2.
    clock.Tick();
    EXPECT_EQ(notify.ends, 2);
}

TEST(FrameClock, RealtimeTicksUntilStopped)
{
    CTimerRealtime clock(true);
    clock.SetPeriod(2);
    clock.SetFrameCount(7);
    Sink sink(clock);
    ASSERT_TRUE(sink.event->Start());
    ASSERT_TRUE(clock.Start());
    // Ten renderings are more than the seven frames there are, so the clock must have wrapped at
    // least once.
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 10; }));
    ASSERT_TRUE(clock.Stop());
    const size_t rendered = sink.Count();
    // About fifteen periods of 2 ms, time enough for a tick that outlived Stop to show up in the
    // count.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(sink.Count(), rendered); // no sink runs after Stop returned
    EXPECT_FALSE(sink.overlapped);
    for (int f : sink.Frames())
        EXPECT_TRUE(f >= 0 && f < 7) << f;
}

TEST(FrameClock, AFrameThatFailsLeavesTheClockRunning)
{
    // A stepping clock: the failed frame is waited for like the others.
    CTimerGenerate stepping;
    Sink sink(stepping);
    // The sink throws out of its callback at frame 1. The next Step must neither hang on that
    // frame nor lose the event, so frame 2 still has to arrive.
    sink.failAt = 1;
    ASSERT_TRUE(sink.event->Start());
    stepping.SetFrameCount(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(stepping.Step());
    EXPECT_EQ(sink.Frames(), (std::vector<int>{0, 1, 2}));

    // A real-time clock whose listener fails at every tick ticks on and stops.
    CTimerRealtime realtime(true);
    realtime.SetPeriod(2);
    realtime.SetFrameCount(1000);
    Notify notify;
    notify.failing = true;
    realtime.SetNotify(&notify);
    ASSERT_TRUE(realtime.Start());
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(realtime.Stop());
    // The listener throws at its first tick, so a second recorded frame shows that the ticking
    // went on after a failure.
    EXPECT_GE(notify.frames.size(), 2u);
}

TEST(FrameClock, ClocksDestroyedWhileRunning)
{
    for (int i = 0; i < 5; ++i) {
        auto clock = std::make_unique<CTimerRealtime>(true);
        clock->SetPeriod(1);
        clock->SetFrameCount(3);
        auto sink = std::make_unique<Sink>(*clock);
        ASSERT_TRUE(sink->event->Start());
        ASSERT_TRUE(clock->Start());
        // Makes sure that the clock is ticking and the sink rendering when the teardown begins.
        ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= 2; }));
        // Odd rounds delete the event from a running clock; even rounds destroy the clock while
        // its event is still started.
        if (i % 2) {
            sink.reset(); // the sink leaves first
            clock.reset();
        } else {
            sink->deleteEvent = false; // its event goes with the clock's
            clock.reset();
            sink.reset();
        }
    }
}

// A tick held inside its notification until released.
class HeldTick : public ITimerNotify {
public:
    void OnTimerEnd() override {}
    int OnTimerFrame(int, int) override
    {
        entered.Set();
        go.Wait();
        return 1;
    }
    platform::Event entered{platform::Event::ResetMode::Manual};
    platform::Event go{platform::Event::ResetMode::Manual};
};

// A real-time clock that tells whether its sink list is free.
class ListProbeClock : public CTimerRealtime {
public:
    ListProbeClock() : CTimerRealtime(true) {}
    bool ListFree()
    {
        // Never blocks, and gives the lock back on return. The mutex is recursive, so a thread
        // that already holds it would see it as free: probe from a thread that does not.
        std::unique_lock<std::recursive_mutex> hold(m_listLock, std::try_to_lock);
        return hold.owns_lock();
    }
};

TEST(FrameClock, ASeekWaitingForATickLeavesTheSinkListFree)
{
    // A tick takes the sink list to signal its frame: a waiter that held the list while
    // waiting for the tick would hold the tick up.
    ListProbeClock clock;
    clock.SetPeriod(5);
    clock.SetFrameCount(100);
    HeldTick tick;
    clock.SetNotify(&tick);
    Sink sink(clock);
    ASSERT_TRUE(sink.event->Start());
    ASSERT_TRUE(clock.Start());
    // From here on a tick is stuck in its notification and stays there until go is set.
    ASSERT_TRUE(tick.entered.WaitFor(10000ms));
    std::atomic<bool> sought{false};
    std::thread seeker([&] {
        clock.Seek(50, true);
        sought = true;
    });
    // Frame 50 is rendered although the tick is held, so what still keeps the seek from returning
    // is the tick, not the sink.
    ASSERT_TRUE(WaitUntil([&] { return !sink.Frames().empty() && sink.Frames().back() == 50; }, 10000ms));
    // The seeker now waits for the tick, over several of its waiting slices.
    int busy = 0;
    // Fifty probes 5 ms apart watch the list for about a quarter of a second; a single probe could
    // fall between two short holds.
    for (int i = 0; i < 50; ++i) {
        busy += clock.ListFree() ? 0 : 1;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(sought) << "a seek waits for the tick in progress";
    // Must come before the join, since the seek cannot return while the tick is held.
    tick.go.Set();
    seeker.join();
    EXPECT_EQ(busy, 0);
    clock.Stop();
    // tick is declared after clock and so destroyed before it; the clock must not keep a pointer
    // to it.
    clock.SetNotify(nullptr);
}

// Ten seconds of silence opened on a player.
struct Silence {
    // The order of the members matters: the player is destroyed first, before the source and the
    // device it was opened on.
    CDirectSound ds;
    audiotest::GenSource src{44100, 2, 16, 44100 * 10, [](int64_t, int) { return 0; }};
    CAudioPlay2 player;
    bool Open() { return ds.Init(nullptr, 0) == 1 && player.Open(&src, &ds) == 1; }
};

TEST(FrameClock, AudioClockFollowsThePlayer)
{
    Silence sound;
    if (!sound.Open())
        GTEST_SKIP() << "no sound output";
    CAudioPlay2& player = sound.player;

    CTimerAudio clock(false);
    clock.SetPeriod(40);
    clock.SetFrameCount(250);
    clock.SetAudioPlayer(&player);
    Notify notify;
    clock.SetNotify(&notify);
    // Frame 50 at 40 ms a frame is 2.0 s into the sound.
    EXPECT_TRUE(clock.Seek(50, false));
    ASSERT_EQ(player.Play(), 1);
    double before = 0.0, after = 0.0;
    // Waits until playback has clearly moved on from the 2.0 s of the seek, so the tick has to
    // follow the player's time.
    ASSERT_TRUE(WaitUntil([&] { return player.GetPlayTime(&before) && before > 2.05; }));
    clock.Tick();
    const int frame = clock.GetFrame();
    ASSERT_EQ(player.GetPlayTime(&after), 1);
    // The tick falls between the two readings of the play time, so its frame lies between theirs.
    // A time of 2.07 s gives 25 * 2.07 + 0.5 = 52.25, which is frame 52.
    EXPECT_GE(frame, static_cast<int>(25 * before + 0.5));
    EXPECT_LE(frame, static_cast<int>(25 * after + 0.5));
    EXPECT_GE(before, 2.0); // the seek reached the player

    // Past the last frame: the end once, no looping.
    clock.SetFrameCount(10);
    clock.Tick();
    clock.Tick();
    EXPECT_EQ(notify.ends, 1);
    player.Pause();
}

TEST(FrameClock, LoopingAudioClockRestartsThePlayer)
{
    Silence sound;
    if (!sound.Open())
        GTEST_SKIP() << "no sound output";
    CAudioPlay2& player = sound.player;

    CTimerAudio clock(true);
    clock.SetPeriod(40);
    clock.SetFrameCount(10); // 0.4 s
    clock.SetAudioPlayer(&player);
    // 3.0 s lies far beyond the 0.4 s loop, so the very next tick has to wrap.
    ASSERT_EQ(player.Seek(3.0), 1);
    ASSERT_EQ(player.Play(), 1);
    double t = 0.0;
    ASSERT_TRUE(WaitUntil([&] { return player.GetPlayTime(&t) == 1; }));
    clock.Tick();
    EXPECT_EQ(clock.GetFrame(), 0);
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_EQ(player.GetPlayTime(&t), 1);
    // The player stood at 3.0 s or later, so a time below 1.0 shows that the tick moved the sound
    // back and not just the frame number.
    EXPECT_LT(t, 1.0);
    player.Pause();
}

} // namespace
