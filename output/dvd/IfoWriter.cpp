/*
 * Builds the management tables of a disc with one title set in memory, then writes them as two
 * information files, each with an identical backup. WriteIfoFiles checks the layout, has TitleSet
 * and VideoManager build one byte image each, and touches the disk only when both are complete.
 * Fields are stored by offset in a growing buffer whose gaps stay zero, and each top-level table
 * starts on a sector boundary so that the header can point to it by sector number. A builder that
 * fails returns an empty optional and leaves the reason in *error, which WriteIfoFiles joins to
 * the file's name.
 */
#include "output/dvd/IfoWriter.h"

#include "output/dvd/TimeMap.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace dvd {

namespace {

// Size of a program chain's fixed part. The command, program and cell tables are appended behind
// it, and their 16-bit offsets count from the chain's first byte.
constexpr size_t kPgcHeader = 0xEC;
// The first-play chain shares the manager's first sector with the header fields, which leaves it
// 1024 of the 2048 bytes.
constexpr size_t kFirstPlayAt = 0x400;

// A growing big-endian byte image.
class Bytes {
public:
    explicit Bytes(size_t size = 0) : m_b(size, 0) {}

    size_t Size() const { return m_b.size(); }
    const std::vector<uint8_t>& Data() const { return m_b; }

    // The setters first grow the buffer to cover their field, so fields can be set in any order. A
    // value wider than its field loses its high bits.
    void U8(size_t at, uint32_t v) { Fit(at + 1)[at] = uint8_t(v); }
    void U16(size_t at, uint32_t v)
    {
        Fit(at + 2);
        m_b[at] = uint8_t(v >> 8);
        m_b[at + 1] = uint8_t(v);
    }
    void U32(size_t at, uint32_t v)
    {
        Fit(at + 4);
        for (int i = 0; i < 4; ++i)
            m_b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    }
    // The source must not lie in this same buffer, because growing it can move the bytes before
    // they are copied.
    void Put(size_t at, const uint8_t* p, size_t n)
    {
        Fit(at + n);
        std::memcpy(m_b.data() + at, p, n);
    }
    void Put(size_t at, const Bytes& other) { Put(at, other.m_b.data(), other.m_b.size()); }
    void Append(const Bytes& other) { Put(m_b.size(), other); }
    // Rounds the size up with zeros; a size that is already a multiple stays. With 2048, 2049
    // bytes become 4096.
    void PadTo(size_t multiple) { m_b.resize((m_b.size() + multiple - 1) / multiple * multiple, 0); }

private:
    // Only grows, never shrinks, so a late write into the header leaves the tables behind it
    // alone.
    std::vector<uint8_t>& Fit(size_t size)
    {
        if (m_b.size() < size)
            m_b.resize(size, 0);
        return m_b;
    }

