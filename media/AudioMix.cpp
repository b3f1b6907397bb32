/*
 * Joins several sounds into one stream, either end to end or summed on a timeline. Each added
 * source is wrapped in a converter owned here, so blocks arrive in the joined format and can be
 * copied or added directly. Open prepares the converters, puts silence in place of those that fail
 * and seeks to the start; Read then pulls from the current input or interval and moves on when it
 * runs out. The timeline is a linked list of sorted, non-overlapping intervals, cut so that the
 * set of sounding sources changes only at a boundary. Intervals and source lists hold raw pointers
 * to the converters, which therefore have to be destroyed after those references are dropped.
 */
#include "media/AudioMix.h"

#include "media/Vexa.h"

#include <algorithm>
#include <cstring>

namespace {

// Rounds non-negative values to the nearest frame. Equal inputs give equal results, so intervals
// that touch still touch after a rate change.
int64_t Rescale(int64_t value, int oldRate, int newRate)
{
    return static_cast<int64_t>(static_cast<double>(value) / oldRate * newRate + 0.5);
}

// Opens every input; an input that fails plays as silence of its reported length.
bool OpenInputs(std::vector<std::unique_ptr<CAudioConvert>>& inputs,
                std::vector<std::unique_ptr<CAudioSilence>>& fills)
{
    // Stays false if no input opens, also for an empty list, and Open of the joined sound then
    // fails.
    bool any = false;
    for (auto& input : inputs) {
        if (input->Open()) {
            any = true;
            continue;
        }
        auto silence = std::make_unique<CAudioSilence>(std::max<int64_t>(input->GetLength(), 0));
        silence->SetFormat(input->GetRate(), input->GetChannels(), input->GetBits());
        // The failed source must leave first, since the base filter keeps the first source in its
        // list current. The converter gets a raw pointer to the silence, and fills keeps that
        // object alive.
        input->RemoveSources();
        input->SetSource(silence.get());
        fills.push_back(std::move(silence));
    }
    return any;
}

} // namespace

// --- Sequence -----------------------------------------------------------------------------

CAudioSeq::~CAudioSeq() { Clear(); }

void CAudioSeq::AddSource(IAudioSrc* source)
{
    if (!source)
        return;
    auto input = std::make_unique<CAudioConvert>(m_rate, m_channels, m_bits);
    input->SetSource(source);
    // Names the base version explicitly: SetSource of this class calls AddSource, so a plain call
    // would recurse without end. The base also makes the first input current, and its list gives
    // NextInput the playing order.
    IAudioFilter::SetSource(input.get());
    m_inputs.push_back(std::move(input));
}

void CAudioSeq::Clear()
{
    // The raw pointers go before the converters they point to; otherwise the base destructor would
    // call Close on a deleted object. The fills go last because closing a converter can still
    // reach them.
    RemoveSources();
    m_inputs.clear(); // converters close their sources
    m_fills.clear();
    m_pos = 0;
}

int CAudioSeq::Open()
{
    if (!OpenInputs(m_inputs, m_fills))
        return 0;
    Seek(0, 0);
    return 1;
}

void CAudioSeq::Close()
{
    // The converters and their order are kept, so the sequence can be opened again.
    for (auto& input : m_inputs)
        input->Close();
    m_pos = 0;
}

void CAudioSeq::SetFormat(int rate, int channels, int bits)
{
    CAudioConvert::SetFormat(rate, channels, bits);
    for (auto& input : m_inputs)
        input->SetFormat(rate, channels, bits);
}

int64_t CAudioSeq::GetLength()
{
    int64_t total = 0;
    for (auto& input : m_inputs) {
        const int64_t length = input->GetLength();
        // One endless input makes the whole sequence endless.
        if (length < 0)
            return -1;
        total += length;
    }
    return total;
}

int64_t CAudioSeq::Seek(int64_t offset, int origin)
{
    const int64_t length = GetLength();
    const int64_t target = std::max<int64_t>(SeekTarget(offset, origin, m_pos, length), 0);
    // A target at or past the end fails and leaves the current input and position as they were.
    if (length >= 0 && target >= length)
        return -1;
    int64_t before = 0;
    for (auto& input : m_inputs) {
        const int64_t inputLength = input->GetLength();
        // Finds the input that covers the target: with inputs of 100 and 50 frames, target 120
        // becomes frame 20 of the second. An endless input takes every target from its start on.
        if (inputLength < 0 || target < before + inputLength) {
            const int64_t r = input->Seek(target - before, 0);
            if (r < 0)
                return -1;
            m_current = input.get();
            m_pos = before + r;
            return m_pos;
        }
        before += inputLength;
    }
    return -1;
}

