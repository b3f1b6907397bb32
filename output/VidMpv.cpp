/*
 * Cuts an MPEG video elementary stream into pictures and passes each on with a timing record. Open
 * resets all parsing state, then each EncodeNext gathers one unit in m_unit: the headers before a
 * picture, the picture itself and everything up to the next header or picture. The start code that
 * ends a unit is already read by then, so it waits in m_pending to begin the next one.
 * ComputeTimes derives the times from the picture counters, which advance after it has run.
 */
#include "output/VidMpv.h"

#include "output/MpegPictureScan.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// A coded picture of more than this is taken for a damaged file.
constexpr size_t kMaxUnit = 4u << 20;

int64_t PeriodOfRateCode(int code)
{
    // Ticks of a 27 MHz clock per frame: code 3, 25 frames a second, gives 27,000,000 / 25 =
    // 1,080,000. The answer 0 for other codes means no usable rate.
    static const int64_t kPeriods[9] = {0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000};
    return code >= 1 && code <= 8 ? kPeriods[code] : 0;
}

} // namespace

CVidMpv::~CVidMpv()
{
    Close();
}

int CVidMpv::Open()
{
    Close();
    m_read = 0;
    m_size = 0;
    m_sinceGop = 0;
    m_pictures = 0;
    m_progressive = false;
    m_fieldMode = 3;
    m_mpeg2 = false;
    m_pending = -1;
    m_period = 0;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0)
        m_size = st.st_size;
    m_file = std::fopen(m_path.c_str(), "rbe");
    if (m_file)
        std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    return m_file != nullptr;
}

void CVidMpv::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

int CVidMpv::GetPercent()
{
    return m_size > 0 ? static_cast<int>(m_read * 100 / m_size) : 0;
}

int CVidMpv::NextByte()
{
    const int c = m_file ? std::getc(m_file) : EOF;
    if (c == EOF)
        return -1;
    ++m_read;
    return c;
}

int CVidMpv::CopyToStartCode()
{
    // Starts with all bits set, so that a start code needs four bytes read by this call. The bytes
    // 00 00 01 B3 make last 0x000001B3 and return 0xB3.
    uint32_t last = 0xFFFFFFFF;
    for (;;) {
        // An oversized unit ends with -1 just like the end of the file; EncodeNext tells them
        // apart by the unit's size.
        if (m_unit.size() > kMaxUnit)
            return -1;
        const int c = NextByte();
        if (c < 0)
            return -1;
        m_unit.push_back(static_cast<uint8_t>(c));
        last = (last << 8) | static_cast<uint32_t>(c);
        if ((last & 0xFFFFFF00) == 0x00000100 && m_unit.size() >= 4)
            return static_cast<int>(last & 0xFF);
    }
}

int CVidMpv::CopyUntil(std::initializer_list<int> codes)
{
    for (;;) {
        const int c = CopyToStartCode();
        if (c < 0)
            return -1;
        if (std::find(codes.begin(), codes.end(), c) != codes.end())
            return c;
    }
}

bool CVidMpv::ReadBytes(uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i) {
        const int c = NextByte();
        if (c < 0)
            return false;
        p[i] = static_cast<uint8_t>(c);
        m_unit.push_back(p[i]);
    }
    return true;
}

CVidMpv::Times CVidMpv::ComputeTimes(int tr) const
{
    const int64_t P = m_period;
    const int64_t n = m_pictures;
    // The picture's place in display order: pictures before this group plus the temporal
    // reference. With n = 15, three of them in this group, and tr = 5, d is 17.
    const int64_t d = n - m_sinceGop + tr;
    // Evenly spaced pictures. Display runs one period behind decoding, so a first picture with tr
    // = 2 decodes at 0 and shows at 3 P.
    if (m_fieldMode == 3)
        return {n * P, (d + 1) * P, P * tr};
    // Repeated fields make pictures alternate between a short time A and a long time B, a pair
    // lasting S. R tells that the even pictures in display order are the long ones. For interlaced
    // video at P = 900900 with R set, the first three show at P, 2.5 P and 3.5 P.
    const int64_t C = m_progressive ? P : P / 2;
    const int64_t A = m_progressive ? 2 * P : P;
    const int64_t B = m_progressive ? 3 * P : P + P / 2;
    const int64_t S = A + B;
    const bool R = m_fieldMode == 2 || m_fieldMode == 5;
    int64_t dts = (n / 2) * S;
    if (n % 2 != 0)
        dts += R ? A : B;
    if (!R && n > 0)
        dts -= C;
    int64_t pts = (d / 2) * S + A;
    if (d % 2 != 0)
        pts += R ? B : A;
    int64_t delay = (tr / 2) * S;
    if (tr % 2 != 0)
        delay += R ? B : A;
    return {dts, pts, delay};
}

