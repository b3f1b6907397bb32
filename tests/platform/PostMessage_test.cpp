/*
 * Posts messages with PostMessage and MessageTarget, from the test thread and from others, and
 * checks what reaches the receiver. Delivery goes through the Qt event queue, so a test has to run
 * the event loop, by PumpUntil or processEvents, before it looks at the results. The later tests
 * destroy the receiver while messages are queued or still being posted.
 */
#include "platform/PostMessage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Holds copies of a message's values, because Qt deletes a posted event after delivery and a kept
// pointer would dangle.
struct Received {
    unsigned message;
    qint64 wParam;
    qint64 lParam;
    QString text;
};

// Pumps the event loop until the predicate holds or a generous deadline passes.
template <class Pred>
bool PumpUntil(Pred pred, int ms = 10000)
{
    // The predicate is tested before the deadline, so a condition that already holds succeeds
    // without pumping. Call this on the receiver's thread, since processEvents serves the calling
    // thread only.
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class Collector : public platform::MessageHandler<QWidget> {
public:
    std::vector<Received> got;

protected:
    void OnMessage(const platform::MessageEvent& m) override
    {
        got.push_back({m.Message(), m.WParam(), m.LParam(), m.Text()});
    }
};

TEST(PostMessage, DeliversIdParametersAndCopiedTextInOrder)
{
    Collector owner;
    QString text = QStringLiteral("first");
    ASSERT_TRUE(platform::PostMessage(&owner, 1324, 1, -7, text));
    // The message is still queued at this point, so the text that arrives must be the one from the
    // time of posting.
    text = QStringLiteral("changed after posting");
    platform::MessageTarget target(&owner);
    // 1LL << 40 does not fit in 32 bits and would arrive as 0 if a parameter were narrowed on the
    // way.
    ASSERT_TRUE(target.Post(1224, 2, 1LL << 40));
    ASSERT_TRUE(PumpUntil([&] { return owner.got.size() == 2; }));

    EXPECT_EQ(owner.got[0].message, 1324u);
    EXPECT_EQ(owner.got[0].wParam, 1);
    EXPECT_EQ(owner.got[0].lParam, -7);
    EXPECT_EQ(owner.got[0].text, QStringLiteral("first"));
    EXPECT_EQ(owner.got[1].message, 1224u);
    EXPECT_EQ(owner.got[1].lParam, 1LL << 40);
    EXPECT_TRUE(owner.got[1].text.isEmpty());
}

TEST(PostMessage, NullReceiversPostNothing)
{
    EXPECT_FALSE(platform::PostMessage(nullptr, 1, 0, 0));
    platform::MessageTarget none;
    EXPECT_FALSE(none.Post(1, 0, 0));
    EXPECT_FALSE(none.IsAlive());
    platform::MessageTarget nullTarget(nullptr);
    EXPECT_FALSE(nullTarget.Post(1, 0, 0));
}

// AsMessage gives null for a foreign event and for null, and otherwise the very same object, not a
// copy.
TEST(PostMessage, OtherEventsReachTheBaseClass)
{
    QEvent plain(QEvent::User);
    EXPECT_EQ(platform::AsMessage(&plain), nullptr);
    EXPECT_EQ(platform::AsMessage(nullptr), nullptr);
    platform::MessageEvent msg(5, 1, 2, QStringLiteral("x"));
    EXPECT_EQ(platform::AsMessage(&msg), &msg);
}

TEST(PostMessage, PostsFromManyThreadsArriveCompleteAndPerThreadOrdered)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<qint64>> seen(kThreads);
    // WParam carries the index of the posting thread and LParam its running number. The handler
    // runs while the test thread pumps, so seen needs no lock.
    platform::MessageSink sink([&](const platform::MessageEvent& m) { seen[m.WParam()].push_back(m.LParam()); });
    platform::MessageTarget target(&sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                target.Post(9, t, i, QString::number(i));
        });
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(PumpUntil([&] {
        size_t n = 0;
        for (auto& s : seen)
            n += s.size();
        // 4 threads with 500 posts each make 2000 messages. Order is checked within each thread
        // only, as the threads may interleave in any way.
        return n == size_t(kThreads) * kEach;
    }));
    for (auto& s : seen)
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(s[i], i);
}

TEST(PostMessage, TargetDropsPostsOnceTheReceiverIsDestroyed)
{
    auto sink = std::make_unique<platform::MessageSink>([](const platform::MessageEvent&) {});
    platform::MessageTarget target(sink.get());
    platform::MessageTarget copy = target;
    EXPECT_TRUE(target.IsAlive());
    EXPECT_TRUE(target.Post(1, 0, 0)); // queued, then discarded with the receiver
    sink.reset();
    EXPECT_FALSE(target.IsAlive());
    EXPECT_FALSE(copy.Post(1, 0, 0));
    EXPECT_EQ(copy.Receiver(), nullptr);
    // Would deliver the message queued above if it had outlived its receiver.
    QCoreApplication::processEvents();
}

TEST(PostMessage, ReceiverDestroyedWhileAnotherThreadKeepsPosting)
{
    for (int round = 0; round < 20; ++round) {
        int delivered = 0;
        auto sink = std::make_unique<platform::MessageSink>([&](const platform::MessageEvent&) { ++delivered; });
        platform::MessageTarget target(sink.get());
        std::atomic<bool> started{false};
        std::atomic<int> refused{0};
        std::thread poster([&] {
            // The loop ends at the first refused post, or after 20000 posts if the receiver
            // outlives them, so join below cannot wait forever.
            for (int i = 0; i < 20000 && refused == 0; ++i) {
                started = true;
                if (!target.Post(3, i, 0, QStringLiteral("payload")))
                    ++refused;
            }
        });
        // Without this wait the receiver could be gone before the first post, and the destruction
        // would not overlap with posting.
        while (!started)
            std::this_thread::yield();
        QCoreApplication::processEvents();
        // The receiver goes while the poster may be inside Post. The poster is joined before its
        // captured locals leave scope, and the last processEvents handles whatever is still
        // queued.
        sink.reset();
        poster.join();
        QCoreApplication::processEvents();
        EXPECT_FALSE(target.IsAlive());
    }
}

} // namespace
