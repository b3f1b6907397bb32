/*
 * Turns a 32-bit picture into a DVD subpicture unit: pixels cut down to four colour numbers,
 * run-length coded one field after the other, then the control sequences that set colours,
 * contrasts, area and display time. CreateSubpic checks and crops the picture, and
 * EncodeSubpicUnit reads the result without changing it, so colours and contrasts have to be set
 * in between. The pixels are coded before the commands because the commands carry the byte offset
 * of each field. Sequences and their commands both hang in linked lists, and their order there is
 * their order in the unit.
 */
#include "output/SubpicEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// --- LLinkedList ----------------------------------------------------------------------

int LLinkedList::Search(uint32_t value) const
{
    // Looks from this element onwards only; start at First() to cover the whole list. Found is 0
    // and not found is -1, so the result must not be read as a truth value.
    for (const LLinkedList* e = this; e; e = e->m_next)
        if (e->GetValue() == value)
            return 0;
    return -1;
}

LLinkedList* LLinkedList::First()
{
    LLinkedList* e = this;
    while (e->m_prev)
        e = e->m_prev;
    return e;
}

LLinkedList* LLinkedList::Last()
{
    LLinkedList* e = this;
    while (e->m_next)
        e = e->m_next;
    return e;
}

void LLinkedList::Insert(LLinkedList* chain, bool after)
{
    if (!chain)
        return;
    // Any element of the chain may be passed, the whole chain goes in. It must not already belong
    // to this list, or the links would form a loop.
    LLinkedList* head = chain->First();
    LLinkedList* tail = chain->Last();
    if (after) {
        tail->m_next = m_next;
        // The old neighbour has to be linked back to the tail before m_next is overwritten below.
        if (m_next)
            m_next->m_prev = tail;
        m_next = head;
        head->m_prev = this;
    } else {
        head->m_prev = m_prev;
        if (m_prev)
            m_prev->m_next = head;
        m_prev = tail;
        tail->m_next = this;
    }
}

void LLinkedList::Append(LLinkedList* element)
{
    if (!element)
        return;
    LLinkedList* last = Last();
    last->m_next = element;
    element->m_prev = last;
    // Takes a single element: whatever hung behind it is cut off here. Insert is the way to add a
    // whole chain.
    element->m_next = nullptr;
}

int LLinkedList::CountFrom() const
{
    // Counts this element too, while CountBefore leaves it out, so the two add up to the length of
    // the list.
    int n = 0;
    for (const LLinkedList* e = this; e; e = e->m_next)
        ++n;
    return n;
}

int LLinkedList::CountBefore() const
{
    int n = 0;
    for (const LLinkedList* e = m_prev; e; e = e->m_prev)
        ++n;
    return n;
}

int LLinkedList::Compare(const LLinkedList* other) const
{
    // A missing element compares as equal.
    if (!other || other->GetValue() == GetValue())
        return 0;
    return GetValue() > other->GetValue() ? 1 : -1;
}

void LLinkedList::FreeChain(LLinkedList* any)
{
    if (!any)
        return;
    LLinkedList* e = any->First();
    while (e) {
        // The link is read before the delete, since the element is gone afterwards.
        LLinkedList* next = e->m_next;
        delete e;
        e = next;
    }
}

// --- Control sequences ----------------------------------------------------------------

void LSubpicCmds::Add(uint8_t type, LSubpicCmd::LParam param)
{
    // The first command becomes the head that m_cmds owns; later ones go to the end of its chain,
    // so commands are written in the order they were added.
    auto* cmd = new LSubpicCmd(type, param);
    if (m_cmds)
        m_cmds->Append(cmd);
    else
        m_cmds.reset(cmd);
}

int LSubpicCmds::Size() const
{
    // Two bytes of delay, two of the next sequence's offset, and the closing 0xFF. This must match
    // what EncodeSubpicUnit writes, which places the next sequence by this size.
    int n = 4 + 1;
    for (const LLinkedList* e = m_cmds.get(); e; e = e->Next())
        n += static_cast<const LSubpicCmd*>(e)->Size();
    return n;
}

// --- The picture ----------------------------------------------------------------------