bool CAudioSeq::NextInput()
{
    auto it = std::find(m_sources.begin(), m_sources.end(), m_current);
    if (it == m_sources.end() || ++it == m_sources.end())
        return false;
    m_current = *it;
    // Rewinds the next input, which an earlier pass or Seek may have left elsewhere. When there is
    // no next one, m_current stays on the last.
    m_current->Seek(0, 0);
    return true;
}

uint8_t* CAudioSeq::Read(int* frames)
{
    const int count = *frames;
    if (!m_current || count <= 0) {
        *frames = 0;
        return nullptr;
    }
    int got = count;
    uint8_t* first = m_current->Read(&got);
    // A full block is handed on without copying; the output buffer is needed just when a request
    // spans inputs or hits the end.
    if (first && got == count) {
        m_pos += got;
        return first;
    }
    const int align = GetBlockAlign();
    uint8_t* block = OutputBlock().Reserve(static_cast<size_t>(count) * align);
    int gathered = 0;
    if (first && got > 0) {
        std::memcpy(block, first, static_cast<size_t>(got) * align);
        gathered = got;
    }
    // A short read counts as the end of an input, so inputs have to fill the request until they
    // run out. For 1000 frames with 300 left, the next input supplies the other 700, and empty
    // inputs are passed over.
    while (gathered < count && NextInput()) {
        int more = count - gathered;
        const uint8_t* p = m_current->Read(&more);
        if (p && more > 0) {
            std::memcpy(block + static_cast<size_t>(gathered) * align, p, static_cast<size_t>(more) * align);
            gathered += more;
        }
    }
    *frames = gathered;
    m_pos += gathered;
    return gathered > 0 ? block : nullptr;
}

// --- Mix timeline -------------------------------------------------------------------------

CAudioMixInt* CAudioMixInt::Split(int64_t p)
{
    if (!(start < p && p < end))
        return nullptr;
    // The order matters: the new piece takes the old end and the old successor before either is
    // overwritten. Splitting [0, 100) at 40 with an entry at source frame 10 leaves [0, 40) and
    // adds [40, 100) with that entry at 50.
    auto piece = std::make_unique<CAudioMixInt>();
    piece->start = p;
    piece->end = end;
    piece->entries = entries;
    for (Entry& e : piece->entries)
        e.frame += p - start;
    end = p;
    piece->next = std::move(next);
    if (piece->next)
        piece->next->prev = piece.get();
    piece->prev = this;
    next = std::move(piece);
    return next.get();
}

std::unique_ptr<CAudioMixInt> CAudioMixInt::Clone() const
{
    // The links stay null; whoever inserts the copy has to set next and prev.
    auto copy = std::make_unique<CAudioMixInt>();
    copy->start = start;
    copy->end = end;
    copy->entries = entries;
    return copy;
}

void CAudioMixInt::CopyEntriesToFront(const CAudioMixInt& from)
{
    // Puts the newly added source ahead of those already there, so it is read first. Several
    // entries would end up in reverse order.
    for (const Entry& e : from.entries)
        entries.insert(entries.begin(), e);
}

void CAudioMixInt::SeekEntries(int64_t offset)
{
    // A negative offset means a gap before the interval; the sources then wait at the frame they
    // will start with.
    for (const Entry& e : entries)
        e.source->Seek(std::max<int64_t>(offset, 0) + e.frame, 0);
}

CAudioMix::~CAudioMix() { Clear(); }

void CAudioMix::DeleteIntervals()
{
    // Unlinks one by one: a long timeline must not recurse through its chain.
    while (m_first)
        m_first = std::move(m_first->next);
    // m_cur points into the deleted list and must not outlive it.
    m_cur = nullptr;
    m_offset = 0;
}

void CAudioMix::Clear()
{
    // Intervals and the source list refer to the converters, so both are dropped before the
    // converters, and the fills go after the converters that read them.
    DeleteIntervals();
    RemoveSources();
    m_inputs.clear();
    m_fills.clear();
}

CAudioMixInt* CAudioMix::LastInterval() const
{
    CAudioMixInt* it = m_first.get();
    while (it && it->next)
        it = it->next.get();
    return it;
}

