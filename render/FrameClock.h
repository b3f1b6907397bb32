#pragma once
// Frame clocks: the current frame of a rendering run and the renderers (sinks) that draw it.
//
// Every sink registers an event with a clock; each started event has a worker thread of its
// own that calls the sink whenever the clock moves to a new frame. A sink that is still busy
// when newer frames arrive renders once more, the newest frame, and skips the ones between.
//
//   CTimerGenerate  stepped by its caller, who waits until every sink finished the frame
//   CTimerRealtime  stepped by a periodic timer thread; late frames are dropped, not queued
//   CTimerAudio     a real-time clock whose frames follow a sound player's position
//
// Lock order: the clock's list lock, then an event's own lock; no lock is held while a sink
// renders, nor while a waiter waits for a tick in progress (a tick takes the list lock to
// signal the sinks). Sinks must be deleted (DeleteEvent) before their clock, and a clock is destroyed
// on a thread that is none of its own workers. Every concrete clock ends its workers
// (Shutdown) in its own destructor, before any of its parts goes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/PeriodicTimer.h"

class CAudioPlay2;

// A sink: renders the frame that its event's owner reports now (CTimerEvent::GetFrame).
class ITimerEventProc {
public:
    virtual void OnTimerEvent() = 0;

protected:
    ~ITimerEventProc() = default;
};

// Told by a real-time clock about its progress; called on the clock's timer thread.
class ITimerNotify {
public:
    // A run without loop reached its last frame (once per run).
    virtual void OnTimerEnd() = 0;
    // The clock moved to a new frame.
    virtual int OnTimerFrame(int frame, int frameCount) = 0;

protected:
    ~ITimerNotify() = default;
};

// Something WaitAll waits for: idle sinks, a tick in progress.
class ITimerWaitable {
public:
    // True when idle by the deadline.
    virtual bool WaitIdleUntil(std::chrono::steady_clock::time_point deadline) = 0;

protected:
    ~ITimerWaitable() = default;
};

class CTimerBase {
public:
    class CTimerEvent : public ITimerWaitable {
    public:
        explicit CTimerEvent(CTimerBase* owner);
        ~CTimerEvent();
        CTimerEvent(const CTimerEvent&) = delete;
        CTimerEvent& operator=(const CTimerEvent&) = delete;

        // Set before Start; not owned.
        void SetProc(ITimerEventProc* proc) { m_proc = proc; }
        // Starts the worker (go cleared, idle); true when it runs.
        bool Start();
        // Ends the worker and marks the event idle. Never call it from the event's own worker.
        void Stop();
        // Renders the current frame now and waits for it; false when not running or stopped meanwhile.
        bool RunOnce();
        // The owner's current frame.
        int GetFrame() const;
        bool IsRunning() const;
        CTimerBase* GetOwner() const { return m_owner; }

        // Asks for a new frame (or, with quit, the end of the worker) when running.
        int Signal(bool quit);
        bool WaitIdleUntil(std::chrono::steady_clock::time_point deadline) override;

    private:
        void ThreadProc();
        bool Finish();

        CTimerBase* m_owner;
        ITimerEventProc* m_proc = nullptr;
        mutable std::mutex m_cs;
        std::condition_variable m_cond;
        bool m_go = false;
        bool m_done = true;
        bool m_quit = false;
        bool m_running = false;
        std::thread m_thread;
    };

    CTimerBase(bool loop, bool waitOnStep);
    virtual ~CTimerBase();
    CTimerBase(const CTimerBase&) = delete;
    CTimerBase& operator=(const CTimerBase&) = delete;

    // Moves to frame n (clamped to the frame range) and signals the sinks when it changed,
    // waiting for them when asked; true when n was inside the range (and the wait succeeded).
    virtual bool Seek(int frame, bool wait);
    // The next frame (wrapping with loop); false at the end without loop.
    virtual bool Step();
    virtual double GetFrameRate() const { return m_frameRate.load(); }
    virtual int GetFrame() const;

    void SetFrameRate(double fps) { m_frameRate.store(fps); }
    void SetFrameCount(int count);
    int GetFrameCount() const;
    bool IsLooping() const { return m_loop; }

