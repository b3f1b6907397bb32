/*
 * Cuts the multiplexer's byte stream into packs and completes each VOBU's navigation pack before
 * writing it. Feed hands whole packs to Sector, which mends LPCM headers and gathers packs until
 * the next navigation pack; CloseVobu then settles the part, lets ScanVobu fill the navigation
 * pack inside the buffer, and writes the unit. Audio sync entries wait in queues, because the
 * matching audio pack may only arrive in a later VOBU. Finish has to be called last, as it
 * releases the held VOBU and those queues.
 */
#include "output/DvdNavWriter.h"

#include "output/NavPack.h"

#include <algorithm>
#include <cstring>

using namespace navpack;

namespace mcodec {

namespace {

bool StartCode(const uint8_t* p, uint8_t id)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == id;
}

// The 33-bit system clock reference base (90 kHz) of an MPEG-2 pack header.
int64_t PackScr(const uint8_t* s)
{
    // The clock's bits are split by marker bits, which the masks drop: 3 bits, then 15, then 15.
    const uint8_t* b = s + 4;
    return (int64_t((b[0] >> 3) & 7) << 30) | (int64_t(b[0] & 3) << 28) | (int64_t(b[1]) << 20) |
           (int64_t((b[2] >> 3) & 0x1F) << 15) | (int64_t(b[2] & 3) << 13) | (int64_t(b[3]) << 5) | (b[4] >> 3);
}

int64_t PesPts(const uint8_t* p)
{
    // Same 3, 15 and 15 bit split as the pack clock, but with a marker bit ending the first, third
    // and fifth byte.
    return (int64_t((p[0] >> 1) & 7) << 30) | (int64_t(p[1]) << 22) | (int64_t(p[2] >> 1) << 15) |
           (int64_t(p[3]) << 7) | (p[4] >> 1);
}

struct Picture {
    int type = 0;
    int temporalRef = 0;
    // Counted in packs from the navigation pack of the same VOBU; -1 until the end of the picture
    // is found.
    int endSector = -1;
};

} // namespace

DvdNavWriter::DvdNavWriter(bufstream* out, double fps, int64_t partLimit, int vobId, int audioStreams,
                           int subpicStreams, bool navigation)
    : m_out(out), m_navigation(navigation), m_period90(fps > 27.0 ? 3003 : 3600), m_ntsc(fps > 27.0), m_partLimit(partLimit), m_vobId(vobId)
{
    // Without navigation no tables are requested and no VOBU is ever opened, so the part limit has
    // no effect either.
    if (!m_navigation)
        return;
    m_vobu.reserve(1 << 20);
    m_out->SendInfo(m_out, 0, bsinfo::kNavStart, nullptr, 0);
    m_out->SendInfo(m_out, 0, bsinfo::kCellStart, nullptr, 0);
    // The handle returned for each table is sent back with its entries. Streams beyond the table
    // limit get no queue, and ScanVobu skips their packs.
    for (int a = 0; a < audioStreams && a < kMaxAudioTables; ++a)
        m_audioTable.push_back(m_out->SendInfo(m_out, 0, bsinfo::kAudioTable, nullptr, 0));
    for (int s = 0; s < subpicStreams && s < kMaxSubpicTables; ++s)
        m_subpicTable.push_back(m_out->SendInfo(m_out, 0, bsinfo::kSubpicTable, nullptr, 0));
    m_audioPacks.resize(m_audioTable.size());
    m_audioPending.resize(m_audioTable.size());
}

bool DvdNavWriter::Write(const uint8_t* data, size_t n)
{
    // Finish passes the leftover bytes here even when there are none, so an empty write counts as
    // success.
    if (n == 0)
        return true;
    if (m_out->Write(m_out, data, static_cast<unsigned>(n)) != n) {
        m_error = StreamWriteError(m_out, "The output could not be written", "The output could not be written.");
        return false;
    }
    m_partBytes += static_cast<int64_t>(n);
    return true;
}

