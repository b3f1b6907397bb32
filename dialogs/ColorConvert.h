#pragma once
// The colour conversions of the colour picker and the fixed-point gradients its field and
// slider paint with.
//
// Colour references hold red in the low byte (0x00BBGGRR); gradient pixels hold blue in the
// low byte (0x00RRGGBB), as in a 32-bit picture row.
#include <QColor>

#include <cstdint>

namespace colorpick {

using ColorRef = std::uint32_t;

constexpr ColorRef MakeColorRef(int red, int green, int blue)
{
    return static_cast<ColorRef>(red & 0xFF) | static_cast<ColorRef>(green & 0xFF) << 8 |
           static_cast<ColorRef>(blue & 0xFF) << 16;
}
constexpr int Red(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int Green(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int Blue(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }
// The pixel (0x00RRGGBB) of a colour reference and back.
constexpr std::uint32_t ToPixel(ColorRef c)
{
    return static_cast<std::uint32_t>(Red(c)) << 16 | static_cast<std::uint32_t>(Green(c)) << 8 |
           static_cast<std::uint32_t>(Blue(c));
}
constexpr ColorRef FromPixel(std::uint32_t p)
{
    return MakeColorRef(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                        static_cast<int>(p & 0xFF));
}
// The widget colour of a colour reference (its top byte ignored) and back.
inline QColor ToQColor(ColorRef c)
{
    return QColor(Red(c), Green(c), Blue(c));
}
inline ColorRef FromQColor(const QColor& c)
{
    return MakeColorRef(c.red(), c.green(), c.blue());
}

// Hue in degrees 0..360, saturation and brightness 0..1; results 0..1. -1 (results
// untouched) when an input lies outside its range, else 0.
int HsvToRgb(double hue, double saturation, double value, double* red, double* green, double* blue);
// The colour of HsvToRgb with each channel rounded to the nearest byte, halves down; black
// for input out of range.
ColorRef HsvToColorRef(double hue, double saturation, double value);
// Channels 0..1; hue in degrees 0..360 (0 without saturation), saturation and brightness
// 0..1. -1 (results untouched) when a channel lies outside 0..1, else 0.
int RgbToHsv(double red, double green, double blue, double* hue, double* saturation, double* value);

// Gradients of count pixels into out (nothing for a count below 1).
// Saturation from grey (brightness only) toward the fully saturated hue, one step short.
void SaturationRow(std::uint32_t* out, int count, double hue, double value);
// Brightness from black toward full brightness at the hue and saturation, one step short.
void BrightnessRow(std::uint32_t* out, int count, double hue, double saturation);
// The six hue segments red, yellow, green, cyan, blue, magenta and back to red, each
// ending on its corner colour.
void HueSweep(std::uint32_t* out, int count, double saturation, double value);
// From one pixel colour to another, both ends included.
void LinearRow(std::uint32_t* out, int count, std::uint32_t from, std::uint32_t to);

// The colour picker's modes: the channel of the slider (z) and of the field's x and y.
enum Mode : int { ModeRed = 0, ModeGreen, ModeBlue, ModeHue, ModeSaturation, ModeBrightness, ModeCount };
// Largest unit of the channel that the mode puts in each place.
int ZMax(int mode);
int XMax(int mode);
int YMax(int mode);
// The colour of the channel values of a mode (hue in tenths of a degree, saturation and
// brightness in thousandths, red, green and blue in bytes).
ColorRef ComposeColor(int mode, int z, int x, int y);
// The channel values of a colour in a mode: bytes as they stand, hue, saturation and
// brightness rounded up into their units.
void SplitColor(int mode, ColorRef colour, int* z, int* x, int* y);

} // namespace colorpick
