/*
 * Counts the coded pictures of an MPEG video without decoding it, from a file or from memory. Scan
 * looks at the first four bytes: a pack start code means a program stream, whose packets
 * ScanProgram takes apart, and anything else is read as a bare video stream. Both ways feed the
 * video bytes one by one to VideoCounter, which updates the shared Summary. Pictures count from
 * the first valid sequence header on, so a stream without one adds none.
 */
#include "output/MpegPictureScan.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kPackStart = 0xBA;
constexpr int kSequenceHeader = 0xB3;
constexpr int kPicture = 0x00;

// Bytes pulled in blocks from a file or from memory.
class Reader {
public:
    using Fill = std::function<size_t(uint8_t*, size_t)>;
    explicit Reader(Fill fill) : m_fill(std::move(fill)), m_block(1 << 16) {}

    // The next byte, or -1 at the end.
    int Next()
    {
        if (m_at == m_end && !Refill())
            return -1;
        return m_block[m_at++];
    }
    // Passes over n bytes; false when the end came first.
    bool Skip(int64_t n)
    {
        while (n > 0) {
            if (m_at == m_end && !Refill())
                return false;
            const size_t step = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(m_end - m_at)));
            m_at += step;
            n -= static_cast<int64_t>(step);
        }
        return true;
    }
private:
    bool Refill()
    {
        m_at = 0;
        m_end = m_fill(m_block.data(), m_block.size());
        return m_end > 0;
    }

    Fill m_fill;
    std::vector<uint8_t> m_block;
    size_t m_at = 0;
    size_t m_end = 0;
};

// The start codes of a video elementary stream, fed in pieces of any length.
class VideoCounter {
public:
    explicit VideoCounter(CMpegPictureScan::Summary& summary) : m_summary(summary) {}

    // Keeps its state between calls, so a start code or header split over two packets is still
    // found. 00 00 01 B3 makes m_last 0x000001B3, which passes the mask, and the next four bytes
    // go to m_fields.
    void Feed(int c)
    {
        if (m_fieldsWanted > 0) {
            m_fields[4 - m_fieldsWanted] = static_cast<uint8_t>(c);
            if (--m_fieldsWanted == 0 && CMpegPictureScan::SequenceRateCode(m_fields) != 0)
                m_summary.sequenceHeader = true;
        }
        m_last = (m_last << 8) | static_cast<uint32_t>(c);
        if ((m_last & 0xFFFFFF00u) != 0x00000100u)
            return;
        const int code = static_cast<int>(m_last & 0xFF);
        m_last = 0xFFFFFFFFu; // the code's last byte starts no other code
        if (code == kSequenceHeader)
            m_fieldsWanted = 4;
        else if (code == kPicture && m_summary.sequenceHeader)
            ++m_summary.pictures;
    }

private:
    CMpegPictureScan::Summary& m_summary;
    uint32_t m_last = 0xFFFFFFFFu;
    uint8_t m_fields[4] = {};
    int m_fieldsWanted = 0;
};

// The next start code's last byte, or -1 at the end.
int NextStartCode(Reader& in)
{
    uint32_t last = 0xFFFFFFFFu;
    for (;;) {
        const int c = in.Next();
        if (c < 0)
            return -1;
        last = (last << 8) | static_cast<uint32_t>(c);
        if ((last & 0xFFFFFF00u) == 0x00000100u)
            return c;
    }
}

// The header of a video PES packet after its length: the bytes it took, or -1 when the
// packet ends first.
int PesHeaderBytes(Reader& in, int length)
{
    // used counts the bytes taken, and next refuses to read past the packet's length, so a broken
    // header cannot eat into the following packet.
    int used = 0;
    const auto next = [&] {
        if (used >= length)
            return -1;
        ++used;
        return in.Next();
    };
    int c = next();
    if (c < 0)
        return -1;
    if ((c >> 6) == 2) { // MPEG-2: flags, then the header data length
        if (next() < 0)
            return -1;
        const int data = next();
        if (data < 0 || used + data > length || !in.Skip(data))
            return -1;
        // A first byte of 0x80, a flags byte and a data length of 5 give 3 + 5 = 8 header bytes.
        return used + data;
    }
    // MPEG-1: stuffing, the buffer size, then the time stamps.
    for (int stuffing = 0; c == 0xFF && stuffing < 16; ++stuffing)
        c = next();
    if (c >= 0 && (c >> 6) == 1) {
        if (next() < 0)
            return -1;
        c = next();
    }
    if (c < 0)
        return -1;
    // The first stamp byte is already read: 2 in its high bits means one stamp of 5 bytes, leaving
    // 4, and 3 means two stamps, leaving 9. Other values are taken as no stamps.
    const int stamps = (c >> 4) == 2 ? 4 : (c >> 4) == 3 ? 9 : 0;
    if (used + stamps > length || !in.Skip(stamps))
        return -1;
    return used + stamps;
}

