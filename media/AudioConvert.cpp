/*
 * Delivers the audio of m_current in this filter's own rate, channel count and sample size, on
 * demand. Read passes matching formats straight through, sends 16 to 16 bit through
 * CResampleStream, and uses libswresample when either side has 8 bits. The two converting ways
 * read more source than a block needs and keep the rest for the next call, so opening, closing, a
 * new format and a real seek all discard that state. Missing output channels are filled in by
 * MapChannels after the resampling.
 */
#include "media/AudioConvert.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

// Output frames take the first channels of the input frames; further output channels repeat
// the first one.
void MapChannels(const uint8_t* in, int inChannels, uint8_t* out, int outChannels, int frames, int bytesPerSample)
{
    // Channels are copied, not mixed: 6 to 2 keeps the first two, 1 to 2 doubles the single one,
    // and 2 to 4 gives 1, 2, 1, 1. The two buffers must not overlap.
    const int common = std::min(inChannels, outChannels);
    for (int f = 0; f < frames; ++f) {
        const uint8_t* src = in + static_cast<size_t>(f) * inChannels * bytesPerSample;
        uint8_t* dst = out + static_cast<size_t>(f) * outChannels * bytesPerSample;
        std::memcpy(dst, src, static_cast<size_t>(common) * bytesPerSample);
        for (int ch = common; ch < outChannels; ++ch)
            std::memcpy(dst + ch * bytesPerSample, src, bytesPerSample);
    }
}

} // namespace

void CAudioConvert::SwrCloser::operator()(SwrContext* p) const { swr_free(&p); }

CAudioConvert::CAudioConvert(int rate, int channels, int bits) : IAudioFilter(rate, channels, bits) {}

CAudioConvert::~CAudioConvert() = default;

void CAudioConvert::DropState()
{
    m_stream = CResampleStream();
    m_swr.reset();
    // Zeros never match a usable source format, as ReadBlock refuses a source rate of 0.
    std::fill(std::begin(m_swrKey), std::end(m_swrKey), 0);
    m_carry.clear();
    m_sourceEnded = false;
    // -1 means the output position is unknown; Read starts counting only after a Seek has set it.
    m_outPos = -1;
}

int CAudioConvert::Open()
{
    DropState();
    return IAudioFilter::Open();
}

void CAudioConvert::Close()
{
    DropState();
    IAudioFilter::Close();
}

void CAudioConvert::SetFormat(int rate, int channels, int bits)
{
    IAudioFilter::SetFormat(rate, channels, bits);
    // Needed for the library way above all: m_swrKey does not contain m_rate, so a context built
    // for the old rate would otherwise be taken as still fitting.
    DropState();
}

int64_t CAudioConvert::GetLength()
{
    if (!m_current)
        return 0;
    const int64_t length = m_current->GetLength();
    const int srcRate = m_current->GetRate();
    // A negative source length is passed on as -1, while an unusable rate gives 0.
    if (length < 0 || srcRate <= 0)
        return length < 0 ? -1 : 0;
    // 88200 frames at 44100 Hz last 2 s and become 96000 frames at 48000 Hz; fractions are cut
    // off.
    return static_cast<int64_t>(static_cast<double>(length) / srcRate * m_rate);
}

// Derived from the source's position and not from m_outPos, so it includes source frames read
// ahead for later blocks.
int64_t CAudioConvert::GetPosition()
{
    if (!m_current || m_current->GetRate() <= 0)
        return 0;
    return static_cast<int64_t>(static_cast<double>(m_current->GetPosition()) / m_current->GetRate() * m_rate + 0.5);
}

int64_t CAudioConvert::Seek(int64_t offset, int origin)
{
    if (!m_current)
        return 0;
    // Seeking to where reading stands keeps the resampler's history (no seam).
    if (origin == 0 && offset == m_outPos)
        return offset;
    DropState();
    const int srcRate = m_current->GetRate();
    const int64_t r = m_current->Seek(static_cast<int64_t>(srcRate * (static_cast<double>(offset) / m_rate) + 0.5), origin);
    if (r < 0 || srcRate <= 0)
        return -1;
    // Computed back from where the source landed, so it can differ from the request. From 8000 to
    // 48000 Hz, offset 100 becomes source frame 17 and then output frame 102.
    m_outPos = static_cast<int64_t>(static_cast<double>(r) / srcRate * m_rate + 0.5);
    return m_outPos;
}

