/*
 * Runs a callback at a fixed rate on one thread that Start() creates and Stop() joins. m_lock
 * guards the state both sides share, and m_wake cuts the wait short once m_stop is set. Start()
 * calls Stop() first, so an earlier thread is joined before a new one is made.
 */
#include "platform/PeriodicTimer.h"

#include "platform/ExceptionGuard.h"

namespace platform {

PeriodicTimer::~PeriodicTimer()
{
    Stop();
}

bool PeriodicTimer::Start(std::chrono::milliseconds period, Callback callback)
{
    if (period.count() < 1 || !callback)
        return false;
    Stop();
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = false;
    m_period = period;
    m_thread = std::thread([this, period, cb = std::move(callback)] { Loop(period, cb); });
    return true;
}

void PeriodicTimer::Stop()
{
    std::thread finished;
    {
        // The thread is moved out and joined after the lock is released, because Loop() must take
        // m_lock again to see m_stop.
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            finished = std::move(m_thread);
    }
    m_wake.notify_all();
    if (finished.joinable())
        finished.join();
}

bool PeriodicTimer::IsRunning() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_stop;
}

std::chrono::milliseconds PeriodicTimer::Period() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_period;
}

void PeriodicTimer::Loop(std::chrono::milliseconds period, const Callback& callback)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now() + period;
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        if (m_wake.wait_until(hold, next, [this] { return m_stop; }))
            return;
        // The callback runs unlocked; Stop() waits for it by joining.
        hold.unlock();
        RunGuarded("A periodic timer", callback);
        hold.lock();
        next += period;
        const Clock::time_point now = Clock::now();
        // Keeps the ticks on their grid: with period 10, next 110 and now 135, the result is 135 +
        // 10 - 5 = 140.
        if (next <= now)
            next = now + period - (now - next) % period;
    }
}

} // namespace platform