    std::vector<uint8_t> m_b;
};

// One decimal digit per half byte, so 37 becomes 0x37. Holds for 0 to 99 only.
uint8_t Bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

// Frames at the nominal rate of the BCD times (25, or 30 for 29.97).
int64_t Frames(uint32_t ticks, bool pal)
{
    // Rounds 90 kHz ticks to the nearest frame: 3600 ticks each at 25 frames per second, 3003 at
    // 29.97 (90090000 / 30000). The product needs 64 bits, as ticks * 30000 passes 32 bits after
    // about 1.6 seconds.
    return pal ? (int64_t(ticks) + 1800) / 3600 : (int64_t(ticks) * 30000 + 45045000) / 90090000;
}

// hh:mm:ss:ff with the frame-rate bits (01 for 25, 11 for 30 frames per second).
uint32_t BcdTime(int64_t frames, bool pal)
{
    // The frame number is at most 29, so its tens digit leaves the top two bits free for the rate.
    // 110 frames give 4 s 10 f at 25 (0x00000450) and 3 s 20 f at 30 (0x000003E0).
    const int fps = pal ? 25 : 30;
    const int64_t seconds = frames / fps;
    // Capped so that the hours still fit two digits; minutes and seconds go on counting.
    const int hours = int(std::min<int64_t>(seconds / 3600, 99));
    return uint32_t(Bcd(hours)) << 24 | uint32_t(Bcd(int(seconds / 60 % 60))) << 16 |
           uint32_t(Bcd(int(seconds % 60))) << 8 | uint32_t((pal ? 0x40 : 0xC0) | Bcd(int(frames % fps)));
}

// Wide 25-frame video gives 0x40 + 0x10 + 0x0E = 0x5E, and the same in 4:3 gives 0x50.
uint8_t VideoAttr0(const StreamAttributes& a)
{
    // MPEG-2, system, aspect, permitted display (letterbox only for 16:9).
    return uint8_t(0x40 | (a.pal ? 0x10 : 0x00) | (a.wide ? 0x0C | 0x02 : 0x00));
}

uint8_t VideoAttr1(const StreamAttributes& a)
{
    // Code 0 stands for full width and is also what any width other than 704 or 352 gets. For 352
    // the height separates the two remaining codes, and the code goes into bits 2 and 3.
    int size = 0;
    if (a.width == 704)
        size = 1;
    else if (a.width == 352)
        size = a.height >= 480 ? 2 : 3;
    return uint8_t(size << 2);
}

void PutVideoAttr(Bytes& b, size_t at, const StreamAttributes& a)
{
    b.U8(at, VideoAttr0(a));
    b.U8(at + 1, VideoAttr1(a));
}

void PutAudioAttr(Bytes& b, size_t at, const StreamAttributes& a)
{
    // Format (LPCM 4, MPEG-1 2), then quantisation 16 bit, 48 kHz, channels - 1.
    b.U8(at, a.lpcm ? 0x80 : 0x40);
    // Clamped before the subtraction, so 0 channels are stored as one (code 0) and more than 8 as
    // eight (code 7).
    b.U8(at + 1, uint8_t(std::clamp(a.audioChannels, 1, 8) - 1));
}

// Returns the reason for a refusal, or nothing when the attributes are fine. The caller passes the
// limits: 8 and 32 streams for titles, 1 and 1 for menus. The sample rate counts only when there
// is sound.
std::optional<QString> CheckAttributes(const StreamAttributes& a, int maxAudio, int maxSubpic)
{
    if (a.audioStreams < 0 || a.audioStreams > maxAudio || a.subpicStreams < 0 || a.subpicStreams > maxSubpic)
        return QStringLiteral("too many audio or sub-picture streams");
    if (a.audioStreams > 0 && a.audioRate != 48000)
        return QStringLiteral("sound at %1 Hz (a disc needs 48000 Hz)").arg(a.audioRate);
    return std::nullopt;
}

// One program chain in bytes, its cells taken from `vobs`.
std::optional<Bytes> PgcBytes(const Pgc& pgc, const VobSet& vobs, const StreamAttributes& attr, QString* error)
{
    const size_t cellCount = pgc.cells.size();
    // Everything is checked before the first byte is built, because the code below indexes
    // vobs.cells and narrows the counts without looking again.
    if (cellCount > size_t(kMaxCells) || pgc.programs.size() > size_t(kMaxChapters)) {
        *error = QStringLiteral("a program chain has %1 cells in %2 chapters (at most %3 and %4)")
                     .arg(cellCount).arg(pgc.programs.size()).arg(kMaxCells).arg(kMaxChapters);
        return std::nullopt;
    }
    // The three lists share one command table, so the limit applies to their sum.
    if (pgc.pre.size() + pgc.post.size() + pgc.cellCommands.size() > size_t(kMaxCommands)) {
        *error = QStringLiteral("a program chain has more than %1 commands").arg(kMaxCommands);
        return std::nullopt;
    }
    if (cellCount > 0 && (pgc.programs.empty() || pgc.programs.front() != 0)) {
        *error = QStringLiteral("a program chain's first program does not start at its first cell");
        return std::nullopt;
    }
    // Programs are indexes from 0 into the chain's cells and must rise strictly: {0, 3, 5} passes,
    // {0, 3, 3} does not. A chain without cells passes only when it has no programs either, since
    // every index is then out of range.
    for (size_t i = 0; i < pgc.programs.size(); ++i) {
        if (pgc.programs[i] < 0 || size_t(pgc.programs[i]) >= cellCount || (i > 0 && pgc.programs[i] <= pgc.programs[i - 1])) {
            *error = QStringLiteral("a program chain's chapters are out of order");
            return std::nullopt;
        }
    }
    // The chain's cells are indexes from 0 into vobs.cells, not cell ids; the message counts them
    // from 1.
    for (int c : pgc.cells) {
        if (c < 0 || size_t(c) >= vobs.cells.size()) {
            *error = QStringLiteral("a program chain plays cell %1 of %2").arg(c + 1).arg(vobs.cells.size());
            return std::nullopt;
        }
    }

    // From here each table goes at the current end of b, so b.Size() is the offset to store before
    // the table is written.
    Bytes b(kPgcHeader);
    b.U8(2, uint32_t(pgc.programs.size()));
    b.U8(3, uint32_t(cellCount));
    int64_t totalFrames = 0;
    // The top bit marks the stream as present and the low bits of the high byte carry its number:
    // stream 1 gives 0x8100. Entries of absent streams stay zero.
    for (int a = 0; a < std::min(attr.audioStreams, 8); ++a)
        b.U16(0x0C + 2 * size_t(a), 0x8000u | uint32_t(a) << 8);
    // Sub-picture stream s is stream s for 4:3, wide, letterbox and pan-scan alike.
    const int subpics = pgc.subpicStreams < 0 ? attr.subpicStreams : std::min(pgc.subpicStreams, attr.subpicStreams);
    // The multiplication copies the number into all four bytes: stream 2 gives 0x82020202.
    for (int s = 0; s < std::min(subpics, 32); ++s)
        b.U32(0x1C + 4 * size_t(s), 0x80000000u | uint32_t(s) * 0x01010101u);
    // The mask keeps the unused top byte of each colour zero.
    for (size_t i = 0; i < 16; ++i)
        b.U32(0xA4 + 4 * i, pgc.palette[i] & 0x00FFFFFFu);

    const size_t commands = pgc.pre.size() + pgc.post.size() + pgc.cellCommands.size();
    // Without commands the offset at 0xE4 stays zero and no table is written.
    if (commands > 0) {
        const size_t at = b.Size();
        b.U16(0xE4, uint32_t(at));
        b.U16(at, uint32_t(pgc.pre.size()));
        b.U16(at + 2, uint32_t(pgc.post.size()));
        b.U16(at + 4, uint32_t(pgc.cellCommands.size()));
        // Offset of the table's last byte, counted from the table: 3 commands give 8 + 24 - 1 =
        // 31.
        b.U16(at + 6, uint32_t(8 + 8 * commands - 1));
        size_t p = at + 8;
        // The lists must follow in the order of the three counts above, since nothing else tells
        // where one ends and the next begins.
        for (const auto* list : {&pgc.pre, &pgc.post, &pgc.cellCommands}) {
            for (const Command& c : *list) {
                b.Put(p, c.data(), c.size());
                p += 8;
            }
        }
    }
    // A chain of commands only, such as first play, gets none of the cell tables, and their
    // offsets stay zero.
    if (cellCount > 0) {
        size_t at = b.Size();
        b.U16(0xE6, uint32_t(at));
        // Stored as the number of each program's first cell, counted from 1: programs {0, 3}
        // become 1 and 4.
        for (size_t i = 0; i < pgc.programs.size(); ++i)
            b.U8(at + i, uint32_t(pgc.programs[i] + 1));
        // An odd number of programs would leave the cell table at an odd offset.
        b.PadTo(2);
        at = b.Size();
        b.U16(0xE8, uint32_t(at));
        // No VOB has this id, so the chain's first cell is marked as a new time base too.
        int lastVob = -1;
        for (size_t i = 0; i < cellCount; ++i) {
            const CellInfo& cell = vobs.cells[size_t(pgc.cells[i])];
            const size_t e = at + 24 * i;
            // A new VOB starts a new time base; a cell that goes on in its VOB plays on seamlessly.
            b.U8(e, cell.vobId != lastVob ? 0x02 : 0x08);
            lastVob = cell.vobId;
            // The still list may be shorter than the cell list; cells beyond its end get no still
            // time.
            const uint8_t still = i < pgc.cellStill.size() ? pgc.cellStill[i] : 0;
            b.U8(e + 2, still);
            // Each cell is rounded by itself and the rounded values are summed, so the chain's
            // total agrees with the cell times stored here.
            const int64_t frames = Frames(cell.endPts - cell.startPts, attr.pal);
            totalFrames += frames;
            b.U32(e + 4, BcdTime(frames, attr.pal));
            b.U32(e + 8, cell.firstSector);
            b.U32(e + 16, cell.lastVobuStart);
            b.U32(e + 20, cell.lastSector);
        }
        // The position table gives 4 bytes to each cell in playing order, the same order as the
        // table above; the third byte stays zero.
        at = b.Size();
        b.U16(0xEA, uint32_t(at));
        for (size_t i = 0; i < cellCount; ++i) {
            const CellInfo& cell = vobs.cells[size_t(pgc.cells[i])];
            b.U16(at + 4 * i, cell.vobId);
            b.U8(at + 4 * i + 3, cell.cellId);
        }
    }
    // The playing time lies in the header but is known only after the cell loop. It is zero for a
    // chain without cells.
    b.U32(4, BcdTime(totalFrames, attr.pal));
    return b;
}

// A table of program chains: count, last byte, then (entry id, start) per PGC and the PGCs.
std::optional<Bytes> PgcTable(const std::vector<std::pair<uint8_t, const Pgc*>>& pgcs, const VobSet& vobs,
                              const StreamAttributes& attr, QString* error)
{
    // The entry list is reserved in full first, so chains appended later cannot run into it. With
    // two chains the first starts at 8 + 16 = 24; starts count from the table's first byte.
    Bytes t(8 + 8 * pgcs.size());
    t.U16(0, uint32_t(pgcs.size()));
    for (size_t i = 0; i < pgcs.size(); ++i) {
        auto pgc = PgcBytes(*pgcs[i].second, vobs, attr, error);
        if (!pgc)
            return std::nullopt;
        t.U8(8 + 8 * i, pgcs[i].first);
        t.U32(8 + 8 * i + 4, uint32_t(t.Size()));
        t.Append(*pgc);
    }
    // The field holds the offset of the last byte, not the size, hence the subtraction; the other
    // tables do the same.
    t.U32(4, uint32_t(t.Size() - 1));
    return t;
}

// Menu PGCs in one language unit; `exists` tells which menus it has.
std::optional<Bytes> MenuTable(const std::vector<std::pair<uint8_t, const Pgc*>>& pgcs, uint8_t exists,
                               const VobSet& vobs, const StreamAttributes& attr, QString* error)
{
    // On failure PgcTable has already set *error, so the empty result is just passed on.
    auto pgcit = PgcTable(pgcs, vobs, attr, error);
    if (!pgcit)
        return std::nullopt;
    Bytes ut(16);
    ut.U16(0, 1);      // one language unit
    ut.U16(8, 0x656E); // "en"
    ut.U8(11, exists);
    // The chain table begins right after these 16 bytes; its own offsets count from its own start
    // and need no change when it is appended here.
    ut.U32(12, 16);
    ut.Append(*pgcit);
    ut.U32(4, uint32_t(ut.Size() - 1));
    return ut;
}

Bytes CellAddresses(const VobSet& vobs)
{
    // Sorts pointers rather than the cells, because program chains refer to cells by their index
    // in vobs.cells.
    std::vector<const CellInfo*> cells;
    for (const CellInfo& c : vobs.cells)
        cells.push_back(&c);
    std::sort(cells.begin(), cells.end(), [](const CellInfo* a, const CellInfo* b) {
        return std::pair(a->vobId, a->cellId) < std::pair(b->vobId, b->cellId);
    });
    Bytes t(8);
    uint16_t vobCount = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const size_t e = 8 + 12 * i;
        t.U16(e, cells[i]->vobId);
        t.U8(e + 2, cells[i]->cellId);
        t.U32(e + 4, cells[i]->firstSector);
        t.U32(e + 8, cells[i]->lastSector);
        vobCount = std::max(vobCount, cells[i]->vobId);
    }
    // The highest VOB id, not the number of entries: cells of VOBs 1, 1 and 2 give 2.
    t.U16(0, vobCount);
    t.U32(4, uint32_t(std::max<size_t>(t.Size(), 8) - 1));
    return t;
}

