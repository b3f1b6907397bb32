/*
 * Answers a peer process's requests for pictures, sound and stream information, one at a time on a
 * worker thread. Setup comes before Start; the worker then runs OpenChannel, which checks the
 * source and signals the event WaitReady sleeps on, and loops until a receive or send fails or the
 * sink wants to stop. Cancel may come from another thread and reaches the worker by aborting the
 * channel under m_channelLock, which wakes it from a blocked exchange.
 */
#include "output/FrameServe.h"

#include "media/Vexa.h"
#include "output/WireBytes.h"

#include <algorithm>
#include <cstring>

CFrameServe::CFrameServe()
    : CAsyncThread(kDefaultMessage)
{
}

CFrameServe::~CFrameServe()
{
    // This has to happen here and not in the base class: the worker runs this class's Run on
    // members that are gone once this destructor has finished.
    Stop();
}

void CFrameServe::Setup(const std::string& channel, IVideoSrc* video, IAudioSrc* audio, IProgress* progress)
{
    m_name = channel;
    m_video = video;
    m_audio = audio;
    m_sink = progress;
}

bool CFrameServe::Start(QObject* owner)
{
    {
        std::lock_guard<std::mutex> hold(m_channelLock);
        m_abortRequested = false;
    }
    // Ready is cleared before the thread exists. A fast worker may signal before the base Start
    // returns, and a later reset would wipe that signal and leave WaitReady asleep.
    m_ready.Reset();
    m_readyOk = false;
    m_started = CAsyncThread::Start(owner);
    return m_started;
}

bool CFrameServe::WaitReady()
{
    if (!m_started)
        return false;
    m_ready.Wait();
    return m_readyOk;
}

void CFrameServe::Stop()
{
    // The worker may be asleep inside a channel exchange; the abort wakes it, so that the wait
    // below can end.
    Cancel();
    StopAndWait();
}

int CFrameServe::Progress(int percent)
{
    if (IsStopped())
        return 0;
    return m_sink ? m_sink->Progress(percent) : 1;
}

void CFrameServe::SetStatusText(const char* text)
{
    if (m_sink)
        m_sink->SetStatusText(text);
}

void CFrameServe::Cancel()
{
    CAsyncThread::Cancel();
    // Run destroys the channel under the same lock, so it cannot vanish during Abort. When there
    // is no channel yet, the flag stays set and OpenChannel aborts the new one before storing it.
    std::lock_guard<std::mutex> hold(m_channelLock);
    m_abortRequested = true;
    if (m_channel)
        m_channel->Abort();
}

std::array<uint8_t, CFrameServe::kInfoSize> CFrameServe::VideoInfo(IVideoSrc* video)
{
    std::array<uint8_t, kInfoSize> info{};
    int width = 0, height = 0;
    video->GetSize(&width, &height);
    const bool pal = video->GetFrameRate() == 25.0;
    PutLE32(&info[0], kInfoSize);
    PutLE32(&info[4], static_cast<uint32_t>(std::max(0, video->GetFrameCount())));
    PutLE32(&info[8], 0);
    PutLE32(&info[12], pal ? 25 : 30000);
    PutLE32(&info[16], pal ? 1 : 1001);
    PutLE32(&info[20], static_cast<uint32_t>(width));
    PutLE32(&info[24], static_cast<uint32_t>(height));
    // 24 bits even for a 32-bit source, because ServePicture drops the fourth byte.
    PutLE32(&info[28], 24);
    return info;
}

std::array<uint8_t, CFrameServe::kInfoSize> CFrameServe::AudioInfo(IAudioSrc* audio)
{
    std::array<uint8_t, kInfoSize> info{}; // the first word stays 0
    const int64_t length = audio ? audio->GetLength() : 0;
    const int rate = audio ? audio->GetRate() : 44100;
    const int channels = audio ? audio->GetChannels() : 2;
    const int bits = audio ? audio->GetBits() : 16;
    // The 64-bit length fills bytes 4 to 11. The fallback format gives a block of 16 * 2 / 8 = 4
    // bytes in the last word.
    PutLE64(&info[4], static_cast<uint64_t>(std::max<int64_t>(0, length)));
    PutLE32(&info[12], static_cast<uint32_t>(rate));
    PutLE32(&info[16], 1);
    PutLE32(&info[20], static_cast<uint32_t>(channels));
    PutLE32(&info[24], static_cast<uint32_t>(bits));
    PutLE32(&info[28], static_cast<uint32_t>(bits * channels / 8));
    return info;
}

void CFrameServe::SignalReady(bool ok)
{
    m_readyOk = ok;
    m_ready.Set();
}

// Refuses an unsuitable source before any channel exists: 720 x 576 needs 1,244,160 bytes and
// fits, 1280 x 720 would need 2,764,800 and does not.
bool CFrameServe::OpenChannel()
{
    bool ok = m_video != nullptr;
    if (ok) {
        m_video->GetSize(&m_width, &m_height);
        m_bpp = m_video->GetBitsPerPixel();
        m_frameCount = m_video->GetFrameCount();
        // Every picture must fit the payload whole.
        ok = m_width > 0 && m_height > 0 && (m_bpp == 24 || m_bpp == 32) &&
             static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height) * 3 <= kPayloadSize;
    }
    auto channel = std::make_unique<CIPC>();
    ok = ok && channel->Open(m_name.c_str(), kPayloadSize, true) == 1;
    if (ok) {
        std::lock_guard<std::mutex> hold(m_channelLock);
        if (m_abortRequested)
            channel->Abort();
        m_channel = std::move(channel);
    }
    // Ready is signalled on every way out, so that no waiter blocks for ever.
    SignalReady(ok);
    return ok;
}

