#pragma once
// Bandlimited fixed-point resampling of 16-bit sound (Kaiser-windowed sinc, 13 zero
// crossings, 256 table points per crossing). The stream keeps its input history between
// blocks, so a sound converted block by block is the same as one converted at once.

#include <array>
#include <cstdint>
#include <vector>

// The right half of the lowpass, from the centre outwards.
const std::array<int16_t, 1536>& ResampleFilterTable();

class CResampleStream {
public:
    // False when the factor is out of reach (below about 1/291) or an argument is invalid.
    bool Reset(int srcRate, int dstRate, int srcChannels, int channels);
    bool IsReady() const { return m_srcRate > 0; }
    int SrcRate() const { return m_srcRate; }
    int DstRate() const { return m_dstRate; }
    int SrcChannels() const { return m_srcChannels; }
    int Channels() const { return m_channels; }

    // Source frames the next `outFrames` output frames lean on, past those already fed
    // (0 when enough are there).
    int64_t FramesWanted(int64_t outFrames) const;
    // Source frames from the consumed point (the source time of the next output frame)
    // to the end of what was fed.
    int64_t Buffered() const;
    // Source frames the next `outFrames` output frames step over.
    int64_t Advance(int64_t outFrames) const;

    void Feed(const int16_t* interleaved, int frames);
    // No more input: the stream ends after the frames fed.
    void EndInput();
    bool Ended() const { return m_ended; }
    // Output frames left before the end (only meaningful once ended).
    int64_t OutputLeft() const;

    // Writes up to `frames` frames of Channels() interleaved channels (taken from the first
    // Channels() source channels) and returns the count.
    int Produce(int16_t* out, int frames);

private:
    int64_t SourceTime(int64_t outIndex) const; // fixed point, 1/32768 source frame
    int16_t Interpolate(const int16_t* at, int phase) const;
    // Both channels of an interleaved stereo frame at once.
    void Interpolate2(const int16_t* at, int phase, int16_t* out) const;
    void Trim();

    int m_srcRate = 0;
    int m_dstRate = 0;
    int m_srcChannels = 0;
    int m_channels = 0;
    int m_reach = 0;  // source frames the filter reaches on either side
    int m_scale = 0;
    int m_step = 0;   // table step for downsampling (7 fraction bits)
    bool m_down = false;
    std::vector<int16_t> m_hist; // interleaved source frames from m_histStart on
    int64_t m_histStart = 0;     // absolute source frame of m_hist[0]
    int64_t m_fed = 0;           // absolute source frames fed
    int64_t m_out = 0;           // output frames produced
    bool m_ended = false;
};
