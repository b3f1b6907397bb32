#include "output/FrameServe.h"

#include "output/WireBytes.h"
#include "tests/output/ChildProcess.h"
#include "tests/output/FrameRequest.h"
#include "tests/output/SyntheticSources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using testsupport::ChildProcess;
using testsupport::UniqueName;
using framerequest::Ask;

namespace {

class Sink : public IProgress {
public:
    int Progress(int percent) override
    {
        last = percent;
        return ++calls < stopAtCall ? 1 : 0;
    }
    std::atomic<int> calls{0};
    std::atomic<int> last{-1};
    int stopAtCall = 1 << 30;
};

// The frame number read back from a 24-bit picture sent in bottom-up memory order.
int FrameNumberOf(const std::vector<uint8_t>& picture, int width, int height)
{
    const uint8_t* top = picture.data() + static_cast<size_t>(height - 1) * width * 3;
    return synth::FrameNumberOfRow(top, width, 3);
}

// Sets the server up on the channel, starts it and waits until a client may come.
::testing::AssertionResult Serve(CFrameServe& server, const std::string& name, IVideoSrc* video, IAudioSrc* audio,
                                 IProgress* sink)
{
    server.Setup(name, video, audio, sink);
    if (!server.Start(nullptr))
        return ::testing::AssertionFailure() << "the server did not start";
    if (!server.WaitReady())
        return ::testing::AssertionFailure() << "the server did not get ready";
    return ::testing::AssertionSuccess();
}

// A client in a child process on the channel: its exit code is 10 when the channel does not
// open, else what body returns.
int RunClient(const std::string& name, const std::function<int(CIPC&, std::vector<uint8_t>&)>& body,
              std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    ChildProcess client([&] {
        CIPC c;
        if (!c.Open(name.c_str(), CFrameServe::kPayloadSize, false))
            return 10;
        std::vector<uint8_t> a;
        return body(c, a);
    });
    return client.Wait(limit);
}

TEST(FrameServe, AnswersPicturesSoundAndInformation)
{
    const std::string name = UniqueName("frameserve");
    // 24 bits with rows padded to four bytes: 50 x 3 = 150 bytes become 152.
    synth::FrameSource video(50, 20, 25.0, 12, 24);
    synth::ToneSource audio(1.0, 440.0, 48000, 2);
    audio.Open();
    Sink sink;
    CFrameServe server;
    ASSERT_TRUE(Serve(server, name, &video, &audio, &sink));

    EXPECT_EQ(RunClient(name, [](CIPC& c, std::vector<uint8_t>& a) {
        if (Ask(c, 2, 0, 0, a) != 0 || a.size() != 32 || GetLE32(&a[0]) != 32 || GetLE32(&a[4]) != 12 ||
            GetLE32(&a[12]) != 25 || GetLE32(&a[16]) != 1 || GetLE32(&a[20]) != 50 || GetLE32(&a[24]) != 20 ||
            GetLE32(&a[28]) != 24)
            return 11;
        if (Ask(c, 3, 0, 0, a) != 0 || a.size() != 32 || GetLE64(&a[4]) != 48000 || GetLE32(&a[12]) != 48000 ||
            GetLE32(&a[20]) != 2 || GetLE32(&a[24]) != 16 || GetLE32(&a[28]) != 4)
            return 12;
        // Rows arrive unpadded, bottom row first, so the frame number reads from the last row.
        if (Ask(c, 0, 5, 0, a) != 0 || a.size() != 50u * 20 * 3 || FrameNumberOf(a, 50, 20) != 5)
            return 13;
        if (a[0] != synth::PixelValue(5, 0, 19, 50, 20) || a[3 * 49] != synth::PixelValue(5, 49, 19, 50, 20))
            return 14;
        if (Ask(c, 0, 12, 0, a) != 1 || !a.empty() || Ask(c, 0, -1, 0, a) != 1)
            return 15;
        // Sound: what was asked, then no more than the payload holds, then nothing at the end.
        if (Ask(c, 1, 0, 1000, a) != 0 || a.size() != 4000)
            return 16;
        if (Ask(c, 1, 0, 0x7fffffff, a) != 0 || a.size() != 47000u * 4)
            return 17;
        if (Ask(c, 1, 0, 1000, a) != 0 || !a.empty() || Ask(c, 1, 0, -5, a) != 0 || !a.empty())
            return 18;
        return 0;
    }), 0);
    server.Stop();
    EXPECT_FALSE(server.WasCancelled());
    EXPECT_EQ(sink.calls.load(), 3); // one per picture request
    EXPECT_EQ(sink.last.load(), 0);  // picture -1 counts as 0
    EXPECT_EQ(audio.delivered, 48000);
}

TEST(FrameServe, ThirtyTwoBitFramesAndNtscInformation)
{
    synth::FrameSource ntsc(8, 4, 29.97, 3);
    const auto info = CFrameServe::VideoInfo(&ntsc);
    EXPECT_EQ(GetLE32(&info[12]), 30000u);
    EXPECT_EQ(GetLE32(&info[16]), 1001u);
    const auto silent = CFrameServe::AudioInfo(nullptr);
    EXPECT_EQ(GetLE32(&silent[0]), 0u);
    EXPECT_EQ(GetLE64(&silent[4]), 0u);
    EXPECT_EQ(GetLE32(&silent[12]), 44100u);
    EXPECT_EQ(GetLE32(&silent[20]), 2u);
    EXPECT_EQ(GetLE32(&silent[24]), 16u);
    EXPECT_EQ(GetLE32(&silent[28]), 4u);

    const std::string name = UniqueName("frameserve32");
    synth::FrameSource video(64, 16, 25.0, 10, 32);
    CFrameServe server;
    ASSERT_TRUE(Serve(server, name, &video, nullptr, nullptr));
    EXPECT_EQ(RunClient(name, [](CIPC& c, std::vector<uint8_t>& a) {
        if (Ask(c, 0, 9, 0, a) != 0 || a.size() != 64u * 16 * 3 || FrameNumberOf(a, 64, 16) != 9)
            return 11;
        if (Ask(c, 1, 0, 100, a) != 0 || !a.empty()) // no sound source: empty answers
            return 12;
        return 0;
    }), 0);
}

TEST(FrameServe, CancelFromTheSinkAbortsTheChannel)
{
    const std::string name = UniqueName("frameserve-cancel");
    synth::FrameSource video(16, 8, 25.0, 100);
    Sink sink;
    sink.stopAtCall = 2;
    CFrameServe server;
    ASSERT_TRUE(Serve(server, name, &video, nullptr, &sink));
    EXPECT_EQ(RunClient(name, [](CIPC& c, std::vector<uint8_t>& a) {
        if (Ask(c, 0, 0, 0, a) != 0 || Ask(c, 0, 1, 0, a) != 0)
            return 11;
        // The sink said stop after the second picture: no more answers.
        return Ask(c, 0, 2, 0, a) == framerequest::kEnded ? 0 : 12;
    }), 0);
    server.Stop();
    EXPECT_TRUE(server.WasCancelled());
}

// The server reads no message code: any code the peer uses, -1 too, is an ordinary request.
TEST(FrameServe, PeerMessageCodesDoNotEndTheService)
{
    const std::string name = UniqueName("frameserve-codes");
    synth::FrameSource video(16, 8, 25.0, 4);
    CFrameServe server;
    ASSERT_TRUE(Serve(server, name, &video, nullptr, nullptr));
    const auto client = [](CIPC& c, std::vector<uint8_t>& a) {
        int picture = 0;
        for (const int code : {-1, 7, -2, 0, -1}) {
            if (Ask(c, 0, picture % 4, 0, a, code) != 0 || FrameNumberOf(a, 16, 8) != picture % 4)
                return 11 + picture;
            ++picture;
        }
        return Ask(c, 2, 0, 0, a, -1) == 0 && a.size() == 32 ? 0 : 20;
    };
    EXPECT_EQ(RunClient(name, client, std::chrono::seconds(10)), 0);
    server.Stop();
    EXPECT_FALSE(server.WasCancelled());
}

TEST(FrameServe, ReadySignalsFailureInsteadOfBlocking)
{
    const std::string name = UniqueName("frameserve-fail");
    synth::FrameSource huge(1000, 1000, 25.0, 1); // 3,000,000 bytes: more than a message holds
    synth::FrameSource small(16, 8, 25.0, 1);
    CIPC taken; // a running channel of that name
    ASSERT_EQ(taken.Open(name.c_str(), 64, true), 1);

    struct Case {
        IVideoSrc* video;
        std::string channel;
    };
    for (const Case& c : {Case{&huge, UniqueName("frameserve-huge")}, Case{nullptr, UniqueName("frameserve-none")},
                          Case{&small, name}}) {
        CFrameServe server;
        server.Setup(c.channel, c.video, nullptr, nullptr);
        ASSERT_TRUE(server.Start(nullptr));
        EXPECT_FALSE(server.WaitReady());
    }
    CFrameServe neverStarted;
    EXPECT_FALSE(neverStarted.WaitReady());
}

TEST(FrameServe, StopEndsAServerWhoseClientNeverCame)
{
    synth::FrameSource video(16, 8, 25.0, 5);
    auto server = std::make_unique<CFrameServe>();
    ASSERT_TRUE(Serve(*server, UniqueName("frameserve-idle"), &video, nullptr, nullptr));
    server.reset(); // cancels, aborts the blocked wait and joins
    SUCCEED();
}

} // namespace
