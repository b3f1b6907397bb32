#pragma once
// A periodic timer on a thread of its own (stands in for multimedia timers).
//
// Start() runs the callback every period on the timer thread, first one period after the
// start. Ticks keep a fixed rate; when a callback overruns, missed ticks are skipped rather
// than delivered in a burst. Stop() (and the destructor) stops and joins the thread: once
// it returns, the callback never runs again. Stop() called from inside the callback only
// marks the timer stopped (the thread ends after the callback returns and is joined by the
// next Start, Stop or the destructor from another thread). The destructor must not run
// from inside the callback. An exception the callback throws is reported to the log and the
// timer ticks on.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class PeriodicTimer {
public:
    using Callback = std::function<void()>;

    PeriodicTimer() = default;
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Starts (or restarts) the timer; false for a period below 1 ms or an empty callback.
    // Must not be called from inside the callback.
    bool Start(std::chrono::milliseconds period, Callback callback);
    void Stop();
    bool IsRunning() const;
    std::chrono::milliseconds Period() const;

private:
    void Loop(std::chrono::milliseconds period, const Callback& callback);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = true;
    std::chrono::milliseconds m_period{0};
    std::thread m_thread;
};

} // namespace platform
