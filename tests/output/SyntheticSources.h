#pragma once
// Synthetic frame and sound sources for the encode engine tests and benchmarks.
//
// Frames: the top quarter shows the frame number as 16 black or white bars (bit 0 at the
// left); below, every row is a grey level rising from the top (dark) to the bottom
// (bright). Both survive lossy coding, and a swapped row order shows at once.
// Sound: a sine tone of a fixed length in seconds at whatever format is set.

#include "media/AudioSrc.h"
#include "media/VideoSrc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace synth {

constexpr int kBars = 16;

// The byte value of every channel at (x, top-down row y) of frame n.
inline uint8_t PixelValue(int n, int x, int y, int width, int height)
{
    if (y < height / 4)
        return ((n >> (x * kBars / width)) & 1) ? 235 : 16;
    return static_cast<uint8_t>(16 + (y - height / 4) * 219 / std::max(1, height - height / 4 - 1));
}

// Reads the frame number back from a top-down row of 8-bit samples (luma or one channel).
inline int FrameNumberOfRow(const uint8_t* row, int width, int step = 1)
{
    int n = 0;
    for (int b = 0; b < kBars; ++b) {
        const int x = (2 * b + 1) * width / (2 * kBars);
        if (row[x * step] > 128)
            n |= 1 << b;
    }
    return n;
}

class FrameSource : public IVideoSrc {
public:
    FrameSource(int width, int height, double fps, int count, int bpp = 32, bool bottomUp = true)
        : m_width(width), m_height(height), m_fps(fps), m_count(count), m_bpp(bpp), m_bottomUp(bottomUp)
    {
    }

    double GetFrameRate() override { return m_fps; }
    void GetSize(int* width, int* height) override
    {
        *width = m_width;
        *height = m_height;
    }
    int GetBitsPerPixel() override { return m_bpp; }
    int GetFrameCount() override { return m_count; }
    const uint8_t* GetFrame(int frame, int* stride) override
    {
        requested.push_back(frame);
        if (frame < 0 || frame >= m_count || frame == nullAt)
            return nullptr;
        const int bytes = m_bpp / 8;
        const int rowBytes = (m_width * bytes + 3) & ~3;
        m_pixels.assign(static_cast<size_t>(rowBytes) * m_height, 0);
        for (int y = 0; y < m_height; ++y) {
            const int memRow = m_bottomUp ? m_height - 1 - y : y;
            uint8_t* p = m_pixels.data() + static_cast<size_t>(memRow) * rowBytes;
            for (int x = 0; x < m_width; ++x) {
                const uint8_t v = PixelValue(frame, x, y, m_width, m_height);
                std::memset(p + x * bytes, v, 3);
                if (bytes == 4)
                    p[x * 4 + 3] = 0x5A;
            }
        }
        *stride = m_bottomUp ? -rowBytes : rowBytes;
        return m_pixels.data();
    }

    std::vector<int> requested;
    int nullAt = -1; // frame number that comes back null

private:
    int m_width, m_height;
    double m_fps;
    int m_count, m_bpp;
    bool m_bottomUp;
    std::vector<uint8_t> m_pixels;
};

// A sine tone of `seconds` at the current format (16-bit signed or 8-bit unsigned).
class ToneSource : public IAudioSrc {
public:
    explicit ToneSource(double seconds, double hz = 440.0, int rate = 44100, int channels = 2)
        : IAudioSrc(rate, channels, 16), m_seconds(seconds), m_hz(hz)
    {
    }

    int Open() override
    {
        m_pos = 0;
        return 1;
    }
    void Close() override {}
    void SetFormat(int rate, int channels, int bits) override
    {
        IAudioSrc::SetFormat(rate, channels, bits);
        formats.push_back(rate);
    }
    int64_t GetLength() override { return static_cast<int64_t>(std::llround(m_seconds * GetRate())); }
    int64_t Seek(int64_t offset, int origin) override
    {
        m_pos = std::clamp<int64_t>(origin == 2 ? m_pos + offset : origin == 1 ? GetLength() + offset : offset, 0,
                                    GetLength());
        return m_pos;
    }
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override
    {
        const int64_t n = std::min<int64_t>(*frames, GetLength() - m_pos);
        if (n <= 0) {
            *frames = 0;
            return nullptr;
        }
        const int ch = GetChannels();
        m_block.resize(static_cast<size_t>(n) * ch);
        for (int64_t f = 0; f < n; ++f) {
            const double t = static_cast<double>(m_pos + f) / GetRate();
            const auto s = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * m_hz * t)));
            for (int c = 0; c < ch; ++c)
                m_block[static_cast<size_t>(f * ch + c)] = s;
        }
        m_pos += n;
        delivered += n;
        *frames = static_cast<int>(n);
        return reinterpret_cast<uint8_t*>(m_block.data());
    }

    std::vector<int> formats;
    int64_t delivered = 0;

private:
    double m_seconds, m_hz;
    int64_t m_pos = 0;
    std::vector<int16_t> m_block;
};

} // namespace synth