void CAudioMix::AddSource(IAudioSrc* source, double start)
{
    if (!source)
        return;
    auto input = std::make_unique<CAudioConvert>(m_rate, m_channels, m_bits);
    input->SetSource(source);
    m_sources.push_back(input.get()); // the mix reads through its intervals, not a current source
    auto interval = std::make_unique<CAudioMixInt>();
    interval->start = static_cast<int64_t>(m_rate * start + 0.5);
    // The length is fixed when the source is added. A negative length, which marks an endless
    // source, counts as 0 here.
    interval->end = interval->start + std::max<int64_t>(input->GetLength(), 0);
    interval->entries.push_back({input.get(), 0});
    m_inputs.push_back(std::move(input));
    if (!m_first)
        m_first = std::move(interval);
    else
        MergeInterval(std::move(interval));
}

void CAudioMix::MergeInterval(std::unique_ptr<CAudioMixInt> added)
{
    const int64_t newStart = added->start;
    const int64_t newEnd = added->end;
    // Cut the new interval at every boundary of the timeline it overlaps.
    std::vector<std::unique_ptr<CAudioMixInt>> pieces;
    // Walks the timeline backwards and cuts at each end before its start, so every cut falls in
    // the front piece and the pieces stay in time order. A new [0, 100) over an existing [20, 50)
    // is cut at 50, then at 20, giving [0, 20), [20, 50) and [50, 100).
    pieces.push_back(std::move(added));
    for (CAudioMixInt* it = LastInterval(); it && newStart < it->end; it = it->prev) {
        for (const int64_t p : {it->end, it->start}) {
            CAudioMixInt& first = *pieces.front();
            if (first.start < p && p < first.end) {
                auto rest = first.Clone();
                rest->start = p;
                for (CAudioMixInt::Entry& e : rest->entries)
                    e.frame += p - first.start;
                first.end = p;
                pieces.insert(pieces.begin() + 1, std::move(rest));
            }
        }
    }
    // Cut the timeline at the new interval's end and start.
    int splits = 0;
    // Two cut points can split non-overlapping intervals at most twice, so the walk stops after
    // the second. A new [20, 50) inside [0, 100) leaves [0, 20), [20, 50) and [50, 100).
    for (CAudioMixInt* it = m_first.get(); it && splits < 2 && newEnd > it->start; it = it->next.get()) {
        if (it->Split(newEnd))
            ++splits;
        if (it->Split(newStart))
            ++splits;
    }
    for (const auto& piece : pieces)
        Place(*piece);
}

void CAudioMix::Place(const CAudioMixInt& piece)
{
    // Relies on the cuts made by MergeInterval: a piece either shares its start with an interval,
    // and its entries join that one, or it lies in a gap or after the last interval and is linked
    // in as a copy.
    for (CAudioMixInt* it = m_first.get(); it; it = it->next.get()) {
        if (piece.end <= it->start) {
            auto copy = piece.Clone();
            CAudioMixInt* before = it->prev;
            copy->prev = before;
            // The slot is the pointer that owns the right-hand neighbour: m_first at the head,
            // otherwise the previous interval's next.
            std::unique_ptr<CAudioMixInt>& slot = before ? before->next : m_first;
            it->prev = copy.get();
            copy->next = std::move(slot);
            slot = std::move(copy);
            return;
        }
        if (piece.start == it->start) {
            it->CopyEntriesToFront(piece);
            return;
        }
        if (!it->next) {
            auto copy = piece.Clone();
            copy->prev = it;
            it->next = std::move(copy);
            return;
        }
    }
}

void CAudioMix::SetFormat(int rate, int channels, int bits)
{
    // Saved before the base call replaces m_rate. Boundaries and entry frames are both in mix
    // frames, so they are scaled together to keep each source at its time.
    const int oldRate = m_rate;
    CAudioConvert::SetFormat(rate, channels, bits);
    for (auto& input : m_inputs)
        input->SetFormat(rate, channels, bits);
    if (oldRate == rate || oldRate <= 0 || rate <= 0)
        return;
    for (CAudioMixInt* it = m_first.get(); it; it = it->next.get()) {
        it->start = Rescale(it->start, oldRate, rate);
        it->end = Rescale(it->end, oldRate, rate);
        for (CAudioMixInt::Entry& e : it->entries)
            e.frame = Rescale(e.frame, oldRate, rate);
    }
}

int64_t CAudioMix::GetLength()
{
    // The intervals are sorted, so the last end is the length, gaps included.
    const CAudioMixInt* last = LastInterval();
    return last ? last->end : 0;
}

CAudioMixInt* CAudioMix::FindInterval(int64_t p, int64_t* offset) const
{
    for (CAudioMixInt* it = m_first.get(); it; it = it->next.get()) {
        // The first interval ending after p also serves a p in the gap before it: p = 40 with the
        // interval [100, 200) gives an offset of -60.
        if (it->end > p) {
            *offset = p - it->start;
            return it;
        }
    }
    *offset = 0;
    return nullptr;
}

