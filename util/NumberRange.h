#pragma once
// The rule for a number that comes from outside the program, typed by the user or read from
// a file: it is used only when it is finite and lies within its range, both bounds included.

namespace numbers {

// True for a finite value with minimum <= value <= maximum.
bool InRange(double value, double minimum, double maximum);

// For a field that clamps where the user sees it: a value outside the range (an infinity
// too) becomes the nearer bound; a value that is not a number becomes the fallback.
double Clamp(double value, double minimum, double maximum, double fallback);

} // namespace numbers

// A range of values, for the places that check a number against the same bounds.
struct ValueRange {
    double low;
    double high;

    bool Contains(double value) const { return numbers::InRange(value, low, high); }
    double Clamp(double value, double fallback) const { return numbers::Clamp(value, low, high, fallback); }
};

// Seconds of a slide, a transition or a caption, typed or read: what every duration box can
// show (five whole digits and two decimals).
inline constexpr ValueRange kSecondsRange{0.0, 99999.99};
