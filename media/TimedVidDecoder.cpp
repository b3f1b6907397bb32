/*
 * Answers which picture belongs at a given output frame for a span of a video. OpenTimed sets the
 * flags, ComputeTiming turns seconds into a start frame, span length, step and phase, and Prepare
 * then decodes the first frame and sets up the hold buffers. GetOutputFrame uses those numbers to
 * pick a decoded frame or, when not looping, a hold buffer outside the output range. Pictures are
 * handed out through the single m_view, so a new result replaces the one before.
 */
#include "media/TimedVidDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>

PLTimedVidDecoder::PLTimedVidDecoder() = default;

PLTimedVidDecoder::~PLTimedVidDecoder() { Reset(); }

// Leaves m_path, m_aspect and m_outputRate alone, so a rate set before OpenTimed survives the
// Reset inside it.
void PLTimedVidDecoder::Reset()
{
    Close();
    m_firstHold.reset();
    m_lastHold.reset();
    m_holdStep = 0;
    m_view = CBmpView();
    m_frameCount = 1;
    m_span = 1;
    m_width = m_height = 0;
    m_loop = m_hold = m_bottomUp = m_lastHeld = false;
    m_first = m_phase = 0;
    m_step = 0.0;
    m_k0 = m_k1 = 0;
}

int PLTimedVidDecoder::OpenTimed(const QString& path, double sourceStart, double sourceEnd, double outputStart,
                                 double outputDuration, bool loop, bool hold)
{
    m_path = path;
    Reset();
    if (!OpenFile2(path))
        return 0;
    m_width = GetWidth();
    m_height = GetHeight();
    m_aspect = 1.0;
    m_loop = loop;
    m_hold = hold;
    int x = 0, y = 0;
    GetAspectRatio(&x, &y);
    // The ratio x:y divided by the frame's own width:height: 1920x1080 with 16:9 gives 1, 720x576
    // with 16:9 gives about 1.42.
    if (x > 0 && y > 0 && m_width > 0)
        m_aspect = (double(m_height) * x) / (double(m_width) * y);
    // Must come before Prepare, which decodes m_first.
    ComputeTiming(sourceStart, sourceEnd, outputStart, outputDuration);
    if (!Prepare()) {
        Reset();
        return 0;
    }
    return 1;
}

void PLTimedVidDecoder::SetTiming(double sourceStart, double sourceEnd, double outputStart, double outputDuration)
{
    const int first = m_first, span = m_span;
    ComputeTiming(sourceStart, sourceEnd, outputStart, outputDuration);
    // The hold buffers show the ends of the span: a moved span needs its new ends.
    if (IsOpen() && m_hold && (m_first != first || m_span != span))
        RefreshHolds();
}

void PLTimedVidDecoder::RefreshHolds()
{
    if (!m_firstHold || !m_lastHold)
        return;
    const std::array<Ipp8u, 4> clear{0, 0, 0, 0};
    if (!CopyFrame(m_first, m_firstHold.get(), m_holdStep))
        CVexa::ippiSet_8u_C4R(clear.data(), m_firstHold.get(), m_holdStep, {m_width, m_height});
    m_lastHeld = false; // copied when first shown
}

bool PLTimedVidDecoder::HoldLast()
{
    if (m_lastHeld)
        return true;
    if (!m_lastHold)
        return false;
    // The span's last frame is decoded only when the output first goes past the span: a
    // video that is only shown from its start is never decoded to its end.
    if (!CopyFrame(m_first + m_span - 1, m_lastHold.get(), m_holdStep))
        CVexa::ippiSet_8u_C4R(std::array<Ipp8u, 4>{0, 0, 0, 0}.data(), m_lastHold.get(), m_holdStep,
                              {m_width, m_height});
    m_lastHeld = true;
    return true;
}

