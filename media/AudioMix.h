#pragma once
// Joining sounds: CAudioSeq plays its sources one after another, CAudioMix sums sources
// placed at start times on a timeline of intervals. Both wrap every source in a converter
// of their own format; the sources themselves are owned by the caller and must outlive them.

#include "media/AudioConvert.h"
#include "media/AudioDecoders.h"

#include <memory>
#include <vector>

class CAudioSeq : public CAudioConvert {
public:
    CAudioSeq(int rate, int channels, int bits) : CAudioConvert(rate, channels, bits) {}
    ~CAudioSeq() override;

    int Open() override;
    void Close() override;
    void SetFormat(int rate, int channels, int bits) override;
    int64_t GetLength() override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override;
    // Adds a source at the end of the sequence.
    void SetSource(IAudioSrc* source) override { AddSource(source); }

    void AddSource(IAudioSrc* source);
    // Deletes the converters and fills (closing the sources); the sources are not deleted.
    virtual void Clear();

private:
    bool NextInput();

    int64_t m_pos = 0;
    std::vector<std::unique_ptr<CAudioConvert>> m_inputs;
    std::vector<std::unique_ptr<CAudioSilence>> m_fills;
};

// An interval [start, end) of the mix timeline and the sources that sound over all of it.
class CAudioMixInt {
public:
    struct Entry {
        IAudioSrc* source = nullptr; // one of the mix's converters
        int64_t frame = 0;           // source frame that plays at the interval's start
    };

    int64_t start = 0;
    int64_t end = 0;
    std::vector<Entry> entries; // in order; the first one is read first
    std::unique_ptr<CAudioMixInt> next;
    CAudioMixInt* prev = nullptr;

    // Splits at p when start < p < end: this becomes [start, p), the new [p, end) with the
    // entries advanced by p - start is linked after it and returned. Null otherwise.
    CAudioMixInt* Split(int64_t p);
    std::unique_ptr<CAudioMixInt> Clone() const;
    void CopyEntriesToFront(const CAudioMixInt& from);
    void SeekEntries(int64_t offset);
};

class CAudioMix : public CAudioConvert {
public:
    CAudioMix(int rate, int channels, int bits) : CAudioConvert(rate, channels, bits) {}
    ~CAudioMix() override;

    int Open() override;
    void Close() override;
    void SetFormat(int rate, int channels, int bits) override;
    int64_t GetLength() override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override;
    uint8_t* Read(int* frames) override;
    // Adds a source at 0 seconds.
    void SetSource(IAudioSrc* source) override { AddSource(source, 0.0); }

    // Adds a source that starts at `start` seconds of the mix.
    void AddSource(IAudioSrc* source, double start);
    virtual void Clear();

    // The timeline, for inspection.
    const CAudioMixInt* FirstInterval() const { return m_first.get(); }

private:
    void MergeInterval(std::unique_ptr<CAudioMixInt> interval);
    void Place(const CAudioMixInt& piece);
    CAudioMixInt* FindInterval(int64_t p, int64_t* offset) const;
    CAudioMixInt* LastInterval() const;
    void DeleteIntervals();

    std::unique_ptr<CAudioMixInt> m_first;
    CAudioMixInt* m_cur = nullptr;
    int64_t m_offset = 0; // into the current interval; negative in a gap before it
    std::vector<std::unique_ptr<CAudioConvert>> m_inputs;
    std::vector<std::unique_ptr<CAudioSilence>> m_fills;
};
