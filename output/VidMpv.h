#pragma once
// A pipeline video stage that copies an existing MPEG video elementary file picture by
// picture and times each picture for the multiplexer.

#include "output/MpgFilters.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CVidMpv : public CVidMuxSrc {
public:
    explicit CVidMpv(std::string path) : m_path(std::move(path)) {}
    ~CVidMpv() override;

    int Open() override;
    // Copies one picture (with the headers before it) and sends its record; -1 at the end.
    int EncodeNext() override;
    void Close() override;
    int GetPercent() override;
    int IsStill() override { return 0; }
    int GetStreamKind() override { return kStreamVideo; }
    int BeginStream(bufstream* out) override
    {
        m_out = out;
        return 1;
    }
    bool EndStream(int) override { return true; }
    unsigned GetFifoSize() override { return 2097152; }

    // The times of the next picture, as the record carries them (27 MHz).
    struct Times {
        int64_t dts, pts, delay;
    };
    Times ComputeTimes(int temporalRef) const;
    // The pictures passed on so far.
    int GetPictureCount() const { return m_pictures; }

private:
    int NextByte();
    // Copies bytes into the unit until a start code has passed; its code, or -1 at the end.
    int CopyToStartCode();
    // Copies on to the next start code that is one of `codes` (kept pending unless `take`).
    int CopyUntil(std::initializer_list<int> codes);
    bool ReadBytes(uint8_t* p, int n);

    std::string m_path;
    FILE* m_file = nullptr;
    int64_t m_read = 0;
    int64_t m_size = 0;
    bufstream* m_out = nullptr;
    std::vector<uint8_t> m_unit;
    int m_sinceGop = 0;
    int m_pictures = 0;
    bool m_progressive = false;
    int m_fieldMode = 3;
    bool m_mpeg2 = false;
    int m_pending = -1;
    int64_t m_period = 0; // frame period in 27 MHz ticks
};
