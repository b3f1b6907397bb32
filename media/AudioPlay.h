#pragma once
// Sound playback. CDirectSound holds the sound output (SDL audio) and the window that
// receives the players' messages; CAudioPlay2 plays an IAudioSrc through a looping
// two-second ring that a 250 ms timer keeps refilled, and posts the heard position
// (wParam: bit pattern of a 32-bit float, seconds), started and stopped (wParam 0: the
// source ran out, 1: stopped by a caller). One player plays at a time: starting one stops
// any other that plays. A player holds its output device only while it plays.

#include "media/AudioSrc.h"
#include "platform/PeriodicTimer.h"
#include "platform/PostMessage.h"
#include "util/TaskPause.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

class QObject;

class CDirectSound {
public:
    CDirectSound() = default;
    virtual ~CDirectSound();
    CDirectSound(const CDirectSound&) = delete;
    CDirectSound& operator=(const CDirectSound&) = delete;

    // Starts sound output for messages to `window` (may be null). 1 on success, 0 when no
    // sound output is available.
    int Init(QObject* window, int focusOnly);
    void Close();
    bool IsReady() const { return m_ready; }
    int FocusOnly() const { return m_focusOnly; }
    const platform::MessageTarget& Window() const { return m_window; }

private:
    bool m_ready = false;
    platform::MessageTarget m_window;
    int m_focusOnly = 0;
};

class CAudioPlay2 : public CTaskPause {
public:
    CAudioPlay2(int positionMsg = 0, int startedMsg = 0, int stoppedMsg = 0);
    ~CAudioPlay2() override;

    void SetMessages(int positionMsg, int startedMsg, int stoppedMsg);
    // Opens the source (the player closes it again) and fills the ring; 1 on success.
    int Open(IAudioSrc* source, CDirectSound* directSound);
    int Play();
    // Stops with code 1.
    void Pause() override { Stop(1); }
    void Resume() override {}
    void Close();
    int Seek(double seconds);
    int SeekFraction(double fraction);
    // The position being heard now, in seconds from the start of the source (source frames /
    // the source's rate): the source's read position less the sound still queued in the ring,
    // in SDL and in the device, so a clock following it shows the picture that is heard.
    // 1 while playing; 0 (output untouched) otherwise.
    int GetPlayTime(double* seconds);
    bool IsPlaying() const;

    // Bytes of the ring (two seconds of the source's format); 0 while closed.
    uint32_t GetBufferSize() const { return m_size; }

private:
    static void DeviceCallback(void* self, uint8_t* stream, int len);
    void OnTimer();
    void Stop(int code);
    void StopLocked(int code);
    void EndFromTick();
    int Fill();
    uint32_t GetFreeSpace();
    uint64_t HeardBytesLocked() const;
    // Frames read from the source and not yet heard.
    int64_t PendingFrames();
    void WriteData(const uint8_t* data, uint32_t bytes);
    void WriteSilence(uint32_t bytes);
    void Post(int message, qint64 wParam);
    bool OpenDevice();
    void CloseDevice();

    CDirectSound* m_ds = nullptr;
    IAudioSrc* m_src = nullptr;
    // The output device is open only while playing (some drivers have a single one).
    uint32_t m_device = 0;
    // The ring, shared with the device callback under m_ringLock.
    std::mutex m_ringLock;
    std::vector<uint8_t> m_ring;
    uint32_t m_size = 0;
    uint32_t m_play = 0;      // play cursor (bytes)
    uint64_t m_written = 0;   // bytes of real data written since the last fill
    uint64_t m_consumed = 0;  // bytes the device took since the last fill
    // The chunk the output took last: when, its size and the bytes taken before it; and the
    // bytes the device holds ahead of the chunk playing.
    std::chrono::steady_clock::time_point m_chunkStart;
    uint32_t m_chunkBytes = 0;
    uint64_t m_consumedBefore = 0;
    uint32_t m_aheadBytes = 0;
    uint8_t m_silence = 0;
    // Player state, under m_lock.
    uint32_t m_write = 0;
    int m_align = 0;
    int m_rate = 0;
    int m_channels = 0;
    int m_bits = 0;
    bool m_playing = false;
    bool m_drained = false;   // the source delivered nothing more
    int m_msgPosition;
    int m_msgStarted;
    int m_msgStopped;
    mutable std::recursive_mutex m_lock;
    platform::PeriodicTimer m_timer;
};