Bytes VobuMap(const VobSet& vobs)
{
    // One start sector per VOBU in the order given. Three of them make 16 bytes, so the first
    // field holds 15.
    Bytes t(4);
    for (size_t i = 0; i < vobs.vobuSectors.size(); ++i)
        t.U32(4 + 4 * i, vobs.vobuSectors[i]);
    t.U32(0, uint32_t(t.Size() - 1));
    return t;
}

Bytes TimeMapTable(const std::vector<TimeMap>& maps)
{
    Bytes t(8 + 4 * maps.size());
    t.U16(0, uint32_t(maps.size()));
    for (size_t i = 0; i < maps.size(); ++i) {
        // Each map starts at the current end, and its offset from the table's start is stored
        // before writing the map grows the table. Setting the entry count makes even a map without
        // entries 4 bytes long.
        const size_t at = t.Size();
        t.U32(8 + 4 * i, uint32_t(at));
        t.U8(at, maps[i].unitSeconds);
        t.U16(at + 2, uint32_t(maps[i].entries.size()));
        for (size_t e = 0; e < maps[i].entries.size(); ++e)
            t.U32(at + 4 + 4 * e, maps[i].entries[e]);
    }
    t.U32(4, uint32_t(t.Size() - 1));
    return t;
}

std::optional<QString> CheckVobSet(const VobSet& vobs, const char* name)
{
    // Counts how often each pair of VOB and cell id came up. The increment below returns the old
    // count, so the first sighting passes and the second is refused.
    std::map<std::pair<int, int>, int> seen;
    for (const CellInfo& c : vobs.cells) {
        // Ids start at 1. Sectors count from the start of the VOB set, so the last must be below
        // sectorCount, and a cell must span at least two sectors.
        if (c.vobId == 0 || c.cellId == 0 || c.firstSector >= c.lastSector || c.lastVobuStart < c.firstSector ||
            c.lastVobuStart > c.lastSector || c.lastSector >= vobs.sectorCount)
            return QStringLiteral("%1 has a cell outside its files (VOB %2, cell %3)").arg(QLatin1String(name)).arg(c.vobId).arg(c.cellId);
        if (seen[{c.vobId, c.cellId}]++)
            return QStringLiteral("%1 has VOB %2 cell %3 twice").arg(QLatin1String(name)).arg(c.vobId).arg(c.cellId);
    }
    return std::nullopt;
}

