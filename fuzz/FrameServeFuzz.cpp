// The frame server's channel as the external encoder's plug-in drives it: the server runs
// here on sources shaped by the input (picture size, depth, row layout, missing frames,
// sound format, what a read gives, when the encode's sink cancels); a client process sends
// the input's messages (kind, picture, sample frames, message code, payload length) and
// checks every answer: a picture is whole or refused, sound never more than the payload
// and whole sample frames, information records their size. The client ends the exchange
// with an abort; the server must then stop and nobody may wait for ever.
#include "FuzzApp.h"
#include "InputReader.h"
#include "output/FrameServe.h"
#include "output/Ipc.h"
#include "output/WireBytes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kMaxMessages = 48;
constexpr unsigned kClientSeconds = 20; // a client still waiting then has met a dead end

class FuzzVideo : public IVideoSrc {
public:
    explicit FuzzVideo(InputReader& in)
    {
        m_width = in.Byte() % 80;
        m_height = in.Byte() % 60;
        const uint8_t depth = in.Byte();
        m_bpp = depth & 1 ? 32 : depth & 2 ? 24 : depth;
        m_frames = in.Int();
        const uint8_t layout = in.Byte();
        const int row = m_width * std::max(1, m_bpp / 8);
        const int step = layout & 8 ? row / 2 : row + (layout & 3);
        m_stride = layout & 4 ? -step : step;
        m_missing = in.Byte();
        m_pixels.assign(static_cast<size_t>(std::max(step, 0)) * static_cast<size_t>(m_height), 0x5A);
        m_rate = in.Byte() & 1 ? 25.0 : 29.97;
    }
    double GetFrameRate() override { return m_rate; }
    void GetSize(int* width, int* height) override { *width = m_width, *height = m_height; }
    int GetBitsPerPixel() override { return m_bpp; }
    int GetFrameCount() override { return m_frames; }
    const uint8_t* GetFrame(int frame, int* stride) override
    {
        *stride = m_stride;
        if ((m_missing >> (frame & 7)) & 1 || m_pixels.empty())
            return nullptr;
        m_pixels[0] = static_cast<uint8_t>(frame);
        return m_pixels.data();
    }

private:
    int m_width, m_height, m_bpp, m_frames, m_stride;
    uint8_t m_missing;
    double m_rate;
    std::vector<uint8_t> m_pixels;
};

class FuzzAudio : public IAudioSrc {
public:
    explicit FuzzAudio(InputReader& in)
    {
        const uint8_t format = in.Byte();
        SetFormat(44100, format & 7, (format >> 3) * 4);
        m_length = in.Int();
        m_give = in.Int(); // frames a read gives: below 0 a null block, 0 what is asked
    }
    int Open() override { return 1; }
    void Close() override {}
    int64_t GetLength() override { return m_length; }
    int64_t Seek(int64_t, int) override { return 0; }
    int64_t GetPosition() override { return 0; }
    uint8_t* Read(int* frames) override
    {
        if (m_give < 0)
            return nullptr;
        const int align = GetBlockAlign();
        if (m_give > 0)
            *frames = m_give;
        const int64_t bytes = static_cast<int64_t>(std::max(*frames, 0)) * std::max(align, 1);
        // What a read hands out must hold the frames it reports.
        m_block.assign(static_cast<size_t>(std::min<int64_t>(bytes, 4 << 20)), 0x33);
        if (bytes > static_cast<int64_t>(m_block.size()))
            *frames = static_cast<int>(m_block.size() / static_cast<size_t>(std::max(align, 1)));
        return m_block.data();
    }

private:
    int64_t m_length;
    int32_t m_give;
    std::vector<uint8_t> m_block;
};

class FuzzSink : public IProgress {
public:
    explicit FuzzSink(int stopAt) : m_stopAt(stopAt) {}
    int Progress(int percent) override
    {
        if (percent < 0 || percent > 100)
            std::abort();
        return ++m_calls < m_stopAt ? 1 : 0;
    }

private:
    int m_stopAt;
    std::atomic<int> m_calls{0};
};

struct Message {
    int32_t kind, a, b, code;
    uint32_t length;
};

// The client: 0 when every answer was well formed, 1 when one was not.
int RunClient(const std::string& name, const std::vector<Message>& messages, int width, int height, int align)
{
    alarm(kClientSeconds);
    CIPC channel;
    if (!channel.Open(name.c_str(), CFrameServe::kPayloadSize, false))
        return 0;
    std::vector<uint8_t> answer(CFrameServe::kPayloadSize);
    for (const Message& m : messages) {
        uint8_t request[16] = {};
        PutLE32(request, static_cast<uint32_t>(m.kind));
        PutLE32(request + 4, static_cast<uint32_t>(m.a));
        PutLE32(request + 8, static_cast<uint32_t>(m.b));
        PutLE32(request + 12, static_cast<uint32_t>(m.code));
        if (channel.Send(request, m.length, m.code) != 1)
            break;
        // A short request reads as zeros beyond what was sent.
        const int32_t kind = m.length >= 4 ? m.kind
                                           : static_cast<int32_t>(static_cast<uint32_t>(m.kind) &
                                                                  ((1u << (8 * m.length)) - 1));
        if (kind < 0 || kind > 3)
            continue; // not answered
        uint32_t length = CFrameServe::kPayloadSize;
        const std::optional<int> code = channel.ReceiveMessage(answer.data(), &length);
        if (!code)
            break;
        switch (kind) {
        case CFrameServe::kRequestPicture:
            if (*code == CFrameServe::kAnswerData ? length != static_cast<uint32_t>(width * height * 3)
                                                  : *code != CFrameServe::kAnswerNoPicture || length != 0)
                return 1;
            break;
        case CFrameServe::kRequestSound:
            if (*code != CFrameServe::kAnswerData || length > CFrameServe::kPayloadSize ||
                (length > 0 && (align <= 0 || length % static_cast<uint32_t>(align) != 0)))
                return 1;
            break;
        default:
            if (*code != CFrameServe::kAnswerData || length != CFrameServe::kInfoSize)
                return 1;
            break;
        }
    }
    channel.Abort();
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp::Get();
    static int serial = 0;
    const std::string name = "fuzz-frameserve-" + std::to_string(getpid()) + "-" + std::to_string(++serial);

    InputReader in(data, size);
    FuzzVideo video(in);
    FuzzAudio audio(in);
    const uint8_t options = in.Byte();
    FuzzSink sink(in.Byte());
    std::vector<Message> messages;
    while (!in.AtEnd() && messages.size() < kMaxMessages) {
        Message m{};
        m.kind = in.Int();
        m.a = in.Int();
        m.b = in.Int();
        m.code = in.Int();
        m.length = in.Byte() % 17;
        messages.push_back(m);
    }

    CFrameServe server;
    server.Setup(name, &video, options & 1 ? nullptr : &audio, options & 2 ? nullptr : &sink);
    if (!server.Start(nullptr))
        return 0;
    if (!server.WaitReady()) {
        server.Stop();
        return 0;
    }
    int width = 0, height = 0;
    video.GetSize(&width, &height);
    const int align = options & 1 ? 0 : audio.GetBlockAlign();
    const pid_t child = fork();
    if (child == 0)
        _exit(RunClient(name, messages, width, height, align));
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    server.Stop();
    if (child > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        std::abort(); // a wrong answer, or a client left waiting
    return 0;
}