int CFrameServe::Run()
{
    m_cancelled = false;
    if (!OpenChannel()) {
        SetResultCode(kResultFailed);
        return -1;
    }
    m_serving = true;
    while (m_serving) {
        std::array<uint8_t, kRequestSize> request{};
        // Goes in as the room in the buffer and comes back as the size sent, so it is set afresh
        // each turn. Words missing from a short request read as 0.
        uint32_t length = kRequestSize;
        // The request's message code is not read: only the end of the exchange stops here.
        if (!m_channel->ReceiveMessage(request.data(), &length))
            break;
        const auto kind = static_cast<int32_t>(GetLE32(&request[0]));
        const auto a = static_cast<int32_t>(GetLE32(&request[4]));
        const auto b = static_cast<int32_t>(GetLE32(&request[8]));
        switch (kind) {
        case kRequestPicture: ServePicture(a); break;
        case kRequestSound: ServeSound(b); break;
        case kRequestVideoInfo: {
            const auto info = VideoInfo(m_video);
            m_serving = m_channel->Send(info.data(), kInfoSize, kAnswerData) == 1;
            break;
        }
        case kRequestAudioInfo: {
            const auto info = AudioInfo(m_audio);
            m_serving = m_channel->Send(info.data(), kInfoSize, kAnswerData) == 1;
            break;
        }
        default: break; // not answered
        }
    }
    {
        // The peer never waits for a server that has stopped.
        std::lock_guard<std::mutex> hold(m_channelLock);
        // The abort flag lives in the shared block, which the peer keeps mapped, so it can still
        // see the flag after the reset below.
        m_channel->Abort();
        m_channel.reset();
    }
    std::vector<uint8_t>().swap(m_picture);
    SetResultCode(m_cancelled ? kResultCancelled : kResultDone);
    return 0;
}

void CFrameServe::ServePicture(int32_t number)
{
    int stride = 0;
    const uint8_t* pixels = number >= 0 && number < m_frameCount ? m_video->GetFrame(number, &stride) : nullptr;
    const size_t rowIn = static_cast<size_t>(m_width) * static_cast<size_t>(m_bpp / 8);
    const size_t rowOut = static_cast<size_t>(m_width) * 3;
    const size_t step = static_cast<size_t>(std::abs(static_cast<int64_t>(stride)));
    if (step < rowIn)
        pixels = nullptr; // rows narrower than the picture: not a usable frame

    int sent = 0;
    if (!pixels) {
        sent = m_channel->Send(nullptr, 0, kAnswerNoPicture);
    } else {
        const auto bytes = static_cast<uint32_t>(rowOut * static_cast<size_t>(m_height));
        // A packed 24-bit frame is sent straight from the source's memory. At 720 pixels a row is
        // 2160 bytes; a step of 2176 means padding and takes the copy through m_picture.
        const uint8_t* data = pixels;
        // Rows go out back to back in memory order: drop the fourth byte, or the padding.
        if (m_bpp != 24 || step != rowOut) {
            m_picture.resize(bytes);
            if (m_bpp == 32) {
                CVexa::ippiCopy_8u_AC4C3R(pixels, static_cast<int>(step), m_picture.data(), static_cast<int>(rowOut),
                                          IppiSize{m_width, m_height});
            } else {
                for (int y = 0; y < m_height; ++y)
                    std::memcpy(m_picture.data() + y * rowOut, pixels + y * step, rowOut);
            }
            data = m_picture.data();
        }
        sent = m_channel->Send(data, bytes, kAnswerData);
    }
    if (sent != 1) {
        m_serving = false;
        return;
    }
    // Requests without a picture report too, so the number is clamped: -1 gives 0 percent, one
    // past the end 100, and picture 50 of 200 gives 25. The 64-bit product keeps large numbers
    // from overflowing.
    const int64_t done = std::clamp<int64_t>(number, 0, std::max(0, m_frameCount));
    const int percent = m_frameCount > 0 ? static_cast<int>(done * 100 / m_frameCount) : 0;
    if (Progress(percent) == 0) {
        m_cancelled = true;
        m_channel->Abort();
        m_serving = false;
    }
}

void CFrameServe::ServeSound(int32_t frames)
{
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    const int align = m_audio ? m_audio->GetBlockAlign() : 0;
    // With 4-byte blocks the cap is 2000000 / 4 = 500000 sample frames. A missing audio source
    // leaves align at 0 and skips the read.
    if (frames > 0 && align > 0) {
        // Never more than the payload holds, whatever the peer asks.
        const int want = static_cast<int>(std::min<int64_t>(frames, kPayloadSize / static_cast<uint32_t>(align)));
        int got = want;
        const uint8_t* block = m_audio->Read(&got);
        if (block && got > 0) {
            data = block;
            bytes = static_cast<uint32_t>(std::min(got, want)) * static_cast<uint32_t>(align);
        }
    }
    // An empty answer still goes out when nothing was read, or a peer waiting for it would stay
    // blocked.
    m_serving = m_channel->Send(data, bytes, kAnswerData) == 1;
}
