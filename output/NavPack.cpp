/*
 * Makes a second pass over a finished part file: the navigation pack of each VOBU is read, patched
 * in memory and written back to the same place. CompletePartNavPacks follows which cell each VOBU
 * belongs to, clips that cell to the part and has FillPointers, AudioSync and SubpicSync derive
 * the values from the sectors, durations and flags gathered during recording. Pointers does the
 * searching for one VOBU inside its cell, and FillSearchPointers offers that step alone for a pack
 * in memory.
 */
#include "output/NavPack.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

using namespace navpack;

namespace {

// Times are in 90 kHz ticks, so 45000 is half a second.
constexpr int kHalfSecond = 45000;
constexpr int kLongTimes[4] = {900000, 2700000, 5400000, 10800000}; // 10, 30, 60, 120 s

struct Search {
    uint32_t value;
    int target; // 0 when not found
};

// Views one VOBU, m_i, inside the inclusive index range m_d to m_c of its cell. It holds the
// recording by reference and must not outlive it.
class Pointers {
public:
    Pointers(const NavRecording& nav, int i, int d, int c) : m_nav(nav), m_i(i), m_d(d), m_c(c) {}

    bool Video(int j) const { return (m_nav.flags[static_cast<size_t>(j)] & 1) != 0; }
    uint32_t Sector(int j) const { return static_cast<uint32_t>(m_nav.sector[static_cast<size_t>(j)]); }
    // The low 30 bits hold the distance in sectors and bit 31 says that the target has video: from
    // sector 300 to a video VOBU at sector 500 gives 0x800000C8.
    uint32_t To(int j) const { return (Video(j) ? kHasVideo : 0) | ((Sector(j) - Sector(m_i)) & kDistanceMask); }
    uint32_t From(int j) const { return (Video(j) ? kHasVideo : 0) | ((Sector(m_i) - Sector(j)) & kDistanceMask); }
    // An empty range, with from above to, has no video; neighbouring targets rely on this.
    bool VideoIn(int from, int to) const
    {
        for (int j = from; j <= to; ++j)
            if (Video(j))
                return true;
        return false;
    }

    // The nearest VOBU with video after this one in the cell.
    uint32_t NextVideo() const
    {
        for (int j = m_i + 1; j <= m_c; ++j)
            if (Video(j))
                return kHasVideo | ((Sector(j) - Sector(m_i)) & kDistanceMask);
        return kNoVideo;
    }
    uint32_t PreviousVideo() const
    {
        for (int j = m_i - 1; j >= m_d; --j)
            if (Video(j))
                return kHasVideo | ((Sector(m_i) - Sector(j)) & kDistanceMask);
        return kNoVideo;
    }
    uint32_t Next() const { return m_i + 1 <= m_c ? To(m_i + 1) : kBeyondCell; }
    uint32_t Previous() const { return m_i - 1 >= m_d ? From(m_i - 1) : kBeyondCell; }

    // Walks forward from this VOBU until `ticks` have passed; the target is the VOBU in
    // which they pass. -1 when the cell ends first.
    int WalkForward(int ticks) const
    {
        // This VOBU's own duration counts first. With 36000 ticks per VOBU, a walk of 45000
        // reaches 72000 after two and returns m_i + 1. The cell end is tested before each
        // addition, so the last VOBU can still complete the walk.
        long long sum = 0;
        int k = m_i;
        while (sum < ticks) {
            if (k > m_c)
                return -1;
            sum += m_nav.duration[static_cast<size_t>(k)];
            ++k;
        }
        return k - 1;
    }
    int WalkBackward(int ticks) const
    {
        // Counting starts at the VOBU before this one: with 36000 ticks each, 45000 ends at m_i -
        // 2.
        long long sum = 0;
        int k = m_i - 1;
        while (sum < ticks) {
            if (k < m_d)
                return -1;
            sum += m_nav.duration[static_cast<size_t>(k)];
            --k;
        }
        return k + 1;
    }

