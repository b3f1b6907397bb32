#pragma once
// The frame server of the external encoder: on a worker thread it creates the channel
// (output/Ipc.h) and answers the requests of the encoder's frame-serving plug-in with
// pictures, sound and stream information from the encode's sources, until the channel
// ends or the encode is cancelled.
//
// Requests (12-byte payload, little-endian; the message code is not read): i32 kind,
// i32 a (picture number), i32 b (sample frames wanted). Answers:
//   kind 0  code 0 and the picture as 24-bit B, G, R rows of width x 3 bytes in the
//           source's memory order, or code 1 and nothing when there is no such picture
//   kind 1  code 0 and the next samples read (at most what the payload holds), or nothing
//   kind 2  code 0 and the 32-byte video information
//   kind 3  code 0 and the 32-byte audio information
//   other   no answer
// Progress (picture number x 100 / frame count) goes to the encode's sink after each
// picture request; a 0 from it cancels: the channel is aborted and the serving ends.
#include "output/EncodeEngine.h"
#include "output/Ipc.h"
#include "platform/Event.h"
#include "util/AsyncThread.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFrameServe : public CAsyncThread {
public:
    static constexpr uint32_t kPayloadSize = 2000000;
    static constexpr uint32_t kRequestSize = 12;
    static constexpr uint32_t kInfoSize = 32;
    enum RequestKind : int32_t {
        kRequestPicture = 0,
        kRequestSound = 1,
        kRequestVideoInfo = 2,
        kRequestAudioInfo = 3,
    };
    enum AnswerCode : int { kAnswerData = 0, kAnswerNoPicture = 1 };

    CFrameServe();
    // Cancels and waits for the worker.
    ~CFrameServe() override;

    // Before the start: the channel name and the encode's sources and sink (audio and
    // progress may be null). Nothing is owned.
    void Setup(const std::string& channel, IVideoSrc* video, IAudioSrc* audio, IProgress* progress);
    // Blocks until the worker has opened the channel (true) or could not (false); also
    // false without a started worker.
    bool WaitReady();
    // Cancels, then waits until the worker has ended.
    void Stop();
    // Set when the sink asked to stop while pictures were served.
    bool WasCancelled() const { return m_cancelled.load(); }

    // 0 once stopped; else the sink's answer (1 without a sink).
    int Progress(int percent) override;
    // Forwarded to the sink.
    void SetStatusText(const char* text) override;
    bool Start(QObject* owner) override;
    // Sets the stop flag while the worker runs and aborts the channel.
    void Cancel() override;

    // The information records as the server sends them.
    static std::array<uint8_t, kInfoSize> VideoInfo(IVideoSrc* video);
    static std::array<uint8_t, kInfoSize> AudioInfo(IAudioSrc* audio);

protected:
    int Run() override;

private:
    // Opens the channel and checks the source; signals ready either way.
    bool OpenChannel();
    void ServePicture(int32_t number);
    void ServeSound(int32_t frames);
    void SignalReady(bool ok);

    std::string m_name;
    IVideoSrc* m_video = nullptr;
    IAudioSrc* m_audio = nullptr;
    IProgress* m_sink = nullptr;

    std::mutex m_channelLock; // guards m_channel and m_abortRequested against Cancel
    std::unique_ptr<CIPC> m_channel;
    bool m_abortRequested = false;

    platform::Event m_ready{platform::Event::ResetMode::Manual};
    std::atomic<bool> m_readyOk{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_cancelled{false};
    bool m_serving = false;

    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    int m_frameCount = 0;
    std::vector<uint8_t> m_picture; // one converted picture
};
