/*
 * Converts interleaved 16-bit sound from one sample rate to another with a windowed-sinc filter
 * held in a fixed-point table. Reset must succeed first; Feed then appends source frames to
 * m_hist, and Produce makes each output frame as a weighted sum of the source frames around its
 * source time. That time follows from m_out alone, so the calls may split the sound anywhere.
 * FramesWanted tells how much to feed beforehand, and EndInput pads with silence so that the last
 * frames can be made.
 */
#include "media/AudioResample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int kTableLength = 1536;
// Table entries per source frame when not downsampling. With the 0.9 roll-off the sine itself
// first reaches zero near entry 284.
constexpr int kPointsPerCrossing = 256;
constexpr int kBaseScale = 12471;

// Modified Bessel function of the first kind, order 0.
double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double half = x / 2.0;
    for (int k = 1; k < 64; ++k) {
        // Term k is ((x/2)^k / k!) squared, built from the term before it.
        term *= (half / k) * (half / k);
        sum += term;
        if (term < sum * 1e-21)
            break;
    }
    return sum;
}

std::array<int16_t, kTableLength> MakeTable()
{
    std::array<int16_t, kTableLength> table{};
    constexpr double kRolloff = 0.9;
    constexpr double kBeta = 9.0;
    const double i0Beta = BesselI0(kBeta);
    for (int i = 0; i < kTableLength; ++i) {
        // The centre is set apart because the sine quotient would divide by zero there; its limit
        // is the roll-off.
        double c = kRolloff;
        if (i > 0) {
            const double x = M_PI * i / kPointsPerCrossing;
            const double r = static_cast<double>(i) / (kTableLength - 1);
            c = std::sin(x * kRolloff) / x * BesselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
        }
        // Dividing by the roll-off brings the centre entry to 32767, the most an int16_t holds.
        table[i] = static_cast<int16_t>(std::trunc(c * 32767.0 / kRolloff + 0.5));
    }
    return table;
}

inline int32_t Tap(int16_t coefficient, int16_t sample)
{
    const int32_t t = static_cast<int32_t>(coefficient) * sample;
    // Rounds to nearest: bit 13 added to itself carries into bit 14, so 8192 gives 1 and 8191
    // gives 0.
    return (t + (t & 0x2000)) >> 14;
}

} // namespace

const std::array<int16_t, 1536>& ResampleFilterTable()
{
    static const std::array<int16_t, kTableLength> table = MakeTable();
    return table;
}

bool CResampleStream::Reset(int srcRate, int dstRate, int srcChannels, int channels)
{
    // Cleared first, so a rejected call leaves IsReady() false.
    m_srcRate = 0;
    m_hist.clear();
    if (srcRate <= 0 || dstRate <= 0 || srcChannels <= 0 || channels <= 0 || channels > srcChannels)
        return false;
    const double factor = static_cast<double>(dstRate) / srcRate;
    const int xoff = static_cast<int>(7.0 * std::max(1.0, 1.0 / factor) + 10.0);
    if (2 * xoff > 4096)
        return false;
    m_srcRate = srcRate;
    m_dstRate = dstRate;
    m_srcChannels = srcChannels;
    m_channels = channels;
    m_down = factor < 1.0;
    // Downsampling stretches the filter over more source frames to lower its cutoff. From 48000 to
    // 24000 the reach is 12 + 3 = 15 and m_step is 16384, which is 128 table entries per source
    // frame. About twice as many taps are then summed, so m_scale is halved.
    m_reach = static_cast<int>(6.0 / std::min(factor, 1.0)) + 3;
    m_scale = m_down ? static_cast<int>(kBaseScale * factor + 0.5) : kBaseScale;
    m_step = static_cast<int>(std::min(256.0, 256.0 * factor) * 128.0 + 0.5);
    // The stream starts with silence before its first frame.
    m_hist.assign(static_cast<size_t>(m_reach) * srcChannels, 0);
    m_histStart = -m_reach;
    m_fed = 0;
    m_out = 0;
    m_ended = false;
    return true;
}

