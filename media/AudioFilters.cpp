/*
 * Shapes sound on demand: a filter's Read pulls a block from the current source, then shortens it,
 * restarts the source or scales the samples in place. Positions are counted in frames, and each
 * filter keeps its own running position, so a Read depends on the last Seek and on the blocks read
 * since. A format change travels down to the source, and if the effective rate moves, stored frame
 * numbers are rescaled to keep their times. Sources are borrowed raw pointers: they get closed
 * here but not deleted.
 */
#include "media/AudioFilters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Adding 0.5 before the cast rounds non-negative values to the nearest frame: 441 frames at 44100
// become 480 at 48000. oldRate must not be 0.
int64_t Rescale(int64_t value, int oldRate, int newRate)
{
    return static_cast<int64_t>(static_cast<double>(value) / oldRate * newRate + 0.5);
}

} // namespace

// --- Filter base --------------------------------------------------------------------------

IAudioFilter::~IAudioFilter()
{
    // Calls into the source, so the source must still exist here unless RemoveSources was called
    // first.
    if (m_current)
        m_current->Close();
    m_sources.clear();
    m_current = nullptr;
}

int IAudioFilter::Open() { return m_current ? m_current->Open() : 0; }

void IAudioFilter::Close()
{
    if (m_current)
        m_current->Close();
}

void IAudioFilter::SetFormat(int rate, int channels, int bits)
{
    // Read before the format changes. GetRate may ask the source, so comparing its answers before
    // and after catches the rate really in effect, not the requested one.
    const int oldRate = GetRate();
    IAudioSrc::SetFormat(rate, channels, bits);
    if (m_current)
        m_current->SetFormat(rate, channels, bits);
    const int newRate = GetRate();
    if (oldRate != newRate && oldRate > 0 && newRate > 0)
        OnRateChanged(oldRate, newRate);
}

void IAudioFilter::SetSource(IAudioSrc* source)
{
    if (!source)
        return;
    // Further sources join the list, but the first one stays current.
    m_sources.push_back(source);
    source->SetFormat(m_rate, m_channels, m_bits);
    m_current = m_sources.front();
}

void IAudioFilter::RemoveSources()
{
    m_sources.clear();
    m_current = nullptr;
}

void IAudioFilter::OnRateChanged(int, int) {}

// --- Crop ---------------------------------------------------------------------------------

void CAudioCrop::SetRange(double start, double length)
{
    // Seconds become the nearest frame: 0.5 s at 44100 is 22050. The source is not moved, so the
    // new range takes effect for positioning at the next Open or Seek.
    const int rate = GetRate();
    m_start = static_cast<int64_t>(rate * start + 0.5);
    m_length = static_cast<int64_t>(rate * length + 0.5);
}

int64_t CAudioCrop::GetLength()
{
    if (!m_current)
        return 0;
    const int64_t sourceLength = m_current->GetLength();
    if (sourceLength < 0) // an endless source ends only where the range does
        return m_length > 0 ? m_length : -1;
    // A range that runs past the source is cut to what is left. With 1000 source frames and a
    // start of 200, a length of 300 stays 300, while 900 gives 800.
    if (m_length > 0 && m_start + m_length < sourceLength)
        return m_length;
    return sourceLength - m_start;
}

int CAudioCrop::Open()
{
    if (!m_current || !m_current->Open())
        return 0;
    Seek(0, 0);
    return 1;
}

int64_t CAudioCrop::Seek(int64_t offset, int origin)
{
    if (!m_current)
        return -1;
    // Works in absolute source frames. Origin 0 counts from the range's start, 1 from its end and
    // 2 from the current position, which is absolute already and needs no m_start added.
    const int64_t end = m_start + GetLength();
    int64_t target = m_start + offset;
    if (origin == 2)
        target = m_pos + offset;
    else if (origin == 1)
        target = end + offset;
    if (target > end)
        target = end;
    if (target < m_start)
        target = m_start;
    const int64_t r = m_current->Seek(target, 0);
    if (r == -1)
        return -1;
    // Keeps the frame the source reports, not the one requested. With a start of 200, an offset of
    // 50 seeks the source to 250 and returns 50.
    m_pos = r;
    return r - m_start;
}