void ScanProgram(Reader& in, CMpegPictureScan::Summary& summary)
{
    VideoCounter video(summary);
    int videoId = -1;
    // Scan has already consumed the first pack start code, so the loop begins as if NextStartCode
    // had just returned it.
    for (int code = kPackStart; code >= 0; code = NextStartCode(in)) {
        if (code == kPackStart) {
            const int first = in.Next();
            if (first < 0)
                return;
            if ((first >> 6) == 1) { // MPEG-2: nine more bytes, the last giving the stuffing
                if (!in.Skip(8))
                    return;
                const int last = in.Next();
                if (last < 0 || !in.Skip(last & 7))
                    return;
            } else if (!in.Skip(7)) {
                return;
            }
            continue;
        }
        if (code < 0xBB)
            continue; // the end code, or bytes that are no packet: on to the next code
        const int high = in.Next();
        const int low = in.Next();
        if (high < 0 || low < 0)
            return;
        const int length = (high << 8) | low;
        // The first video stream met is the one counted; packets of others are passed over by
        // their length, so bytes inside them are not mistaken for start codes.
        const bool isVideo = (code & 0xF0) == 0xE0 && (videoId < 0 || videoId == code);
        if (!isVideo) {
            if (!in.Skip(length))
                return;
            continue;
        }
        videoId = code;
        const int header = PesHeaderBytes(in, length);
        // The packet's length is no longer relied on; the search for the next start code resumes
        // where the header broke off.
        if (header < 0)
            continue;
        for (int i = header; i < length; ++i) {
            const int c = in.Next();
            if (c < 0)
                return;
            video.Feed(c);
        }
    }
}

void ScanElementary(Reader& in, const uint8_t* lead, size_t leadSize, CMpegPictureScan::Summary& summary)
{
    VideoCounter video(summary);
    // Scan took these bytes to detect the type; they may hold the start of the first header, so
    // they are fed first.
    for (size_t i = 0; i < leadSize; ++i)
        video.Feed(lead[i]);
    for (int c = in.Next(); c >= 0; c = in.Next())
        video.Feed(c);
}

CMpegPictureScan::Summary Scan(Reader::Fill fill)
{
    CMpegPictureScan::Summary summary;
    summary.opened = true;
    Reader in(std::move(fill));
    uint8_t lead[4];
    size_t leadSize = 0;
    for (int c; leadSize < sizeof lead && (c = in.Next()) >= 0;)
        lead[leadSize++] = static_cast<uint8_t>(c);
    static const uint8_t kPack[4] = {0, 0, 1, kPackStart};
    // Fewer than four bytes cannot be a pack start code and go the elementary way.
    summary.program = leadSize == 4 && std::memcmp(lead, kPack, 4) == 0;
    if (summary.program)
        ScanProgram(in, summary);
    else
        ScanElementary(in, lead, leadSize, summary);
    return summary;
}

} // namespace

// Unpacks 12 bits of width, 12 of height and the frame rate code, returning 0 when a size is zero
// or the code is outside 1 to 8. The bytes 16 01 20 13 (hex) give 352x288 with code 3.
int CMpegPictureScan::SequenceRateCode(const uint8_t* f)
{
    const int width = (f[0] << 4) | (f[1] >> 4);
    const int height = ((f[1] & 0x0F) << 8) | f[2];
    const int rate = f[3] & 0x0F;
    return width > 0 && height > 0 && rate >= 1 && rate <= 8 ? rate : 0;
}

CMpegPictureScan::Summary CMpegPictureScan::ScanFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Summary{};
    Summary summary = Scan([&file](uint8_t* p, size_t n) {
        const qint64 got = file.read(reinterpret_cast<char*>(p), static_cast<qint64>(n));
        // A read error, reported as -1, is treated as the end of the file, so the counts up to
        // there are kept.
        return got > 0 ? static_cast<size_t>(got) : size_t{0};
    });
    summary.bytes = file.size();
    return summary;
}

CMpegPictureScan::Summary CMpegPictureScan::ScanBytes(const uint8_t* data, size_t size)
{
    size_t at = 0;
    Summary summary = Scan([&](uint8_t* p, size_t n) {
        const size_t step = std::min(n, size - at);
        if (step > 0)
            std::memcpy(p, data + at, step);
        at += step;
        return step;
    });
    summary.bytes = static_cast<int64_t>(size);
    return summary;
}
