/*
 * Generates pictures and sound on demand for export tests and counts how they are used. The video
 * source has to be opened first, since Open sets the size and allocates the one buffer that each
 * GetFrame repaints and returns. The sound source keeps a read position that Open resets, Seek
 * moves and Read advances. Both hand out pointers into their own memory, valid only until the next
 * read.
 */
#pragma once
// Sources for the export tests: a frame source of moving colour bars and a sound source of
// a tone, both recording how the wizard and the engines use them.
#include "media/AudioSrc.h"
#include "media/VideoSrc.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace dlgtest {

class BarsVideoSrc : public IVideoSrc {
public:
    explicit BarsVideoSrc(int frames)
        : m_frames(frames)
    {
    }

    int Open(const int* size, double pixelAspect, double fps, unsigned flags, const PixelRect*) override
    {
        ++opens;
        openedWidth = size[0];
        openedHeight = size[1];
        openedAspect = pixelAspect;
        openedFlags = flags;
        m_fps = fps;
        // The request is recorded before the refusal, so a test can still see what was asked for.
        // A refused Open leaves the pixel buffer as it was.
        if (refuse)
            return 0;
        m_pixels.assign(static_cast<size_t>(size[0]) * size[1] * 4, 0);
        return 1;
    }
    double GetFrameRate() override { return m_fps; }
    void GetSize(int* width, int* height) override
    {
        *width = openedWidth;
        *height = openedHeight;
    }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_frames; }
    const uint8_t* GetFrame(int frame, int* stride) override
    {
        ++frameReads;
        if (delayPerFrameMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayPerFrameMs));
        const int w = openedWidth;
        for (int y = 0; y < openedHeight; ++y) {
            uint8_t* row = m_pixels.data() + static_cast<size_t>(y) * w * 4;
            for (int x = 0; x < w; ++x) {
                // Eight bars share the width and move 4 pixels left with each frame. At width 320
                // a bar is 40 pixels wide: x = 36 lies in bar 0 in frame 0 and in bar 1 in frame
                // 1, as (36 + 4) * 8 / 320 = 1.
                const int bar = ((x + frame * 4) * 8 / std::max(w, 1)) % 8;
                row[x * 4 + 0] = (bar & 1) ? 230 : 20;
                row[x * 4 + 1] = (bar & 2) ? 230 : 20;
                row[x * 4 + 2] = (bar & 4) ? 230 : 20;
                row[x * 4 + 3] = 255;
            }
        }
        *stride = w * 4;
        return m_pixels.data();
    }

    bool refuse = false;
    int delayPerFrameMs = 0;
    int opens = 0;
    int openedWidth = 0;
    int openedHeight = 0;
    double openedAspect = 0;
    unsigned openedFlags = 0;
    // Atomic, so it can be read while another thread fetches frames.
    std::atomic<int> frameReads{0};

private:
    int m_frames;
    double m_fps = 25.0;
    std::vector<uint8_t> m_pixels;
};

class ToneAudioSrc : public IAudioSrc {
public:
    explicit ToneAudioSrc(double seconds)
        : IAudioSrc(44100, 2, 16)
        , m_seconds(seconds)
    {
    }

    int Open() override
    {
        ++opens;
        m_pos = 0;
        return 1;
    }
    void Close() override { ++closes; }
    void SetFormat(int rate, int channels, int bits) override
    {
        IAudioSrc::SetFormat(rate, channels, bits);
        // Records only later changes; the format given to the base constructor is not in the list.
        formats.push_back(rate);
    }
    int64_t GetLength() override { return static_cast<int64_t>(m_seconds * GetRate()); }
    int64_t Seek(int64_t offset, int origin) override
    {
        // Origin 0 counts from the start, 1 from the end and any other value from the current
        // position. The result is not clamped; Read copes with positions past the end.
        m_pos = origin == 0 ? offset : origin == 1 ? GetLength() + offset : m_pos + offset;
        return m_pos;
    }
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override
    {
        // With 44100 frames in all and the position at 44000, a request for 1024 gives 100 frames;
        // the next one gives 0 and null.
        const int64_t left = GetLength() - m_pos;
        const int n = static_cast<int>(std::min<int64_t>(*frames, std::max<int64_t>(left, 0)));
        *frames = n;
        if (n <= 0)
            return nullptr;
        m_block.resize(static_cast<size_t>(n) * GetChannels());
        for (int i = 0; i < n; ++i) {
            // The phase comes from the absolute position, so consecutive blocks join without a
            // jump.
            const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * double(m_pos + i) / GetRate()));
            for (int c = 0; c < GetChannels(); ++c)
                m_block[static_cast<size_t>(i) * GetChannels() + c] = v;
        }
        m_pos += n;
        return reinterpret_cast<uint8_t*>(m_block.data());
    }

    int opens = 0;
    int closes = 0;
    std::vector<int> formats;

private:
    double m_seconds;
    int64_t m_pos = 0;
    std::vector<int16_t> m_block;
};

} // namespace dlgtest