    Search ShortForward(int ticks) const
    {
        const int t = WalkForward(ticks);
        return t < 0 ? Search{kBeyondCell, 0} : Search{To(t), t};
    }
    Search LongForward(int ticks, int previous) const
    {
        const int t = WalkForward(ticks);
        if (t >= 0)
            return {To(t) | (VideoIn(m_i + 1, t - 1) ? kVideoBetween : 0), t};
        // The previous argument is the target of the next shorter jump. If 10 s reached VOBU 20
        // and 30 s runs past a cell end at 40, video in 21 to 40 gives kVideoBeyondCell. That
        // result carries target 0, so the 60 s and 120 s entries become plain kBeyondCell.
        if (previous != 0 && VideoIn(previous + 1, m_c))
            return {kVideoBeyondCell, 0};
        return {kBeyondCell, 0};
    }
    Search ShortBackward(int ticks) const
    {
        const int t = WalkBackward(ticks);
        return t < 0 ? Search{kBeyondCell, 0} : Search{From(t), t};
    }
    Search LongBackward(int ticks, int previous) const
    {
        const int t = WalkBackward(ticks);
        if (t >= 0)
            return {From(t) | (VideoIn(t + 1, m_i - 1) ? kVideoBetween : 0), t};
        if (previous != 0 && VideoIn(m_d, previous - 1))
            return {kVideoBeyondCell, 0};
        return {kBeyondCell, 0};
    }

private:
    const NavRecording& m_nav;
    int m_i, m_d, m_c;
};

void FillPointers(uint8_t* pack, const NavRecording& nav, int i, int d, int c)
{
    const Pointers p(nav, i, d, c);
    Put32(pack + kNextVideo, p.NextVideo());
    Put32(pack + kNext, p.Next());
    int target = 0;
    for (int n = 1; n <= 15; ++n) {
        const Search s = p.ShortForward(n * kHalfSecond);
        // Forward entries lie in reverse: 0.5 s at 1341 down to 7.5 s at 1285. The target left by
        // the last round seeds the 10 s search below.
        Put32(pack + kForwardHalf - 4 * (n - 1), s.value);
        target = s.target;
    }
    // Long forward entries lie from 120 s down to 10 s.
    for (int l = 0; l < 4; ++l) {
        const Search s = p.LongForward(kLongTimes[l], target);
        Put32(pack + kForwardLong + 4 * (3 - l), s.value);
        target = s.target;
    }
    Put32(pack + kPreviousVideo, p.PreviousVideo());
    Put32(pack + kPrevious, p.Previous());
    target = 0;
    for (int n = 1; n <= 15; ++n) {
        const Search s = p.ShortBackward(n * kHalfSecond);
        Put32(pack + kBackwardHalf + 4 * (n - 1), s.value);
        target = s.target;
    }
    for (int l = 0; l < 4; ++l) {
        const Search s = p.LongBackward(kLongTimes[l], target);
        // Backward entries rise with the time instead, from 10 s at 1413 to 120 s at 1425.
        Put32(pack + kBackwardLong + 4 * l, s.value);
        target = s.target;
    }
}

// The audio pointer: sectors to the first audio pack of the VOBU's time, bit 15 set when
// it lies before the navigation pack. A pack beyond the sector limit cannot be reached.
uint16_t AudioSync(const NavRecording& nav, const std::vector<int>& table, int i)
{
    if (i >= static_cast<int>(table.size()))
        return kNoAudioSync;
    long long v = table[static_cast<size_t>(i)];
    int before = 0;
    if (v < 0) {
        before = 0x80;
        v = -v;
    }
    // A limit of 0 means none. The 0 set here becomes the no-pointer value 0x7FFF in the next
    // test.
    if (nav.sectorLimit != 0 && before == 0 && nav.sector[static_cast<size_t>(i)] + v > nav.sectorLimit)
        v = 0;
    if (v > 0x7FFF || v <= 0)
        v = 0x7FFF;
    // The direction bit joins the high byte: 300 sectors ahead gives 0x012C, 300 before gives
    // 0x812C.
    return static_cast<uint16_t>((((v >> 8) & 0x7F) | before) << 8 | (v & 0xFF));
}

uint32_t SubpicSync(const NavRecording& nav, const std::vector<int>& table, int i, int first)
{
    const auto sector = [&](int j) { return nav.sector[static_cast<size_t>(j)]; };
    // A missing entry is replaced by this VOBU's own sector, which the next test turns into
    // kNoSubpicSync.
    const int w = i < static_cast<int>(table.size()) ? table[static_cast<size_t>(i)] : sector(i);
    if (w >= sector(i))
        return kNoSubpicSync;
    int j = i;
    while (j > first && w < sector(j))
        --j;
    // The unit lies before the part: nothing in this file to point at.
    if (j + 1 > i)
        return kNoSubpicSync;
    return static_cast<uint32_t>(sector(i) - sector(j + 1)) | 0x80000000u;
}

class PartFile {
public:
    explicit PartFile(const std::string& name) : m_fd(::open(name.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~PartFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns the descriptor, and a copy would close it a second time.
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool ReadPack(off_t at, uint8_t* pack) const { return Transfer(at, pack, false); }
    bool WritePack(off_t at, uint8_t* pack) const { return Transfer(at, pack, true); }

private:
    // One call may move fewer bytes than asked, so the loop continues until the whole pack is
    // done. An interrupted call is repeated; an error or the end of the file fails.
    bool Transfer(off_t at, uint8_t* pack, bool write) const
    {
        size_t done = 0;
        while (done < static_cast<size_t>(kPackSize)) {
            const ssize_t n = write ? ::pwrite(m_fd, pack + done, kPackSize - done, at + static_cast<off_t>(done))
                                    : ::pread(m_fd, pack + done, kPackSize - done, at + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int m_fd;
};

} // namespace

void FillSearchPointers(uint8_t* pack, const NavRecording& nav, int vobu, int cellFirst, int cellLast)
{
    FillPointers(pack, nav, vobu, cellFirst, cellLast);
}

void CompletePartNavPacks(const NavPartRecord& part, const NavRecording& nav)
{
    const int first = part.firstVobu;
    // The part is cut to the VOBUs recorded: first 10 with a count of 5 and 12 recorded ends at
    // 11.
    const int last = std::min(first + part.vobuCount, nav.VobuCount()) - 1;
    if (first < 0 || last < first)
        return;
    PartFile file(part.fileName);
    if (!file.IsOpen())
        return;

    // Cells never reach outside the part: sectors of other parts count from another file.
    const std::vector<int>& cells = nav.cellStart;
    const int k = static_cast<int>(cells.size());
    int d = first;
    int c = last;
    int nextCell = 0;
    // With no more than one cell start, the whole part counts as a single cell.
    if (k > 1) {
        d = cells[0];
        c = cells[1] - 1;
        nextCell = 1;
    }
    uint8_t pack[kPackSize];
    for (int i = first; i <= last; ++i) {
        // A loop, because a part may begin several cells in. With cells at 0, 10 and 25 and a part
        // from 12, the first round moves to 10 to 24, which is then clipped to begin at 12.
        while (k > 1 && nextCell < k && i >= cells[static_cast<size_t>(nextCell)]) {
            d = cells[static_cast<size_t>(nextCell)];
            c = nextCell < k - 1 ? cells[static_cast<size_t>(nextCell) + 1] - 1 : last;
            ++nextCell;
        }
        const int cellFirst = std::max(d, first);
        const int cellLast = std::min(c, last);

        // Widened before multiplying, since sector 1048576 already lies at 2 GiB.
        const off_t at = static_cast<off_t>(nav.sector[static_cast<size_t>(i)]) * kPackSize;
        if (nav.sector[static_cast<size_t>(i)] < 0 || !file.ReadPack(at, pack))
            return;
        const auto end = static_cast<uint32_t>(part.endValue);
        if (nav.highlight) {
            Put32(pack + kHighlightEnd, end);
            Put32(pack + kButtonSelectEnd, end);
        }
        Put32(pack + kDsiVobVideoEnd, end);
        FillPointers(pack, nav, i, cellFirst, cellLast);
        // There is room for eight audio entries: 1433 + 2 x 8 is 1449, where the sub-picture
        // entries begin.
        for (size_t a = 0; a < nav.audio.size(); ++a)
            Put16(pack + kAudioSync + 2 * static_cast<int>(a), AudioSync(nav, nav.audio[a], i));
        for (size_t s = 0; s < nav.subpic.size(); ++s)
            Put32(pack + kSubpicSync + 4 * static_cast<int>(s), SubpicSync(nav, nav.subpic[s], i, first));
        if (!file.WritePack(at, pack))
            return;
    }
}