LDvdSubpic::LDvdSubpic(const uint8_t* picture, bool pal, int width, int height, const uint32_t colours[4], int x,
                       int y, double start)
    : m_pal(pal), m_w(std::min(width, 720)), m_h(std::min(height, pal ? 572 : 478)), m_x(x), m_y(y), m_start(start),
      m_startUnknown(start < 0)
{
    std::copy(colours, colours + 4, m_ref);
    m_pixels.assign(static_cast<size_t>(std::max(m_w, 0)) * std::max(m_h, 0), 0);
    // A picture of 480 rows outside PAL keeps 478, so skip is 2 and the first two rows in memory
    // are left out.
    const int skip = height - m_h; // the lowest rows of the bottom-up picture
    for (int i = 0; i < m_h; ++i) {
        // Steps by the source width, not m_w: a picture wider than 720 loses its right edge but
        // its rows stay aligned.
        const uint8_t* row = picture + static_cast<size_t>(skip + i) * width * 4;
        uint8_t* line = m_pixels.data() + static_cast<size_t>(m_h - 1 - i) * m_w;
        for (int px = 0; px < m_w; ++px) {
            const int b = row[px * 4], g = row[px * 4 + 1], r = row[px * 4 + 2];
            int best = 0;
            long bestDist = -1;
            for (int c = 0; c < 4; ++c) {
                // The reference colours hold blue in bits 16 to 23 and red in the lowest byte,
                // while the picture's bytes run blue, green, red. On equal distance the lower
                // colour number wins.
                const int rb = (m_ref[c] >> 16) & 0xFF, rg = (m_ref[c] >> 8) & 0xFF, rr = m_ref[c] & 0xFF;
                const long d = long(b - rb) * (b - rb) + long(g - rg) * (g - rg) + long(r - rr) * (r - rr);
                if (bestDist < 0 || d < bestDist) {
                    bestDist = d;
                    best = c;
                }
            }
            line[px] = static_cast<uint8_t>(best);
        }
    }
}

void LDvdSubpic::SetColours(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3)
{
    m_c[0] = c0;
    m_c[1] = c1;
    m_c[2] = c2;
    m_c[3] = c3;
}

void LDvdSubpic::SetContrasts(uint8_t k0, uint8_t k1, uint8_t k2, uint8_t k3)
{
    m_k[0] = k0;
    m_k[1] = k1;
    m_k[2] = k2;
    m_k[3] = k3;
}

std::unique_ptr<LDvdSubpic> CreateSubpic(const uint8_t* picture, bool pal, int width, int height, uint32_t c0,
                                         uint32_t c1, uint32_t c2, uint32_t c3, int x, int y, double start)
{
    if (x < 0)
        x = 0;
    if (y < 0) {
        y = 2;
        // The picture is bottom-up, so a smaller height drops its two top rows. A height of 2
        // becomes 0 here and is refused below, which is why the check comes after.
        height -= 2;
    }
    if (!picture || width <= 0 || height <= 0)
        return nullptr;
    const uint32_t colours[4] = {c0, c1, c2, c3};
    return std::make_unique<LDvdSubpic>(picture, pal, width, height, colours, x, y, start);
}

// --- Coding ---------------------------------------------------------------------------

namespace {

// Writes bits from the highest down into a buffer that must start zeroed, since only one bits are
// set. Past the limit nothing is stored, but the position still advances, so Byte() stays usable
// for measuring and the caller has to ask Overflow() at the end.
class BitWriter {
public:
    BitWriter(uint8_t* unit, int limit, int at) : m_unit(unit), m_limit(limit), m_bit(int64_t(at) * 8) {}

    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_bit >= int64_t(m_limit) * 8) {
                m_overflow = true;
            } else if ((value >> i) & 1) {
                m_unit[m_bit / 8] |= static_cast<uint8_t>(0x80 >> (m_bit % 8));
            }
            ++m_bit;
        }
    }
    void Align() { m_bit = (m_bit + 7) / 8 * 8; }
    int Byte() const { return static_cast<int>(m_bit / 8); }
    bool Overflow() const { return m_overflow; }

private:
    uint8_t* m_unit;
    int m_limit;
    int64_t m_bit;
    bool m_overflow = false;
};

// Codes a run of 1 to 255 pixels in 4, 8, 12 or 16 bits; the leading zeros tell the reader which
// form follows. Three pixels of colour 1 become 11 01, twenty become 0000 010100 01. A length of 0
// must not come here: fourteen zero bits mean "up to the end of the line".
void PutRun(BitWriter& w, int n, int v)
{
    if (n < 4) {
        w.Put(static_cast<uint32_t>(n), 2);
    } else if (n < 16) {
        w.Put(0, 2);
        w.Put(static_cast<uint32_t>(n), 4);
    } else if (n < 64) {
        w.Put(0, 4);
        w.Put(static_cast<uint32_t>(n), 6);
    } else {
        w.Put(0, 6);
        w.Put(static_cast<uint32_t>(n), 8);
    }
    w.Put(static_cast<uint32_t>(v), 2);
}

