#pragma once
// Fixed sizes of window parts that the controls lay themselves out by (the desktop's
// classic metrics at 96 dpi).
namespace controls {

constexpr int kCxBorder = 1;  // thin border, horizontal
constexpr int kCyBorder = 1;  // thin border, vertical
constexpr int kCxFrame = 4;   // sizing frame, horizontal
constexpr int kCyFrame = 4;   // sizing frame, vertical
constexpr int kCxHThumb = 16; // thumb of a horizontal scroll bar (combo button width)

} // namespace controls