// The information file: its tables at sector boundaries after the management table.
struct InfoFile {
    // The header has to be in `bytes` before the first AddTable; on an empty buffer that table
    // would land in sector 0, over the header.
    Bytes bytes;
    uint32_t AddTable(const Bytes& table)
    {
        // Padding comes first, so the size is a whole number of sectors: a header of up to 2048
        // bytes puts the first table in sector 1.
        bytes.PadTo(kSectorBytes);
        const uint32_t sector = uint32_t(bytes.Size() / kSectorBytes);
        bytes.Append(table);
        return sector;
    }
    uint32_t Finish()
    {
        // Fills up the last sector, since the sizes and starts in the headers are given in whole
        // sectors.
        bytes.PadTo(kSectorBytes);
        return uint32_t(bytes.Size() / kSectorBytes);
    }
};

bool WriteFile(const QString& path, const Bytes& bytes, QString* error)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file of that name as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(reinterpret_cast<const char*>(bytes.Data().data()), qint64(bytes.Size())) != qint64(bytes.Size()) ||
        !f.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(QFileInfo(path).fileName(), f.errorString());
        return false;
    }
    return true;
}

// Bytes 0x100 on of the title set's management table: menu and title stream attributes.
Bytes TitleSetAttributes(const StreamAttributes& a)
{
    // The buffer stands for the file from 0x100 on, so each offset is the file's own less 0x100.
    // The part for menus stays zero because the title set has no menu VOBs. TitleSet places the
    // block in its header and VideoManager copies it into its attribute table.
    Bytes t(0x3D8 - 0x100);
    PutVideoAttr(t, 0x200 - 0x100, a);
    t.U8(0x203 - 0x100, uint32_t(a.audioStreams));
    for (int i = 0; i < a.audioStreams; ++i)
        PutAudioAttr(t, 0x204 - 0x100 + 8 * size_t(i), a);
    t.U8(0x255 - 0x100, uint32_t(a.subpicStreams));
    return t;
}