void PLTimedVidDecoder::ComputeTiming(double a, double b, double c, double d)
{
    const double R = GetFrameRate();
    const double D = GetDuration();
    const double O = m_outputRate > 0.0 ? m_outputRate : R;
    a = std::max(a, 0.0);
    m_frameCount = GetFrameCount();
    m_first = int(a * R + 0.5);
    // A negative end, or one past the video, means the video's end.
    const double E = (b >= 0.0 && b <= D) ? b : D;
    const double S = E - a;
    // At least 1, because the span is a divisor below: an empty or reversed range still shows one
    // frame.
    m_span = std::max(int(S * R), 1);
    m_k0 = int(c * O + 0.5);
    // Without a rate the output range is empty (m_k1 equals m_k0): unless looping, frames before
    // m_k0 take the first hold buffer and the rest the last.
    if (O <= 0.0) {
        m_step = 0.0;
        m_phase = 0;
        m_k1 = m_k0;
        return;
    }
    if (d > 0.0) {
        // A stretched span covers d seconds of output, and its first output frame shows the
        // span's first frame.
        m_step = S * R / (d * O);
        m_k1 = m_k0 + int(d * O);
        // The phase cancels what the step has already reached at m_k0. With 25 fps in, 50 out, and
        // 2 s stretched to 4 from second 1: span 50, step 0.25, m_k0 50, int(13.0) = 13, phase 37,
        // and 13 + 37 wraps to 0.
        m_phase = (m_span - (int(m_k0 * m_step + 0.5) % m_span)) % m_span;
    } else {
        m_step = R / O;
        m_k1 = m_k0 + int(S * O);
        m_phase = (m_span - (int(c * R + 0.5) % m_span)) % m_span;
    }
}

int PLTimedVidDecoder::GetSize(int* width, int* height, double* aspect) const
{
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    if (aspect)
        *aspect = m_aspect;
    return 1;
}

bool PLTimedVidDecoder::CopyFrame(int index, Ipp8u* target, int targetStep)
{
    int stride = 0;
    const uint8_t* frame = GetFrame(index, &stride);
    // A hold buffer is shown in the row direction given by m_bottomUp, so a frame stored the other
    // way round would appear upside down. Rows are copied in memory order.
    if (!frame || (stride < 0) != m_bottomUp)
        return false;
    CVexa::ippiCopy_8u_C4R(frame, std::abs(stride), target, targetStep, {m_width, m_height});
    return true;
}

bool PLTimedVidDecoder::Prepare()
{
    int stride = 0;
    const uint8_t* frame = GetFrame(m_first, &stride);
    if (!frame)
        return false;
    m_bottomUp = stride < 0;
    m_view.Attach(const_cast<Ipp8u*>(frame), m_width, m_height, stride);
    // A looping clip does not reach the hold branch of GetOutputFrame, so it needs no buffers.
    if (m_loop)
        return true;
    int step1 = 0, step2 = 0;
    m_firstHold.reset(CVexa::ippiMalloc_8u_C4(m_width, m_height, &step1));
    m_lastHold.reset(CVexa::ippiMalloc_8u_C4(m_width, m_height, &step2));
    // One m_holdStep serves both buffers, so their steps must agree.
    if (!m_firstHold || !m_lastHold || step1 != step2)
        return false;
    m_holdStep = step1;
    if (!m_hold) {
        // Nothing to hold: the frames outside the span stay clear rather than showing stale memory.
        CVexa::ippiSet_8u_C4R(std::array<Ipp8u, 4>{0, 0, 0, 0}.data(), m_firstHold.get(), m_holdStep,
                              {m_width, m_height});
        CVexa::ippiSet_8u_C4R(std::array<Ipp8u, 4>{0, 0, 0, 0}.data(), m_lastHold.get(), m_holdStep,
                              {m_width, m_height});
        m_lastHeld = true;
        return true;
    }
    m_lastHeld = false;
    return CopyFrame(m_first, m_firstHold.get(), m_holdStep);
}

CBmpView* PLTimedVidDecoder::GetOutputFrame(int* frame)
{
    if (!frame || !IsOpen())
        return nullptr;
    const int k = *frame;
    // On this path *frame keeps the output index, as no source frame is named.
    if (!m_loop && (k < m_k0 || k >= m_k1)) {
        if (k >= m_k0 && m_hold && !HoldLast())
            return nullptr;
        Ipp8u* hold = k < m_k0 ? m_firstHold.get() : m_lastHold.get();
        if (!hold)
            return nullptr;
        m_view.Attach(hold, m_width, m_height, m_bottomUp ? -m_holdStep : m_holdStep);
        return &m_view;
    }
    // Two seconds at 25 fps stretched to 4 s at 50 from second 0 have phase 0 and 200 output
    // frames: k = 198 gives int(50.0) % 50 = 0, which the check below turns into 49.
    int offset = (int(k * m_step + 0.5) + m_phase) % m_span;
    // Rounding must not wrap the last output frames of a stretched span back to its start.
    if (!m_loop && (k - m_k0) * m_step + 0.5 >= m_span)
        offset = m_span - 1;
    const int s = m_first + offset;
    *frame = s;
    int stride = 0;
    const uint8_t* pixels = GetFrame(s, &stride);
    if (!pixels)
        return nullptr;
    m_view.Attach(const_cast<Ipp8u*>(pixels), m_width, m_height, stride);
    return &m_view;
}