bool DvdNavWriter::Feed(const uint8_t* data, size_t n)
{
    while (n > 0) {
        // Take no more than completes the current pack; the rest goes round the loop again. Input
        // may therefore be split at any byte.
        const size_t take = std::min(n, static_cast<size_t>(kPackSize) - m_partial.size());
        m_partial.insert(m_partial.end(), data, data + take);
        data += take;
        n -= take;
        if (m_partial.size() == static_cast<size_t>(kPackSize)) {
            const bool ok = Sector(m_partial.data());
            m_partial.clear();
            if (!ok)
                return false;
        }
    }
    return true;
}

// LPCM packets as the multiplexer stamps them carry a frame count and a first-frame
// pointer that do not match their bytes, so authoring tools see audio time running
// backwards. Both are set again here from the bytes: LPCM frames last 1/600 s, the packet
// time is that of the first frame starting in it.
void DvdNavWriter::MendLpcmTimes(uint8_t* s)
{
    if (!StartCode(s, 0xBA))
        return;
    // The pack header is 14 bytes plus the stuffing bytes counted in the low three bits of its
    // last byte.
    int p = 14 + (s[13] & 7);
    while (p + 9 <= kPackSize && s[p] == 0 && s[p + 1] == 0 && s[p + 2] == 1) {
        const int len = (s[p + 4] << 8) | s[p + 5];
        const int next = p + 6 + len;
        if (next > kPackSize)
            return;
        const int payload = p + 9 + s[p + 8];
        // Seven bytes of sub-stream header precede the samples, the sub-stream id first; the id's
        // low bits choose one of the eight tracks.
        if (s[p + 3] == 0xBD && payload + 7 <= next && s[payload] >= 0xA0 && s[payload] <= 0xA7) {
            LpcmTrack& t = m_lpcm[s[payload] - 0xA0];
            const uint8_t format = s[payload + 5];
            const int rate = (format & 0x30) == 0x10 ? 96000 : 48000;
            const int channels = (format & 7) + 1;
            const int bits = 16 + 4 * ((format >> 6) & 3);
            const int64_t bytesPerSecond = int64_t(rate) * channels * bits / 8;
            // For 48 kHz, two channels and 16 bits, this is 192000 bytes per second and 320 bytes
            // per frame.
            const int64_t frameBytes = bytesPerSecond / 600;
            const int bytes = next - (payload + 7);
            const bool hasPts = (s[p + 7] & 0x80) != 0;
            // The first time stamp seen on a track becomes the origin for all its later ones.
            if (t.start < 0 && hasPts)
                t.start = PesPts(s + p + 9);
            // Bytes left over from a frame begun in an earlier packet. With 320-byte frames and
            // 2010 bytes already counted, 90 bytes of a frame are done, so the next one starts at
            // offset 230. The outer remainder turns a full 320 into 0 when the packet begins on a
            // frame boundary.
            const int64_t first = (frameBytes - t.bytes % frameBytes) % frameBytes;
            // Without a time stamp the packet announces no frame start.
            const int frames =
                hasPts && first < bytes ? static_cast<int>(1 + (bytes - 1 - first) / frameBytes) : 0;
            s[payload + 1] = static_cast<uint8_t>(frames);
            // The pointer counts from its own low byte, and the samples begin four bytes after
            // that, so offset 230 is stored as 234.
            const int pointer = frames > 0 ? static_cast<int>(first) + 4 : 0;
            s[payload + 2] = static_cast<uint8_t>(pointer >> 8);
            s[payload + 3] = static_cast<uint8_t>(pointer);
            if (hasPts && t.start >= 0 && frames > 0) {
                // Continuing the example, 2010 + 230 = 2240 bytes are 7 frames, or 1050 ticks
                // after the origin.
                const int64_t pts = t.start + (t.bytes + first) * 90000 / bytesPerSecond;
                uint8_t* q = s + p + 9;
                // Keep the upper four bits of the first byte, and set the marker bits that PesPts
                // skips.
                q[0] = static_cast<uint8_t>((q[0] & 0xF0) | ((pts >> 29) & 0x0E) | 1);
                q[1] = static_cast<uint8_t>(pts >> 22);
                q[2] = static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1);
                q[3] = static_cast<uint8_t>(pts >> 7);
                q[4] = static_cast<uint8_t>(((pts << 1) & 0xFE) | 1);
            }
            // Counted for packets without a time stamp too, or the frame positions of all later
            // packets would shift.
            t.bytes += bytes;
        }
        p = next;
    }
}