int64_t CAudioConvert::ReadSource(int64_t frames, std::vector<uint8_t>& to, int blockAlign)
{
    int64_t got = 0;
    while (got < frames) {
        // Read takes an int, so large requests are split into pieces of at most 1048576 frames. A
        // short piece is no end; only null or no frames is.
        int n = static_cast<int>(std::min<int64_t>(frames - got, 1 << 20));
        const uint8_t* p = m_current->Read(&n);
        if (!p || n <= 0) {
            m_sourceEnded = true;
            break;
        }
        // Copied at once, as the block belongs to the source. blockAlign must be the source's
        // bytes per frame.
        to.insert(to.end(), p, p + static_cast<size_t>(n) * blockAlign);
        got += n;
    }
    return got;
}

uint8_t* CAudioConvert::Read(int* frames)
{
    uint8_t* block = ReadBlock(frames);
    if (m_outPos >= 0 && block && *frames > 0)
        m_outPos += *frames;
    return block;
}

uint8_t* CAudioConvert::ReadBlock(int* frames)
{
    const int count = *frames;
    if (!m_current || count <= 0) {
        *frames = 0;
        return nullptr;
    }
    const int srcRate = m_current->GetRate();
    const int srcChannels = m_current->GetChannels();
    const int srcBits = m_current->GetBits();
    if (srcRate <= 0 || srcChannels <= 0 || (srcBits != 8 && srcBits != 16)) {
        *frames = 0;
        return nullptr;
    }
    if (srcRate == m_rate && srcChannels == m_channels && srcBits == m_bits) {
        // The caller gets the source's own block here, not m_out.
        uint8_t* block = m_current->Read(frames);
        if (!block || *frames <= 0) {
            *frames = 0;
            return nullptr;
        }
        return block;
    }
    const int64_t need = static_cast<int64_t>(srcRate) * count / m_rate;
    // Asks for a tenth more than the block needs. 480 frames from 44100 to 48000 Hz need 441 and
    // ask for 485. Below 10 the tenth would be lost in truncation, so one frame is added, which
    // also keeps the request above 0.
    const int64_t ask = need < 10 ? need + 1 : static_cast<int64_t>(need * 1.1);
    if (srcBits == 16 && m_bits == 16)
        return ReadResampled(frames, srcRate, srcChannels, need, ask);
    return ReadByLibrary(frames, srcRate, srcChannels, srcBits, need, ask);
}

uint8_t* CAudioConvert::ReadResampled(int* frames, int srcRate, int srcChannels, int64_t, int64_t ask)
{
    const int count = *frames;
    // Surplus source channels are dropped before resampling; missing ones are added afterwards.
    const int channels = std::min(srcChannels, m_channels);
    if (!m_stream.IsReady() || m_stream.SrcRate() != srcRate || m_stream.DstRate() != m_rate
        || m_stream.SrcChannels() != srcChannels || m_stream.Channels() != channels) {
        m_sourceEnded = false;
        // A failed Reset is reported as -1 frames, unlike the other failures, which report 0.
        if (!m_stream.Reset(srcRate, m_rate, srcChannels, channels)) {
            *frames = -1;
            return nullptr;
        }
    }
    // Read ahead by a tenth, keeping what was read beyond this block for the next one.
    if (!m_stream.Ended()) {
        // Frames still buffered count towards the read-ahead, but never so far that less is read
        // than the stream wants for this block. With 485 to ask for and 44 buffered, that is 441
        // or more.
        const int64_t toRead = std::max(ask - m_stream.Buffered(), m_stream.FramesWanted(count));
        if (toRead > 0) {
            m_scratch.clear();
            const int64_t got = ReadSource(toRead, m_scratch, srcChannels * 2);
            m_stream.Feed(reinterpret_cast<const int16_t*>(m_scratch.data()), static_cast<int>(got));
        }
        if (m_sourceEnded)
            m_stream.EndInput();
    }
    int16_t* out = reinterpret_cast<int16_t*>(m_out.Reserve(static_cast<size_t>(count) * m_channels * 2));
    int made = 0;
    if (channels == m_channels) {
        made = m_stream.Produce(out, count);
    } else {
        // Reuses the buffer that held the source frames, so Feed must not keep a pointer into it.
        m_scratch.resize(static_cast<size_t>(count) * channels * 2);
        made = m_stream.Produce(reinterpret_cast<int16_t*>(m_scratch.data()), count);
        MapChannels(m_scratch.data(), channels, m_out.Data(), m_channels, made, 2);
    }
    *frames = made;
    return made > 0 ? m_out.Data() : nullptr;
}

