#pragma once
// Keyframe channels: one animated value (or point) held as segments between keyframes and
// evaluated per frame. A keyframe's easing shapes the segment that starts at it:
//   0 (and any unknown kind) linear, 1 smooth in and out, 2 ease in, 3 ease out.
// Evaluation keeps a cursor on the segment used last, so frames moving by small steps cost
// a constant amount. Every operation takes the channel's own lock; a channel never takes
// another channel's.

#include <mutex>
#include <vector>

// The fraction of the way from the start value to the end value at t (0..1) for an easing kind.
double KeyEase(int kind, double t);

struct CKeyVec2 {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const CKeyVec2&) const = default;
};

template <class V>
struct CKeyPointT {
    int frame = 0;
    int easing = 0;
    V value{};
};
using CKeyPoint = CKeyPointT<double>;
using CKeyPoint2D = CKeyPointT<CKeyVec2>;

template <class V>
class CKeyChannelT {
public:
    explicit CKeyChannelT(V initial = V{}) : m_current(initial) {}
    CKeyChannelT(const CKeyChannelT&) = delete;
    CKeyChannelT& operator=(const CKeyChannelT&) = delete;

    // The value at the frame; outside [first, end) the value of the last evaluation (the
    // constructed one before any).
    V Evaluate(int frame);
    // Segments between consecutive points (not sorted or checked); false for no points.
    bool Rebuild(const std::vector<CKeyPointT<V>>& points);
    // Replaces keyframe i; false when it does not exist or p would pass a neighbour.
    bool SetPoint(int index, const CKeyPointT<V>& p);
    // Adds a keyframe after keyframe i, strictly between it and the next.
    bool InsertPoint(int index, const CKeyPointT<V>& p);
    // Removes keyframe i; never the first or the last.
    bool RemovePoint(int index);

    // Whether the operation would succeed with a keyframe at that frame (nothing changes).
    bool CanSetPoint(int index, int frame) const;
    bool CanInsertPoint(int index, int frame) const;
    bool CanRemovePoint(int index) const;

    int GetFirstFrame() const;
    int GetEndFrame() const;
    int GetPointCount() const;

private:
    struct Segment {
        V start{};
        V end{};
        int startFrame = 0;
        int endFrame = 0;
        V current{};
        int easing = 0;
        V Evaluate(int frame);
    };
    bool CanSetLocked(int index, int frame) const;
    bool CanInsertLocked(int index, int frame) const;

    mutable std::mutex m_lock;
    std::vector<Segment> m_segments; // in time order
    int m_cursor = -1;               // the segment evaluated last, -1 without segments
    V m_current;
    int m_first = 0;
    int m_end = -1;
    int m_points = 0;
};

using CKeyChannel = CKeyChannelT<double>;
using CKeyChannel2D = CKeyChannelT<CKeyVec2>;