std::optional<Bytes> VideoManager(const DiscLayout& layout, uint32_t titleSetSector, QString* error)
{
    const DiscProgram& prog = layout.program;
    const StreamAttributes& ma = layout.menuAttributes;
    const bool menus = !prog.menus.empty();
    // Built before anything else because its size is needed for the check below and for the end
    // offset in the header.
    auto fp = PgcBytes(prog.firstPlay, layout.menuVobs, ma, error);
    if (!fp)
        return std::nullopt;
    if (!prog.firstPlay.cells.empty() || kFirstPlayAt + fp->Size() > size_t(kSectorBytes)) {
        *error = QStringLiteral("the first-play program chain does not fit");
        return std::nullopt;
    }

    InfoFile ifo;
    Bytes& m = ifo.bytes;
    const char id[] = "DVDVIDEO-VMG";
    // Twelve characters without the terminating zero.
    m.Put(0, reinterpret_cast<const uint8_t*>(id), 12);
    m.U8(0x21, 0x11);                  // version 1.1
    m.U16(0x26, 1);                    // volumes
    m.U16(0x28, 1);                    // this volume
    m.U8(0x2A, 1);                     // side
    m.U16(0x3E, 1);                    // title sets
    const char provider[] = "QUILLARY";
    m.Put(0x40, reinterpret_cast<const uint8_t*>(provider), sizeof provider - 1);
    m.U32(0x84, uint32_t(kFirstPlayAt));
    m.U32(0x80, uint32_t(kFirstPlayAt + fp->Size() - 1));
    PutVideoAttr(m, 0x100, ma);
    // Without menus the stream counts stay zero. The menu attributes are then not checked by
    // WriteIfoFiles either, so they must not be relied on.
    if (menus) {
        m.U8(0x103, uint32_t(std::min(ma.audioStreams, 1)));
        if (ma.audioStreams > 0)
            PutAudioAttr(m, 0x104, ma);
        m.U8(0x155, uint32_t(std::min(ma.subpicStreams, 1)));
    }
    m.Put(kFirstPlayAt, *fp);

    // Title search pointers: one title per PGC of title set 1.
    Bytes tt(8 + 12 * prog.titles.size());
    tt.U16(0, uint32_t(prog.titles.size()));
    tt.U32(4, uint32_t(tt.Size() - 1));
    for (size_t t = 0; t < prog.titles.size(); ++t) {
        const size_t e = 8 + 12 * t;
        tt.U8(e, 0x14);                // jumps or links in pre/post commands and in the title domain
        tt.U8(e + 1, 1);               // angles
        // A title's chapters are its programs, so this count has to match the chapter table that
        // TitleSet writes.
        tt.U16(e + 2, uint32_t(prog.titles[t].programs.size()));
        tt.U8(e + 6, 1);               // title set
        tt.U8(e + 7, uint32_t(t + 1)); // its title number there
        // All titles lie in the same title set, so each entry holds the same start. On the first
        // pass this is 0.
        tt.U32(e + 8, titleSetSector);
    }
    m.U32(0xC4, ifo.AddTable(tt));

    if (menus) {
        std::vector<std::pair<uint8_t, const Pgc*>> list;
        // A page not marked as the title menu gets 0 and is no entry.
        for (const Pgc& p : prog.menus)
            list.push_back({uint8_t(p.titleMenuEntry ? 0x82 : 0x00), &p});
        auto ut = MenuTable(list, 0x80, layout.menuVobs, ma, error); // holds the title menu
        if (!ut)
            return std::nullopt;
        m.U32(0xC8, ifo.AddTable(*ut));
    }

    // Attributes of title set 1.
    const Bytes attrs = TitleSetAttributes(layout.titleAttributes);
    // A 12-byte head, then one record of 8 bytes plus the attributes. With 728 attribute bytes the
    // record's last byte is 735 and the table's is 747.
    Bytes atrt(12);
    atrt.U16(0, 1);
    atrt.U32(8, 12);
    atrt.U32(12, uint32_t(8 + attrs.Size() - 1));
    atrt.Put(20, attrs);
    atrt.U32(4, uint32_t(atrt.Size() - 1));
    m.U32(0xD0, ifo.AddTable(atrt));

    if (menus) {
        m.U32(0xD8, ifo.AddTable(CellAddresses(layout.menuVobs)));
        m.U32(0xDC, ifo.AddTable(VobuMap(layout.menuVobs)));
    }
    // Header fields that need the final size are set after the last table; they lie in the first
    // sector, so setting them no longer changes the size.
    const uint32_t sectors = ifo.Finish();
    const uint32_t vobSectors = menus ? layout.menuVobs.sectorCount : 0;
    m.U32(0x1C, sectors - 1);
    // Last sector of the whole manager: information file, menu VOBs and a backup of equal size.
    // With 5 and 100 sectors that is 2 * 5 + 100 - 1 = 109.
    m.U32(0x0C, 2 * sectors + vobSectors - 1);
    // The menu VOBs follow the information file directly, so they start at its sector count; 0
    // means there are none.
    m.U32(0xC0, menus && vobSectors > 0 ? sectors : 0);
    // m is a reference into ifo, so without the move the whole image would be copied.
    return std::move(m);
}

