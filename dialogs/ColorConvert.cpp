/*
 * Converts colours between RGB and HSV and fills rows of 32-bit pixels with gradients. HsvToRgb
 * and RgbToHsv work on doubles; ComposeColor and SplitColor wrap them in the integer units of the
 * picker modes and have to place the channels alike, mode by mode. The row functions compute
 * channels in 64-bit fixed point, move them by a constant step per pixel and let Pack cut them to
 * bytes. No state is kept between calls, and the caller supplies a buffer of at least count
 * pixels.
 */
#include "dialogs/ColorConvert.h"

#include <algorithm>
#include <cmath>

namespace colorpick {

namespace {

constexpr int kShift = 20;
constexpr std::int64_t kOne = std::int64_t{1} << kShift;

std::uint32_t Pack(std::int64_t r, std::int64_t g, std::int64_t b)
{
    // Drops the fraction, so 191.25 becomes 191. The clamp keeps a sum beyond 0..255 from spilling
    // into the bits of the neighbouring channel.
    const auto byte = [](std::int64_t v) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v >> kShift, 0, 255)); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

int ToByte(double x)
{
    // Halves go down: 0.5 gives 127.5, less 0.5 is 127, and ceil leaves 127.
    return static_cast<int>(std::ceil(255.0 * x - 0.5));
}

// Sector 0..5 and fraction of a hue in degrees (360 counts as 0).
void Sector(double hue, int* sector, double* fraction)
{
    double h = hue >= 360.0 ? 0.0 : hue / 60.0;
    int i = static_cast<int>(std::floor(h));
    // Callers index six-row tables with the sector, so it is held at 5 should the division round
    // up to 6.
    if (i > 5)
        i = 5;
    *sector = i;
    *fraction = h - i;
}

} // namespace

int HsvToRgb(double hue, double saturation, double value, double* red, double* green, double* blue)
{
    // Written as negated ranges so that NaN, which fails these comparisons, is rejected too.
    if (!(saturation >= 0.0 && saturation <= 1.0) || !(value >= 0.0 && value <= 1.0) ||
        !(hue >= 0.0 && hue <= 360.0))
        return -1;
    if (saturation == 0.0) {
        *red = *green = *blue = value;
        return 0;
    }
    int i = 0;
    double f = 0.0;
    Sector(hue, &i, &f);
    const double v = value;
    const double p = v * (1.0 - saturation);
    const double q = v * (1.0 - saturation * f);
    const double t = v * (1.0 - saturation * (1.0 - f));
    // One row per sector. Hue 90 at full saturation and value lies in sector 1 with fraction 0.5,
    // so q is 0.5, p is 0 and the row {q, v, p} gives (0.5, 1, 0).
    const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    *red = table[i][0];
    *green = table[i][1];
    *blue = table[i][2];
    return 0;
}

ColorRef HsvToColorRef(double hue, double saturation, double value)
{
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    if (HsvToRgb(hue, saturation, value, &r, &g, &b) != 0)
        return 0;
    return MakeColorRef(ToByte(r), ToByte(g), ToByte(b));
}

int RgbToHsv(double red, double green, double blue, double* hue, double* saturation, double* value)
{
    const double largest = std::max({red, green, blue});
    const double smallest = std::min({red, green, blue});
    if (!(smallest >= 0.0) || !(largest <= 1.0))
        return -1;
    *value = largest;
    *hue = 0.0;
    *saturation = 0.0;
    // Black would divide by zero in the saturation below.
    if (largest == 0.0)
        return 0;
    const double d = largest - smallest;
    *saturation = d / largest;
    // For a grey d is 0, so the hue quotients below would have no divisor.
    if (*saturation == 0.0)
        return 0;
    double h = 0.0;
    // The hue is counted in sixths of the circle from the corner of the largest channel: red 0,
    // green 2, blue 4. Between magenta and red it comes out negative: (1, 0, 0.5) gives -0.5, or
    // -30 degrees, which is wrapped to 330.
    if (red == largest)
        h = (green - blue) / d;
    else if (green == largest)
        h = 2.0 + (blue - red) / d;
    else
        h = 4.0 + (red - green) / d;
    h *= 60.0;
    if (h < 0.0)
        h += 360.0;
    *hue = h;
    return 0;
}