uint8_t* CAudioCrop::Read(int* frames)
{
    if (!m_current) {
        *frames = 0;
        return nullptr;
    }
    uint8_t* data = m_current->Read(frames);
    if (data && *frames > 0) {
        // The source knows nothing of the range, so its block is trimmed afterwards: at 280 of
        // 300, a block of 50 is cut to 20. At the end the count is 0 though the pointer may be
        // non-null, so callers must check the count.
        const int64_t length = GetLength();
        const int64_t at = m_pos - m_start;
        if (length >= 0 && at + *frames > length) {
            *frames = static_cast<int>(std::max<int64_t>(length - at, 0));
            m_pos = m_start + length;
        } else {
            m_pos += *frames;
        }
    }
    return data;
}

void CAudioCrop::OnRateChanged(int oldRate, int newRate)
{
    // A length of 0 stays 0 and so keeps meaning "to the end of the source".
    m_start = Rescale(m_start, oldRate, newRate);
    m_length = Rescale(m_length, oldRate, newRate);
}

// --- Loop ---------------------------------------------------------------------------------

uint8_t* CAudioLoop::Read(int* frames)
{
    // Saved because a Read at the source's end overwrites the count, and the retry after rewinding
    // needs the full request again.
    const int wanted = *frames;
    const int64_t length = GetLength();
    if (!m_current || (length >= 0 && m_pos >= length)) {
        *frames = 0;
        return nullptr;
    }
    uint8_t* data = m_current->Read(frames);
    if (!data || *frames < 1) {
        m_current->Seek(0, 0);
        *frames = wanted;
        data = m_current->Read(frames);
        if (!data || *frames < 1) { // an empty source ends the loop
            *frames = 0;
            return nullptr;
        }
    }
    m_pos += *frames;
    // An endless loop wraps its position inside the source: 480 + 20 in a source of 500 becomes 0.
    // A limited loop counts across repeats and trims the last block: 900 + 200 with a limit of
    // 1000 drops 100 frames.
    if (length < 0) {
        const int64_t sourceLength = m_current->GetLength();
        if (sourceLength > 0)
            m_pos %= sourceLength;
    } else if (m_pos > length) {
        *frames -= static_cast<int>(m_pos - length);
        m_pos = length;
    }
    return data;
}

int64_t CAudioLoop::Seek(int64_t offset, int origin)
{
    const int64_t length = GetLength();
    int64_t target = SeekTarget(offset, origin, m_pos, length);
    if (length >= 0 && target > length)
        target = length;
    target = std::max<int64_t>(target, 0);
    m_pos = target;
    if (m_current) {
        const int64_t sourceLength = m_current->GetLength();
        // Maps the loop position into one repeat: frame 700 over a source of 300 is its frame 100.
        // A source without a positive length restarts at 0.
        const int64_t inSource = sourceLength > 0 ? target % sourceLength : 0;
        m_current->Seek(inSource, 0);
        if (length < 0)
            m_pos = inSource;
    }
    return m_pos;
}

void CAudioLoop::OnRateChanged(int oldRate, int newRate)
{
    // The endless marker must not be scaled: -1 from 44100 to 48000 would round to 0 and turn an
    // endless loop into an empty one.
    if (m_limit >= 0)
        m_limit = Rescale(m_limit, oldRate, newRate);
}

// --- Fade ---------------------------------------------------------------------------------

CAudioFade::~CAudioFade()
{
    // Deletes the tree without recursion: points added in time order make it a long chain.
    std::vector<std::unique_ptr<CTree>> pending;
    if (m_root)
        pending.push_back(std::move(m_root));
    while (!pending.empty()) {
        std::unique_ptr<CTree> node = std::move(pending.back());
        pending.pop_back();
        // Children are moved out before the node dies, so its destructor finds nothing to recurse
        // into.
        if (node->left)
            pending.push_back(std::move(node->left));
        if (node->right)
            pending.push_back(std::move(node->right));
    }
}

void CAudioFade::AddPoint(double seconds, double gain)
{
    InsertPoint(static_cast<int64_t>(GetRate() * seconds + 0.5), gain);
}