bool DvdNavWriter::Sector(uint8_t* s)
{
    // Comes before buffering, so that ScanVobu matches audio by the corrected times.
    MendLpcmTimes(s);
    if (!m_navigation) {
        if (!Write(s, kPackSize))
            return false;
        ++m_partSector;
        return true;
    }
    // A navigation pack both ends the VOBU being held and starts the next. Packs arriving before
    // the first one belong to no VOBU and are written straight away.
    if (IsNavPack(s)) {
        if (m_open && !CloseVobu())
            return false;
        m_vobu.assign(s, s + kPackSize);
        m_open = true;
        return true;
    }
    if (m_open) {
        m_vobu.insert(m_vobu.end(), s, s + kPackSize);
        return true;
    }
    if (!Write(s, kPackSize))
        return false;
    ++m_partSector;
    return true;
}

// Answers waiting VOBUs in order, each with the distance in sectors from its navigation pack to
// the first queued audio pack not earlier than its start. For a VOBU at sector 100 starting at
// 90000, packs at sector 98 with time 88000 and sector 103 with time 90500 give 3. If nothing fits
// yet, that VOBU and those behind it keep waiting, unless final is set, which sends 0.
void DvdNavWriter::SendAudioSync(int stream, bool final)
{
    auto& pending = m_audioPending[static_cast<size_t>(stream)];
    auto& packs = m_audioPacks[static_cast<size_t>(stream)];
    while (!pending.empty()) {
        const PendingSync p = pending.front();
        int value = 0;
        bool found = false;
        for (const AudioPack& a : packs) {
            if (a.pts >= p.start) {
                value = a.sector - p.navSector;
                found = true;
                break;
            }
        }
        if (!found && !final)
            return;
        int entry[2] = {m_audioTable[static_cast<size_t>(stream)], value};
        m_out->SendInfo(m_out, 0, bsinfo::kAudioEntry, entry, sizeof entry);
        pending.pop_front();
    }
    // Packs older than every VOBU still waiting are of no more use.
    while (packs.size() > 1 && pending.empty() && packs.size() > 64)
        packs.pop_front();
}

bool DvdNavWriter::CloseVobu()
{
    m_open = false;
    const int sectors = static_cast<int>(m_vobu.size() / kPackSize);

    // A VOBU that would pass the part limit starts the next part.
    if (m_partLimit > 0 && m_partBytes > 0 && m_partBytes + static_cast<int64_t>(m_vobu.size()) > m_partLimit) {
        int end = static_cast<int>(m_lastEnd);
        m_out->SendInfo(m_out, 0, bsinfo::kNavEnd, &end, 4);
        // Asking for the part index on both sides of the request shows whether the stream really
        // moved on; if not, sector and byte counts simply continue.
        int before = -1;
        int after = -1;
        m_out->SendInfo(m_out, 0, bsinfo::kPartIndex, &before, 4);
        m_out->SendInfo(m_out, 0, bsinfo::kNextPart, nullptr, 0);
        m_out->SendInfo(m_out, 0, bsinfo::kPartIndex, &after, 4);
        if (after != before) {
            // Waiting VOBUs hold sector numbers of the finished part, which cannot be compared
            // with packs of the new one, so they are answered now.
            for (size_t a = 0; a < m_audioPending.size(); ++a)
                SendAudioSync(static_cast<int>(a), true);
            for (auto& packs : m_audioPacks)
                packs.clear();
            m_partSector = 0;
            m_partBytes = 0;
            m_lastSubpicSector = -1;
        }
    }

    // Must follow the split, since it stamps the sector within the part, and precede the write,
    // since it changes the buffered pack in place.
    ScanVobu(m_vobu.data());
    if (!Write(m_vobu.data(), m_vobu.size()))
        return false;
    m_partSector += sectors;
    return true;
}