void SaturationRow(std::uint32_t* out, int count, double hue, double value)
{
    if (count < 1)
        return;
    const int v = static_cast<int>(255.0 * value);
    int i = 0;
    double f = 0.0;
    Sector(hue, &i, &f);
    const std::int64_t full = static_cast<std::int64_t>(v) << kShift;
    const std::int64_t q = static_cast<std::int64_t>(v * (1.0 - f) * kOne);
    const std::int64_t t = static_cast<std::int64_t>(v * f * kOne);
    // The fully saturated colours of the sectors: the rows of HsvToRgb with p at 0.
    const std::int64_t table[6][3] = {{full, t, 0}, {q, full, 0}, {0, full, t},
                                      {0, q, full}, {t, 0, full}, {full, 0, q}};
    std::int64_t c[3] = {full, full, full};
    std::int64_t step[3];
    // Dividing by count, not count - 1, puts the target one step past the last pixel. A channel
    // falling from 255 to 0 over 4 pixels shows 255, 191, 127 and 63.
    for (int k = 0; k < 3; ++k)
        step[k] = (table[i][k] - c[k]) / count;
    for (int n = 0; n < count; ++n) {
        out[n] = Pack(c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k)
            c[k] += step[k];
    }
}

void BrightnessRow(std::uint32_t* out, int count, double hue, double saturation)
{
    if (count < 1)
        return;
    double rgb[3] = {0.0, 0.0, 0.0};
    // Input out of range paints the row black, so the buffer is filled either way.
    if (HsvToRgb(hue, saturation, 1.0, &rgb[0], &rgb[1], &rgb[2]) != 0)
        rgb[0] = rgb[1] = rgb[2] = 0.0;
    std::int64_t c[3] = {0, 0, 0};
    std::int64_t step[3];
    for (int k = 0; k < 3; ++k)
        step[k] = static_cast<std::int64_t>(rgb[k] * 255.0 * kOne) / count;
    for (int n = 0; n < count; ++n) {
        out[n] = Pack(c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k)
            c[k] += step[k];
    }
}

void HueSweep(std::uint32_t* out, int count, double saturation, double value)
{
    if (count < 1)
        return;
    const std::int64_t top = static_cast<std::int64_t>(static_cast<int>(255.0 * value)) << kShift;
    const std::int64_t bottom = static_cast<std::int64_t>(static_cast<double>(top) * (1.0 - saturation));
    int bounds[7];
    bounds[0] = 0;
    // Spreads the remainder over the segments: 10 pixels give bounds 0, 1, 3, 5, 6, 8, 10. Below 6
    // pixels some segments are empty and are skipped. The product is 64-bit so that a large count
    // cannot overflow it.
    for (int k = 1; k < 6; ++k)
        bounds[k] = static_cast<int>(static_cast<std::int64_t>(k) * count / 6);
    bounds[6] = static_cast<int>(count + 0.1);
    // Channel roles per segment: 0 stays at the bottom, 1 at the top, 2 rises, 3 falls.
    static constexpr int kRoles[6][3] = {{1, 2, 0}, {3, 1, 0}, {0, 1, 2}, {0, 3, 1}, {2, 0, 1}, {1, 0, 3}};
    for (int s = 0; s < 6; ++s) {
        const int n = bounds[s + 1] - bounds[s];
        if (n <= 0)
            continue;
        // With n - 1 steps a segment spans corner to corner, so neighbouring segments both show
        // the corner they share. A segment of one pixel has no step and shows its starting colour.
        const std::int64_t step = n > 1 ? (top - bottom) / (n - 1) : 0;
        for (int m = 0; m < n; ++m) {
            std::int64_t c[3];
            for (int k = 0; k < 3; ++k) {
                switch (kRoles[s][k]) {
                case 0: c[k] = bottom; break;
                case 1: c[k] = top; break;
                case 2: c[k] = bottom + m * step; break;
                default: c[k] = top - m * step; break;
                }
            }
            out[bounds[s] + m] = Pack(c[0], c[1], c[2]);
        }
    }
}