// Codes one line; false when it took more than 180 bytes.
bool PutLine(BitWriter& w, const uint8_t* line, int width)
{
    const int startByte = w.Byte();
    int x = 0;
    while (x < width) {
        const int v = line[x];
        int n = 1;
        while (x + n < width && line[x + n] == v)
            ++n;
        const bool last = x + n == width;
        // Only a run that reaches the end of the line can use the open-ended code. A run of 600
        // inside the line is split into 255, 255 and 90.
        if (n >= 256 && last) {
            w.Put(0, 14);
            w.Put(static_cast<uint32_t>(v), 2);
        } else {
            int left = n;
            while (left >= 256) {
                PutRun(w, 255, v);
                left -= 255;
            }
            if (left > 0)
                PutRun(w, left, v);
        }
        x += n;
    }
    // Each line starts on a whole byte, so the padding counts towards the 180. A line of 720
    // pixels changing colour at every pixel needs 720 times 4 bits, 360 bytes, and fails.
    w.Align();
    return w.Byte() - startByte <= 180;
}

uint8_t Nibble(uint8_t v, uint8_t def)
{
    return v == LDvdSubpic::kUnsetNibble ? def : static_cast<uint8_t>(v & 0x0F);
}

void Put16(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// The control sequences of a unit: the display set-up, and the stop when the start is
// known. The stop delay counts from the unit's own start.
std::unique_ptr<LSubpicCmds, ChainDeleter> BuildCommands(const LDvdSubpic& sp, const int fieldOffset[2])
{
    // The first sequence owns the stop sequence appended to it, so releasing the returned pointer
    // is meant to release both.
    std::unique_ptr<LSubpicCmds, ChainDeleter> first(new LSubpicCmds(0));
    const uint8_t* c = sp.Colours();
    const uint8_t* k = sp.Contrasts();
    if (sp.StartUnknown())
        first->Add(LSubpicCmd::kForcedStart);
    LSubpicCmd::LParam colour;
    colour.count = 2;
    // Colour number 3 goes into the highest nibble and 0 into the lowest: with nothing set the
    // bytes are 0x32 0x10. The contrasts follow the same order and default to 0x55 0x50, which
    // leaves colour number 0 transparent.
    colour.bytes[0] = static_cast<uint8_t>(Nibble(c[3], 3) << 4 | Nibble(c[2], 2));
    colour.bytes[1] = static_cast<uint8_t>(Nibble(c[1], 1) << 4 | Nibble(c[0], 0));
    first->Add(LSubpicCmd::kColour, colour);
    LSubpicCmd::LParam contrast;
    contrast.count = 2;
    contrast.bytes[0] = static_cast<uint8_t>(Nibble(k[3], 5) << 4 | Nibble(k[2], 5));
    contrast.bytes[1] = static_cast<uint8_t>(Nibble(k[1], 5) << 4 | Nibble(k[0], 0));
    first->Add(LSubpicCmd::kContrast, contrast);
    const int x1 = sp.X(), y1 = sp.Y();
    const int x2 = std::min(sp.X() + sp.Width() - 1, 719);
    const int y2 = std::min(sp.Y() + sp.Height() - 1, sp.IsPal() ? 573 : 479);
    LSubpicCmd::LParam area;
    area.count = 6;
    // Each pair of edges is packed as two 12-bit numbers, both inclusive. Columns 0 to 719 give 00
    // 02 CF, rows 2 to 479 give 00 21 DF.
    area.bytes[0] = static_cast<uint8_t>(x1 >> 4);
    area.bytes[1] = static_cast<uint8_t>((x1 & 0x0F) << 4 | (x2 >> 8));
    area.bytes[2] = static_cast<uint8_t>(x2);
    area.bytes[3] = static_cast<uint8_t>(y1 >> 4);
    area.bytes[4] = static_cast<uint8_t>((y1 & 0x0F) << 4 | (y2 >> 8));
    area.bytes[5] = static_cast<uint8_t>(y2);
    first->Add(LSubpicCmd::kArea, area);
    LSubpicCmd::LParam fields;
    fields.count = 4;
    Put16(fields.bytes, fieldOffset[0]);
    Put16(fields.bytes + 2, fieldOffset[1]);
    first->Add(LSubpicCmd::kFieldOffsets, fields);
    if (!sp.StartUnknown()) {
        first->Add(LSubpicCmd::kStart);
        // An unknown end shows the picture for two seconds; an end before the start gives a delay
        // of 0. Delays count in steps of 1024/90000 s, so two seconds become 175, and the cap
        // keeps the value within 16 bits, about 745 seconds.
        const double shown = sp.End() < 0 ? 2.0 : std::max(0.0, sp.End() - sp.Start());
        const double ticks = std::min(shown * 90000.0 / 1024.0, 65535.0);
        auto* stop = new LSubpicCmds(static_cast<uint16_t>(ticks));
        stop->Add(LSubpicCmd::kStop);
        first->Append(stop);
    }
    return first;
}

} // namespace

