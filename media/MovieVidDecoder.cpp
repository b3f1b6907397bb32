/*
 * Serves movie frames by index or by time from one CFfVideoReader, keeping the last converted
 * picture for repeated requests. Open resets all state before reading size, count and rate; frame
 * requests then go through MoveTo, which steps or seeks the reader. GetFrame converts into the
 * decoder's own buffer, while CopyFrameAtTime converts into the caller's memory and leaves that
 * buffer alone. So m_current, the reader's position, and m_converted, the buffer's content, can
 * differ.
 */
#include "media/MovieVidDecoder.h"

#include <cstring>

PLQtVidDecoder::~PLQtVidDecoder() { Close(); }

void PLQtVidDecoder::Close()
{
    m_reader.Close();
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_frames = false;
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
    m_reader.SetRequestedSize(m_requestedWidth, m_requestedHeight);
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
    // An average rate: 300 frames over 12 seconds give 25. A movie without video still opens, with
    // count and rate 0, and hands out no frames.
    m_fps = m_duration > 0.0 ? m_frameCount / m_duration : 0.0;
    int w = m_reader.Width(), h = m_reader.Height();
    m_frames = m_renderFrames && m_reader.HasVideo();
    if (m_frames)
        PLDeliveredSize(w, h, m_requestedWidth, m_requestedHeight, &w, &h);
    SetBmpInfo(w, h, 32, {}, false, false);
}

bool PLQtVidDecoder::MoveTo(int index)
{
    if (!m_frames)
        return false;
    const int ahead = index - m_current;
    // Short forward distances are stepped: from frame 10, asking for 15 takes five Next calls,
    // while 20 or anything backwards seeks.
    if (ahead >= 1 && ahead <= 9) {
        // Steps past the last frame leave the movie on it.
        for (int i = 0; i < ahead && m_reader.Next(); ++i) {
            ++m_current;
            ++m_stats.steps;
        }
    } else if (ahead != 0) {
        if (index < 0 || index >= m_frameCount)
            return false;
        ++m_stats.seeks;
        if (!m_reader.SeekToIndex(index)) {
            m_converted = -1;
            return false;
        }
        m_current = index;
    }
    return true;
}

const uint8_t* PLQtVidDecoder::GetFrame(int index, int* stride)
{
    if (!MoveTo(index))
        return nullptr;
    // Compared with m_current, not index, because a request past the end can leave the movie on an
    // earlier frame.
    if (m_converted != m_current) {
        if (m_pixels.empty())
            m_pixels.assign(size_t(m_width) * size_t(m_height) * 4 + CFfVideoReader::kConvertSlack, 0);
        if (!m_reader.ConvertDirect(m_pixels.data(), m_width * 4, m_width, m_height))
            return nullptr;
        m_converted = m_current;
    }
    if (stride)
        *stride = m_width * 4;
    // The pointer leads into m_pixels: the next converted frame overwrites it, and Close ends its
    // life.
    return m_pixels.data();
}

const uint8_t* PLQtVidDecoder::GetFrameAtTime(double seconds, int* stride)
{
    const int index = PLFrameAtTime(seconds, m_frameCount, m_duration);
    return index < 0 ? nullptr : GetFrame(index, stride);
}

bool PLQtVidDecoder::CopyFrameAtTime(double seconds, uint8_t* lowestRow, int stride, int width, int height)
{
    const int index = PLFrameAtTime(seconds, m_frameCount, m_duration);
    return index >= 0 && MoveTo(index) && m_reader.Convert(lowestRow, stride, width, height);
}

void PLQtVidDecoder::GetAspectRatio(int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
}