std::optional<Bytes> TitleSet(const DiscLayout& layout, QString* error)
{
    const DiscProgram& prog = layout.program;
    InfoFile ifo;
    Bytes& m = ifo.bytes;
    const char id[] = "DVDVIDEO-VTS";
    m.Put(0, reinterpret_cast<const uint8_t*>(id), 12);
    m.U8(0x21, 0x11);
    m.U32(0x80, 0x3FF);
    m.Put(0x100, TitleSetAttributes(layout.titleAttributes));

    // Chapters: title t, program p is PTT p + 1 of title t + 1.
    Bytes ptt(8 + 4 * prog.titles.size());
    ptt.U16(0, uint32_t(prog.titles.size()));
    for (size_t t = 0; t < prog.titles.size(); ++t) {
        // Offset of the title's first chapter entry, from the table's start. With two titles of 2
        // and 3 chapters the lists start at 16 and 24.
        ptt.U32(8 + 4 * t, uint32_t(ptt.Size()));
        const size_t at = ptt.Size();
        for (size_t p = 0; p < prog.titles[t].programs.size(); ++p) {
            ptt.U16(at + 4 * p, uint32_t(t + 1));
            ptt.U16(at + 4 * p + 2, uint32_t(p + 1));
        }
    }
    ptt.U32(4, uint32_t(ptt.Size() - 1));
    m.U32(0xC8, ifo.AddTable(ptt));

    std::vector<std::pair<uint8_t, const Pgc*>> list;
    // The top bit marks an entry chain and the rest is the title number from 1, so the third title
    // gets 0x83. The order must be that of the chapter table and of the title entries in
    // VideoManager.
    for (size_t t = 0; t < prog.titles.size(); ++t)
        list.push_back({uint8_t(0x80 | (t + 1)), &prog.titles[t]});
    auto pgcit = PgcTable(list, layout.titleVobs, layout.titleAttributes, error);
    if (!pgcit)
        return std::nullopt;
    m.U32(0xCC, ifo.AddTable(*pgcit));
    if (!prog.titleSetMenus.empty()) {
        // Commands only: the first PGC is the root menu, the rest are no menu's entry.
        std::vector<std::pair<uint8_t, const Pgc*>> menus;
        for (const Pgc& p : prog.titleSetMenus) {
            // These chains are built against an empty VobSet, where a cell index could not be
            // resolved.
            if (!p.cells.empty()) {
                *error = QStringLiteral("a title set menu has cells but the set has no menu VOBs");
                return std::nullopt;
            }
            menus.push_back({uint8_t(menus.empty() ? 0x83 : 0x00), &p});
        }
        StreamAttributes none;
        // Keeps the menu chains from announcing sound, as no menu VOBs exist to hold it.
        none.audioStreams = 0;
        auto ut = MenuTable(menus, 0x80, VobSet(), none, error); // holds the root menu
        if (!ut)
            return std::nullopt;
        m.U32(0xD0, ifo.AddTable(*ut));
    }
    const auto maps = BuildTimeMaps(prog.titles, layout.titleVobs, error);
    if (!maps)
        return std::nullopt;
    m.U32(0xD4, ifo.AddTable(TimeMapTable(*maps)));
    m.U32(0xE0, ifo.AddTable(CellAddresses(layout.titleVobs)));
    m.U32(0xE4, ifo.AddTable(VobuMap(layout.titleVobs)));
    const uint32_t sectors = ifo.Finish();
    m.U32(0x1C, sectors - 1);
    // Last sector of the title set, counted as for the manager: 6 sectors and 1000 of VOBs give 2
    // * 6 + 1000 - 1 = 1011.
    m.U32(0x0C, 2 * sectors + layout.titleVobs.sectorCount - 1);
    m.U32(0xC4, sectors);
    return std::move(m);
}

} // namespace

