#pragma once
// The values a number typed by the user or read from a file may take. NaN and the
// infinities fail every comparison, so Contains holds only for finite values.

struct ValueRange {
    double low;
    double high;

    constexpr bool Contains(double value) const { return value >= low && value <= high; }
};

// Seconds of a slide, a transition or a caption: what a duration box takes (nine whole
// digits and two decimals).
inline constexpr ValueRange kSecondsRange{0.0, 999999999.99};
