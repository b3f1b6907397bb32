#pragma once
// The 64-byte pan-and-zoom keyframe record shared with effect libraries: multi-picture
// effects hand picture layouts back as arrays of it.
#include <cstdint>
#include <type_traits>

struct CPZKeyframe {
    double x = 0.0;        // offset of the picture centre from the frame centre, frame widths
    double y = 0.0;        // offset in frame heights, upwards
    double zoom = 1.0;     // 1 = fitted to the frame
    double opacity = 1.0;  // 0..1
    double rotation = 0.0; // half turns
    double time = 0.0;     // 0..1 of the item's play time
    double scratch = 0.0;  // working value, never stored
    std::int32_t curve = 0;    // 0 linear, 1 smooth, 2 accelerating, 3 decelerating
    std::int32_t reserved = 0;

    CPZKeyframe() = default;
    CPZKeyframe(double time_, double x_, double y_, double zoom_, double rotation_, double opacity_,
                std::int32_t curve_ = 0, std::int32_t reserved_ = 0, double scratch_ = 0.0)
        : x(x_), y(y_), zoom(zoom_), opacity(opacity_), rotation(rotation_), time(time_),
          scratch(scratch_), curve(curve_), reserved(reserved_)
    {
    }
};

static_assert(sizeof(CPZKeyframe) == 64);
static_assert(std::is_standard_layout_v<CPZKeyframe> && std::is_trivially_copyable_v<CPZKeyframe>);