int EncodeSubpicUnit(const LDvdSubpic* sp, std::vector<uint8_t>& out, int& size, bool timePrefix)
{
    if (!sp)
        return kSubpicNull;
    std::vector<uint8_t> buf(kSubpicBufferBytes, 0);
    int base = 0;
    if (timePrefix && !sp->StartUnknown()) {
        // The start in 27 MHz ticks, highest byte first: 1.0 s is 27000000, written 00 00 00 00 01
        // 9B FC C0.
        const auto ticks = static_cast<uint64_t>(std::llround(sp->Start() * 27.0 * 1000000.0));
        for (int i = 0; i < 8; ++i)
            buf[static_cast<size_t>(i)] = static_cast<uint8_t>(ticks >> (56 - 8 * i));
        base = 8;
    }
    // Offsets inside the unit count from here, behind the prefix; only the returned size includes
    // it.
    uint8_t* unit = buf.data() + base;
    // Coding starts at byte 4: the first two bytes take the unit's size and the next two the
    // offset of the control sequences, both known only later.
    BitWriter w(unit, kSubpicUnitLimit, 4);
    int fieldOffset[2] = {0, 0};
    const std::vector<uint8_t>& px = sp->Pixels();
    for (int field = 0; field < 2; ++field) {
        fieldOffset[field] = w.Byte();
        // Field 0 takes the even lines and field 1 the odd ones.
        for (int y = field; y < sp->Height(); y += 2)
            if (!PutLine(w, px.data() + static_cast<size_t>(y) * sp->Width(), sp->Width()))
                return kSubpicLineTooLong;
    }
    if (w.Overflow())
        return kSubpicTooBig;
    const int seqStart = w.Byte();
    Put16(unit + 2, seqStart);

    std::unique_ptr<LSubpicCmds, ChainDeleter> built;
    // Ready commands are written as they stand; the field offsets measured above go only into
    // commands built here.
    const LSubpicCmds* cmds = sp->ReadyCommands();
    if (!cmds) {
        built = BuildCommands(*sp, fieldOffset);
        cmds = built.get();
    }
    int total = 0;
    for (const LLinkedList* e = cmds; e; e = e->Next())
        total += static_cast<const LSubpicCmds*>(e)->Size();
    // Checked before the first command byte is written, since the loop below does not watch the
    // limit itself.
    if (seqStart + total > kSubpicUnitLimit)
        return kSubpicTooBig;
    int at = seqStart;
    for (const LLinkedList* e = cmds; e; e = e->Next()) {
        const auto* seq = static_cast<const LSubpicCmds*>(e);
        // The last sequence names its own offset, which marks the end of the chain. With a known
        // start and built commands beginning at 1000, the first takes 24 bytes and names 1024; the
        // stop sequence at 1024 names itself, and the unit ends at 1030.
        const int next = e->Next() ? at + seq->Size() : at;
        Put16(unit + at, seq->GetDelay());
        Put16(unit + at + 2, next);
        int p = at + 4;
        for (const LLinkedList* c = seq->Commands(); c; c = c->Next()) {
            const auto* cmd = static_cast<const LSubpicCmd*>(c);
            unit[p++] = cmd->GetType();
            std::memcpy(unit + p, cmd->GetParam().bytes, static_cast<size_t>(cmd->GetParam().count));
            p += cmd->GetParam().count;
        }
        unit[p++] = 0xFF;
        at = p;
    }
    Put16(unit, at);
    // Cuts the buffer to the bytes used. The caller's out and size are touched only from here on,
    // so a failed call leaves both as they were.
    buf.resize(static_cast<size_t>(base + at));
    out = std::move(buf);
    size = base + at;
    return 0;
}
