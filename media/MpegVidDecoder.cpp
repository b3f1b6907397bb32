/*
 * Decodes MPEG files through a CFfVideoReader and hands out bottom-up frames, together with the
 * aspect ratio stated in the stream. Open settles the delivered size and frame count first, since
 * the range check in MoveTo and the buffer size in GetFrame depend on them. Requests by time are
 * turned into an index and then share MoveTo with requests by index. m_last follows the reader and
 * m_converted follows the holder, and a value of -1 in either means nothing there can be reused.
 */
#include "media/MpegVidDecoder.h"

#include "util/PathUtil.h"

#include <cstring>

PLMpgVidDecoder::~PLMpgVidDecoder() { Close(); }

void PLMpgVidDecoder::Close()
{
    m_reader.Close();
    m_holder.clear();
    m_holder.shrink_to_fit();
    m_frames = false;
    m_last = -1;
    m_converted = -1;
    m_frameCount = 0;
    m_aspectCode = -1;
    m_mpeg2 = m_halfSize = false;
    m_stats = {};
    SetBmpInfo(0, 0, 0, {}, false, false);
}

void PLMpgVidDecoder::Open(PLDataSource& src)
{
    Close();
    const QString path = src.GetName();
    if (path.isEmpty())
        throw PLTextException(PL_ERRBAD_INPUT, "Empty Filename");
    if (!CanOpenFile(path))
        throw PLTextException(PL_ERRDECODER, "McMpeg cannot open");

    // The reader needs the requested size before it opens the file, because its choice of
    // half-size decoding depends on it.
    m_reader.SetRequestedSize(m_requestedWidth, m_requestedHeight);
    const CFfVideoReader::OpenResult r = m_reader.Open(path);
    if (r == CFfVideoReader::OpenResult::CannotOpen || r == CFfVideoReader::OpenResult::NoFrames) {
        m_reader.Close();
        throw PLTextException(PL_ERRDECODER, "McMpeg cannot open");
    }
    int w = m_reader.Width(), h = m_reader.Height();
    if (m_reader.HasVideo()) {
        // The reader decodes at half size when the requested size fits in it.
        if (m_reader.IsHalfSize()) {
            w /= 2;
            h /= 2;
            m_halfSize = true;
        }
        m_frames = m_renderFrames;
        if (m_frames)
            PLDeliveredSize(w, h, 0, 0, &w, &h);
        m_frameCount = m_reader.FrameCount();
        m_mpeg2 = m_reader.IsMpeg2();
        // Other codecs keep the code at -1, for which GetAspectRatio reports 0 by 0.
        if (m_mpeg2 || m_reader.IsMpeg1())
            m_aspectCode = FindSequenceAspectCode(m_reader.FirstPacket());
    }
    SetBmpInfo(w, h, 32, {}, false, false);
}

bool PLMpgVidDecoder::MoveTo(int index)
{
    if (!m_frames || index < 0 || index >= m_frameCount)
        return false;
    bool ok = true;
    const int ahead = index - m_last;
    // With m_last at 20, frame 25 takes five steps and frame 20 itself takes none, while frame 30
    // or any earlier one is sought.
    if (m_last > 0 && ahead >= 0 && ahead <= 9) {
        for (int i = 0; i < ahead && ok; ++i) {
            ok = m_reader.Next();
            ++m_stats.steps;
        }
    } else {
        ok = m_reader.SeekToIndex(index);
        ++m_stats.seeks;
    }
    // After a failure the reader's position can't be relied on, so -1 makes the next request seek
    // instead of counting steps from a wrong frame.
    m_last = ok ? index : -1;
    return ok;
}

const uint8_t* PLMpgVidDecoder::GetFrame(int index, int* stride)
{
    if (!MoveTo(index))
        return nullptr;
    if (m_converted != index) {
        if (m_holder.empty())
            m_holder.assign(size_t(m_width) * size_t(m_height) * 4 + CFfVideoReader::kConvertSlack, 0);
        // Cleared before converting, since a failed conversion may leave the holder partly
        // overwritten and its old index must not vouch for it.
        m_converted = -1;
        if (!m_reader.ConvertDirect(m_holder.data(), -m_width * 4, m_width, m_height)) {
            m_last = -1;
            return nullptr;
        }
        m_converted = index;
    }
    // The minus sign marks rows stored bottom-up, while the pointer is still the start of the
    // block. At 320 by 240 the top row begins 239 * 1280 = 305920 bytes in.
    if (stride)
        *stride = -m_width * 4;
    return m_holder.data();
}

const uint8_t* PLMpgVidDecoder::GetFrameAtTime(double seconds, int* stride)
{
    const int index = PLFrameAtTime(seconds, m_frameCount, GetDuration());
    return index < 0 ? nullptr : GetFrame(index, stride);
}

bool PLMpgVidDecoder::CopyFrameAtTime(double seconds, uint8_t* lowestRow, int stride, int width, int height)
{
    const int index = PLFrameAtTime(seconds, m_frameCount, GetDuration());
    return index >= 0 && MoveTo(index) && m_reader.Convert(lowestRow, stride, width, height);
}

double PLMpgVidDecoder::GetFrameRate() { return m_reader.HasVideo() ? m_reader.FrameRate() : 0.0; }

double PLMpgVidDecoder::GetDuration()
{
    const double rate = GetFrameRate();
    // Derived from the count, so 250 frames at 25 per second last 10 seconds; without a rate the
    // duration is 0.
    return rate > 0.0 ? m_frameCount / rate : 0.0;
}

int PLMpgVidDecoder::HasAudio() { return m_reader.HasAudio() ? 1 : 0; }

int PLMpgVidDecoder::GetFrameCount() { return m_frameCount; }

void PLMpgVidDecoder::GetAspectRatio(int* x, int* y)
{
    int ax = 0, ay = 0;
    if (!AspectFromCode(m_mpeg2, m_aspectCode, &ax, &ay))
        ax = ay = 0;
    if (x)
        *x = ax;
    if (y)
        *y = ay;
}

bool PLMpgVidDecoder::AspectFromCode(bool mpeg2, int code, int* x, int* y)
{
    int ax = 0, ay = 0;
    if (mpeg2) {
        switch (code) {
        case 2: ax = 4, ay = 3; break;
        case 3: ax = 16, ay = 9; break;
        case 4: ax = 221, ay = 100; break;
        default: break;
        }
    } else {
        switch (code) {
        case 3:
        case 6: ax = 16, ay = 9; break;
        case 8:
        case 12: ax = 4, ay = 3; break;
        default: break;
        }
    }
    *x = ax;
    *y = ay;
    return ax != 0;
}

int PLMpgVidDecoder::FindSequenceAspectCode(const std::vector<uint8_t>& bytes)
{
    // 00 00 01 B3, then 12 bits width, 12 bits height, 4 bits aspect code, 4 bits rate code.
    for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
        // The bytes 00 00 01 B3 16 01 20 33 mean 352 by 288, and the high half of the last one
        // gives code 3. The loop bound keeps i + 7 readable and skips buffers under 8 bytes.
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3)
            return bytes[i + 7] >> 4;
    }
    return -1;
}