int CVidMpv::EncodeNext()
{
    m_unit.clear();
    int code;
    if (m_pending >= 0) {
        // The previous call read this start code but cut it from its unit, so it is put back here.
        const uint8_t sc[4] = {0, 0, 1, static_cast<uint8_t>(m_pending)};
        m_unit.assign(sc, sc + 4);
        code = m_pending;
        m_pending = -1;
    } else {
        code = CopyToStartCode();
    }
    uint16_t flags = 0;
    long headerPos = -1;
    long picturePos = -1;
    int tr = 0;
    int type = 0;
    while (code >= 0 && picturePos < 0) {
        const long at = static_cast<long>(m_unit.size()) - 4;
        if (code == 0xB3) {
            if (headerPos < 0)
                headerPos = at;
            flags |= 1;
            uint8_t b[4];
            // The rate is read until a valid one is found; later sequence headers are copied
            // without being read.
            if (m_period == 0 && ReadBytes(b, 4))
                m_period = PeriodOfRateCode(CMpegPictureScan::SequenceRateCode(b));
        } else if (code == 0xB5) {
            m_mpeg2 = true;
            uint8_t b[2];
            // Extension 1 is the sequence extension; this bit marks a sequence of progressive
            // frames only.
            if (ReadBytes(b, 2) && (b[0] >> 4) == 1 && (b[1] & 0x08))
                m_progressive = true;
        } else if (code == 0xB8) {
            m_sinceGop = 0;
            if (headerPos < 0)
                headerPos = at;
            flags |= 2;
        } else if (code == 0x00) {
            picturePos = at;
            uint8_t b[2] = {0, 0};
            ReadBytes(b, 2);
            // Ten bits of temporal reference, then three of picture type: the bytes 00 8F give tr
            // = 2 and type 1, an intra picture.
            tr = (b[0] << 2) | (b[1] >> 6);
            type = (b[1] >> 3) & 7;
            break;
        }
        code = CopyToStartCode();
    }
    // The end of the file before any picture: nothing more to send.
    if (picturePos < 0)
        return m_unit.size() > kMaxUnit ? 1 : -1;
    // Without a frame rate no picture can be timed.
    if (m_period == 0) {
        m_failure = "The video file " + m_path + " has a picture before its sequence header.";
        return 1;
    }

    bool atEnd = false;
    if (m_mpeg2) {
        if (CopyUntil({0xB5}) < 0) {
            atEnd = true;
        } else {
            uint8_t b[4];
            if (!ReadBytes(b, 4)) {
                atEnd = true;
            } else {
                const uint32_t word = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
                const int structure = (word >> 8) & 3;
                // The first picture that repeats a field switches the timing from even to
                // alternating, and the mode then stays until the next Open. In interlaced video,
                // an odd display place picks mode 1, an even one mode 2.
                if ((word & 2) && m_fieldMode == 3) {
                    const int display = m_pictures - m_sinceGop + tr;
                    m_fieldMode = m_progressive ? 4 + static_cast<int>((word >> 7) & 1) : (display % 2 != 0 ? 1 : 2);
                }
                // A field picture is followed by its second field, which has a picture header of
                // its own. Copying past that header keeps both fields in one unit and one record.
                if (structure != 3 && CopyUntil({0x00}) < 0)
                    atEnd = true;
            }
        }
    }
    if (!atEnd) {
        const int next = CopyUntil({0xB3, 0xB8, 0x00});
        if (next >= 0) {
            m_pending = next;
            // Drops the next unit's start code, now held in m_pending.
            m_unit.resize(m_unit.size() - 4);
        }
    }
    if (m_unit.size() > kMaxUnit) {
        m_failure = "The video file " + m_path + " holds a picture too large to be read.";
        return 1;
    }
    // The last picture of the file ends with the file: it is sent like the others.
    const Times t = ComputeTimes(tr);
    mcodec::PictureRecord rec{};
    rec.bytes = static_cast<uint32_t>(m_unit.size());
    rec.pictureType = static_cast<uint16_t>(type);
    rec.flags = flags;
    // The distance back from the picture header to the first sequence or group header, capped to
    // fit 16 bits; 0 when there is none.
    rec.headerOffset = headerPos >= 0 ? static_cast<uint16_t>(std::min<long>(picturePos - headerPos, 0xFFFF)) : 0;
    rec.firstDelay = (flags & 2) ? static_cast<uint32_t>(t.delay) : 0;
    rec.dts = t.dts;
    rec.pts = t.pts;
    ++m_pictures;
    ++m_sinceGop;
    if (!m_out || m_out->Write(m_out, m_unit.data(), rec.bytes) != rec.bytes) {
        m_failure = "The video file " + m_path + " could not be passed on to the multiplexer.";
        return 1;
    }
    return m_out->SendInfo(m_out, 0, bsinfo::kPicture, &rec, sizeof rec) < 0 ? 1 : 0;
}
