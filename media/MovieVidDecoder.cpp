#include "media/MovieVidDecoder.h"

#include <cstring>

PLQtVidDecoder::~PLQtVidDecoder() { Close(); }

void PLQtVidDecoder::Close()
{
    m_reader.Close();
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_fps = m_duration = 0.0;
    m_frameCount = 0;
    m_hasSound = false;
    m_current = 0;
    m_converted = -1;
    m_stats = {};
    SetBmpInfo(0, 0, 0, {}, false, false);
}

void PLQtVidDecoder::Open(PLDataSource& src)
{
    Close();
    const QString path = src.GetName();
    if (path.isEmpty())
        throw PLTextException(PL_ERRBAD_INPUT, "Empty Filename");
    const CFfVideoReader::OpenResult r = m_reader.Open(path);
    if (r == CFfVideoReader::OpenResult::CannotOpen) {
        m_reader.Close();
        throw PLTextException(PL_ERRBAD_INPUT, "QuickTime: OpenMovieFile error");
    }
    if (r == CFfVideoReader::OpenResult::NoFrames) {
        Close();
        throw PLTextException(PL_ERRDECODER, "QuickTime Error");
    }
    m_hasSound = m_reader.HasAudio();
    m_duration = m_reader.Duration();
    m_frameCount = m_reader.HasVideo() ? m_reader.FrameCount() : 0;
    m_fps = m_duration > 0.0 ? m_frameCount / m_duration : 0.0;
    const int w = m_reader.Width(), h = m_reader.Height();
    if (m_render && m_reader.HasVideo())
        m_pixels.assign(size_t(w) * size_t(h) * 4, 0);
    SetBmpInfo(w, h, 32, {}, false, false);
}

const uint8_t* PLQtVidDecoder::GetFrame(int index, int* stride)
{
    if (m_pixels.empty())
        return nullptr;
    const int ahead = index - m_current;
    if (ahead >= 1 && ahead <= 9) {
        // Steps past the last frame leave the movie on it.
        for (int i = 0; i < ahead && m_reader.Next(); ++i) {
            ++m_current;
            ++m_stats.steps;
        }
    } else if (ahead != 0) {
        if (index < 0 || index >= m_frameCount)
            return nullptr;
        ++m_stats.seeks;
        if (!m_reader.SeekToIndex(index)) {
            m_converted = -1;
            return nullptr;
        }
        m_current = index;
    }
    if (m_converted != m_current) {
        if (!m_reader.Convert(m_pixels.data(), m_width * 4, m_width, m_height))
            return nullptr;
        m_converted = m_current;
    }
    if (stride)
        *stride = m_width * 4;
    return m_pixels.data();
}

const uint8_t* PLQtVidDecoder::GetFrameAtTime(double seconds, int* stride)
{
    if (m_duration <= 0.0)
        return nullptr;
    const double frame = seconds * m_frameCount / m_duration + 0.5;
    if (frame < 0.0 || frame > double(INT32_MAX))
        return nullptr;
    return GetFrame(int(frame), stride);
}

void PLQtVidDecoder::GetAspectRatio(int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
}
