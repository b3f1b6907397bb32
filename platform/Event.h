#pragma once
// A signalled/unsignalled event for threads, over std::condition_variable.
//
// Auto reset: Set() releases one waiter (or the next one to wait) and the event falls
// back to unset as that waiter returns. Manual reset: Set() releases every waiter and the
// event stays set until Reset(). Waits have optional time-outs; spurious wake-ups are
// handled inside. All operations are thread-safe.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
public:
    enum class ResetMode { Auto, Manual };

    explicit Event(ResetMode mode = ResetMode::Auto, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Whether the event is set now (does not consume an auto-reset signal).
    bool IsSet() const;

    // Waits until set.
    void Wait();
    // Waits at most the given time; true when the event was set (consumed if auto reset).
    bool WaitFor(std::chrono::milliseconds timeout);
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);

    ResetMode Mode() const { return m_mode; }

private:
    bool ConsumeLocked();

    const ResetMode m_mode;
    mutable std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_set;
};

} // namespace platform