void CAudioFade::InsertPoint(int64_t frame, double gain)
{
    // Equal frames go to the right, so points sharing a frame form a step: the ramp before it ends
    // at the gain added first, and the ramp after it starts from the gain added last.
    auto point = std::make_unique<CTree>();
    point->frame = frame;
    point->gain = gain;
    std::unique_ptr<CTree>* slot = &m_root;
    while (*slot)
        slot = frame >= (*slot)->frame ? &(*slot)->right : &(*slot)->left;
    *slot = std::move(point);
}

CAudioFade::Segment CAudioFade::FindSegment(int64_t p)
{
    // Starts with the whole sound as one ramp and narrows it on the way down. With points at 100
    // (gain 0.5) and 200 (gain 1.0), p = 150 yields exactly that pair.
    Segment s{0, m_startGain, GetLength(), m_endGain};
    for (const CTree* node = m_root.get(); node;) {
        if (node->frame > p) {
            s.p1 = node->frame;
            s.g1 = node->gain;
            node = node->left.get();
        } else {
            s.p0 = node->frame;
            s.g0 = node->gain;
            node = node->right.get();
        }
    }
    // Past the last boundary the segment collapses to zero length, which Read takes as the end of
    // the envelope.
    if (p >= s.p1) {
        s.p0 = s.p1;
        s.g0 = s.g1;
    }
    return s;
}

uint8_t* CAudioFade::Read(int* frames)
{
    if (!m_current) {
        *frames = 0;
        return nullptr;
    }
    uint8_t* data = m_current->Read(frames);
    if (!data || *frames <= 0)
        return nullptr;
    const int count = *frames;
    const int channels = GetChannels();
    const int bits = GetBits();
    // One block may cross several segments, so c moves from boundary to boundary until the block
    // is covered.
    const int64_t end = m_pos + count;
    int64_t c = m_pos;
    while (c < end) {
        const Segment s = FindSegment(c);
        const int64_t span = s.p1 - s.p0;
        // Without this exit a zero-length segment would never move c forward and the loop would
        // not end.
        if (span <= 0)
            break;
        if (s.g0 < 1.0 || s.g1 < 1.0) {
            const int64_t stop = std::min(s.p1, end);
            const double slope = (s.g1 - s.g0) / static_cast<double>(span);
            for (int64_t f = c; f < stop; ++f) {
                // The gain follows the absolute frame, so a ramp continues smoothly across blocks:
                // from 0 to 1 over 1000 frames, frame 250 gets 0.25. The sample index is relative
                // to the block instead.
                const double g = s.g0 + static_cast<double>(f - s.p0) * slope;
                const size_t index = static_cast<size_t>(f - m_pos) * channels;
                // Gains above 1 clip at the sample range instead of wrapping around.
                if (bits == 16) {
                    int16_t* samples = reinterpret_cast<int16_t*>(data) + index;
                    for (int ch = 0; ch < channels; ++ch) {
                        const double v = std::trunc(samples[ch] * g);
                        samples[ch] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
                    }
                } else if (bits == 8) {
                    uint8_t* samples = data + index;
                    for (int ch = 0; ch < channels; ++ch) {
                        // Unsigned 8-bit silence is 128, so scaling works on the distance from it:
                        // 228 at gain 0.5 becomes 50 + 128 = 178.
                        const double v = std::trunc((samples[ch] - 128) * g) + 128;
                        samples[ch] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
                    }
                }
            }
        }
        c = s.p1;
    }
    m_pos += count;
    return data;
}

int64_t CAudioFade::Seek(int64_t offset, int origin)
{
    if (!m_current)
        return -1;
    // Takes the source's answer as the position so that the envelope stays aligned with the
    // samples Read will get.
    m_pos = m_current->Seek(offset, origin);
    return m_pos;
}

void CAudioFade::OnRateChanged(int oldRate, int newRate)
{
    // Uses an explicit stack because the tree can be a long chain. Rescaling does not reverse the
    // order of frames, so the nodes can keep their places.
    std::vector<CTree*> pending;
    if (m_root)
        pending.push_back(m_root.get());
    while (!pending.empty()) {
        CTree* node = pending.back();
        pending.pop_back();
        node->frame = Rescale(node->frame, oldRate, newRate);
        if (node->left)
            pending.push_back(node->left.get());
        if (node->right)
            pending.push_back(node->right.get());
    }
}
