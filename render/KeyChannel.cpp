/*
 * Builds chained segments from a list of points and interpolates along them, for plain numbers and
 * for 2D points. Each inner keyframe is stored twice, as the end of one segment and the start of
 * the next, so the editing methods write both sides together. Rebuild has to supply at least two
 * points before the channel can interpolate or be edited. Evaluation and edits share the cursor
 * and the frame range, which is why they all run under one lock.
 */
#include "render/KeyChannel.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

double Lerp(double a, double b, double f)
{
    return a + (b - a) * f;
}

CKeyVec2 Lerp(const CKeyVec2& a, const CKeyVec2& b, double f)
{
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

} // namespace

double KeyEase(int kind, double t)
{
    // At t = 0.25 the kinds 1, 2 and 3 give about 0.146, 0.0625 and 0.4375. Each kind maps 0 to 0
    // and 1 to 1, so neighbouring segments meet without a jump.
    switch (kind) {
    case 1: return (std::sin((t - 0.5) * kPi) + 1.0) / 2.0;
    case 2: return t * t;
    case 3: return 1.0 - (1.0 - t) * (1.0 - t);
    default: return t;
    }
}

template <class V>
V CKeyChannelT<V>::Segment::Evaluate(int frame)
{
    // Both ends are handled before the division, so a segment of zero length never divides by
    // zero. From 0 at frame 10 to 8 at frame 20 with easing 2, frame 15 gives t = 0.5, a fraction
    // of 0.25 and the value 2.
    if (frame <= startFrame)
        current = start;
    else if (frame >= endFrame)
        current = end;
    else
        current = Lerp(start, end,
                       KeyEase(easing, static_cast<double>(frame - startFrame) / (endFrame - startFrame)));
    return current;
}

template <class V>
V CKeyChannelT<V>::Evaluate(int frame)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (frame >= m_first && frame < m_end && m_cursor >= 0) {
        const int n = static_cast<int>(m_segments.size());
        int c = m_cursor;
        // The walk starts at the last used segment: back until one starts at or before the frame,
        // or forward until one ends after it. On the last keyframe's own frame no segment ends
        // later, so the walk stops at the last segment, which returns its end value.
        if (frame < m_segments[c].startFrame) {
            while (c > 0 && m_segments[c].startFrame > frame)
                --c;
        } else if (frame >= m_segments[c].endFrame) {
            while (c + 1 < n && !(m_segments[c].startFrame > frame || m_segments[c].endFrame > frame))
                ++c;
        }
        m_cursor = c;
        m_current = m_segments[c].Evaluate(frame);
    }
    return m_current;
}

template <class V>
bool CKeyChannelT<V>::Rebuild(const std::vector<CKeyPointT<V>>& points)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // m_current is left alone, so a channel rebuilt from no points goes on returning its last
    // value.
    m_segments.clear();
    m_cursor = -1;
    m_first = 0;
    m_end = -1;
    m_points = 0;
    if (points.empty())
        return false;
    m_first = points.front().frame;
    for (size_t i = 1; i < points.size(); ++i) {
        const CKeyPointT<V>& a = points[i - 1];
        const CKeyPointT<V>& b = points[i];
        // The last point's easing is dropped, since no segment starts there.
        m_segments.push_back({a.value, b.value, a.frame, b.frame, a.value, a.easing});
        // One past the last keyframe, so that frame itself still evaluates: points at 0 and 30
        // give 31. A single point leaves -1 and no segments.
        m_end = b.frame + 1;
    }
    m_points = static_cast<int>(points.size());
    m_cursor = m_segments.empty() ? -1 : 0;
    return true;
}

template <class V>
bool CKeyChannelT<V>::CanSetLocked(int index, int frame) const
{
    const int n = static_cast<int>(m_segments.size());
    // n segments have n + 1 keyframes, so index n is valid and names the last one.
    if (n == 0 || index < 0 || index > n)
        return false;
    if (index > 0 && frame <= m_segments[index - 1].startFrame)
        return false;
    if (index < n && frame >= m_segments[index].endFrame)
        return false;
    return true;
}

template <class V>
bool CKeyChannelT<V>::CanInsertLocked(int index, int frame) const
{
    if (index < 0 || index >= static_cast<int>(m_segments.size()))
        return false;
    const Segment& s = m_segments[index];
    return s.startFrame < frame && frame < s.endFrame;
}

template <class V>
bool CKeyChannelT<V>::CanSetPoint(int index, int frame) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return CanSetLocked(index, frame);
}

template <class V>
bool CKeyChannelT<V>::CanInsertPoint(int index, int frame) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return CanInsertLocked(index, frame);
}

template <class V>
bool CKeyChannelT<V>::CanRemovePoint(int index) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return index >= 1 && index < static_cast<int>(m_segments.size());
}

template <class V>
bool CKeyChannelT<V>::SetPoint(int index, const CKeyPointT<V>& p)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!CanSetLocked(index, p.frame))
        return false;
    const int n = static_cast<int>(m_segments.size());
    if (index > 0) {
        Segment& before = m_segments[index - 1];
        before.end = p.value;
        before.endFrame = p.frame;
    } else {
        // Moving the first or the last keyframe also moves the range that Evaluate accepts.
        m_first = p.frame;
    }
    if (index < n) {
        Segment& after = m_segments[index];
        after.start = p.value;
        after.startFrame = p.frame;
        after.easing = p.easing;
    } else {
        m_end = p.frame + 1;
    }
    return true;
}

template <class V>
bool CKeyChannelT<V>::InsertPoint(int index, const CKeyPointT<V>& p)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!CanInsertLocked(index, p.frame))
        return false;
    // A copy, because its slot is overwritten next and the insert may move the vector's storage.
    const Segment s = m_segments[index];
    m_segments[index] = {s.start, p.value, s.startFrame, p.frame, s.start, s.easing};
    m_segments.insert(m_segments.begin() + index + 1, Segment{p.value, s.end, p.frame, s.endFrame, p.value, p.easing});
    m_cursor = index + 1;
    ++m_points;
    return true;
}

template <class V>
bool CKeyChannelT<V>::RemovePoint(int index)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (index < 1 || index >= static_cast<int>(m_segments.size()))
        return false;
    const Segment& a = m_segments[index - 1];
    const Segment& b = m_segments[index];
    // Built before the write, as a and b refer into the vector. The earlier segment's easing
    // stays; the removed keyframe's goes.
    const Segment merged{a.start, b.end, a.startFrame, b.endFrame, a.start, a.easing};
    m_segments[index - 1] = merged;
    m_segments.erase(m_segments.begin() + index);
    // Keeps the cursor inside the shortened vector.
    m_cursor = index - 1;
    --m_points;
    return true;
}

template <class V>
int CKeyChannelT<V>::GetFirstFrame() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_first;
}

template <class V>
int CKeyChannelT<V>::GetEndFrame() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_end;
}

template <class V>
int CKeyChannelT<V>::GetPointCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_points;
}

// The member definitions are not in the header, so a further value type needs its own line here to
// link.
template class CKeyChannelT<double>;
template class CKeyChannelT<CKeyVec2>;