void LinearRow(std::uint32_t* out, int count, std::uint32_t from, std::uint32_t to)
{
    if (count < 1)
        return;
    std::int64_t c[3];
    std::int64_t step[3];
    for (int k = 0; k < 3; ++k) {
        // Red, green, blue in Pack's order: shifts 16, 8 and 0.
        const int shift = 16 - 8 * k;
        c[k] = static_cast<std::int64_t>((from >> shift) & 0xFF) << kShift;
        const std::int64_t end = static_cast<std::int64_t>((to >> shift) & 0xFF) << kShift;
        // With n pixels there are n - 1 steps: from 0 to 100 over 5 pixels the step is 25. A
        // single pixel shows the starting colour.
        step[k] = count > 1 ? (end - c[k]) / (count - 1) : 0;
    }
    for (int n = 0; n < count; ++n) {
        out[n] = Pack(c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k)
            c[k] += step[k];
    }
}

int ZMax(int mode)
{
    switch (mode) {
    // Tenths of a degree stop at 3599, since 3600 would be the same red as 0.
    case ModeHue: return 3599;
    case ModeSaturation:
    case ModeBrightness: return 1000;
    default: return 255;
    }
}

int XMax(int mode)
{
    switch (mode) {
    case ModeHue: return 1000;
    case ModeSaturation:
    case ModeBrightness: return 3599;
    default: return 255;
    }
}

int YMax(int mode)
{
    return mode >= ModeHue ? 1000 : 255;
}

ColorRef ComposeColor(int mode, int z, int x, int y)
{
    switch (mode) {
    case ModeRed: return MakeColorRef(z, y, x);
    case ModeGreen: return MakeColorRef(y, z, x);
    case ModeBlue: return MakeColorRef(x, y, z);
    case ModeHue: return HsvToColorRef(z / 10.0, x / 1000.0, y / 1000.0);
    case ModeSaturation: return HsvToColorRef(x / 10.0, z / 1000.0, y / 1000.0);
    case ModeBrightness: return HsvToColorRef(x / 10.0, y / 1000.0, z / 1000.0);
    default: return 0;
    }
}

void SplitColor(int mode, ColorRef colour, int* z, int* x, int* y)
{
    const int r = Red(colour);
    const int g = Green(colour);
    const int b = Blue(colour);
    switch (mode) {
    case ModeRed: *z = r; *x = b; *y = g; return;
    case ModeGreen: *z = g; *x = b; *y = r; return;
    case ModeBlue: *z = b; *x = r; *y = g; return;
    default: break;
    }
    double h = 0.0;
    double s = 0.0;
    double v = 0.0;
    RgbToHsv(r / 255.0, g / 255.0, b / 255.0, &h, &s, &v);
    // The byte colour nearest below 360 degrees is (255, 0, 1) at about 359.76, which rounds up to
    // 3598 and so stays within the hue's range.
    const int hue = static_cast<int>(std::ceil(10.0 * h));
    const int sat = static_cast<int>(std::ceil(1000.0 * s));
    // Rounding up adds less than 0.001, about a quarter of a byte, so the largest channel survives
    // the way back: 128 gives 502, and 0.502 gives 128 again.
    const int val = static_cast<int>(std::ceil(1000.0 * v));
    switch (mode) {
    case ModeHue: *z = hue; *x = sat; *y = val; return;
    case ModeSaturation: *z = sat; *x = hue; *y = val; return;
    default: *z = val; *x = hue; *y = sat; return;
    }
}

} // namespace colorpick
