/*
 * Runs PeriodicTimer with real threads and short periods, and checks ticking, stopping and
 * restarting. Callbacks report through atomic counters, which the test thread polls with
 * WaitForCount instead of relying on exact timing. Checks that nothing more happens sleep for
 * several periods after the stop and then compare the counts.
 */
#include "platform/PeriodicTimer.h"
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;
using platform::Event;
using platform::PeriodicTimer;

namespace {

// Waits (generously) until the counter reaches n.
bool WaitForCount(const std::atomic<int>& counter, int n)
{
    // The deadline only bounds a failing run; a working timer ends the loop within about a
    // millisecond of the nth tick. A counter already past n counts as reached.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (counter < n) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(PeriodicTimer, RejectsBadArguments)
{
    PeriodicTimer timer;
    EXPECT_FALSE(timer.Start(0ms, [] {}));
    EXPECT_FALSE(timer.Start(10ms, nullptr));
    EXPECT_FALSE(timer.IsRunning());
}

TEST(PeriodicTimer, TicksRepeatedlyOnItsOwnThread)
{
    std::atomic<int> ticks{0};
    std::thread::id tickThread;
    PeriodicTimer timer;
    ASSERT_TRUE(timer.Start(5ms, [&] {
        tickThread = std::this_thread::get_id();
        ++ticks;
    }));
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.Period(), 5ms);
    ASSERT_TRUE(WaitForCount(ticks, 5));
    // tickThread is a plain variable that each tick writes, so the timer is stopped before the
    // test reads it.
    timer.Stop();
    EXPECT_NE(tickThread, std::this_thread::get_id());
}

TEST(PeriodicTimer, ACallbackThatThrowsDoesNotStopTheTimer)
{
    std::atomic<int> ticks{0};
    PeriodicTimer timer;
    ASSERT_TRUE(timer.Start(1ms, [&] {
        ++ticks;
        throw std::runtime_error("tick failed");
    }));
    EXPECT_TRUE(WaitForCount(ticks, 3));
    timer.Stop();
}

TEST(PeriodicTimer, NoCallbackAfterStopReturns)
{
    std::atomic<bool> stopped{false};
    std::atomic<int> lateCalls{0};
    std::atomic<int> ticks{0};
    PeriodicTimer timer;
    ASSERT_TRUE(timer.Start(1ms, [&] {
        // The flag is read on entry, so a call that began before Stop returned is not counted as
        // late. With a 1 ms period and a 2 ms sleep, a callback is running most of the time.
        if (stopped)
            ++lateCalls;
        std::this_thread::sleep_for(2ms); // make Stop() meet a running callback
        ++ticks;
    }));
    ASSERT_TRUE(WaitForCount(ticks, 3));
    timer.Stop();
    stopped = true;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(PeriodicTimer, StopIsPromptForLongPeriods)
{
    PeriodicTimer timer;
    // The period is 3,600,000 ms, one hour, so Stop can return within the 10 second limit only by
    // interrupting the wait for the next tick.
    ASSERT_TRUE(timer.Start(std::chrono::milliseconds(60 * 60 * 1000), [] {}));
    const auto before = std::chrono::steady_clock::now();
    timer.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
}

TEST(PeriodicTimer, RestartReplacesCallbackAndDestructorJoins)
{
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    {
        PeriodicTimer timer;
        ASSERT_TRUE(timer.Start(2ms, [&] { ++first; }));
        ASSERT_TRUE(WaitForCount(first, 1));
        ASSERT_TRUE(timer.Start(2ms, [&] { ++second; }));
        // Read after the second Start has returned, when the first callback must already be out of
        // use; any later call of it would raise first above this value.
        const int firstAtRestart = first;
        ASSERT_TRUE(WaitForCount(second, 2));
        EXPECT_EQ(first.load(), firstAtRestart);
    }
    // The timer's destructor has run at the end of the scope. Ten milliseconds would hold about
    // five more ticks if its thread were still alive.
    const int secondAtEnd = second;
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(second.load(), secondAtEnd);
}

TEST(PeriodicTimer, StopFromInsideTheCallback)
{
    std::atomic<int> ticks{0};
    Event done(Event::ResetMode::Manual);
    PeriodicTimer timer;
    ASSERT_TRUE(timer.Start(1ms, [&] {
        ++ticks;
        // Called on the timer's own thread, so Stop must not wait for that thread to end. The
        // event is set only after Stop returns, so a deadlock here shows as a failed wait below.
        timer.Stop();
        done.Set();
    }));
    ASSERT_TRUE(done.WaitFor(20s));
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ticks.load(), 1);
    EXPECT_FALSE(timer.IsRunning());
    // A new start from outside joins the finished thread and runs again.
    std::atomic<int> again{0};
    ASSERT_TRUE(timer.Start(1ms, [&] { ++again; }));
    EXPECT_TRUE(WaitForCount(again, 2));
}

} // namespace
