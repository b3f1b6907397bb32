#include "output/PackStreamIds.h"

#include <algorithm>
#include <utility>

namespace mcodec {

namespace {

constexpr uint8_t kEndCode = 0xB9;
constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kSystemHeader = 0xBB;

// Whether the bytes gathered so far can still begin a start code (00 00 01).
bool IsPrefix(const std::vector<uint8_t>& head)
{
    const size_t n = std::min<size_t>(head.size(), 3);
    for (size_t i = 0; i < n; ++i)
        if (head[i] != (i < 2 ? 0 : 1))
            return false;
    return true;
}

} // namespace

PackStreamIds::PackStreamIds(Sink sink) : m_sink(std::move(sink))
{
    for (size_t i = 0; i < m_ids.size(); ++i)
        m_ids[i] = static_cast<uint8_t>(i);
    m_head.reserve(512);
}

void PackStreamIds::Rename(uint8_t from, uint8_t to)
{
    m_ids[from] = to;
}

bool PackStreamIds::Renames() const
{
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] != i)
            return true;
    return false;
}

bool PackStreamIds::Emit(const uint8_t* data, size_t n)
{
    return n == 0 || m_sink(data, n);
}

bool PackStreamIds::Feed(const uint8_t* data, size_t n)
{
    while (n > 0) {
        if (m_skip > 0) {
            const size_t take = std::min(n, m_skip);
            if (!Emit(data, take))
                return false;
            m_skip -= take;
            data += take;
            n -= take;
            continue;
        }
        m_head.push_back(*data++);
        --n;
        if (!Header())
            return false;
    }
    return true;
}

bool PackStreamIds::Header()
{
    // Bytes before a start code (stuffing, zero fill) pass on as they are.
    while (!m_head.empty() && !IsPrefix(m_head)) {
        if (!Emit(m_head.data(), 1))
            return false;
        m_head.erase(m_head.begin());
    }
    const size_t k = m_head.size();
    if (k < 4)
        return true;
    const uint8_t id = m_head[3];
    size_t need = 0;
    if (id < kEndCode) {
        need = k; // not a start code of the stream layer: passed on
    } else if (id == kEndCode) {
        need = 4;
    } else if (id == kPackHeader) {
        if (k < 5)
            return true;
        // MPEG-2 packs: 14 bytes and their stuffing; MPEG-1 packs: 12 bytes.
        const bool mpeg2 = (m_head[4] & 0xC0) == 0x40;
        need = mpeg2 ? 14 : 12;
        if (mpeg2 && k >= 14)
            need += m_head[13] & 7;
    } else {
        if (k < 6)
            return true;
        const size_t length = (size_t{m_head[4]} << 8) | m_head[5];
        if (id == kSystemHeader) {
            need = 6 + length;
            if (k == need) {
                // Rate and bounds, then one 3-byte entry per stream, its id first.
                for (size_t e = 12; e + 3 <= need && (m_head[e] & 0x80); e += 3)
                    m_head[e] = m_ids[m_head[e]];
            }
        } else {
            m_head[3] = m_ids[id];
            m_skip = length;
            need = k;
        }
    }
    if (k < need)
        return true;
    const bool ok = Emit(m_head.data(), m_head.size());
    m_head.clear();
    return ok;
}

bool PackStreamIds::Finish()
{
    const bool ok = Emit(m_head.data(), m_head.size());
    m_head.clear();
    m_skip = 0;
    return ok;
}

} // namespace mcodec
