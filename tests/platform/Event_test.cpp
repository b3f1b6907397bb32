/*
 * Checks platform::Event in both reset modes, first on one thread and then with waiters on threads
 * of their own. Timed waits that depend on another thread get 20 seconds, so a slow machine does
 * not fail them, while waits whose outcome is already settled get 0 or 1 ms to keep the run short.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::Event;

namespace {

TEST(Event, InitialStateAndTimeouts)
{
    struct Case {
        Event::ResetMode mode;
        bool initial;
        bool firstWait;
        bool secondWait;
    };
    const Case cases[] = {
        {Event::ResetMode::Auto, false, false, false},
        {Event::ResetMode::Auto, true, true, false},    // consumed by the first wait
        {Event::ResetMode::Manual, false, false, false},
        {Event::ResetMode::Manual, true, true, true},   // stays set
    };
    for (const Case& c : cases) {
        Event ev(c.mode, c.initial);
        // IsSet must only look: in the auto-reset case that starts set, the first wait after it
        // still succeeds.
        EXPECT_EQ(ev.IsSet(), c.initial);
        EXPECT_EQ(ev.WaitFor(1ms), c.firstWait);
        EXPECT_EQ(ev.WaitFor(0ms), c.secondWait);
    }
}

TEST(Event, ResetClearsBothKinds)
{
    for (Event::ResetMode mode : {Event::ResetMode::Auto, Event::ResetMode::Manual}) {
        Event ev(mode, true);
        ev.Reset();
        EXPECT_FALSE(ev.IsSet());
        EXPECT_FALSE(ev.WaitFor(0ms));
        ev.Set();
        EXPECT_TRUE(ev.IsSet());
    }
}

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    Event ev(Event::ResetMode::Auto);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (ev.WaitFor(20s))
                ++released;
        });
    for (int i = 1; i <= 3; ++i) {
        // The next Set waits until released reaches i, since a Set on an event that is still set
        // could merge with it and leave a waiter blocked. A Set that freed two threads would show
        // as i + 1.
        ev.Set();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (released < i && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(released.load(), i);
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_FALSE(ev.IsSet());
}

TEST(Event, ManualResetReleasesEveryWaiter)
{
    Event ev(Event::ResetMode::Manual);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            ev.Wait();
            ++released;
        });
    ev.Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 4);
    EXPECT_TRUE(ev.IsSet());
}

TEST(Event, SetBeforeWaitIsNotLost)
{
    Event ev;
    // The setter has ended before the wait begins, so the event itself must remember the Set.
    std::thread setter([&] { ev.Set(); });
    setter.join();
    EXPECT_TRUE(ev.WaitFor(20s));
}

} // namespace
