#pragma once
// The filter that delivers its one source in its own format: 16-bit sound is resampled by
// the fixed-point stream of AudioResample.h, conversions involving 8-bit sound go through
// libswresample. A source that already delivers the format passes through untouched.

#include "media/AudioResample.h"
#include "media/AudioSrc.h"

#include <memory>

struct SwrContext;

class CAudioConvert : public IAudioFilter {
public:
    CAudioConvert(int rate, int channels, int bits);
    ~CAudioConvert() override;

    int Open() override;
    void Close() override;
    void SetFormat(int rate, int channels, int bits) override;
    int64_t GetLength() override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override;
    uint8_t* Read(int* frames) override;

protected:
    CAudioBlock& OutputBlock() { return m_out; }

private:
    struct SwrCloser { void operator()(SwrContext* p) const; };

    void DropState();
    uint8_t* ReadBlock(int* frames);
    uint8_t* ReadResampled(int* frames, int srcRate, int srcChannels, int64_t need, int64_t ask);
    uint8_t* ReadByLibrary(int* frames, int srcRate, int srcChannels, int srcBits, int64_t need, int64_t ask);
    // Reads up to `frames` source frames, topping up short blocks; appends them to `to`.
    int64_t ReadSource(int64_t frames, std::vector<uint8_t>& to, int blockAlign);

    CAudioBlock m_out;
    CResampleStream m_stream;       // 16-bit resampling with history
    std::unique_ptr<SwrContext, SwrCloser> m_swr;
    int m_swrKey[4] = {0, 0, 0, 0}; // source rate, channels, bits and our bits it was made for
    std::vector<uint8_t> m_carry;   // source frames read ahead (library path)
    std::vector<uint8_t> m_scratch;
    bool m_sourceEnded = false;
    int64_t m_outPos = -1;          // output frame of the next Read; -1 until a seek fixes it
};
