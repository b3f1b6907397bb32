/*
 * Runs the CIPC message channel between a server and a client that share a name. The server opens
 * first, with true as the last argument; a client's Open fails while no server holds the name. A
 * Send carries bytes and an integer code, and the peer's Receive returns the code and stores the
 * message length. Most clients run in a child process and report by exit code, which the parent
 * checks after serving. Further tests end the exchange by abort, death or kill, and look at the
 * shared objects behind a name.
 */
#include "output/Ipc.h"

#include "tests/output/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <atomic>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

using testsupport::ChildProcess;
using testsupport::UniqueName;

namespace {

// Both ends pass this size to Open; a client that asks for one byte more than the server offers is
// turned away.
constexpr uint32_t kPayload = 4096;

// Exit codes of the client children: 0 all as expected, else the step that failed.
int ClientRoundTrip(const std::string& name, uint8_t tag)
{
    // The steps mirror those of ServeRoundTrip one for one. A step added on one side alone would
    // leave both waiting for each other.
    CIPC c;
    if (!c.Open(name.c_str(), kPayload, false))
        return 10;
    const std::array<uint8_t, 12> request{tag, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    if (c.Send(request.data(), request.size(), 5) != 1)
        return 11;
    std::array<uint8_t, 64> answer{};
    // length goes in as the room in the buffer and comes back as the size of the message, so it is
    // set again before each Receive. With tag 40 the answer is 40, 41, 42.
    uint32_t length = answer.size();
    if (c.Receive(answer.data(), &length) != 9 || length != 3 || answer[0] != tag || answer[2] != tag + 2)
        return 12;
    // A message longer than the buffer: the part that fits, the whole length reported.
    std::array<uint8_t, 12> small{};
    length = small.size();
    // The server fills byte i with the value i, so 11 at index 11 shows that the first 12 of the
    // 32 bytes arrived in order.
    if (c.Receive(small.data(), &length) != 3 || length != 32 || small[11] != 11)
        return 13;
    length = small.size();
    // The server sends this message from a null pointer with a size of 100. It arrives with length
    // 0, and the fill value shows that the buffer was left alone.
    small.fill(0xEE);
    if (c.Receive(small.data(), &length) != 4 || length != 0 || small[0] != 0xEE)
        return 14;
    // -1 is a code like any other.
    if (c.Send(request.data(), request.size(), -1) != 1)
        return 15;
    return 0;
}

// The server's half of the exchange. The ASSERT macros leave this function alone, so a caller
// still goes on to collect the child's exit code.
void ServeRoundTrip(CIPC& s, uint8_t tag)
{
    std::array<uint8_t, 16> request{};
    uint32_t length = request.size();
    ASSERT_EQ(s.Receive(request.data(), &length), 5);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(request[0], tag);
    EXPECT_EQ(request[11], 11);
    const std::array<uint8_t, 3> answer{tag, static_cast<uint8_t>(tag + 1), static_cast<uint8_t>(tag + 2)};
    EXPECT_EQ(s.Send(answer.data(), answer.size(), 9), 1);
    std::array<uint8_t, 32> longer{};
    for (size_t i = 0; i < longer.size(); ++i)
        longer[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(s.Send(longer.data(), longer.size(), 3), 1);
    EXPECT_EQ(s.Send(nullptr, 100, 4), 1);
    length = request.size();
    // Receive returns -1 for a failed wait too. ReceiveMessage keeps the two apart: an optional
    // holding -1 is a message, an empty one is the failure.
    const std::optional<int> code = s.ReceiveMessage(request.data(), &length);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, -1);
    EXPECT_EQ(length, 12u);
}

TEST(Ipc, RequestAndAnswersBetweenTwoProcesses)
{
    const std::string name = UniqueName("ipc-roundtrip");
    CIPC s;
    ASSERT_EQ(s.Open(name.c_str(), kPayload, true), 1);
    ChildProcess client([&] { return ClientRoundTrip(name, 40); });
    ServeRoundTrip(s, 40);
    EXPECT_EQ(client.Wait(), 0);
}

TEST(Ipc, TwoChannelsKeepTheirOwnSignals)
{
    const std::string a = UniqueName("ipc-pair");
    const std::string b = UniqueName("ipc-pair");
    CIPC sa, sb;
    ASSERT_EQ(sa.Open(a.c_str(), kPayload, true), 1);
    ASSERT_EQ(sb.Open(b.c_str(), kPayload, true), 1);
    ChildProcess ca([&] { return ClientRoundTrip(a, 70); });
    ChildProcess cb([&] { return ClientRoundTrip(b, 90); });
    // The second channel is served on its own thread so that the two exchanges can overlap. A
    // message that crossed over would show as tag 90 where 70 is expected.
    auto servedB = std::async(std::launch::async, [&] { ServeRoundTrip(sb, 90); });
    ServeRoundTrip(sa, 70);
    servedB.get();
    EXPECT_EQ(ca.Wait(), 0);
    EXPECT_EQ(cb.Wait(), 0);
}

TEST(Ipc, AbortEndsABlockedWaitAndEveryLaterOne)
{
    const std::string name = UniqueName("ipc-abort");
    CIPC s;
    ASSERT_EQ(s.Open(name.c_str(), kPayload, true), 1);
    ChildProcess client([&] {
        CIPC c;
        if (!c.Open(name.c_str(), kPayload, false))
            return 10;
        uint32_t length = 0;
        if (c.Receive(nullptr, &length) != -1) // blocked until the server aborts
            return 11;
        // An abort is lasting for the peer as well: after the blocked call has ended, a new Send
        // gives 0 and a new Receive -1 at once.
        if (c.Send("x", 1, 1) != 0 || c.Receive(nullptr, &length) != -1)
            return 12;
        return 0;
    });
    // The server blocks too, then aborts from another thread.
    auto blocked = std::async(std::launch::async, [&] {
        uint32_t length = 0;
        return s.Receive(nullptr, &length);
    });
    // This may run before the other thread has entered Receive. The result is -1 in both orders,
    // because an abort also fails the calls that come after it.
    s.Abort();
    EXPECT_EQ(blocked.get(), -1);
    EXPECT_EQ(client.Wait(), 0);
    uint32_t length = 0;
    EXPECT_EQ(s.Send("y", 1, 1), 0);
    EXPECT_EQ(s.Receive(nullptr, &length), -1);
    EXPECT_FALSE(s.ReceiveMessage(nullptr, &length).has_value());
}

TEST(Ipc, ADeadPeerEndsTheWait)
{
    const std::string name = UniqueName("ipc-dead");
    CIPC s;
    ASSERT_EQ(s.Open(name.c_str(), kPayload, true), 1);
    ChildProcess client([&] {
        CIPC c;
        return c.Open(name.c_str(), kPayload, false) ? 0 : 10; // leaves without a word
    });
    // Waiting for the child first makes sure that the peer has already gone when the server starts
    // to receive.
    ASSERT_EQ(client.Wait(), 0);
    uint32_t length = 0;
    EXPECT_EQ(s.Receive(nullptr, &length), -1);
}

TEST(Ipc, APeerKilledInTheMidstOfTheExchangeLeavesTheOtherSideFree)
{
    // An external encoder is killed wherever it stands, also while it wakes from a wait or
    // goes into one. Each round kills a client that asks as fast as it can, then ends the
    // exchange from a second thread while the serving one waits, as the frame server's
    // cancel does.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string name = UniqueName("ipc-killed");
        CIPC s;
        ASSERT_EQ(s.Open(name.c_str(), kPayload, true), 1);
        std::atomic<int> answered{0};
        std::atomic<bool> ended{false};
        std::thread serving([&] {
            std::array<uint8_t, 12> request{};
            for (;;) {
                uint32_t length = request.size();
                // The optional itself is tested, not the code in it, since the client sends code
                // 0. The loop ends when no message comes or the answer cannot be delivered.
                if (!s.ReceiveMessage(request.data(), &length) || s.Send(request.data(), 4, 0) != 1)
                    break;
                ++answered;
            }
            ended = true;
        });
        ChildProcess client([&] {
            CIPC c;
            if (c.Open(name.c_str(), kPayload, false) != 1)
                return 10;
            std::array<uint8_t, 12> buffer{};
            for (;;) {
                uint32_t length = buffer.size();
                if (c.Send(buffer.data(), buffer.size(), 0) != 1 || c.Receive(buffer.data(), &length) != 0)
                    return 11;
            }
        });
        // The threshold moves the kill to another point of the exchange: more than 50 answers in
        // round 0, more than 753 in round 19.
        ASSERT_TRUE(testsupport::WaitFor([&] { return answered.load() > 50 + round * 37; }, 10000));
        ::kill(client.Pid(), SIGKILL);
        // A child ended by a signal has no exit code of its own, and Wait reports it as -1.
        EXPECT_EQ(client.Wait(), -1);
        std::atomic<bool> aborted{false};
        std::thread ending([&] {
            s.Abort();
            aborted = true;
        });
        // The flags are polled with a time limit because joining a stuck thread would hang the
        // whole test run.
        const bool free = testsupport::WaitFor([&] { return aborted.load() && ended.load(); }, 10000);
        EXPECT_TRUE(free);
        for (std::thread* t : {&serving, &ending}) {
            if (free)
                t->join();
            else
                t->detach(); // stuck for good: the test has failed
        }
        if (!free)
            return;
    }
}

TEST(Ipc, OversizeSendIsRefusedAndOwnMessagesAreNotTaken)
{
    const std::string name = UniqueName("ipc-self");
    CIPC s, c;
    ASSERT_EQ(s.Open(name.c_str(), 16, true), 1);
    ASSERT_EQ(c.Open(name.c_str(), 16, false), 1);
    // One byte more than the 16 both ends were opened with; the send further down uses exactly 16
    // and is accepted for sending.
    std::array<uint8_t, 17> big{};
    EXPECT_EQ(c.Send(big.data(), big.size(), 1), 0); // refused at once, nothing waits

    // Both ends in one process: the server finds its own process id and refuses.
    auto sending = std::async(std::launch::async, [&] { return c.Send(big.data(), 16, 1); });
    uint32_t length = 0;
    EXPECT_EQ(s.Receive(nullptr, &length), -1);
    // The send may still be waiting for a peer to take its message, so it is aborted before its
    // result is fetched.
    c.Abort();
    EXPECT_EQ(sending.get(), 0);
}

TEST(Ipc, ObjectsArePrivateExclusiveAndRemovedOnClose)
{
    const std::string name = UniqueName("ipc-objects");
    const std::string shm = CIPC::SharedName(name, "");
    const std::string events = CIPC::SharedName(name, ".events");
    {
        CIPC s;
        ASSERT_EQ(s.Open(name.c_str(), kPayload, true), 1);
        for (const std::string& object : {shm, events}) {
            // Opened past CIPC, directly by name, to read the permission bits: the owner may read
            // and write, nobody else.
            const int fd = ::shm_open(object.c_str(), O_RDONLY, 0);
            ASSERT_GE(fd, 0) << object;
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << object;
            ::close(fd);
        }
        // A portable shared memory name has one slash at its start and none after it, hence the
        // search from index 1.
        EXPECT_EQ(shm.find('/', 1), std::string::npos);

        CIPC second;
        EXPECT_EQ(second.Open(name.c_str(), kPayload, true), 0); // in use by a running server
        CIPC tooLarge;
        EXPECT_EQ(tooLarge.Open(name.c_str(), kPayload + 1, false), 0);
    }
    // The server's destructor has run at the end of the block above, so neither name may be found
    // any more.
    EXPECT_LT(::shm_open(shm.c_str(), O_RDONLY, 0), 0);
    EXPECT_LT(::shm_open(events.c_str(), O_RDONLY, 0), 0);
    CIPC client;
    EXPECT_EQ(client.Open(name.c_str(), kPayload, false), 0);

    // A server that ended without closing leaves names that the next server replaces.
    ChildProcess crashed([&] {
        auto* leaked = new CIPC;
        // The object is never deleted, so no destructor removes its names when the child ends.
        return leaked->Open(name.c_str(), kPayload, true) ? 0 : 10;
    });
    ASSERT_EQ(crashed.Wait(), 0);
    CIPC next;
    EXPECT_EQ(next.Open(name.c_str(), kPayload, true), 1);
}

TEST(Ipc, LongAndOddNamesStayValidAndDistinct)
{
    // The two names differ in their last character alone. Cutting them to the allowed length would
    // make them equal, so the end of a long name has to count in the result.
    const std::string longA(300, 'a');
    std::string longB = longA;
    longB.back() = 'b';
    const std::string na = CIPC::SharedName(longA, ".events");
    const std::string nb = CIPC::SharedName(longB, ".events");
    EXPECT_LE(na.size(), 200u);
    EXPECT_NE(na, nb);
    EXPECT_EQ(CIPC::SharedName("dir/x.ovs", "").find('/', 1), std::string::npos);
    EXPECT_NE(CIPC::SharedName("x.ovs", ""), CIPC::SharedName("x.ovs", ".events"));
}

} // namespace
