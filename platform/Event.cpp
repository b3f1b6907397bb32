/*
 * Keeps the event as one flag under a mutex, with a condition variable for the waiters. Each wait
 * sleeps until the flag is set and then takes it through ConsumeLocked.
 */
#include "platform/Event.h"

namespace platform {

Event::Event(ResetMode mode, bool initiallySet)
    : m_mode(mode)
    , m_set(initiallySet)
{
}

void Event::Set()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_set = true;
    }
    if (m_mode == ResetMode::Manual)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_set = false;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_set;
}

// The caller must hold m_lock, so that testing and clearing are one step and one Set cannot
// release two auto-reset waiters.
bool Event::ConsumeLocked()
{
    if (!m_set)
        return false;
    if (m_mode == ResetMode::Auto)
        m_set = false;
    return true;
}

void Event::Wait()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_cond.wait(hold, [this] { return m_set; });
    ConsumeLocked();
}

bool Event::WaitFor(std::chrono::milliseconds timeout)
{
    return WaitUntil(std::chrono::steady_clock::now() + timeout);
}

bool Event::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_cond.wait_until(hold, deadline, [this] { return m_set; });
    // The flag decides, not the time-out, so a Set just at the deadline still counts.
    return ConsumeLocked();
}

} // namespace platform