int64_t CAudioMix::Seek(int64_t offset, int origin)
{
    int64_t target = offset;
    if (origin == 1) {
        target = GetLength() + offset;
    } else if (origin == 2) {
        if (!m_cur) // nothing current: the mix is at its end
            return GetLength();
        target = m_cur->start + m_offset + offset;
    }
    target = std::max<int64_t>(target, 0);
    // At or past the end no interval is current and the length is returned, unlike
    // CAudioSeq::Seek, which returns -1. Otherwise the entries are moved to match the new offset.
    m_cur = FindInterval(target, &m_offset);
    if (!m_cur)
        return GetLength();
    m_cur->SeekEntries(m_offset);
    return target;
}

int64_t CAudioMix::GetPosition() { return m_cur ? m_cur->start + m_offset : GetLength(); }

uint8_t* CAudioMix::Read(int* frames)
{
    const int count = *frames;
    if (!m_cur || count <= 0) {
        *frames = 0;
        return nullptr;
    }
    const int align = GetBlockAlign();
    const int samplesPerFrame = m_channels;
    uint8_t* block = OutputBlock().Reserve(static_cast<size_t>(count) * align);
    // 8-bit frames are summed as signed values and turned back to unsigned at the end.
    std::memset(block, 0, static_cast<size_t>(count) * align);
    int remaining = count;
    int delivered = 0;
    while (remaining > 0) {
        // In a gap the zeroed buffer already holds the silence, so just the counters move. With
        // 100 frames wanted and an offset of -30, 30 pass silently and 70 are left for the
        // interval.
        if (m_offset < 0) {
            const int64_t gap = -m_offset;
            if (remaining <= gap) {
                m_offset += remaining;
                delivered += remaining;
                remaining = 0;
                break;
            }
            delivered += static_cast<int>(gap);
            remaining -= static_cast<int>(gap);
            m_offset = 0;
        }
        // Never reads past the interval, as the set of sources changes there. This is 0 if the
        // last Read stopped exactly at the interval's end, and the Seek below then moves on.
        const int n = static_cast<int>(std::min<int64_t>(remaining, m_cur->end - m_cur->start - m_offset));
        if (n > 0) {
            int got = 0;
            uint8_t* at = block + static_cast<size_t>(delivered) * align;
            for (const CAudioMixInt::Entry& e : m_cur->entries) {
                int k = n;
                const uint8_t* p = e.source->Read(&k);
                if (!p || k <= 0)
                    continue;
                k = std::min(k, n);
                if (m_bits == 16) {
                    CVexa::ippsAdd_16s_I(reinterpret_cast<const int16_t*>(p), reinterpret_cast<int16_t*>(at),
                                         k * samplesPerFrame);
                } else if (m_bits == 8) {
                    for (int i = 0; i < k * samplesPerFrame; ++i) {
                        // The buffer holds signed sums around 0 while the input is centred on 128.
                        // Two samples of 200 add up as 72 + 72 = 144, clamp to 127 and come out as
                        // 255.
                        const int sum = static_cast<int8_t>(at[i]) + (static_cast<int>(p[i]) - 128);
                        at[i] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(sum, -128, 127)));
                    }
                }
                // The longest read sets the advance; a source that delivered less is silent for
                // the rest of the span.
                got = std::max(got, k);
            }
            // Also guarantees progress: with an advance of 0, the same span would be tried again
            // without end.
            if (got == 0)
                got = n; // nothing sounded: the span stays silent
            m_offset += got;
            delivered += got;
            remaining -= got;
        }
        // A relative seek by 0 looks up the interval for the position reached and seeks its
        // entries, which starts the next interval's sources at the right frame and brings uneven
        // readers back in step. Past the last interval m_cur becomes null and the loop ends.
        if (remaining > 0)
            Seek(0, 2);
        if (!m_cur)
            break;
    }
    // Flipping the top bit turns signed back into unsigned, so silence goes from 0 to 128.
    if (m_bits == 8 && delivered > 0)
        CVexa::ippsXorC_8u_I(0x80, block, delivered * align);
    *frames = delivered;
    return delivered > 0 ? block : nullptr;
}

int CAudioMix::Open()
{
    if (!OpenInputs(m_inputs, m_fills))
        return 0;
    Seek(0, 0);
    return 1;
}

void CAudioMix::Close()
{
    for (auto& input : m_inputs)
        input->Close();
    // Without a current interval Read delivers nothing until Open or Seek finds one; the timeline
    // itself is kept.
    m_cur = nullptr;
    m_offset = 0;
}
