#pragma once
// The pull interface of every sound source: interleaved PCM sample frames (16-bit signed
// little-endian or 8-bit unsigned with 128 as silence), opened, positioned and read block
// by block. Positions and lengths are signed 64-bit counts of frames at the source's rate.

#include <cstddef>
#include <cstdint>
#include <vector>

class IAudioSrc {
public:
    IAudioSrc() = default;
    IAudioSrc(int rate, int channels, int bits) : m_rate(rate), m_channels(channels), m_bits(bits) {}
    IAudioSrc(const IAudioSrc&) = delete;
    IAudioSrc& operator=(const IAudioSrc&) = delete;
    virtual ~IAudioSrc() = default;

    // Non-zero on success.
    virtual int Open() = 0;
    virtual void Close() = 0;
    // The base stores the three fields; what else happens is the source's own rule.
    virtual void SetFormat(int rate, int channels, int bits)
    {
        m_rate = rate;
        m_channels = channels;
        m_bits = bits;
    }
    // Format of the data Read delivers.
    virtual int GetRate() { return m_rate; }
    virtual int GetChannels() { return m_channels; }
    virtual int GetBits() { return m_bits; }
    // Length in frames; -1 means unbounded.
    virtual int64_t GetLength() = 0;
    // origin 0: from the first frame, 1: from the end, 2: from the current position.
    // Returns the new position or -1 when the seek failed.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    // The frame Seek(offset, origin) aims at, before a source applies its own limits.
    static int64_t SeekTarget(int64_t offset, int origin, int64_t position, int64_t length)
    {
        if (origin == 1)
            return length + offset;
        if (origin == 2)
            return position + offset;
        return offset;
    }
    // Seeks to trunc(rate x seconds + 0.5); the reached time in seconds, or -1.0.
    virtual double SeekTime(double seconds)
    {
        const int rate = GetRate();
        const int64_t r = Seek(static_cast<int64_t>(rate * seconds + 0.5), 0);
        if (r < 0 || rate <= 0)
            return -1.0;
        return static_cast<double>(r) / rate;
    }
    // Index of the frame the next Read delivers first.
    virtual int64_t GetPosition() = 0;
    // *frames in: frames wanted (> 0); out: frames delivered (never more). The block belongs
    // to the source and stays valid until its next Read, Seek, SetFormat, Close or
    // destruction. Null (or a count of 0 or less) means the end of data or a failure.
    virtual uint8_t* Read(int* frames) = 0;

    int GetBlockAlign() { return GetBits() * GetChannels() / 8; }

protected:
    int m_rate = 44100;
    int m_channels = 2;
    int m_bits = 16;
};

// A growable sample block aligned for 16-bit access. Contents are kept on growth.
class CAudioBlock {
public:
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(m_store.data()); }
    size_t Capacity() const { return m_store.size() * sizeof(int16_t); }
    // Makes room for at least `bytes` bytes; returns the data.
    uint8_t* Reserve(size_t bytes)
    {
        const size_t words = (bytes + 1) / 2;
        if (words > m_store.size())
            m_store.resize(words);
        return Data();
    }
    void Free() { std::vector<int16_t>().swap(m_store); }
    bool Empty() const { return m_store.empty(); }

private:
    std::vector<int16_t> m_store;
};

// A source that takes its frames from other sources (not owned). The first source of the
// list is current after SetSource; a sequence moves the current source along the list.
// SetFormat flows down to the current source, and a change of the delivered rate calls
// OnRateChanged so that frame-valued settings keep their times.
class IAudioFilter : public IAudioSrc {
public:
    IAudioFilter(int rate, int channels, int bits) : IAudioSrc(rate, channels, bits) {}
    // Closes the current source.
    ~IAudioFilter() override;

    int Open() override;
    void Close() override;
    void SetFormat(int rate, int channels, int bits) override;

    // Appends the source, pushes the filter's format onto it, makes the first one current.
    virtual void SetSource(IAudioSrc* source);
    // Forgets every source; nothing is closed or deleted.
    virtual void RemoveSources();
    virtual void OnRateChanged(int oldRate, int newRate);

    IAudioSrc* GetSource() const { return m_current; }

protected:
    std::vector<IAudioSrc*> m_sources;
    IAudioSrc* m_current = nullptr;
};