uint8_t* CAudioConvert::ReadByLibrary(int* frames, int srcRate, int srcChannels, int srcBits, int64_t need,
                                      int64_t ask)
{
    const int count = *frames;
    const int key[4] = {srcRate, srcChannels, srcBits, m_bits};
    if (!m_swr || !std::equal(std::begin(key), std::end(key), std::begin(m_swrKey))) {
        m_swr.reset();
        m_carry.clear();
        m_sourceEnded = false;
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, srcChannels);
        SwrContext* swr = nullptr;
        // The same layout stands on both sides, so the library changes only rate and sample size.
        // Both formats are interleaved, which is why one data pointer is enough for swr_convert.
        const int r = swr_alloc_set_opts2(&swr, &layout, m_bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16, m_rate,
                                          &layout, srcBits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16, srcRate, 0,
                                          nullptr);
        av_channel_layout_uninit(&layout);
        if (r < 0 || !swr) {
            *frames = 0;
            return nullptr;
        }
        // Owned before swr_init, so that a failing init can free it through the reset.
        m_swr.reset(swr);
        if (swr_init(swr) < 0) {
            m_swr.reset();
            *frames = 0;
            return nullptr;
        }
        // Stored only once the context works; a failed set-up is attempted again on the next call.
        std::copy(std::begin(key), std::end(key), std::begin(m_swrKey));
    }
    const int inAlign = srcChannels * srcBits / 8;
    const int outSample = m_bits / 8;
    const int converted = srcChannels * outSample; // bytes per frame out of the library
    m_scratch.resize(static_cast<size_t>(count) * converted);
    int got = 0;
    while (got < count) {
        uint8_t* out = m_scratch.data() + static_cast<size_t>(got) * converted;
        int64_t inCarry = static_cast<int64_t>(m_carry.size()) / inAlign;
        // The source is read only when nothing is carried over. At least one frame is requested,
        // so the loop keeps moving when need comes out as 0.
        if (inCarry == 0 && !m_sourceEnded)
            inCarry = ReadSource(std::max<int64_t>(ask, 1), m_carry, inAlign);
        if (inCarry == 0) { // the source has ended: drain what the library holds back
            const int r = swr_convert(m_swr.get(), &out, count - got, nullptr, 0);
            got += std::max(r, 0);
            break;
        }
        // Feeds what the block needs and leaves the surplus carried: of 485 frames read, 441 are
        // used and 44 stay.
        const int64_t use = std::min(inCarry, std::max<int64_t>(need, 1));
        const uint8_t* in = m_carry.data();
        const int r = swr_convert(m_swr.get(), &out, count - got, &in, static_cast<int>(use));
        // All frames passed in are removed, even if the output was full, because swr_convert
        // buffers input it has no room to output.
        m_carry.erase(m_carry.begin(), m_carry.begin() + static_cast<ptrdiff_t>(use * inAlign));
        if (r < 0)
            break;
        got += r;
        // The resampler may return fewer frames than asked, so the need is worked out again for
        // the gap: 16 missing frames at 44100 to 48000 Hz need 14 and ask for 15.
        need = static_cast<int64_t>(srcRate) * (count - got) / m_rate;
        ask = need < 10 ? need + 1 : static_cast<int64_t>(need * 1.1);
    }
    uint8_t* block = m_out.Reserve(static_cast<size_t>(count) * m_channels * outSample);
    MapChannels(m_scratch.data(), srcChannels, block, m_channels, got, outSample);
    *frames = got;
    return got > 0 ? block : nullptr;
}