// Splits off whole source frames before scaling by 32768, which keeps the product small for long
// streams. From 44100 to 48000, output frame 1 lies at 30105.
int64_t CResampleStream::SourceTime(int64_t outIndex) const
{
    const int64_t num = outIndex * m_srcRate;
    const int64_t whole = num / m_dstRate;
    const int64_t rest = num % m_dstRate;
    return whole * 32768 + rest * 32768 / m_dstRate;
}

int64_t CResampleStream::FramesWanted(int64_t outFrames) const
{
    if (outFrames <= 0 || m_ended)
        return 0;
    // Mirrors the stop test in Produce, which needs m_fed to exceed the frame's source index by
    // more than m_reach.
    const int64_t last = SourceTime(m_out + outFrames - 1) >> 15;
    return std::max<int64_t>(0, last + m_reach + 1 - m_fed);
}

int64_t CResampleStream::Buffered() const { return m_fed - (SourceTime(m_out) >> 15); }

int64_t CResampleStream::Advance(int64_t outFrames) const
{
    // The difference of two absolute positions, so truncation never adds up over calls.
    return (SourceTime(m_out + outFrames) >> 15) - (SourceTime(m_out) >> 15);
}

void CResampleStream::Feed(const int16_t* interleaved, int frames)
{
    if (frames <= 0 || m_ended)
        return;
    m_hist.insert(m_hist.end(), interleaved, interleaved + static_cast<size_t>(frames) * m_srcChannels);
    m_fed += frames;
}

void CResampleStream::EndInput()
{
    if (m_ended)
        return;
    // m_fed stays as it is, so OutputLeft counts real input only and not this padding.
    m_hist.resize(m_hist.size() + static_cast<size_t>(m_reach + 2) * m_srcChannels, 0);
    m_ended = true;
}

int64_t CResampleStream::OutputLeft() const
{
    return std::max<int64_t>(0, m_fed * m_dstRate / m_srcRate - m_out);
}

// Must give the same samples as Interpolate, or stereo would differ from other layouts.
void CResampleStream::Interpolate2(const int16_t* at, int phase, int16_t* out) const
{
    // Interpolate for two interleaved channels in one pass over the table.
    const int16_t* table = ResampleFilterTable().data();
    int32_t v0 = 0, v1 = 0;
    if (!m_down) {
        const int16_t* p = at;
        for (int h = phase >> 7; h < kTableLength; h += kPointsPerCrossing, p -= 2) {
            v0 += Tap(table[h], p[0]);
            v1 += Tap(table[h], p[1]);
        }
        // Distance to the next source frame. At phase 0 the mask turns 32768 into 0, so the index
        // moves on one frame; otherwise that neighbour would get the centre weight. Phase 8192
        // reads entry 64 backward and 192 forward.
        const int fphase = (32768 - phase) & 32767;
        int h = fphase >> 7;
        if (fphase == 0)
            h += kPointsPerCrossing;
        p = at + 2;
        for (; h < kTableLength - 1; h += kPointsPerCrossing, p += 2) {
            v0 += Tap(table[h], p[0]);
            v1 += Tap(table[h], p[1]);
        }
    } else {
        const int64_t d = m_step;
        const int16_t* p = at;
        // Here h carries 7 fraction bits: with a step of 16384, phase 16384 starts at 8192, which
        // is entry 64.
        for (int64_t h = (phase * d) >> 15; (h >> 7) < kTableLength; h += d, p -= 2) {
            v0 += Tap(table[h >> 7], p[0]);
            v1 += Tap(table[h >> 7], p[1]);
        }
        const int fphase = (32768 - phase) & 32767;
        int64_t h = (fphase * d) >> 15;
        if (fphase == 0)
            h += d;
        p = at + 2;
        for (; (h >> 7) < kTableLength - 1; h += d, p += 2) {
            v0 += Tap(table[h >> 7], p[0]);
            v1 += Tap(table[h >> 7], p[1]);
        }
    }
    auto finish = [this](int32_t v) {
        v >>= 2;
        const int64_t scaled = (static_cast<int64_t>(m_scale) * v + 4096) >> 13;
        // The filter's negative lobes can push a peak past 16 bits; clamping keeps it from
        // wrapping.
        return static_cast<int16_t>(std::clamp<int64_t>(scaled, -32768, 32767));
    };
    out[0] = finish(v0);
    out[1] = finish(v1);
}

