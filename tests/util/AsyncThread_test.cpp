/*
 * Runs small job bodies on a real worker thread and checks the messages that CAsyncThread posts
 * back to its owner. An Owner records what its sink receives, which happens only while the test's
 * own thread pumps the Qt event loop, so tests wait with PumpUntil rather than by blocking. Events
 * and atomics carry signals the other way and fix the order of steps between the two threads. Many
 * tests follow the final message with StopAndWait and one more round of events, so that a surplus
 * message would still be recorded and fail the checks.
 */
#include "util/AsyncThread.h"

#include "platform/Event.h"
#include "platform/PostMessage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::Event;

namespace {

// A copy of one message's fields, so that whole sequences can be compared after the event itself
// is gone.
struct Msg {
    unsigned id;
    qint64 code;
    qint64 value;
    QString text;
    bool operator==(const Msg& o) const { return id == o.id && code == o.code && value == o.value && text == o.text; }
};

// GoogleTest finds this by argument lookup and uses it to print a Msg when a comparison fails.
void PrintTo(const Msg& m, std::ostream* os)
{
    *os << "{" << m.id << ", " << m.code << ", " << m.value << ", \"" << m.text.toStdString() << "\"}";
}

// Handles events on the calling thread until the condition holds. The condition is tested before
// the deadline, so one that already holds succeeds even with no time left.
template <class Pred>
bool PumpUntil(Pred pred, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        // The 20 ms bound returns control to the condition and the deadline even when events keep
        // coming in.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Relies on the done, cancelled and failed codes lying next to each other, with progress and
// status codes below them.
bool IsFinal(const Msg& m)
{
    return m.code >= CAsyncThread::kCodeDone && m.code <= CAsyncThread::kCodeFailed;
}

// An owner that records every message and runs an optional handler for each.
class Owner {
public:
    // Declared before the sink, so the sink is destroyed first and cannot call into a vector or
    // handler that is already gone.
    std::vector<Msg> got;
    std::function<void(const Msg&)> onMessage;
    // The lambda holds this, so an Owner must stay at its address. The message is recorded before
    // the handler runs, and the handler gets a reference into the vector: it must not pump events
    // and then go on using it, since a further message may move the elements.
    platform::MessageSink sink{[this](const platform::MessageEvent& e) {
        got.push_back({e.Message(), e.WParam(), e.LParam(), e.Text()});
        if (onMessage)
            onMessage(got.back());
    }};

    int Finals() const
    {
        int n = 0;
        for (const Msg& m : got)
            n += IsFinal(m);
        return n;
    }
    // At least n, because several messages can arrive in one pass; tests that need an exact number
    // compare Finals afterwards.
    bool WaitFinals(int n) { return PumpUntil([&] { return Finals() >= n; }); }
};

// A job whose body is given by the test.
class TestJob : public CAsyncThread {
public:
    using Body = std::function<void(TestJob&)>;
    explicit TestJob(Body body, unsigned message = kDefaultMessage)
        : CAsyncThread(message)
        , m_body(std::move(body))
    {
    }
    // The worker uses Run and m_body, which belong to this class. It has to be finished here,
    // since by the time the base destructor runs they no longer exist.
    ~TestJob() override { StopAndWait(); }

    using CAsyncThread::SetResultCode;
    using CAsyncThread::SetResultText;
    // Written by the worker and read by the test's thread, hence atomic.
    std::atomic<int> runs{0};

protected:
    int Run() override
    {
        // Counted before the body, so the body can ask which run it is in: the second run sees 2.
        ++runs;
        m_body(*this);
        // The outcome is set through SetResultCode within the body; the result tests expect a
        // failure message even though this returns 0.
        return 0;
    }

private:
    Body m_body;
};

TEST(AsyncThread, IdleJobState)
{
    TestJob job([](TestJob&) {});
    EXPECT_EQ(job.GetMessageId(), 1324u);
    EXPECT_FALSE(job.IsRunning());
    EXPECT_TRUE(job.IsStopped());
    EXPECT_EQ(job.Progress(50), 0); // stopped from construction
    job.Cancel();                    // nothing to cancel
    job.Suspend(true);               // nothing to suspend
    QString question = QStringLiteral("unchanged");
    EXPECT_TRUE(job.GetCancelQuestion(question));
    EXPECT_EQ(question, QStringLiteral("unchanged"));

    // A job cancelled while idle still runs normally once started.
    Owner owner;
    std::atomic<int> progressResult{-1};
    // Progress gives 1 when the work may go on, so a 1 here shows that Start cleared the earlier
    // cancel.
    TestJob ran([&](TestJob& j) { progressResult = j.Progress(1); });
    ran.Cancel();
    ASSERT_TRUE(ran.Start(&owner.sink));
    ASSERT_TRUE(owner.WaitFinals(1));
    EXPECT_EQ(progressResult.load(), 1);
    EXPECT_EQ(owner.got.back().code, CAsyncThread::kCodeDone);
}

TEST(AsyncThread, MessagesArriveInOrderWithCopiedTexts)
{
    Owner owner;
    TestJob job([](TestJob& j) {
        j.Progress(10);
        // The two escaped bytes are one UTF-8 character, expected below as the single code unit
        // U+00E9.
        j.SetStatusText("Encoding \xc3\xa9tape 1");
        j.Progress(150); // passed on unclamped
        // A null text is still posted, as a status message with an empty text.
        j.SetStatusText(nullptr);
        j.Progress(-5);
        j.SetStatusText("last");
    });
    ASSERT_TRUE(job.Start(&owner.sink));
    ASSERT_TRUE(owner.WaitFinals(1));
    job.StopAndWait();
    QCoreApplication::processEvents();
    // The columns are id, code, value and text: progress is code 0 with the percentage as value,
    // status is code 1 with its text, and done is code 2. Each status row has its own text, so a
    // message cannot merely refer to the job's latest one.
    const std::vector<Msg> expected = {
        {1324, 0, 10, {}},
        {1324, 1, 0, QStringLiteral("Encoding \u00e9tape 1")},
        {1324, 0, 150, {}},
        {1324, 1, 0, QString()},
        {1324, 0, -5, {}},
        {1324, 1, 0, QStringLiteral("last")},
        {1324, 2, 0, QString()},
    };
    EXPECT_EQ(owner.got, expected);
    EXPECT_EQ(job.GetStatusText(), QStringLiteral("last"));
    EXPECT_FALSE(job.IsRunning());
}

TEST(AsyncThread, ResultCodeDecidesTheFinalMessage)
{
    struct Case {
        const char* name;
        std::function<void(TestJob&)> body;
        qint64 code;
        QString text;
    };
    // Done and cancelled have their own results; any other code, such as 7, ends as a failure. An
    // exception leaving the body does too, with its what() as the text.
    const Case cases[] = {
        {"done", [](TestJob&) {}, CAsyncThread::kCodeDone, {}},
        {"cancelled", [](TestJob& j) { j.SetResultCode(CAsyncThread::kResultCancelled); }, CAsyncThread::kCodeCancelled, {}},
        {"failed with text",
         [](TestJob& j) {
             j.SetResultText(QStringLiteral("Disk full"));
             j.SetResultCode(CAsyncThread::kResultFailed);
         },
         CAsyncThread::kCodeFailed, QStringLiteral("Disk full")},
        {"failed without text", [](TestJob& j) { j.SetResultCode(CAsyncThread::kResultFailed); }, CAsyncThread::kCodeFailed, {}},
        {"unknown result", [](TestJob& j) { j.SetResultCode(7); }, CAsyncThread::kCodeFailed, {}},
        {"exception", [](TestJob&) { throw std::runtime_error("Encoder crashed"); }, CAsyncThread::kCodeFailed,
         QStringLiteral("Encoder crashed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        TestJob job(c.body);
        ASSERT_TRUE(job.Start(&owner.sink));
        ASSERT_TRUE(owner.WaitFinals(1));
        job.StopAndWait();
        QCoreApplication::processEvents();
        // These bodies post nothing themselves, so the final message must be the only one.
        ASSERT_EQ(owner.got.size(), 1u);
        EXPECT_EQ(owner.got[0], (Msg{1324, c.code, 0, c.text}));
        EXPECT_EQ(job.GetResultCode(), 0); // reset before the final message
        EXPECT_FALSE(job.IsRunning());
    }
}

TEST(AsyncThread, CancelStopsTheWorkAtItsNextProgressCall)
{
    Owner owner;
    std::atomic<int> afterStop{-1};
    TestJob job([&](TestJob& j) {
        int percent = 0;
        // Progress turns to 0 once the job is cancelled, which ends the loop; the body has no
        // other way out.
        while (j.Progress(percent++ % 100))
            std::this_thread::sleep_for(1ms);
        afterStop = j.Progress(99); // dropped
        // The body reports the cancellation itself, and this code is what the final message is
        // made from.
        j.SetResultCode(CAsyncThread::kResultCancelled);
    });
    // Runs on the test's thread while the worker is busy, so the cancel crosses threads as it
    // would from a button. It is set before Start so that no message can slip past it.
    owner.onMessage = [&](const Msg& m) {
        if (m.code == CAsyncThread::kCodeProgress && m.value == 3)
            job.Cancel();
    };
    ASSERT_TRUE(job.Start(&owner.sink));
    ASSERT_TRUE(owner.WaitFinals(1));
    job.StopAndWait();
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.got.back().code, CAsyncThread::kCodeCancelled);
    EXPECT_EQ(owner.Finals(), 1);
    EXPECT_EQ(afterStop.load(), 0);
    for (const Msg& m : owner.got)
        EXPECT_NE(m.value, 99);
}

TEST(AsyncThread, OwnerRestartsTheJobFromTheFinalMessage)
{
    Owner owner;
    Event release(Event::ResetMode::Manual);
    // The second run is held until the handler has looked at the job; otherwise it could end
    // before IsRunning is asked. The event is manual, so a Set that comes before the wait is not
    // lost.
    TestJob job([&](TestJob& j) {
        if (j.runs == 2) // the restarted run waits, so the handler sees it running
            release.WaitFor(20s);
    });
    int restarts = 0;
    bool idleAtFinal = false;
    bool runningAfterRestart = false;
    owner.onMessage = [&](const Msg& m) {
        // Without the restart count the second final message would start a third run, and so on.
        if (!IsFinal(m) || restarts > 0)
            return;
        // The job must already be idle when its final message is delivered, or the Start below
        // would be refused.
        idleAtFinal = !job.IsRunning() && job.IsStopped() && job.GetResultCode() == 0;
        ++restarts;
        runningAfterRestart = job.Start(&owner.sink) && job.IsRunning() && !job.IsStopped();
        release.Set();
    };
    ASSERT_TRUE(job.Start(&owner.sink));
    ASSERT_TRUE(owner.WaitFinals(2));
    job.StopAndWait();
    QCoreApplication::processEvents();
    EXPECT_TRUE(idleAtFinal);
    EXPECT_TRUE(runningAfterRestart);
    EXPECT_EQ(job.runs.load(), 2);
    EXPECT_EQ(owner.Finals(), 2);
}

TEST(AsyncThread, OwnerDestroysTheJobFromTheFinalMessage)
{
    Owner owner;
    auto job = std::make_unique<TestJob>([](TestJob& j) { j.Progress(5); });
    // Destroys the job while its own final message is being handled, so delivery must not touch
    // the job after the handler returns.
    owner.onMessage = [&](const Msg& m) {
        if (IsFinal(m))
            job.reset();
    };
    ASSERT_TRUE(job->Start(&owner.sink));
    ASSERT_TRUE(PumpUntil([&] { return job == nullptr; }));
    EXPECT_EQ(owner.got.back().code, CAsyncThread::kCodeDone);
}

TEST(AsyncThread, StartWhileRunningIsRefused)
{
    Owner owner;
    Event release(Event::ResetMode::Manual);
    // Holds the first run open, so that the second Start is certain to meet a running job.
    TestJob job([&](TestJob&) { release.WaitFor(20s); });
    ASSERT_TRUE(job.Start(&owner.sink));
    EXPECT_FALSE(job.Start(&owner.sink));
    release.Set();
    ASSERT_TRUE(owner.WaitFinals(1));
    job.StopAndWait();
    QCoreApplication::processEvents();
    // The refused Start must leave no trace: one run and one final message.
    EXPECT_EQ(owner.Finals(), 1);
    EXPECT_EQ(job.runs.load(), 1);
}

TEST(AsyncThread, JobWithoutOwnerRunsAndPostsNothing)
{
    std::atomic<int> progress{-1};
    Event finished(Event::ResetMode::Manual);
    // Without an owner Progress still answers 1, so the work goes on, but the status text is not
    // kept.
    TestJob job([&](TestJob& j) {
        progress = j.Progress(10);
        j.SetStatusText("ignored");
        finished.Set();
    });
    ASSERT_TRUE(job.Start(nullptr));
    // No final message comes to wait for, so the body itself signals its end.
    ASSERT_TRUE(finished.WaitFor(20s));
    job.StopAndWait();
    EXPECT_EQ(progress.load(), 1);
    EXPECT_TRUE(job.GetStatusText().isEmpty());
    EXPECT_FALSE(job.IsRunning());
}

TEST(AsyncThread, ReplacedMessageIdIsUsed)
{
    Owner owner;
    TestJob job([](TestJob& j) { j.Progress(1); });
    // 0 is taken as an id like any other, not as a request for the default.
    job.SetMessageId(0);
    ASSERT_TRUE(job.Start(&owner.sink));
    ASSERT_TRUE(owner.WaitFinals(1));
    for (const Msg& m : owner.got)
        EXPECT_EQ(m.id, 0u);
}

TEST(AsyncThread, DestroyingARunningJobStopsAndJoinsIt)
{
    Owner owner;
    Event started(Event::ResetMode::Manual);
    std::atomic<bool> bodyEnded{false};
    auto job = std::make_unique<TestJob>([&](TestJob& j) {
        started.Set();
        while (j.Progress(1))
            std::this_thread::sleep_for(1ms);
        j.SetResultCode(CAsyncThread::kResultCancelled);
        bodyEnded = true;
    });
    ASSERT_TRUE(job->Start(&owner.sink));
    ASSERT_TRUE(started.WaitFor(20s));
    // The destructor stops and joins, so Progress gives 0, the loop ends, and bodyEnded must be
    // true as soon as reset returns.
    job.reset();
    EXPECT_TRUE(bodyEnded.load());
    // The final message was posted before the job went away and must still reach the owner, whose
    // sink is alive.
    ASSERT_TRUE(owner.WaitFinals(1));
    EXPECT_EQ(owner.got.back().code, CAsyncThread::kCodeCancelled);
}

TEST(AsyncThread, OwnerDestroyedWhileTheJobRuns)
{
    auto owner = std::make_unique<Owner>();
    Event ownerGone(Event::ResetMode::Manual);
    Event bodyDone(Event::ResetMode::Manual);
    std::atomic<int> progressAfter{-1};
    TestJob job([&](TestJob& j) {
        j.Progress(1);
        // Waits until the sink is gone, so the next two calls surely post to an owner that no
        // longer exists.
        ownerGone.WaitFor(20s);
        progressAfter = j.Progress(2); // posts to nobody
        j.SetStatusText("nobody listens");
        bodyDone.Set();
    });
    ASSERT_TRUE(job.Start(&owner->sink));
    owner.reset();
    ownerGone.Set();
    ASSERT_TRUE(bodyDone.WaitFor(20s));
    job.StopAndWait();
    QCoreApplication::processEvents();
    // Losing the owner does not cancel the job.
    EXPECT_EQ(progressAfter.load(), 1);
}

TEST(AsyncThread, SuspendHoldsTheWorkerAtItsNextProgressCall)
{
    struct Case {
        const char* name;
        bool cancelWhileSuspended;
        int expectedProgress;
    };
    for (const Case& c : {Case{"resume", false, 1}, Case{"cancel", true, 0}}) {
        SCOPED_TRACE(c.name);
        Owner owner;
        Event go(Event::ResetMode::Manual);
        Event passed(Event::ResetMode::Manual);
        std::atomic<int> result{-1};
        TestJob job([&](TestJob& j) {
            // Keeps the worker away from Progress until Suspend has been called; otherwise it
            // might run straight through.
            go.WaitFor(20s);
            result = j.Progress(1);
            passed.Set();
        });
        ASSERT_TRUE(job.Start(&owner.sink));
        job.Suspend(true);
        go.Set();
        // This wait is meant to time out: the worker must still be held inside Progress after 50
        // ms.
        EXPECT_FALSE(passed.WaitFor(50ms));
        // Either call has to free the worker. Cancelling needs no resume first, and Progress then
        // returns 0 instead of 1.
        if (c.cancelWhileSuspended)
            job.Cancel();
        else
            job.Suspend(false);
        ASSERT_TRUE(passed.WaitFor(20s));
        EXPECT_EQ(result.load(), c.expectedProgress);
        ASSERT_TRUE(owner.WaitFinals(1));
    }
}

} // namespace