    // A new event of this clock (idle, not started); owned by the clock.
    CTimerEvent* CreateEvent();
    // Stops and destroys an event of this clock.
    void DeleteEvent(CTimerEvent* event);

    // Signals every running event; with wait, the result of WaitAll.
    bool SignalAll(bool wait);
    // Waits until every event is idle; false when the clock shuts down meanwhile.
    bool WaitAll();

protected:
    void RebuildHandles();
    // Waits (without the list lock) until no tick of the clock's own timer is in progress.
    virtual bool WaitTickIdleUntil(std::chrono::steady_clock::time_point) { return true; }
    // Ends every worker and deletes the events; run by the destructor of the most derived
    // clock that has its own threads, and by the base destructor.
    void Shutdown();

    std::recursive_mutex m_listLock;
    std::vector<ITimerWaitable*> m_handles; // under m_listLock

private:
    void AddEvent(CTimerEvent* event);
    void RemoveEvent(CTimerEvent* event);
    void DeleteAllEvents();

    const bool m_loop;
    const bool m_waitOnStep;
    std::atomic<double> m_frameRate{15.0};
    mutable std::mutex m_frameLock;
    int m_frame = -1;
    int m_frameCount = 0;
    std::vector<std::unique_ptr<CTimerEvent>> m_events; // under m_listLock
    std::atomic<bool> m_stopping{false};
};

// Stepped by its caller: every step waits until all sinks finished the frame (exports).
class CTimerGenerate : public CTimerBase {
public:
    CTimerGenerate() : CTimerBase(false, true) {}
    ~CTimerGenerate() override { Shutdown(); }
};

// Stepped by a periodic timer on a thread of its own (previews). Ticks do not wait for the
// sinks: a sink that falls behind renders the newest frame.
class CTimerRealtime : public CTimerBase {
public:
    explicit CTimerRealtime(bool loop);
    // Stops the timer first, so no tick runs into a destroyed clock.
    ~CTimerRealtime() override;

    void SetNotify(ITimerNotify* notify) { m_notify.store(notify); }
    // Period in milliseconds; the frame rate becomes 1000 / ms. False for 0.
    virtual bool SetPeriod(int ms);
    int GetPeriod() const { return m_period.load(); }
    // Starts the periodic timer; a new run may report its end again.
    virtual bool Start();
    // Stops the timer and waits for the sinks and a tick in progress; once it returns (from a
    // thread other than the timer's), no tick runs and no sink renders until the next start.
    virtual bool Stop();
    bool IsRunning() const { return m_timer.IsRunning(); }
    // One tick: the next frame and the notification; the notify's result, 0 at the end.
    virtual int Tick();

protected:
    bool WaitTickIdleUntil(std::chrono::steady_clock::time_point deadline) override
    {
        return m_tickIdle.WaitUntil(deadline);
    }
    // Ends the timer thread (for destructors of derived clocks).
    void StopTimerThread() { m_timer.Stop(); }
    void NotifyEnd();
    int NotifyFrame();
    void ClearEndNotified() { m_endNotified.store(false); }

private:
    void TimerProc();

    std::atomic<ITimerNotify*> m_notify{nullptr};
    std::atomic<int> m_period{0};
    std::atomic<bool> m_endNotified{false};
    std::atomic<std::thread::id> m_tickThread{};
    platform::Event m_tickIdle{platform::Event::ResetMode::Manual, true};
    platform::PeriodicTimer m_timer;
};

// A real-time clock whose frames follow the play position of a sound player; at the end it
// loops (restarting the player) or reports the end.
class CTimerAudio : public CTimerRealtime {
public:
    explicit CTimerAudio(bool loop);
    ~CTimerAudio() override;

    // Not owned; set while stopped. Returns 1.
    int SetAudioPlayer(CAudioPlay2* player);
    // Plays the player, then starts ticking.
    bool Start() override;
    // Pauses the player, then stops ticking.
    bool Stop() override;
    // Seeks the player to frame / rate seconds, then the clock.
    bool Seek(int frame, bool wait) override;
    int Tick() override;

private:
    std::atomic<CAudioPlay2*> m_player{nullptr};
    const bool m_loopAudio;
};