int16_t CResampleStream::Interpolate(const int16_t* at, int phase) const
{
    const int16_t* table = ResampleFilterTable().data();
    const int stride = m_srcChannels;
    int32_t v = 0;
    if (!m_down) {
        // Backward wing from the sample at or before the time.
        const int16_t* p = at;
        for (int h = phase >> 7; h < kTableLength; h += kPointsPerCrossing, p -= stride)
            v += Tap(table[h], *p);
        // Forward wing from the next sample.
        const int fphase = (32768 - phase) & 32767;
        int h = fphase >> 7;
        if (fphase == 0)
            h += kPointsPerCrossing;
        p = at + stride;
        for (; h < kTableLength - 1; h += kPointsPerCrossing, p += stride)
            v += Tap(table[h], *p);
    } else {
        const int64_t d = m_step;
        const int16_t* p = at;
        for (int64_t h = (phase * d) >> 15; (h >> 7) < kTableLength; h += d, p -= stride)
            v += Tap(table[h >> 7], *p);
        const int fphase = (32768 - phase) & 32767;
        int64_t h = (fphase * d) >> 15;
        if (fphase == 0)
            h += d;
        p = at + stride;
        for (; (h >> 7) < kTableLength - 1; h += d, p += stride)
            v += Tap(table[h >> 7], *p);
    }
    v >>= 2;
    const int64_t scaled = (static_cast<int64_t>(m_scale) * v + 4096) >> 13;
    return static_cast<int16_t>(std::clamp<int64_t>(scaled, -32768, 32767));
}

int CResampleStream::Produce(int16_t* out, int frames)
{
    if (!IsReady() || frames <= 0)
        return 0;
    if (m_ended)
        frames = static_cast<int>(std::min<int64_t>(frames, OutputLeft()));
    const int64_t histFrames = static_cast<int64_t>(m_hist.size()) / m_srcChannels;
    // Source times step by src x 32768 / dst: kept as quotient and remainder, so that each
    // frame's time is SourceTime's exactly without a division.
    const int64_t unit = static_cast<int64_t>(m_srcRate) * 32768;
    const int64_t stepWhole = unit / m_dstRate, stepRest = unit % m_dstRate;
    int64_t t = SourceTime(m_out);
    // The remainder SourceTime drops at m_out. From 44100 to 48000 each step adds 30105 and
    // remainder 28800; the second reaches 57600, so t gains one and becomes 60211.
    int64_t rest = (m_out % m_dstRate) * m_srcRate % m_dstRate * 32768 % m_dstRate;
    const bool stereo = m_channels == 2 && m_srcChannels == 2;
    int made = 0;
    for (; made < frames; ++made) {
        const int64_t x = t >> 15;
        if (x + m_reach >= m_histStart + histFrames)
            break; // not fed far enough
        const int phase = static_cast<int>(t & 32767);
        const int16_t* at = m_hist.data() + (x - m_histStart) * m_srcChannels;
        if (stereo) {
            Interpolate2(at, phase, out);
            out += 2;
        } else {
            for (int ch = 0; ch < m_channels; ++ch)
                *out++ = Interpolate(at + ch, phase);
        }
        ++m_out;
        t += stepWhole;
        rest += stepRest;
        if (rest >= m_dstRate) {
            rest -= m_dstRate;
            ++t;
        }
    }
    // Only after the loop, since erasing would invalidate the pointers into m_hist.
    Trim();
    return made;
}

// Drops history the filter can no longer reach.
void CResampleStream::Trim()
{
    const int64_t keepFrom = (SourceTime(m_out) >> 15) - m_reach - 1;
    const int64_t drop = keepFrom - m_histStart;
    // Erasing moves all the samples kept, so it waits for 8192 frames. A fresh stream gives -1
    // here.
    if (drop < 8192)
        return;
    m_hist.erase(m_hist.begin(), m_hist.begin() + static_cast<ptrdiff_t>(drop * m_srcChannels));
    m_histStart = keepFrom;
}