void DvdNavWriter::ScanVobu(uint8_t* nav)
{
    const int sectors = static_cast<int>(m_vobu.size() / kPackSize);
    const int navSector = m_partSector;
    // Taken before the scan, so the sub-picture entry points to a pack from before this VOBU.
    const int subpicBefore = m_lastSubpicSector;

    std::vector<Picture> pictures;
    int64_t firstVideoPts = -1;
    int lastVideoSector = -1;
    // Start code search over the video payload, carried across packets.
    uint32_t code = 0xFFFFFFFF;
    int history[5] = {-1, -1, -1, -1, -1}; // sectors of the last bytes
    int headerBytesWanted = 0;
    uint8_t header[2] = {0, 0};
    // Pictures before the sequence end code, when the VOBU holds one.
    int picturesBeforeEnd = -1;

    // Pack 0 is the navigation pack itself.
    for (int k = 1; k < sectors; ++k) {
        const uint8_t* s = nav + static_cast<size_t>(k) * kPackSize;
        if (!StartCode(s, 0xBA))
            continue;
        int p = 14 + (s[13] & 7);
        while (p + 9 <= kPackSize && s[p] == 0 && s[p + 1] == 0 && s[p + 2] == 1) {
            const uint8_t id = s[p + 3];
            const int len = (s[p + 4] << 8) | s[p + 5];
            const int next = p + 6 + len;
            if (next > kPackSize)
                break;
            const bool pes = id == 0xE0 || (id >= 0xC0 && id <= 0xC7) || id == 0xBD;
            if (pes) {
                const bool hasPts = (s[p + 7] & 0x80) != 0;
                const int64_t pts = hasPts ? PesPts(s + p + 9) : -1;
                const int payload = p + 9 + s[p + 8];
                if (id == 0xE0) {
                    if (firstVideoPts < 0 && hasPts)
                        firstVideoPts = pts;
                    lastVideoSector = k;
                    for (int i = payload; i < next; ++i) {
                        const uint8_t b = s[i];
                        if (headerBytesWanted > 0) {
                            // The two bytes after a picture start code hold a 10-bit temporal
                            // reference and a 3-bit type. Bytes 0x00 0x88 give reference 2 and
                            // type 1, an intra picture.
                            header[2 - headerBytesWanted] = b;
                            if (--headerBytesWanted == 0 && !pictures.empty()) {
                                pictures.back().temporalRef = (header[0] << 2) | (header[1] >> 6);
                                pictures.back().type = (header[1] >> 3) & 7;
                            }
                        }
                        code = (code << 8) | b;
                        for (int h = 4; h > 0; --h)
                            history[h] = history[h - 1];
                        history[0] = k;
                        // Only picture, sequence, group and sequence end codes close a picture;
                        // slice and extension codes are part of it. By now history[0] to
                        // history[3] cover the start code itself, so history[4] is the sector of
                        // the byte before it, even when the code straddles two packs.
                        if ((code & 0xFFFFFF00) == 0x00000100 && (b == 0x00 || b == 0xB3 || b == 0xB8 || b == 0xB7)) {
                            // The picture before ends with the byte before this start code.
                            if (!pictures.empty() && pictures.back().endSector < 0)
                                pictures.back().endSector = history[4] >= 0 ? history[4] : k;
                            if (b == 0x00) {
                                pictures.emplace_back();
                                headerBytesWanted = 2;
                            } else if (b == 0xB7) {
                                picturesBeforeEnd = static_cast<int>(pictures.size());
                            }
                        }
                    }
                } else {
                    // MPEG, LPCM and AC-3 ids all map to the same stream numbers, which index the
                    // audio queues.
                    int stream = -1;
                    if (id >= 0xC0 && id <= 0xC7)
                        stream = id - 0xC0;
                    else if (payload < next && s[payload] >= 0xA0 && s[payload] <= 0xA7)
                        stream = s[payload] - 0xA0;
                    else if (payload < next && s[payload] >= 0x80 && s[payload] <= 0x87)
                        stream = s[payload] - 0x80;
                    else if (payload < next && s[payload] >= 0x20 && s[payload] <= 0x3F && hasPts)
                        m_lastSubpicSector = navSector + k;
                    if (stream >= 0 && hasPts && stream < static_cast<int>(m_audioPacks.size()))
                        m_audioPacks[static_cast<size_t>(stream)].push_back({navSector + k, pts});
                }
            }
            p = next;
        }
    }
    if (!pictures.empty() && pictures.back().endSector < 0)
        pictures.back().endSector = lastVideoSector;

    // A VOBU without pictures gets zero length at the end of the previous one.
    int64_t start = m_lastEnd;
    int64_t end = m_lastEnd;
    if (firstVideoPts >= 0 && !pictures.empty()) {
        // The first coded picture need not be shown first. At 3003 ticks per picture, time 18018
        // with temporal reference 2 gives a start of 12012, and 15 pictures give an end of 57057.
        start = firstVideoPts - pictures.front().temporalRef * m_period90;
        end = start + static_cast<int64_t>(pictures.size()) * m_period90;
    }
    if (m_firstStart < 0 && !pictures.empty())
        m_firstStart = start;
    if (m_cellStart < 0)
        m_cellStart = start;

    Put32(nav + kPciLbn, static_cast<uint32_t>(navSector));
    Put32(nav + kPciVobuStartPtm, static_cast<uint32_t>(start));
    Put32(nav + kPciVobuEndPtm, static_cast<uint32_t>(end));
    if (picturesBeforeEnd >= 0)
        Put32(nav + kPciSequenceEndPtm, static_cast<uint32_t>(start + picturesBeforeEnd * m_period90));
    PutElapsed(nav + kPciCellElapsed, start - m_cellStart, m_period90, m_ntsc);
    Put32(nav + kDsiScr, static_cast<uint32_t>(PackScr(nav)));
    Put32(nav + kDsiLbn, static_cast<uint32_t>(navSector));
    Put32(nav + kDsiVobuEnd, static_cast<uint32_t>(sectors - 1));
    int refs = 0;
    for (const Picture& pic : pictures) {
        if (refs == 3)
            break;
        if (pic.type == 1 || pic.type == 2)
            Put32(nav + kDsiRefEnd1 + 4 * refs++, static_cast<uint32_t>(std::max(pic.endSector, 0)));
    }
    Put16(nav + kDsiVobId, static_cast<uint16_t>(m_vobId));
    nav[kDsiCellId] = 1;
    PutElapsed(nav + kDsiCellElapsed, start - m_cellStart, m_period90, m_ntsc);
    Put32(nav + kDsiVobVideoStart, static_cast<uint32_t>(std::max<int64_t>(m_firstStart, 0)));

    int vobu[3] = {navSector, static_cast<int>(end - start), pictures.empty() ? 0 : 1};
    m_out->SendInfo(m_out, 0, bsinfo::kNavVobu, vobu, sizeof vobu);
    for (size_t a = 0; a < m_audioTable.size(); ++a) {
        // Queue this VOBU before trying to answer, since its own audio may already have been
        // scanned.
        m_audioPending[a].push_back({navSector, start});
        SendAudioSync(static_cast<int>(a), false);
    }
    for (const int table : m_subpicTable) {
        int entry[2] = {table, subpicBefore >= 0 ? subpicBefore : navSector};
        m_out->SendInfo(m_out, 0, bsinfo::kSubpicEntry, entry, sizeof entry);
    }
    if (!pictures.empty())
        m_lastEnd = end;
    ++m_vobus;
}

bool DvdNavWriter::Finish()
{
    if (!m_navigation) {
        const bool ok = Write(m_partial.data(), m_partial.size());
        m_partial.clear();
        return ok;
    }
    // The last VOBU has no following navigation pack to close it. It must be scanned before the
    // audio queues are flushed, because the scan adds to both.
    if (m_open && !CloseVobu())
        return false;
    for (size_t a = 0; a < m_audioPending.size(); ++a)
        SendAudioSync(static_cast<int>(a), true);
    const bool ok = Write(m_partial.data(), m_partial.size());
    m_partial.clear();
    int end = static_cast<int>(m_lastEnd);
    m_out->SendInfo(m_out, 0, bsinfo::kNavEnd, &end, 4);
    return ok;
}

} // namespace mcodec
