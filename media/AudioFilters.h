#pragma once
// One-source filters that shape a sound: a range of it (crop), a repetition up to a length
// (loop) and a piecewise-linear gain envelope (fade). They deliver their source's format
// and pass its blocks through (the fade scales them in place).

#include "media/AudioSrc.h"

#include <memory>

// Base of the one-source filters: their format is their source's.
class CAudioOneSrcFilter : public IAudioFilter {
public:
    CAudioOneSrcFilter() : IAudioFilter(44100, 2, 16) {}
    int GetRate() override { return m_current ? m_current->GetRate() : m_rate; }
    int GetChannels() override { return m_current ? m_current->GetChannels() : m_channels; }
    int GetBits() override { return m_current ? m_current->GetBits() : m_bits; }
};

class CAudioCrop : public CAudioOneSrcFilter {
public:
    int Open() override;
    int64_t GetLength() override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return m_pos - m_start; }
    uint8_t* Read(int* frames) override;
    void OnRateChanged(int oldRate, int newRate) override;

    // Start and length in seconds at the source's rate (set the source first); a length of
    // 0 means up to the end of the source.
    void SetRange(double start, double length);
    int64_t GetStart() const { return m_start; }

private:
    int64_t m_start = 0;
    int64_t m_length = 0;
    int64_t m_pos = 0; // absolute frame of the source
};

class CAudioLoop : public CAudioOneSrcFilter {
public:
    int64_t GetLength() override { return m_limit >= 0 ? m_limit : -1; }
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override;
    void OnRateChanged(int oldRate, int newRate) override;

    // Frames; -1 repeats without end.
    void SetLimit(int64_t frames) { m_limit = frames; }
    int64_t GetLimit() const { return m_limit; }

private:
    int64_t m_limit = -1;
    int64_t m_pos = 0;
};

class CAudioFade : public CAudioOneSrcFilter {
public:
    // One envelope point; an ordered (unbalanced) tree keyed by frame.
    struct CTree {
        int64_t frame = 0;
        double gain = 1.0;
        std::unique_ptr<CTree> left;
        std::unique_ptr<CTree> right;
    };

    CAudioFade(double startGain = 1.0, double endGain = 1.0) : m_startGain(startGain), m_endGain(endGain) {}
    ~CAudioFade() override;

    int64_t GetLength() override { return m_current ? m_current->GetLength() : 0; }
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override;
    void OnRateChanged(int oldRate, int newRate) override;

    void SetGains(double startGain, double endGain)
    {
        m_startGain = startGain;
        m_endGain = endGain;
    }
    // A point at a time in seconds at the source's rate (set the source first).
    void AddPoint(double seconds, double gain);
    void InsertPoint(int64_t frame, double gain);

    struct Segment {
        int64_t p0;
        double g0;
        int64_t p1;
        double g1;
    };
    // The last point at or before p and the first one after it.
    Segment FindSegment(int64_t p);

private:
    double m_startGain;
    double m_endGain;
    std::unique_ptr<CTree> m_root;
    int64_t m_pos = 0;
};
