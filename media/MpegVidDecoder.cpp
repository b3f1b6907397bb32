#include "media/MpegVidDecoder.h"

#include "util/PathUtil.h"

#include <cstring>

PLMpgVidDecoder::~PLMpgVidDecoder() { Close(); }

void PLMpgVidDecoder::Close()
{
    m_reader.Close();
    m_holder.clear();
    m_holder.shrink_to_fit();
    m_last = -1;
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
        m_holder.assign(size_t(w) * size_t(h) * 4, 0);
        m_frameCount = m_reader.FrameCount();
        m_mpeg2 = m_reader.IsMpeg2();
        if (m_mpeg2 || m_reader.IsMpeg1())
            m_aspectCode = FindSequenceAspectCode(m_reader.FirstPacket());
    }
    SetBmpInfo(w, h, 32, {}, false, false);
}

const uint8_t* PLMpgVidDecoder::GetFrame(int index, int* stride)
{
    if (m_holder.empty() || index < 0 || index >= m_frameCount)
        return nullptr;
    bool ok = true;
    const int ahead = index - m_last;
    if (m_last > 0 && ahead >= 0 && ahead <= 9) {
        for (int i = 0; i < ahead && ok; ++i) {
            ok = m_reader.Next();
            ++m_stats.steps;
        }
    } else {
        ok = m_reader.SeekToIndex(index);
        ++m_stats.seeks;
    }
    if (ok && (ahead != 0 || m_last <= 0))
        ok = m_reader.Convert(m_holder.data(), -m_width * 4, m_width, m_height);
    if (!ok) {
        m_last = -1;
        return nullptr;
    }
    m_last = index;
    if (stride)
        *stride = -m_width * 4;
    return m_holder.data();
}

const uint8_t* PLMpgVidDecoder::GetFrameAtTime(double seconds, int* stride)
{
    const double duration = GetDuration();
    if (duration <= 0.0)
        return nullptr;
    const double frame = seconds * m_frameCount / duration + 0.5;
    if (frame < 0.0 || frame > double(INT32_MAX))
        return nullptr;
    return GetFrame(int(frame), stride);
}

double PLMpgVidDecoder::GetFrameRate() { return m_reader.HasVideo() ? m_reader.FrameRate() : 0.0; }

double PLMpgVidDecoder::GetDuration()
{
    const double rate = GetFrameRate();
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
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3)
            return bytes[i + 7] >> 4;
    }
    return -1;
}