bool WriteIfoFiles(const DiscLayout& layout, const QString& videoTsFolder, QString* error)
{
    // Takes the texts when the caller passes no error pointer, so the code below can write to err
    // without asking.
    QString dummy;
    QString& err = error ? *error : dummy;
    err.clear();
    const QDir dir(videoTsFolder);
    const QString vmgIfo = dir.filePath(QStringLiteral("VIDEO_TS.IFO"));
    const QString vtsIfo = dir.filePath(QStringLiteral("VTS_01_0.IFO"));
    const auto fail = [&](const QString& file, const QString& why) {
        err = QStringLiteral("Cannot write %1: %2").arg(QFileInfo(file).fileName(), why);
        return false;
    };
    const DiscProgram& prog = layout.program;
    if (prog.titles.empty())
        return fail(vtsIfo, QStringLiteral("the disc has no title"));
    if (prog.titles.size() > size_t(kMaxTitles))
        return fail(vtsIfo, QStringLiteral("%1 titles (at most %2)").arg(prog.titles.size()).arg(kMaxTitles));
    if (auto why = CheckAttributes(layout.titleAttributes, 8, 32))
        return fail(vtsIfo, *why);
    // Without menus the manager has no VOB file, so the menu attributes and cells are left
    // unchecked and VideoManager skips their tables.
    if (!prog.menus.empty()) {
        if (auto why = CheckAttributes(layout.menuAttributes, 1, 1))
            return fail(vmgIfo, *why);
        if (auto why = CheckVobSet(layout.menuVobs, "VIDEO_TS.VOB"))
            return fail(vmgIfo, *why);
    }
    if (auto why = CheckVobSet(layout.titleVobs, "the title VOBs"))
        return fail(vtsIfo, *why);

    QString why;
    const auto vts = TitleSet(layout, &why);
    if (!vts)
        return fail(vtsIfo, why);
    // The title set follows VIDEO_TS.IFO, VIDEO_TS.VOB and VIDEO_TS.BUP; the manager's size
    // depends on its tables only, so a first pass finds where the title set begins.
    auto vmg = VideoManager(layout, 0, &why);
    if (!vmg)
        return fail(vmgIfo, why);
    const uint32_t vmgSectors = uint32_t(vmg->Size() / kSectorBytes);
    const uint32_t menuSectors = prog.menus.empty() ? 0 : layout.menuVobs.sectorCount;
    // The second pass differs only in the start sector, so its size is that of the first. With 6
    // manager sectors and 200 of menus, the title set starts at 2 * 6 + 200 = 212.
    vmg = VideoManager(layout, 2 * vmgSectors + menuSectors, &why);
    if (!vmg)
        return fail(vmgIfo, why);

    // Four files that belong together: when one cannot be written, none stays.
    const std::pair<QString, const Bytes*> files[] = {{vmgIfo, &*vmg},
                                                      {dir.filePath(QStringLiteral("VIDEO_TS.BUP")), &*vmg},
                                                      {vtsIfo, &*vts},
                                                      {dir.filePath(QStringLiteral("VTS_01_0.BUP")), &*vts}};
    for (size_t i = 0; i < std::size(files); ++i) {
        // WriteFile names the file itself, so its text goes to err directly. The file that failed
        // was never put in place, so only those before it are removed.
        if (!WriteFile(files[i].first, *files[i].second, &err)) {
            for (size_t j = 0; j < i; ++j)
                QFile::remove(files[j].first);
            return false;
        }
    }
    return true;
}

} // namespace dvd
